// The two block checksums of the system: CRC-16 (polynomial 0x1021, MSB first) over module
// memory blocks, firmware pages and the support-request text, and the common reflected CRC-32.
#pragma once

#include <cstdint>

// CRC-16 of count bytes. A start value of exactly 0xFFFF is replaced by 0x1D0F; a previous
// result passed as start continues the computation. The flag is ignored (callers pass 0 or 1).
// A null data pointer counts as no data.
uint16_t CalcCRC16(int flag, uint16_t start, const uint8_t* data, uint32_t count);

// The same computation under the name the support request and the firmware pages use.
inline uint16_t BlockCRC16(int flag, uint16_t start, const uint8_t* data, uint32_t count) {
    return CalcCRC16(flag, start, data, count);
}

// CRC-32 (reflected, polynomial 0xEDB88320, register inverted before and after); a previous
// result passed as start continues the computation. The flag is ignored.
uint32_t CalcCRC32(int flag, uint32_t start, const uint8_t* data, uint32_t count);
