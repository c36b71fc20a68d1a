// Wrappers of the temperature and bias family.
#pragma once

#include "orvex2_wrappers.h"

// The three constants come back as minimum, maximum and resolution, all int, so their order must
// be kept by hand. The bias voltage can only be read through this table.
#define ORVEX2_TBX_WRAPPERS(X)                                                                          \
    X(ORVEX2_TBX_GetUIConstants, slot, (int dev, int slot, int& tempMin, int& tempMax, int& tempResolution), \
      (dev, slot, &tempMin, &tempMax, &tempResolution))                                                 \
    X(ORVEX2_TBX_GetTemperature, slot, (int dev, int slot, int& temperature), (dev, slot, &temperature)) \
    X(ORVEX2_TBX_SetTemperature, slot, (int dev, int slot, int temperature), (dev, slot, temperature))  \
    X(ORVEX2_TBX_GetBiasVoltage, slot, (int dev, int slot, int& biasVoltage), (dev, slot, &biasVoltage))

// The setter of the bias voltage stands apart from its getter because the .cpp defines it with the
// internal macro.
#define ORVEX2_TBX_INTERNAL_WRAPPERS(X) \
    X(ORVEX2_TBX_SetBiasVoltage, slot, (int dev, int slot, int32_t bias), (dev, slot, bias))

namespace Orvex2_ImportUnit {
ORVEX2_TBX_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
ORVEX2_TBX_INTERNAL_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
}  // namespace Orvex2_ImportUnit
