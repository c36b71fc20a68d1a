// Wrappers of the laser-head driver family.
#pragma once

#include "orvex2_wrappers.h"

// The cast to uint32_t keeps the bits, so -1 arrives as 4294967295. GetPulseParameters reads three
// values but SetPulseParameters sends two: the head type can only be read. The mode flag crosses
// as a byte, through BoolOut on the way in and Byte on the way out.
#define ORVEX2_HDX_WRAPPERS(X)                                                                                 \
    X(ORVEX2_HDX_DecodeFreqTrigMode, -1, (int index, QString& text), (index, Text1(text)))                     \
    X(ORVEX2_HDX_DecodeHeadType, -1, (int headType, QString& text), (headType, Text1(text)))                   \
    X(ORVEX2_HDX_GetIntensityFineStep, slot, (int dev, int slot, uint16_t& fineStep), (dev, slot, &fineStep))  \
    X(ORVEX2_HDX_SetIntensityFineStep, slot, (int dev, int slot, uint16_t fineStep), (dev, slot, fineStep))    \
    X(ORVEX2_HDX_GetPulseParameters, slot, (int dev, int slot, int& freqTrigIdx, bool& pulsedMode, int& headType), \
      (dev, slot, &freqTrigIdx, BoolOut(pulsedMode), &headType))                                               \
    /* A negative index reaches the library as the out-of-range value it is. */                               \
    X(ORVEX2_HDX_SetPulseParameters, slot, (int dev, int slot, int freqTrigIdx, bool pulsedMode),              \
      (dev, slot, static_cast<uint32_t>(freqTrigIdx), Byte(pulsedMode)))

namespace Orvex2_ImportUnit {
// The two Decode rows take no slot parameter and trace -1; the others trace the slot they are
// called for.
ORVEX2_HDX_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
}  // namespace Orvex2_ImportUnit
