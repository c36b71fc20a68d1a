// CRC-16 of the module memories, as the frame's firmware and the modules compute it:
// polynomial 0x1021, most significant bit first, no reflection, no final inversion; a start
// value of exactly 0xFFFF is taken as 0x1D0F. A CRC stored high byte first behind its data
// makes the CRC over data and CRC 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sim {

uint16_t crc16(uint16_t start, std::span<const uint8_t> data);

}  // namespace sim
