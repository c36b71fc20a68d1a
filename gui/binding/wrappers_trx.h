// Wrappers of the seed-module family.
#pragma once

#include "orvex2_wrappers.h"

// The level range comes back highest first, the reverse of the laser family's minimum and maximum;
// both are int, so a mix-up would compile. The decoder takes its index as uint8_t, while the
// trigger data carry it as int: an index of 256 passed to the decoder would be narrowed to 0.
// Index and level are read and written together, so changing one means reading both and handing
// the other back.
#define ORVEX2_TRX_WRAPPERS(X)                                                                              \
    X(ORVEX2_TRX_DecodeFreqTrigMode, slot,                                                                  \
      (int dev, int slot, uint8_t index, QString& name, uint32_t& frequency, bool& levelUsed),              \
      (dev, slot, index, Text1(name), &frequency, BoolOut(levelUsed)))                                      \
    X(ORVEX2_TRX_GetTrigLevelRange, slot, (int dev, int slot, int& highest, int& lowest, int& step),        \
      (dev, slot, &highest, &lowest, &step))                                                                \
    X(ORVEX2_TRX_GetTriggerData, slot, (int dev, int slot, int& index, int& level), (dev, slot, &index, &level)) \
    X(ORVEX2_TRX_SetTriggerData, slot, (int dev, int slot, int index, int level), (dev, slot, index, level)) \
    X(ORVEX2_TRX_SetFRAMWriteProtect, slot, (int dev, int slot, bool protect), (dev, slot, Byte(protect)))

// The three parameters have the same order in the getter and the setter, so values that were read
// can be written back as they are.
#define ORVEX2_TRX_INTERNAL_WRAPPERS(X)                                                                     \
    X(ORVEX2_TRX_GetCorrRanges, slot,                                                                       \
      (int dev, int slot, int32_t& r1, int32_t& r2, int32_t& r3, int32_t& r4, int32_t& r5, int32_t& r6,     \
       int32_t& r7, int32_t& r8, int32_t& r9),                                                              \
      (dev, slot, &r1, &r2, &r3, &r4, &r5, &r6, &r7, &r8, &r9))                                             \
    X(ORVEX2_TRX_GetCorrParams, slot, (int dev, int slot, int32_t& p1, int32_t& p2, int32_t& p3),           \
      (dev, slot, &p1, &p2, &p3))                                                                           \
    X(ORVEX2_TRX_SetCorrParams, slot, (int dev, int slot, int32_t p1, int32_t p2, int32_t p3),              \
      (dev, slot, p1, p2, p3))

namespace Orvex2_ImportUnit {
// Both tables are declared side by side, so callers see no difference between them here.
ORVEX2_TRX_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
ORVEX2_TRX_INTERNAL_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
}  // namespace Orvex2_ImportUnit
