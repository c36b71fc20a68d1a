// Wrappers of the pulse-waveform family.
#pragma once

#include "orvex2_wrappers.h"

// Each row holds a wrapper's name, its slot, its parameter list and the arguments handed to the
// export. The one table feeds both the declarations below and the definitions in the .cpp, so a
// signature is changed in a single place. Outputs are references in the wrapper and addresses in
// the call. The order of the arguments needs care: six outputs of GetUIConstants and five values
// of the curve operations follow each other as uint16_t, so two swapped ones would still compile.
#define ORVEX2_PFX_WRAPPERS(X)                                                                              \
    X(ORVEX2_PFX_DecodeRangeIdx, slot, (int dev, int slot, int rangeIdx, int& upperNs),                     \
      (dev, slot, rangeIdx, &upperNs))                                                                      \
    X(ORVEX2_PFX_GetUIConstants, slot,                                                                      \
      (int dev, int slot, uint8_t& ranges, uint16_t& maxAmplitude, uint16_t& maxRampSlew,                   \
       uint16_t& exponentialRamp, uint16_t& userMin, uint16_t& userMax, uint16_t& resolution),              \
      (dev, slot, &ranges, &maxAmplitude, &maxRampSlew, &exponentialRamp, &userMin, &userMax, &resolution)) \
    X(ORVEX2_PFX_GetCurveParams, slot,                                                                      \
      (int dev, int slot, int curve, uint8_t& rangeIdx, uint16_t& pulseAmplitude, uint16_t& rampSlewRate,   \
       uint16_t& pulseStartDelay, uint16_t& rampStartDelay, uint16_t& waveStopDelay),                       \
      (dev, slot, curve, &rangeIdx, &pulseAmplitude, &rampSlewRate, &pulseStartDelay, &rampStartDelay,      \
       &waveStopDelay))                                                                                     \
    X(ORVEX2_PFX_SetCurveParams, slot,                                                                      \
      (int dev, int slot, int curve, uint8_t rangeIdx, uint16_t pulseAmplitude, uint16_t rampSlewRate,      \
       uint16_t pulseStartDelay, uint16_t rampStartDelay, uint16_t waveStopDelay),                          \
      (dev, slot, curve, rangeIdx, pulseAmplitude, rampSlewRate, pulseStartDelay, rampStartDelay, waveStopDelay)) \
    X(ORVEX2_PFX_GetExtAtten, slot, (int dev, int slot, float& attenuationDb), (dev, slot, &attenuationDb)) \
    X(ORVEX2_PFX_SetExtAtten, slot, (int dev, int slot, float attenuationDb), (dev, slot, attenuationDb))

namespace Orvex2_ImportUnit {
// Gives one declaration per row, so a new row needs no further line in this header.
ORVEX2_PFX_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
}  // namespace Orvex2_ImportUnit
