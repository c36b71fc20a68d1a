/*
 * Computes a CRC-16 with polynomial 0x1021, high bit first, one table lookup per byte.
 */
#include <sim/crc16.h>

#include <array>

namespace sim {
namespace {

constexpr std::array<uint16_t, 256> makeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
        table[i] = c;
    }
    return table;
}

constexpr auto kTable = makeTable();

}  // namespace

uint16_t crc16(uint16_t start, std::span<const uint8_t> data) {
    // Only a start of 0xFFFF is replaced; empty data returns the start value after this step.
    uint16_t crc = start == 0xFFFF ? 0x1D0F : start;
    for (uint8_t b : data) crc = static_cast<uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ b) & 0xFF]);
    return crc;
}

}  // namespace sim
