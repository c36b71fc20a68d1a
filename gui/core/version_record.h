// The version record of a program file, laid out as the fixed file information of a version
// resource: signature, layout version, then the file version in two 32-bit halves (low byte
// first). The program carries its own in the section kSectionName of its file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace VersionRecord {

constexpr uint32_t kSignature = 0xFEEF04BD;
constexpr uint32_t kLayout = 0x00010000;
// The section's name, also for the attribute that places the program's own record.
#define ORVEX2_VERSION_SECTION "orvex2_version"
constexpr char kSectionName[] = ORVEX2_VERSION_SECTION;

struct TFileVersionRecord {
    uint32_t signature, layout, fileVersionMS, fileVersionLS;
};
static_assert(sizeof(TFileVersionRecord) == 16);

// The four numbers of the record in a 64-bit little-endian ELF file's bytes: the high and low
// half of the most significant 32 bits, then of the least. False when the file holds no sound
// record or any of its offsets, counts or sizes points outside it.
bool FindFileVersion(const uint8_t* data, size_t size, std::array<uint16_t, 4>& version);

}  // namespace VersionRecord
