// Result codes of the module map and the controller family that error_codes.h does not name
// yet (texts in the one table of error_texts.cpp).
#pragma once

#include <cstdint>

#include "error_codes.h"

namespace err {

inline constexpr int16_t kFwMapSize = -1005;
inline constexpr int16_t kI2cMuxPathMismatch = -3015;

inline constexpr int16_t kKgdLimitsNotFound = -4001;
inline constexpr int16_t kKgdScalingNotFound = -4002;
inline constexpr int16_t kKgdMeasureFailure = -4003;
inline constexpr int16_t kKgdTooLowBase = -4010;   // -4010 - line
inline constexpr int16_t kKgdTooHighBase = -4020;  // -4020 - line
inline constexpr int16_t kKgdLaserSupplyOn = -4030;
inline constexpr int16_t kLibNoKgdModule = -9010;

}  // namespace err
