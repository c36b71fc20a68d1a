// Wavelength selector (type 0x44): its microcontroller at 0x48 speaks the command transport of
// transport48.h with a command set of its own. Centre wavelength and bandwidth live in the
// cached power-up list (device 0x48, commands 0x08 and 0x09, pm, high byte first); the module's
// limits and its motors come from the tagged blocks. The selector links itself with the pump in
// a neighbouring slot, whose state it switches around a filter move in automatic pump mode.
#pragma once

#include <cstdint>
#include <vector>

#include "core/module_map.h"
#include "core/support_request.h"
#include "modules/sc_pair.h"

namespace bpx {

inline constexpr uint8_t kCmdStatus = 0x05;
inline constexpr uint8_t kCmdMotorPosition = 0x07;
inline constexpr uint8_t kCmdWavelength = 0x08;
inline constexpr uint8_t kCmdBandwidth = 0x09;
inline constexpr uint8_t kCmdIntensity = 0x0E;
inline constexpr uint8_t kCmdFirmwareVersion = 0x0F;
inline constexpr uint8_t kCmdMoveMotor = 0x10;
inline constexpr uint8_t kCmdWriteProtect = 0x12;
inline constexpr uint8_t kCmdGuiRanges = 0x13;
inline constexpr uint8_t kCmdCalTableSize = 0x14;
inline constexpr uint8_t kCmdSetCalTableSize = 0x15;
inline constexpr uint8_t kCmdCalPoint = 0x16;
inline constexpr uint8_t kCmdSetCalPoint = 0x17;
inline constexpr uint8_t kCmdCalibrationMode = 0x19;
inline constexpr uint8_t kCmdMeasure = 0x1A;
inline constexpr uint8_t kCalModuleType = 0x01;  // calibration list

// State word bits.
inline constexpr uint16_t kInitialising = 0x01;
inline constexpr uint16_t kWavelengthSet = 0x04;
inline constexpr uint16_t kWritable = 0x40;
inline constexpr uint16_t kCalibrationMode = 0x80;
inline constexpr uint16_t kGuiRangesKnown = 0x100;

inline constexpr int16_t kScalingTablesNotFound = -7101;
inline constexpr int16_t kNotFunctional = -7103;
inline constexpr int16_t kOutOfBounds = -7106;
inline constexpr int16_t kBusy = -7107;
inline constexpr int16_t kWrongComponent = -7109;
inline constexpr int16_t kUpdateFailed = -7113;
inline constexpr int16_t kWrongCalEntry = -7118;
inline constexpr int16_t kFileOpen = -7151;
inline constexpr int16_t kFileRead = -7152;

inline constexpr int kMaxMotors = 8;
inline constexpr int kMotorNameSize = 17;  // 16 characters
inline constexpr uint8_t kUnknownMotor = 0xFF;

// The values of "UsrScalOff".
enum Value : int {
    kModules, kMotors, kUnused2, kWlLower, kWlUpper, kWlStep, kBwLower, kBwUpper, kBwStep,
    kBeamLower, kBeamUpper, kBeamStep, kUnused12, kUnused13, kToggleDirection, kToggleWavelength, kValues
};

struct Motor {
    uint8_t address[2] = {};  // motor number, then module number
    char name[kMotorNameSize] = {};
};

// A motor by module and motor number.
struct MotorAddress {
    uint8_t module = kUnknownMotor;
    uint8_t motor = kUnknownMotor;
};

struct Consts final : sc_pair::SelectorSide {
    Consts();
    std::optional<bool> PumpMayBoost(const map::Module& selector) const override;
    int32_t values[kValues];
    std::vector<Motor> motors;
    MotorAddress horizontal, vertical;  // the beam-shift motors
    bool loaded = false;
};

// Limits after the replacement of 0 by the defaults.
struct Limits {
    uint32_t lower, upper, step;
};
Limits WavelengthLimits(const Consts& c);
Limits BandwidthLimits(const Consts& c);
// Pure helpers.
int64_t Snap(int64_t v, int64_t lower, int64_t upper, int64_t step);
// The toggle wavelength moved out of the wavelength range as the module's data intend.
int32_t MovedToggle(int32_t toggle, int32_t lowest, int32_t highest, int32_t bwHighest);
// True when the pump may boost at wavelength w.
bool BoostAllowed(uint32_t w, uint32_t toggle, bool direction);
// The hardware error code of an error word; the code of a module or motor outside the module.
int16_t ComposedError(uint16_t errorWord);
int16_t ShortError(uint16_t errorWord);
int16_t ArgumentCode(int module, int motor);
void DecodeModuleState(int state, char* text);
void DecodeModuleType(int type, char* text);
float IntensityOf(uint32_t raw);

// The record of map entry m without loading (the pump's link makes it).
Consts& RecordOf(int dev, int m);
// The record, loaded on first use; *loader gets the loader's code when it ran now.
Consts& Loaded(int dev, int m, int16_t* loader);
int16_t BPX_ReadUIConsts(int dev, int m, Consts& c);
// The centre wavelength as the cached list holds it (false when there is no such command).
bool CachedWavelength(const map::Module& mod, uint32_t* w);
// Loaded(), for the pump's side of the pair (sc_pair::SetSelectorLoader).
sc_pair::SelectorSide* LoadedForPump(int dev, int m);

// Workers of the exports (device, slot and type checked).
int16_t GetModuleType(int dev, int m, int* type);
int16_t GetStatusError(int dev, int m, uint16_t* state, int16_t* error);
int16_t GetFWVersion(int dev, int m, uint32_t* version);
// Outputs in the export's order: WL upper, lower, step, toggle, BW upper, lower, step, beam
// upper, lower, step.
int16_t GetParamRanges(int dev, int m, int* const out[10]);
int16_t GetParameters(int dev, int m, uint32_t* wavelength, uint32_t* bandwidth);
int16_t SetParameters(int dev, int m, uint32_t wavelength, uint32_t bandwidth);
int16_t GetIntensity(int dev, int m, uint32_t* raw, float* intensity);
int16_t GetBeamPos(int dev, int m, int16_t* vertical, int16_t* horizontal);
int16_t SetBeamPos(int dev, int m, int16_t vertical, int16_t horizontal);
int16_t SetCalibrationMode(int dev, int m, uint8_t mode);
int16_t SetFRAMWriteProtect(int dev, int m, uint8_t protect);
int16_t GetCalTableSize(int dev, int m, uint16_t* wavelengths, uint16_t* bandwidths);
int16_t SetCalTableSize(int dev, int m, uint16_t wavelengths, uint16_t bandwidths, uint8_t init);
int16_t GetCalPointInfo(int dev, int m, int16_t wi, int16_t bi, uint32_t* wavelength, uint32_t* bandwidth,
                        int16_t* vertical, int16_t* horizontal);
int16_t SetCalPointValues(int dev, int m, int16_t wi, int16_t bi, int16_t vertical, int16_t horizontal);
int16_t UpdateFirmware(int dev, int m, const char* fileName);
// Motor position by module and motor number (read and write).
int16_t ReadMotor(int dev, int m, int module, int motor, int16_t* position);
int16_t WriteMotor(int dev, int m, int module, int motor, int16_t position);

// The family's lines of the support request (bpx_support.cpp), entered in the core's dump
// table by RegisterFamilies.
int AppendSupportDump(support::Text& t, int dev, int m, int slot, uint8_t type, bool decoded);

}  // namespace bpx
