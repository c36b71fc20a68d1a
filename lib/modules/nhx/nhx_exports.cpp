// ORVEX2_NHX_ exports: the multi-laser driver's pulsed mode and intensity.
#include "core/export_frame.h"
#include "nhx_worker.h"
#include "orvex2_lib.h"

// Works without a device or slot, so it bypasses SlotExport. A null text is accepted: the worker
// skips the copy and still returns the code.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_NHX_DecodeHeadType(int headType, char* text) {
    return nhx::DecodeHeadType(headType, text);
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_NHX_GetParameters(int dev, int slot, uint8_t* pulsedMode, int* headType,
                                                      uint8_t* intensityPercent) {
    return SlotExport(dev, slot, family::NHX, Given(pulsedMode, headType, intensityPercent), [&](int16_t m) -> int16_t {
        return nhx::GetParameters(dev, m, pulsedMode, headType, intensityPercent);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_NHX_SetParameters(int dev, int slot, uint8_t pulsedMode, uint8_t intensityPercent) {
    return SlotExport(dev, slot, family::NHX, [&](int16_t m) -> int16_t {
        // Refused here because the worker drops bit 7 before it caps at 100, so 130 would pass
        // there as 2 percent.
        if (intensityPercent > nhx::kMaxPercent) return nhx::kIllegalIntensity;
        // Any nonzero mode counts as pulsed.
        return nhx::SetParameters(dev, m, pulsedMode ? 1 : 0, intensityPercent);
    });
}
