// Wrappers of the three-wavelength laser family.
#pragma once

#include "orvex2_wrappers.h"

// The rows hand indices and values on as given and compare none with the limits that the limit
// operations return, so a caller who needs a value in range reads those first. Limits come back as
// minimum, then maximum, all through int references, so a swapped pair would compile unnoticed.
// Intensity is in thousandths: 250 means 25 percent. The gating mode is an int for the caller but
// one byte at the export, so only its low eight bits are sent: 1 stays 1, while 256 would arrive
// as 0. Keep it within 0..255.
#define ORVEX2_SLV_WRAPPERS(X)                                                                              \
    X(ORVEX2_SLV_DecodeOperationMode, slot, (int dev, int slot, int modeIdx, QString& text),                \
      (dev, slot, modeIdx, Text1(text)))                                                                    \
    X(ORVEX2_SLV_GetOperationMode, slot, (int dev, int slot, int& modeIdx), (dev, slot, &modeIdx))          \
    X(ORVEX2_SLV_SetOperationMode, slot, (int dev, int slot, int modeIdx), (dev, slot, modeIdx))            \
    X(ORVEX2_SLV_DecodeWavelength, slot, (int dev, int slot, int wavelengthIdx, int& nm),                   \
      (dev, slot, wavelengthIdx, &nm))                                                                      \
    X(ORVEX2_SLV_GetWavelengthIdx, slot, (int dev, int slot, int& wavelengthIdx), (dev, slot, &wavelengthIdx)) \
    X(ORVEX2_SLV_SetWavelengthIdx, slot, (int dev, int slot, int wavelengthIdx), (dev, slot, wavelengthIdx)) \
    X(ORVEX2_SLV_GetIntensity, slot, (int dev, int slot, int wavelengthIdx, uint16_t& permille),            \
      (dev, slot, wavelengthIdx, &permille))                                                                \
    X(ORVEX2_SLV_SetIntensity, slot, (int dev, int slot, int wavelengthIdx, uint16_t permille),             \
      (dev, slot, wavelengthIdx, permille))                                                                 \
    X(ORVEX2_SLV_GetFrequencyLimits, slot, (int dev, int slot, int& minHz, int& maxHz), (dev, slot, &minHz, &maxHz)) \
    X(ORVEX2_SLV_GetFrequency, slot, (int dev, int slot, int& hz), (dev, slot, &hz))                        \
    X(ORVEX2_SLV_SetFrequency, slot, (int dev, int slot, int hz), (dev, slot, hz))                          \
    X(ORVEX2_SLV_DecodeTriggerSource, slot,                                                                 \
      (int dev, int slot, int sourceIdx, QString& text, bool& frequencyApplies, bool& levelApplies),        \
      (dev, slot, sourceIdx, Text1(text), BoolOut(frequencyApplies), BoolOut(levelApplies)))                \
    X(ORVEX2_SLV_GetTriggerSource, slot, (int dev, int slot, int& sourceIdx), (dev, slot, &sourceIdx))      \
    X(ORVEX2_SLV_SetTriggerSource, slot, (int dev, int slot, int sourceIdx), (dev, slot, sourceIdx))        \
    X(ORVEX2_SLV_GetTriggerLevelLimits, slot, (int dev, int slot, int& minMv, int& maxMv, int& resolutionMv), \
      (dev, slot, &minMv, &maxMv, &resolutionMv))                                                           \
    X(ORVEX2_SLV_GetTriggerLevel, slot, (int dev, int slot, int& mv), (dev, slot, &mv))                     \
    X(ORVEX2_SLV_SetTriggerLevel, slot, (int dev, int slot, int mv), (dev, slot, mv))                       \
    X(ORVEX2_SLV_GetGatingLimits, slot,                                                                     \
      (int dev, int slot, int& minOnTimeNs, int& maxOnTimeNs, int& minOffFactor, int& maxOffFactor),        \
      (dev, slot, &minOnTimeNs, &maxOnTimeNs, &minOffFactor, &maxOffFactor))                                \
    X(ORVEX2_SLV_GetGatingData, slot, (int dev, int slot, int& onTimeNs, int& offFactor),                   \
      (dev, slot, &onTimeNs, &offFactor))                                                                   \
    X(ORVEX2_SLV_SetGatingData, slot, (int dev, int slot, int onTimeNs, int offFactor),                     \
      (dev, slot, onTimeNs, offFactor))                                                                     \
    /* The gating mode crosses as one byte, copied as it is both ways. */                                  \
    X(ORVEX2_SLV_GetGatingEnabled, slot, (int dev, int slot, int& mode), (dev, slot, Out<uint8_t, int>(mode))) \
    X(ORVEX2_SLV_SetGatingEnabled, slot, (int dev, int slot, int mode), (dev, slot, static_cast<uint8_t>(mode))) \
    X(ORVEX2_SLV_GetGateHighImpedance, slot, (int dev, int slot, bool& high), (dev, slot, BoolOut(high)))   \
    X(ORVEX2_SLV_SetGateHighImpedance, slot, (int dev, int slot, bool high), (dev, slot, Byte(high)))

namespace Orvex2_ImportUnit {
// The wrappers bear the names of the exports and are kept apart from them by the namespace alone.
// Inside it the plain name means the wrapper, so code that wants the export's type has to write
// the leading ::, as the definition of GetConstants does within decltype. GetConstants has no row
// in the table, because a row only lists arguments and has no place for a test or for filling
// fields before the call. It is also the one wrapper here that takes a pointer from its caller,
// where the rows take references, and so the one that has to deal with null.
ORVEX2_SLV_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
// An absent record gives kIllegalParameter without a call; the three text fields go in filled
// with blanks.
int ORVEX2_SLV_GetConstants(int dev, int slot, T_SLV_Constants* constants);
}  // namespace Orvex2_ImportUnit
