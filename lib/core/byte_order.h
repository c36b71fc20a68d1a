// Numbers in byte buffers from the device: each name says the width, the signedness and the
// byte order. Module memories keep their numbers low byte first; the controller's tables and
// the 0x48 command transport send them high byte first.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace byte_order {

inline uint16_t U16Le(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline int16_t S16Le(const uint8_t* p) { return int16_t(U16Le(p)); }
inline uint32_t U32Le(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t S32Le(const uint8_t* p) { return int32_t(U32Le(p)); }
// An IEEE single, low byte first.
inline float F32Le(const uint8_t* p) { return std::bit_cast<float>(U32Le(p)); }

inline uint16_t U16Be(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline int16_t S16Be(const uint8_t* p) { return int16_t(U16Be(p)); }
inline uint32_t U32Be(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void PutU16Be(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void PutU32Be(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// The same, added at the end of a command being built.
inline void AppendU16Be(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
inline void AppendU32Be(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 3; i >= 0; --i) v.push_back(uint8_t(x >> (8 * i)));
}

}  // namespace byte_order
