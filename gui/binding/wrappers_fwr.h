// Wrappers of the firmware functions: version, last error, working modes, module map, uptimes
// and the support-request text.
#pragma once

#include "orvex2_wrappers.h"

#define ORVEX2_FWR_WRAPPERS(X)                                                                                \
    X(ORVEX2_FWR_GetVersion, -1, (int dev, QString& text), (dev, Text1(text)))                                \
    X(ORVEX2_FWR_GetLastError, -1,                                                                            \
      (int dev, int& errorCode, int& phase, int& location, int& slot, QString& condition),                    \
      (dev, &errorCode, &phase, &location, &slot, Text1(condition)))                                          \
    X(ORVEX2_FWR_DecodeErrPhaseName, -1, (int phase, QString& text), (phase, Text1(text)))                    \
    X(ORVEX2_FWR_SetWorkingMode, -1, (int dev, T_ORVEX2_FWR_WORKINGMODE mode), (dev, static_cast<int>(mode))) \
    X(ORVEX2_FWR_RollBackToPermanentValues, -1, (int dev), (dev))                                             \
    X(ORVEX2_FWR_StoreAsPermanentValues, -1, (int dev), (dev))                                                \
    X(ORVEX2_FWR_GetModuleMap, -1, (int dev, bool restart, int& moduleCount), (dev, Byte(restart), &moduleCount)) \
    X(ORVEX2_FWR_GetModuleInfoByMapIdx, -1,                                                                   \
      (int dev, int mapIdx, int& slot, bool& isPrimary, bool& isBackplane, bool& hasUptimeCounter),           \
      (dev, mapIdx, &slot, BoolOut(isPrimary), BoolOut(isBackplane), BoolOut(hasUptimeCounter)))              \
    X(ORVEX2_FWR_GetUptimeInfoByMapIdx, -1, (int dev, int mapIdx, uint32_t& t0, uint32_t& t1, uint32_t& t2),  \
      (dev, mapIdx, &t0, &t1, &t2))

namespace Orvex2_ImportUnit {
ORVEX2_FWR_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
// The mode comes back as one byte.
int ORVEX2_FWR_GetWorkingMode(int dev, T_ORVEX2_FWR_WORKINGMODE& mode);
// The two texts go in whole (the preamble may be longer than a text buffer); the text comes
// back through the big buffer.
int ORVEX2_FWR_CreateSupportRequestText(int dev, const QString& preamble, const QString& callingSoftware,
                                        unsigned options, QString& text);
}  // namespace Orvex2_ImportUnit
