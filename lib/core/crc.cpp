/*
 * Computes both checksums one byte at a time, using 256-entry tables built at compile time. Each
 * table entry holds the effect of eight single-bit steps on one byte value.
 */
#include "crc.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> makeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        // The byte enters at the top because bits leave there: for i = 1, seven shifts give 0x8000
        // and the eighth gives 0x1021.
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> makeCrc32Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        table[i] = crc;
    }
    return table;
}

constexpr auto kCrc16Table = makeCrc16Table();
constexpr auto kCrc32Table = makeCrc32Table();

}  // namespace

uint16_t CalcCRC16(int /*flag*/, uint16_t start, const uint8_t* data, uint32_t count) {
    uint16_t crc = (start == 0xFFFF) ? 0x1D0F : start;
    if (!data) return crc;
    for (uint32_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

uint32_t CalcCRC32(int /*flag*/, uint32_t start, const uint8_t* data, uint32_t count) {
    // Inverting start undoes the final inversion of a previous result, which makes chaining work;
    // with no data, start comes back unchanged.
    uint32_t crc = ~start;
    if (data)
        for (uint32_t i = 0; i < count; ++i) crc = (crc >> 8) ^ kCrc32Table[(crc ^ data[i]) & 0xFF];
    return ~crc;
}
