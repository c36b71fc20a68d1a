// Visible-UV (KYR, type 0x73) and visible-IR (DOV, type 0x72) laser modules. Their settings
// live in the cached power-up commands: divider, trigger source and trigger level for the
// trigger controller at 0x18, the intensity for the pump controller at 0x26. The pump
// controller also answers register reads (state, fan) and takes the fan switch. The module
// memory holds "UI_Consts" and ten lists, kept in the map entry's record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/module_map.h"
#include "core/support_request.h"
#include "modules/ui_lists.h"

namespace kyr_dov {

inline constexpr uint8_t kTriggerController = 0x18;
inline constexpr uint8_t kPump = 0x26;
// First data bytes of the commands.
inline constexpr uint8_t kDividerCommand = 0x30;
inline constexpr uint8_t kSourceCommand = 0x31;
inline constexpr uint8_t kLevelCommand = 0x32;
inline constexpr uint8_t kIntensityCommand = 0x05;
// Pump controller registers.
inline constexpr uint8_t kRegIdentity = 0x00;
inline constexpr uint8_t kRegState = 0x02;
inline constexpr uint8_t kRegFanSwitch = 0x03;
inline constexpr uint8_t kRegFanPwm = 0x08;

inline constexpr int16_t kNoConstants = -6511;
inline constexpr int16_t kNoDeviceType = -6512;
inline constexpr int16_t kIllegalSource = -6513;
inline constexpr int16_t kIllegalDivider = -6514;
inline constexpr int16_t kIllegalLevel = -6515;
inline constexpr int16_t kTriggerNotFound = -6516;
inline constexpr int16_t kIllegalPumpRegister = -6517;
inline constexpr int16_t kNoIntensity = -6519;
inline constexpr int16_t kIllegalIntensity = -6520;
inline constexpr int16_t kUnsupportedOption = -6521;

// The lists, in the order "UI_Consts" counts them.
enum List : size_t {
    kDeviceTypes, kSourceTexts, kSourceValues, kDividerFlags, kLevelFlags,
    kDividerTextsHi, kDividerTextsLo, kDividerFrequenciesHi, kDividerFrequenciesLo, kDividerValues
};
inline constexpr size_t kUiConstsSize = 46;
inline constexpr size_t kDeviceTypeSize = 33;
inline constexpr size_t kTriggerTextSize = 16;

struct UiConsts {
    int minLevel, maxLevel, levelStep, levelSpan;
    int minIntensity, maxIntensity, intensityStep;
    int fanOff, fanOn;
    int sourceTolerance, dividerTolerance;
};
UiConsts DecodeUiConsts(const uint8_t raw[kUiConstsSize]);

struct Consts final : map::FamilyRecord {
    bool loaded = false;
    UiConsts ui{};
    ui_lists::Lists lists;
};

// The record of entry m with its constants loaded (selecting the module's path first). A
// failed load keeps nothing: the next call loads again.
int16_t KYR_DOV_ReadUIConsts(int dev, int m, Consts** consts);

// Level entry code (offset binary, 0x8000 = 0 mV, span mV over the 65536 codes, in whole
// steps). False when the constants cannot express mv: no positive step or span, or a code
// beyond 16 bits.
bool LevelCode(const UiConsts& ui, int mv, uint16_t* code);
// The level a code stands for, in whole steps; false without a positive step and span.
bool LevelOfCode(const UiConsts& ui, uint16_t code, int* mv);

// Appends one line per state bit of the pump's state word and one for its high byte, each at
// most 79 characters, with indent blanks before it. -2024 at the first line that does not
// fit (the lines before it stay).
int16_t KYR_DOV_FormatPumpState(uint16_t state, char* text, size_t size, int indent);

// Workers; the first three also serve the support request.
int16_t KYR_DOV_GetDeviceType(int dev, int m, char* deviceType, uint8_t* cw, uint8_t* fan);
// Registers 0x00 (4 bytes), 0x01, 0x02, 0x06..0x08, 0x10..0x1C (2 bytes), low byte first.
// value is -1 until read; other registers give -6517.
int16_t KYR_DOV_ReadPumpRegister(int dev, int m, uint8_t reg, uint32_t* value);

int16_t DecodeFreqTrigMode(int dev, int m, int source, int divider, char* text, int* frequency,
                           uint8_t* dividerApplies, uint8_t* levelApplies);
int16_t GetTrigLevelRange(int dev, int m, int* maximum, int* minimum, int* step);
int16_t GetTriggerData(int dev, int m, int* source, int* divider, int* level);
int16_t SetTriggerData(int dev, int m, int source, int divider, int level);
int16_t GetIntensityRange(int dev, int m, int* maximum, int* minimum, int* step);
int16_t GetIntensity(int dev, int m, int* intensity);
int16_t SetIntensity(int dev, int m, int intensity);
int16_t GetFan(int dev, int m, uint8_t* running);
int16_t SetFan(int dev, int m, uint8_t on);

// The family's lines of the support request (kyr_dov_support.cpp), entered in the core's dump
// table by RegisterFamilies.
int AppendSupportDump(support::Text& t, int dev, int m, int slot, uint8_t type, bool decoded);

}  // namespace kyr_dov
