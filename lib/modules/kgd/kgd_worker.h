// Controller module (type 0x40): supply monitoring through the ADC at 0x50, the temperature
// sensor at 0x90, laser lock and soft lock. The ADC calibration comes from the tagged blocks of
// the controller's default block and is kept per device, with the controller's map entry.
#pragma once

#include <cstdint>

#include "core/module_map.h"
#include "core/support_request.h"
#include "orvex2_lib.h"

namespace kgd {

inline constexpr uint8_t kAdcAddress = 0x50;
inline constexpr uint8_t kTemperatureAddress = 0x90;
inline constexpr int kInputs = 8;
inline constexpr int kCheckedInputs = 7;   // the supply check covers inputs 0..6
inline constexpr int kLaserSupplyInput = 5;
inline constexpr uint16_t kLaserSupplyOnThreshold = 0x1180;
inline constexpr int kNameSize = 20;

// What the library keeps of one controller: its calibration and the last measured raw values.
struct Controller final : map::FamilyRecord {
    Controller();
    T_KGD_VoltageRanges cal{};
    bool calibrationWhole = false;  // map reading found both parts of cal
    uint16_t measured[kInputs] = {};
};

// The record of map entry m, created (zeroed, names blank) on first use.
Controller& RecordOf(int dev, int m);

// Calibration readers: walk the default block of the controller at m into cal. The active
// multiplexer path must be the entry's (-3015).
int16_t KGD_GetVoltageRanges(int dev, int m, T_KGD_VoltageRanges& cal);
int16_t KGD_GetVoltageScaling(int dev, int m, T_KGD_VoltageRanges& cal);
// Both parts from one path check and one walk of the default block, taken into cal in the
// order given, each part only when it arrived whole: the first part's result, and the
// second's as reading it on its own would give (0 when the first failed: it is then not
// taken). The same results as the two readers above one after the other.
enum class CalibrationOrder { kRangesFirst, kScalingFirst };
struct CalibrationResult {
    int16_t first = 0;
    int16_t second = 0;
};
// With inOneRun the chain is read in consecutive pieces from its directory on.
CalibrationResult ReadCalibration(int dev, int m, T_KGD_VoltageRanges& cal, CalibrationOrder order,
                                  bool inOneRun = false);
// Map reading's load into the device's record: the ranges, then the scaling, in one run of
// reads. Without the ranges the map is still usable: 0 then, and the scaling is not read.
int16_t LoadCalibrationForMap(int dev, int m);
// What map reading loaded, taken into cal as the readers above would fill it: the scaling
// alone, or both parts; false (cal untouched) when map reading did not load both whole.
bool TakeHeldScaling(int dev, int m, T_KGD_VoltageRanges& cal);
bool TakeHeldCalibration(int dev, int m, T_KGD_VoltageRanges& cal);

// Raw reading of one input with the given control table (four readings, five tries each).
int16_t KGD_GetVoltage(int dev, int input, const uint16_t control[kInputs], uint16_t* raw);
int16_t KGD_MeasureInput(int dev, Controller& c, int input);
int16_t KGD_MeasureAllInputs(int dev, int m);
int16_t KGD_CheckVoltages(int dev, const Controller& c);
float KGD_ScaleAdcValue(const T_KGD_VoltageRanges& cal, int input, uint16_t raw);
// Temperature in degrees Celsius; the caller has selected the controller's path.
int16_t KGD_GetTemperature(int dev, float* celsius);

// The support request's calibration copy: fills record from the controller in slot without
// changing what map reading loaded.
int KGD_LoadVoltageCalibration(int dev, int slot, T_KGD_VoltageRanges* record);

// Workers of the exports (device, slot and type checked).
int16_t GetLaserLocked(int dev, int m, uint8_t* locked);
int16_t GetLaserSoftLock(int dev, uint8_t* softLocked);
int16_t SetLaserSoftLock(int dev, uint8_t softLocked);
int16_t GetPowerAndLaserLEDS(int dev, int m, uint8_t* powerLED, uint8_t* laserActiveLED);

// True for the integrated lasers, whose supply line 5 is checked like every other line.
bool IsIntegratedLaser(const char* productText);

// The family's lines of the support request (kgd_support.cpp), entered in the core's dump
// table by RegisterFamilies.
int AppendSupportDump(support::Text& t, int dev, int m, int slot, uint8_t type, bool decoded);

}  // namespace kgd
