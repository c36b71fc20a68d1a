// The widget-free number rules every frame folder shares: the rounding of edited values, the
// step grid of a setter and the little-endian reading of image and page bytes.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Nearest integer, a half to the even neighbour; no value rounds to 0, values beyond the
// integer range to its ends (the cast would be undefined).
inline int RoundHalfEven(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    if (r <= -2147483648.0) return std::numeric_limits<int>::min();
    if (r >= 2147483647.0) return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

// value clamped to [minimum, maximum] and, with a step above 0, snapped to the step grid
// counted from the minimum (halves up), then clamped again.
inline int SnapToStep(int value, int minimum, int maximum, int step) {
    const auto clamp = [&](long long v) { return static_cast<int>(v < minimum ? minimum : v > maximum ? maximum : v); };
    const int v = clamp(value);
    if (step <= 0) return v;
    const long long n = ((static_cast<long long>(v) - minimum) * 2 + step) / 2 / step;
    return clamp(minimum + n * step);
}

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
