// Three-wavelength laser module (type 0x74). Its microcontroller is a register file at 0x26:
// a register is read by writing its number and reading its width, written as the number and
// the value bytes (low byte first). The module memory holds "UI_Consts" and seven lists;
// the family keeps them in the map entry's record, with the inverse-gate capability.
//
// Every set writes the register between ready waits, reads it back, and only then puts the
// bytes into the cached power-up command of that register (stored at once in working mode 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/module_map.h"
#include "core/support_request.h"
#include "modules/ui_lists.h"
#include "orvex2_lib.h"

namespace slv {

inline constexpr uint8_t kRegisterFile = 0x26;

// Registers the family uses.
inline constexpr uint8_t kRegId = 0x00;
inline constexpr uint8_t kRegFwVersion = 0x01;
inline constexpr uint8_t kRegWavelength = 0x02;
inline constexpr uint8_t kRegFwStatus = 0x05;
inline constexpr uint8_t kRegOperationMode = 0x11;
inline constexpr uint8_t kRegTriggerSource = 0x12;
inline constexpr uint8_t kRegFrequency = 0x13;
inline constexpr uint8_t kRegTriggerLevel = 0x14;
inline constexpr uint8_t kRegGatingOnTime = 0x15;
inline constexpr uint8_t kRegGatingOffFactor = 0x16;
inline constexpr uint8_t kRegIntensity = 0x21;  // + wavelength index

inline constexpr uint8_t kReadyBit = 0x04;        // first byte of FW_STATUS
inline constexpr uint8_t kHighImpedanceBit = 0x80;  // TRIG_SRC_SELECTION
inline constexpr uint8_t kSourceBits = 0x1F;
inline constexpr int kMaxIntensity = 1000;
// The register file has intensity registers for three wavelengths.
inline constexpr int kMaxWavelengths = 3;
inline constexpr int kModeScan = 12;    // mode indices GetConstants looks at
inline constexpr int kSourceScan = 10;  // source indices GetConstants looks at
inline constexpr uint32_t kInverseGateVersion = 0x00030500;

inline constexpr int16_t kNoConstants = -6531;
inline constexpr int16_t kIllegalWavelength = -6533;
inline constexpr int16_t kWavelengthWrite = -6534;
inline constexpr int16_t kModeNotFound = -6536;
inline constexpr int16_t kIllegalMode = -6537;
inline constexpr int16_t kModeWrite = -6538;
inline constexpr int16_t kSourceNotFound = -6540;
inline constexpr int16_t kIllegalSource = -6541;
inline constexpr int16_t kSourceWrite = -6542;
inline constexpr int16_t kIllegalLevel = -6543;
inline constexpr int16_t kLevelWrite = -6544;
inline constexpr int16_t kIllegalIntensity = -6545;
inline constexpr int16_t kIntensityWrite = -6546;
inline constexpr int16_t kIllegalFrequency = -6547;
inline constexpr int16_t kFrequencyWrite = -6548;
inline constexpr int16_t kIllegalGating = -6549;
inline constexpr int16_t kGatingWrite = -6550;

// --- the register table -------------------------------------------------------------------

// Width in bytes; 0 for registers the table does not list.
uint8_t SLV_GetRegisterWidth(uint8_t reg);
// The name padded with blanks, cut to size - 1 characters ("<unknown register>" for
// registers without a name). The support request passes 24 for a 23-character column.
void SLV_GetRegisterName(uint8_t reg, char* text, size_t size);

// --- value codes ----------------------------------------------------------------------------

// Frequency code: mantissa in bits 0-9, exponent (of 1000) in bits 13-14. The frequency is
// rounded to three significant digits; f must be 0 or more.
uint16_t FrequencyCode(int64_t hz);
int64_t DecodeFrequency(uint16_t code);
// Gate on-time code (register 0x15 without the gating-mode bits): below 1000 ns in tenths,
// else in units of 100 ns, 100 us or 100 ms, rounded half up. t must be 0 or more.
uint32_t OnTimeCode(int64_t ns);
int64_t DecodeOnTime(uint32_t code);
// Gating mode 0 off, 1 on, 2 inverted, 3 to bits 24-25 and back (the same swap both ways).
uint8_t GatingModeBits(uint8_t mode);
// Register 0x14: negative levels sign-extended, positive ones from bits 0-11.
int TriggerLevelFromRegister(uint16_t raw);
// Register 0x01 as one number, b0 first.
uint32_t FirmwareNumber(const uint8_t bytes[4]);

// Index of the T_SLV_Constants field a mode text (lower case) names: 0 off, 1 narrow, 2 broad,
// 3 cw, 4..7 1ns..4ns; -1 for none. The same for trigger sources: 0 int, 1 nim, 2 ttl,
// 3 falling, 4 rising.
int ModeKind(const char* lowerText);
int SourceKind(const char* lowerText);

// --- the family record -----------------------------------------------------------------------

// The lists, in the order "UI_Consts" counts them.
enum List : size_t { kWavelengths, kModeTexts, kModeCommands, kSourceTexts, kSourceCommands, kFrequencyFlags, kLevelFlags };
inline constexpr size_t kUiConstsSize = 34;
inline constexpr size_t kModeTextSize = 15;
inline constexpr size_t kSourceTextSize = 16;

struct UiConsts {
    int wavelengthCount;
    uint16_t maxFrequencyCode, minFrequencyCode;
    int maxOnTimeMs, minOnTimeNs;
    int maxOffFactor, minOffFactor;
    int maxLevel, minLevel, levelResolution;
};
UiConsts DecodeUiConsts(const uint8_t raw[kUiConstsSize]);

struct Consts final : map::FamilyRecord {
    bool loaded = false;
    UiConsts ui{};
    ui_lists::Lists lists;
    int16_t inverseGate = -1;  // -1 unknown, 0 no, 1 yes; read again after every load
};

// The record of entry m with its constants loaded (selecting the module's path first). A
// failed load keeps nothing: the next call loads again.
int16_t SLV_ReadUIConsts(int dev, int m, Consts** consts);

// --- workers (device, slot and type checked by the export frame) -----------------------------

int16_t SLV_HasInverseGate(int dev, int m, int16_t* capability);
// The support request's register dump: register reg read into out (at least 8 bytes) with its
// table width, the path selected first; no constants needed.
int16_t SLV_ReadRegister(int dev, int m, uint8_t reg, uint8_t* out);
int16_t SLV_DecodeWavelength(int dev, int m, int index, int* nm);

int16_t GetConstants(int dev, int m, T_SLV_Constants* record);
int16_t GetDeviceInfo(int dev, int m, char* id, char* label, char* firmware, int* wavelengthCount);
int16_t GetWavelengthIdx(int dev, int m, int* index);
int16_t SetWavelengthIdx(int dev, int m, int index);
int16_t GetIntensity(int dev, int m, int index, uint16_t* intensity);
int16_t SetIntensity(int dev, int m, int index, uint16_t intensity);
int16_t DecodeOperationMode(int dev, int m, int index, char* text);
int16_t GetOperationMode(int dev, int m, int* index);
int16_t SetOperationMode(int dev, int m, int index);
int16_t DecodeTriggerSource(int dev, int m, int index, char* text, uint8_t* frequencyApplies, uint8_t* levelApplies);
int16_t GetTriggerSource(int dev, int m, int* index);
int16_t SetTriggerSource(int dev, int m, int index);
int16_t GetFrequencyLimits(int dev, int m, int* minimum, int* maximum);
int16_t GetFrequency(int dev, int m, int* hz);
int16_t SetFrequency(int dev, int m, int hz);
int16_t GetTriggerLevelLimits(int dev, int m, int* minimum, int* maximum, int* resolution);
int16_t GetTriggerLevel(int dev, int m, int* mv);
int16_t SetTriggerLevel(int dev, int m, int mv);
int16_t GetGatingLimits(int dev, int m, int* minOnTime, int* maxOnTime, int* minFactor, int* maxFactor);
int16_t GetGatingData(int dev, int m, int* onTime, int* factor);
int16_t SetGatingData(int dev, int m, int onTime, int factor);
int16_t GetGatingEnabled(int dev, int m, uint8_t* mode);
int16_t SetGatingEnabled(int dev, int m, uint8_t mode);
int16_t GetGateHighImpedance(int dev, int m, uint8_t* high);
int16_t SetGateHighImpedance(int dev, int m, uint8_t high);

// The family's lines of the support request (slv_support.cpp), entered in the core's dump
// table by RegisterFamilies.
int AppendSupportDump(support::Text& t, int dev, int m, int slot, uint8_t type, bool decoded);

}  // namespace slv
