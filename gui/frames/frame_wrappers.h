// The binding's wrappers of the family exports the module frames call and the core's wrapper
// file does not carry yet (laser-head driver). Same rules as orvex2_wrappers.h: named like the
// export, texts as QString, Booleans true/false, the library's code as result, traced, and
// kFunctionMissing when the slot is empty.
#pragma once

#include "orvex2_wrappers.h"

#include <QString>

#include <cstdint>

namespace Orvex2_ImportUnit {

int ORVEX2_HDX_DecodeFreqTrigMode(int index, QString& text);
int ORVEX2_HDX_DecodeHeadType(int headType, QString& text);
int ORVEX2_HDX_GetIntensityFineStep(int dev, int slot, uint16_t& fineStep);
int ORVEX2_HDX_SetIntensityFineStep(int dev, int slot, uint16_t fineStep);
int ORVEX2_HDX_GetPulseParameters(int dev, int slot, int& freqTrigIdx, bool& pulsedMode, int& headType);
int ORVEX2_HDX_SetPulseParameters(int dev, int slot, int freqTrigIdx, bool pulsedMode);

}  // namespace Orvex2_ImportUnit
