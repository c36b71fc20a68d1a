// Wrappers of the two power-meter families used in production tests (internal library only).
#pragma once

#include "orvex2_wrappers.h"

// Yes/no values are bool for the caller and are converted at the call by BoolOut and Byte. The
// measurement arrays are references to float[8], so an array of another length does not compile,
// and the export gets the address of the first element. That call also has an argument the wrapper
// does not offer: a null pointer, cast so that its type is void* and not std::nullptr_t. Raw and
// converted readings are both int32_t, so their order must be kept by hand.
#define ORVEX2_RDX_INTERNAL_WRAPPERS(X)                                                                     \
    X(ORVEX2_RDX_GetShutterState, slot, (int dev, int slot, bool& open), (dev, slot, BoolOut(open)))        \
    X(ORVEX2_RDX_OpenShutter, slot, (int dev, int slot), (dev, slot))                                       \
    X(ORVEX2_RDX_SetTempCtrl, slot, (int dev, int slot, int32_t setPoint), (dev, slot, setPoint))           \
    X(ORVEX2_RDX_GetTempCtrlOK, slot, (int dev, int slot, bool& ok), (dev, slot, BoolOut(ok)))              \
    X(ORVEX2_RDX_GetPowerDiodeCurrent, slot, (int dev, int slot, int32_t& raw, int32_t& converted, float& value), \
      (dev, slot, &raw, &converted, &value))                                                                \
    X(ORVEX2_RDX_GetExternalTemp, slot,                                                                     \
      (int dev, int slot, int32_t& raw, int32_t& converted, float& temperature),                            \
      (dev, slot, &raw, &converted, &temperature))                                                          \
    X(ORVEX2_RDX_GetInternalTemp, slot, (int dev, int slot, float& temperature), (dev, slot, &temperature)) \
    X(ORVEX2_RDX8_InitMeasurement, slot, (int dev, int slot, bool continuous), (dev, slot, Byte(continuous))) \
    X(ORVEX2_RDX8_SendTrigger, slot, (int dev, int slot), (dev, slot))                                      \
    /* The export fills eight powers and eight temperatures. */                                            \
    X(ORVEX2_RDX8_GetMeasurementData, slot, (int dev, int slot, float (&powers)[8], float (&temperatures)[8]), \
      (dev, slot, static_cast<void*>(nullptr), &powers[0], &temperatures[0]))

namespace Orvex2_ImportUnit {
// The declarations use the ordinary macro; the .cpp defines the same rows with the internal one.
ORVEX2_RDX_INTERNAL_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
}  // namespace Orvex2_ImportUnit
