// Wrappers of the supercontinuum pump family.
#pragma once

#include "orvex2_wrappers.h"

// The second column is pasted into the wrapper's body, so slot there is the row's own parameter; a
// row without one traces -1, as DecodeModuleState does. The parentheses keep the commas of a list
// inside one macro argument. Numbers and structures go as plain pointers, and the library writes
// straight into the caller's variable. Text1 stores its text after the call whatever the code, so
// look at the code before using the text. A new row also needs an id_ enumerator and a global
// declaration of the export.
#define ORVEX2_AGX_WRAPPERS(X)                                                                              \
    X(ORVEX2_AGX_GetDeviceDescription, slot, (int dev, int slot, QString& text), (dev, slot, Text1(text)))  \
    X(ORVEX2_AGX_GetFWVersion, slot, (int dev, int slot, uint32_t& version), (dev, slot, &version))         \
    X(ORVEX2_AGX_DecodeModuleState, -1, (uint16_t state, QString& text), (state, Text1(text)))              \
    X(ORVEX2_AGX_GetSensorData, slot, (int dev, int slot, T_AGX_SensorData& data), (dev, slot, &data))      \
    X(ORVEX2_AGX_GetTemperatureAdjust, slot, (int dev, int slot, T_AGX_TemperatureAdjust& data),            \
      (dev, slot, &data))                                                                                   \
    X(ORVEX2_AGX_GetStatusError, slot, (int dev, int slot, uint16_t& state, int16_t& error),                \
      (dev, slot, &state, &error))                                                                          \
    X(ORVEX2_AGX_UpdateFirmware, slot, (int dev, int slot, const QString& fileName),                        \
      (dev, slot, FileName(fileName)))                                                                      \
    X(ORVEX2_AGX_SetFRAMWriteProtect, slot, (int dev, int slot, bool protect), (dev, slot, Byte(protect)))  \
    X(ORVEX2_AGX_ResetFiberAmplifierFail, slot, (int dev, int slot, bool reset), (dev, slot, Byte(reset)))  \
    X(ORVEX2_AGX_SetPumpPowerState, slot, (int dev, int slot, bool eco, bool automatic),                    \
      (dev, slot, Byte(eco), Byte(automatic)))                                                              \
    X(ORVEX2_AGX_GetOperationTimers, slot,                                                                  \
      (int dev, int slot, uint32_t& powerOnCount, uint32_t& uptimeOverall, uint32_t& uptimeDelivery,        \
       uint32_t& uptimeFibreChange),                                                                        \
      (dev, slot, &powerOnCount, &uptimeOverall, &uptimeDelivery, &uptimeFibreChange))

// These rows are called without a declared export: RunInternal builds the function type from the
// arguments, here int, int and a uint16_t pointer or value. A changed parameter type therefore
// changes the call itself, and the compiler has nothing to compare it with.
#define ORVEX2_AGX_INTERNAL_WRAPPERS(X)                                                                     \
    X(ORVEX2_AGX_GetOutputStageControl, slot, (int dev, int slot, uint16_t& value), (dev, slot, &value))    \
    X(ORVEX2_AGX_SetOutputStageControl, slot, (int dev, int slot, uint16_t value), (dev, slot, value))

namespace Orvex2_ImportUnit {
// Expands the same rows as wrappers_agx.cpp, so a signature is edited in the table alone and the
// two cannot drift apart.
ORVEX2_AGX_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
ORVEX2_AGX_INTERNAL_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
// These two write the caller's Booleans only when the call succeeded.
int ORVEX2_AGX_GetFiberAmplifierFail(int dev, int slot, bool& failed);
// The eco byte comes before the automatic byte, the order SetPumpPowerState sends them in.
int ORVEX2_AGX_GetPumpPowerState(int dev, int slot, bool& eco, bool& automatic);
}  // namespace Orvex2_ImportUnit
