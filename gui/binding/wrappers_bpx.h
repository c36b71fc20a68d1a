// Wrappers of the wavelength-selector family. Beam positions and calibration indexes cross as
// 16-bit values: the wrappers limit what goes in and widen what comes back.
#pragma once

#include "orvex2_wrappers.h"

// Clamped limits before it narrows: a beam position of 40000 goes in as 32767, where a bare cast
// would give -25536. The calibration indexes have -1 as lower limit, so -5 also becomes -1. On the
// way back Int16Out keeps the sign: the word 0xFFFF reaches the caller's int as -1. Its local
// starts at zero and is stored whatever the code, so a failed call that writes nothing sets both
// positions to 0. GetParamRanges passes ten pointers of one type; the compiler cannot notice a
// swapped pair, so keep the order of the export.
#define ORVEX2_BPX_WRAPPERS(X)                                                                              \
    X(ORVEX2_BPX_DecodeModuleType, -1, (int type, QString& text), (type, Text1(text)))                      \
    X(ORVEX2_BPX_DecodeModuleState, -1, (uint16_t state, QString& text), (state, Text1(text)))              \
    X(ORVEX2_BPX_GetModuleType, slot, (int dev, int slot, int& type), (dev, slot, &type))                   \
    X(ORVEX2_BPX_GetStatusError, slot, (int dev, int slot, uint16_t& state, int16_t& error),                \
      (dev, slot, &state, &error))                                                                          \
    X(ORVEX2_BPX_GetParamRanges, slot,                                                                      \
      (int dev, int slot, int& wlUpper, int& wlLower, int& wlStep, int& toggleWavelength, int& bwUpper,     \
       int& bwLower, int& bwStep, int& beamUpper, int& beamLower, int& beamStep),                           \
      (dev, slot, &wlUpper, &wlLower, &wlStep, &toggleWavelength, &bwUpper, &bwLower, &bwStep, &beamUpper,  \
       &beamLower, &beamStep))                                                                              \
    X(ORVEX2_BPX_GetParameters, slot, (int dev, int slot, uint32_t& wavelength, uint32_t& bandwidth),       \
      (dev, slot, &wavelength, &bandwidth))                                                                 \
    X(ORVEX2_BPX_SetParameters, slot, (int dev, int slot, uint32_t wavelength, uint32_t bandwidth),         \
      (dev, slot, wavelength, bandwidth))                                                                   \
    X(ORVEX2_BPX_GetIntensity, slot, (int dev, int slot, uint32_t& raw, float& intensity),                  \
      (dev, slot, &raw, &intensity))                                                                        \
    X(ORVEX2_BPX_GetFWVersion, slot, (int dev, int slot, uint32_t& version), (dev, slot, &version))         \
    X(ORVEX2_BPX_UpdateFirmware, slot, (int dev, int slot, const QString& fileName),                        \
      (dev, slot, FileName(fileName)))                                                                      \
    X(ORVEX2_BPX_SetFRAMWriteProtect, slot, (int dev, int slot, bool protect), (dev, slot, Byte(protect)))  \
    X(ORVEX2_BPX_GetBeamPos, slot, (int dev, int slot, int& vertical, int& horizontal),                     \
      (dev, slot, Int16Out(vertical), Int16Out(horizontal)))                                                \
    X(ORVEX2_BPX_SetBeamPos, slot, (int dev, int slot, int vertical, int horizontal),                       \
      (dev, slot, Clamped<int16_t>(vertical), Clamped<int16_t>(horizontal)))                                \
    X(ORVEX2_BPX_SetCalibrationMode, slot, (int dev, int slot, bool on), (dev, slot, Byte(on)))             \
    X(ORVEX2_BPX_GetCalTableSize, slot, (int dev, int slot, uint16_t& wavelengths, uint16_t& bandwidths),   \
      (dev, slot, &wavelengths, &bandwidths))                                                               \
    X(ORVEX2_BPX_SetCalTableSize, slot, (int dev, int slot, uint16_t wavelengths, uint16_t bandwidths, bool init), \
      (dev, slot, wavelengths, bandwidths, Byte(init)))                                                     \
    /* Indexes -1, -1 name the unfiltered point. */                                                        \
    X(ORVEX2_BPX_GetCalPointInfo, slot,                                                                     \
      (int dev, int slot, int wlIndex, int bwIndex, uint32_t& wavelength, uint32_t& bandwidth, int& vertical, \
       int& horizontal),                                                                                    \
      (dev, slot, Clamped<int16_t>(wlIndex, -1), Clamped<int16_t>(bwIndex, -1), &wavelength, &bandwidth,    \
       Int16Out(vertical), Int16Out(horizontal)))                                                           \
    X(ORVEX2_BPX_SetCalPointValues, slot, (int dev, int slot, int wlIndex, int bwIndex, int vertical, int horizontal), \
      (dev, slot, Clamped<int16_t>(wlIndex, -1), Clamped<int16_t>(bwIndex, -1), Clamped<int16_t>(vertical), \
       Clamped<int16_t>(horizontal)))

// The motor and filter functions of the internal library; module 0..2, motor 1..3.
#define ORVEX2_BPX_INTERNAL_WRAPPERS(X)                                                                     \
    X(ORVEX2_BPX_GetAbsMotorPos, slot, (int dev, int slot, T_BPX_Modules module, T_BPX_Motors motor, int32_t& position), \
      (dev, slot, module, motor, &position))                                                                \
    X(ORVEX2_BPX_MoveMotor, slot, (int dev, int slot, T_BPX_Modules module, T_BPX_Motors motor, int16_t steps),        \
      (dev, slot, module, motor, steps))                                                                    \
    X(ORVEX2_BPX_GetMotorName, slot, (int dev, int slot, T_BPX_Modules module, T_BPX_Motors motor, QString& name),     \
      (dev, slot, module, motor, Text1(name)))                                                              \
    X(ORVEX2_BPX_GetMotorData, slot, (int dev, int slot, T_BPX_Modules module, T_BPX_Motors motor, T_BPX_MotorData& data), \
      (dev, slot, module, motor, &data))                                                                    \
    X(ORVEX2_BPX_SetMotorData, slot,                                                                        \
      (int dev, int slot, T_BPX_Modules module, T_BPX_Motors motor, const T_BPX_MotorData& data),                      \
      (dev, slot, module, motor, &data))                                                                    \
    X(ORVEX2_BPX_ReInitMotor, slot, (int dev, int slot, T_BPX_Modules module, T_BPX_Motors motor), (dev, slot, module, motor)) \
    X(ORVEX2_BPX_GetFilterDscr, slot, (int dev, int slot, uint8_t filter, T_BPX_FilterDscr& description),   \
      (dev, slot, filter, &description))                                                                    \
    /* The export fills the seven coefficients of the edge filter's polynomial. */                         \
    X(ORVEX2_BPX_GetFilterData, slot,                                                                       \
      (int dev, int slot, uint8_t filter, bool lowerEdge, double (&coefficients)[7]),                       \
      (dev, slot, filter, Byte(lowerEdge), &coefficients[0]))

namespace Orvex2_ImportUnit {
// The internal rows have no declared export to be checked against, because RunInternal derives the
// function type from the arguments. Turning the int16_t steps of MoveMotor into an int would still
// compile and would call the export with another signature. The steps are also passed unclamped,
// so a caller holding an int must limit it first. SetMotorData hands over the address of the
// caller's own structure as a pointer to const. GetFilterData takes a reference to an array of
// exactly seven doubles: a shorter array does not compile, which leaves room for the seven values
// the export fills in.
ORVEX2_BPX_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
ORVEX2_BPX_INTERNAL_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
}  // namespace Orvex2_ImportUnit
