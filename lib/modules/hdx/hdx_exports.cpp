// ORVEX2_HDX_ exports: the laser-head driver's intensity and pulse parameters.
#include "core/export_frame.h"
#include "hdx_worker.h"
#include "orvex2_lib.h"

// No device is involved. The text goes out by strcpy without a length, so the buffer must hold the
// longest answer: the 26 characters of the unknown text plus the terminator. A null text skips the
// copy and still returns the code.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_DecodeFreqTrigMode(int index, char* text) {
    return hdx::DecodeFreqTrigMode(index, text);
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_DecodeHeadType(int headType, char* text) {
    return hdx::DecodeHeadType(headType, text);
}

// Answers from the cached DAC command, not from the DAC. A module without that command returns 0
// and leaves fineStep untouched.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_GetIntensityFineStep(int dev, int slot, uint16_t* fineStep) {
    return SlotExport(dev, slot, family::HDX, Given(fineStep),
                      [&](int16_t m) -> int16_t { return hdx::GetIntensityFineStep(dev, m, fineStep); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_SetIntensityFineStep(int dev, int slot, uint16_t fineStep) {
    return SlotExport(dev, slot, family::HDX, [&](int16_t m) -> int16_t {
        // The bound also serves the head: its byte becomes reference * fineStep / 1000, so
        // reference 200 at step 500 gives 100.
        if (fineStep > hdx::kMaxFineStep) return hdx::kIllegalIntensity;
        return hdx::SetIntensityFineStep(dev, m, fineStep);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_GetPulseParameters(int dev, int slot, int* freqTrigIdx, uint8_t* pulsedMode,
                                                           int* headType) {
    // Mode and head type are read live from the settings byte, pulsed mode from the cached
    // command. A byte 0x62 reads as mode 2, head type 3.
    return SlotExport(dev, slot, family::HDX, Given(freqTrigIdx, pulsedMode, headType), [&](int16_t m) -> int16_t {
        return hdx::GetPulseParameters(dev, m, freqTrigIdx, pulsedMode, headType);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_SetPulseParameters(int dev, int slot, uint32_t freqTrigIdx, uint8_t pulsedMode) {
    return SlotExport(dev, slot, family::HDX, [&](int16_t m) -> int16_t {
        // The settings byte keeps just three bits of the mode; without this check 8 would silently
        // select mode 0.
        if (freqTrigIdx >= hdx::kFreqTrigModes) return hdx::kIllegalFreqTrigMode;
        return hdx::SetPulseParameters(dev, m, freqTrigIdx, pulsedMode ? 1 : 0);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_GetParameters(int dev, int slot, int* freqTrigIdx, uint8_t* pulsedMode,
                                                      int* headType, uint8_t* intensityPercent) {
    // Filled in command-list order up to the first failure, so an error can leave some outputs
    // written.
    return SlotExport(dev, slot, family::HDX, Given(freqTrigIdx, pulsedMode, headType, intensityPercent),
                      [&](int16_t m) -> int16_t {
                          return hdx::GetParameters(dev, m, freqTrigIdx, pulsedMode, headType, intensityPercent);
                      });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_SetParameters(int dev, int slot, uint32_t freqTrigIdx, uint8_t pulsedMode,
                                                      uint8_t intensityPercent) {
    return SlotExport(dev, slot, family::HDX, [&](int16_t m) -> int16_t {
        if (freqTrigIdx >= hdx::kFreqTrigModes) return hdx::kIllegalFreqTrigMode;
        if (intensityPercent > hdx::kMaxPercent) return hdx::kIllegalIntensity;
        // Percent becomes ten fine steps each and the DAC value is truncated: 50 gives 2047 on the
        // default scale, where fine step 500 rounds to 2048.
        return hdx::SetParameters(dev, m, freqTrigIdx, pulsedMode ? 1 : 0, intensityPercent);
    });
}
