// What the delay oscillator keeps in its flash, as its maker's tools write it: the firmware
// image from page 0 (a 188-byte record, then the payload), the hardware descriptor in page
// 0x3F00 and the calibration table in page 0x3F01. Records and table end in a check field:
// the complement of the CRC-32 of the bytes before it, little-endian. Older tools started that
// CRC at 0x0000FFFF instead of 0.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

namespace sim::ckgx_flash {

using Page = std::array<uint8_t, 256>;

constexpr uint16_t kDescriptorPage = 0x3F00;
constexpr uint16_t kCalTablePage = 0x3F01;
constexpr size_t kRecordSize = 188;
constexpr size_t kRecordChecked = 180;
constexpr size_t kTableChecked = 252;
constexpr uint32_t kLegacyStart = 0x0000FFFF;

// The reflected CRC-32 (0xEDB88320); start 0 gives the standard one.
uint32_t crc32(uint32_t start, std::span<const uint8_t> data);

// Puts the check field behind the first `checked` bytes, its CRC begun at `start`.
void sign(std::span<uint8_t> bytes, size_t checked, uint32_t start = 0);

// A record ("VMFWCKGX" header or "VMHWCKGX" descriptor) in bytes 0..187, the rest 0xFF.
Page record(std::string_view tag, uint16_t pcb, uint16_t fw, uint32_t payloadSize, uint32_t payloadCrc,
            uint32_t start = 0);

// A table of `sets` x `states` with its values row after row (15 rows of 16 bytes).
Page calTable(uint8_t sets, uint8_t states, std::span<const int8_t> values = {}, uint32_t start = 0);

// A firmware file with its header: record then payload.
std::vector<uint8_t> headerFile(uint16_t pcb, uint16_t fw, std::span<const uint8_t> payload, uint32_t start = 0);

// The pages of an image written contiguously from page 0, the last one padded with 0xFF.
std::map<uint16_t, Page> imagePages(std::span<const uint8_t> image);

// A flash as a module leaves its maker: firmware (PCB 1.3, firmware 2.5, `payload` bytes of a
// pattern), descriptor and a table of 3 sets of 10 states.
std::map<uint16_t, Page> demoFlash(size_t payload = 1000);

}  // namespace sim::ckgx_flash
