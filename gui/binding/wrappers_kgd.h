// Wrappers of the controller family and of the laser-head driver tester (internal only).
#pragma once

#include "orvex2_wrappers.h"

// BoolOut stores its value even when the call fails, and its local starts at zero. A lock or LED
// flag that reads false therefore says something only together with code 0; after an error it may
// just be the untouched start value.
#define ORVEX2_KGD_WRAPPERS(X)                                                                          \
    X(ORVEX2_KGD_GetPowerAndLaserLEDS, slot, (int dev, int slot, bool& powerLED, bool& laserLED),       \
      (dev, slot, BoolOut(powerLED), BoolOut(laserLED)))                                                \
    X(ORVEX2_KGD_GetLaserLocked, slot, (int dev, int slot, bool& locked), (dev, slot, BoolOut(locked))) \
    X(ORVEX2_KGD_GetLaserSoftLock, slot, (int dev, int slot, bool& softLocked),                         \
      (dev, slot, BoolOut(softLocked)))                                                                 \
    X(ORVEX2_KGD_SetLaserSoftLock, slot, (int dev, int slot, bool softLocked), (dev, slot, Byte(softLocked)))

// While the internal library is not loaded these rows answer kFunctionMissing before their slot is
// looked at, and the caller's variables keep their values. The HDT rows share this table. The
// 8-bit control value must stay uint8_t, since the call's function type is built from it.
#define ORVEX2_KGD_INTERNAL_WRAPPERS(X)                                                                 \
    X(ORVEX2_KGD_GetVoltageRanges, slot, (int dev, int slot, T_KGD_VoltageRanges& ranges),              \
      (dev, slot, &ranges))                                                                             \
    X(ORVEX2_KGD_GetVoltage, slot, (int dev, int slot, T_KGD_VoltageIdx idx, uint16_t& raw, float& volts),       \
      (dev, slot, idx, &raw, &volts))                                                                   \
    X(ORVEX2_KGD_GetTemperature, slot, (int dev, int slot, float& temperature), (dev, slot, &temperature)) \
    X(ORVEX2_HDT_GetControlValue, slot, (int dev, int slot, uint8_t& value), (dev, slot, &value))       \
    X(ORVEX2_HDT_SetControlValue, slot, (int dev, int slot, uint8_t value), (dev, slot, value))

namespace Orvex2_ImportUnit {
// Both tables must be expanded here, as the internal wrappers are declared like the public ones
// and differ only in their bodies.
ORVEX2_KGD_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
ORVEX2_KGD_INTERNAL_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
}  // namespace Orvex2_ImportUnit
