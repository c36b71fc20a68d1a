// Wrappers of the visible-UV and visible-IR laser family.
#pragma once

#include "orvex2_wrappers.h"

// The range getters hand back maximum, minimum and step in that order, all as int pointers, so a
// swapped pair would compile unnoticed. The setters pass trigger level and intensity on as they
// are: nothing here compares them with those ranges, so a value outside goes to the library, whose
// code is returned. DecodeFreqTrigMode asks about a certain module and therefore traces its slot.
// It also mixes two ways of output: frequency is written during the call, while the text and the
// two flags are stored when the adapters are destroyed, after the export has returned.
#define ORVEX2_KYR_DOV_WRAPPERS(X)                                                                          \
    X(ORVEX2_KYR_DOV_GetDeviceType, slot,                                                                   \
      (int dev, int slot, QString& deviceType, bool& cwOption, bool& fanOption),                            \
      (dev, slot, Text1(deviceType), BoolOut(cwOption), BoolOut(fanOption)))                                \
    X(ORVEX2_KYR_DOV_DecodeFreqTrigMode, slot,                                                              \
      (int dev, int slot, int sourceIdx, int dividerIdx, QString& text, int& frequency, bool& dividerApplies, \
       bool& levelApplies),                                                                                 \
      (dev, slot, sourceIdx, dividerIdx, Text1(text), &frequency, BoolOut(dividerApplies), BoolOut(levelApplies))) \
    X(ORVEX2_KYR_DOV_GetTrigLevelRange, slot, (int dev, int slot, int& maxMv, int& minMv, int& stepMv),     \
      (dev, slot, &maxMv, &minMv, &stepMv))                                                                 \
    X(ORVEX2_KYR_DOV_GetTriggerData, slot, (int dev, int slot, int& sourceIdx, int& dividerIdx, int& levelMv), \
      (dev, slot, &sourceIdx, &dividerIdx, &levelMv))                                                       \
    X(ORVEX2_KYR_DOV_SetTriggerData, slot, (int dev, int slot, int sourceIdx, int dividerIdx, int levelMv), \
      (dev, slot, sourceIdx, dividerIdx, levelMv))                                                          \
    X(ORVEX2_KYR_DOV_GetIntensityRange, slot,                                                               \
      (int dev, int slot, int& maxPermille, int& minPermille, int& stepPermille),                           \
      (dev, slot, &maxPermille, &minPermille, &stepPermille))                                               \
    X(ORVEX2_KYR_DOV_GetIntensity, slot, (int dev, int slot, int& permille), (dev, slot, &permille))        \
    X(ORVEX2_KYR_DOV_SetIntensity, slot, (int dev, int slot, int permille), (dev, slot, permille))          \
    X(ORVEX2_KYR_DOV_GetFan, slot, (int dev, int slot, bool& running), (dev, slot, BoolOut(running)))       \
    X(ORVEX2_KYR_DOV_SetFan, slot, (int dev, int slot, bool on), (dev, slot, Byte(on)))

namespace Orvex2_ImportUnit {
// A flag passed as bool& needs BoolOut in its row, since the library writes a byte and not a C++
// bool; the int outputs match the library's type and need no adapter.
ORVEX2_KYR_DOV_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
}  // namespace Orvex2_ImportUnit
