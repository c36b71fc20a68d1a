/*
 * Finds the version record in the bytes of an ELF file. FindFileVersion goes from the file header
 * to the section table, from there to the name table, and compares names until the record's
 * section turns up. Get and At do not check their offsets, so a range has to pass Has before it is
 * read.
 */
#include "version_record.h"

#include <cstring>

namespace VersionRecord {
namespace {

// Little-endian reads that stay inside the file.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    // Comparing with the room left avoids offset + length, which could wrap around. The first test
    // must stay first, or the subtraction itself would wrap.
    bool Has(uint64_t offset, uint64_t length) const { return offset <= FSize && length <= FSize - offset; }
    uint64_t Get(uint64_t offset, int width) const {
        uint64_t v = 0;
        // Runs from the highest byte down: 34 12 with width 2 gives 0x1234.
        for (int k = width - 1; k >= 0; --k) v = (v << 8) | FData[offset + k];
        return v;
    }
    const uint8_t* At(uint64_t offset) const { return FData + offset; }

private:
    const uint8_t* FData;
    uint64_t FSize;
};

constexpr int kFileHeaderSize = 64;
constexpr uint64_t kSectionHeaderSize = 64;
constexpr uint32_t kNoBits = 8;  // a section that takes no room in the file

bool SectionNamed(const Bytes& file, uint64_t names, uint64_t namesSize, uint64_t name) {
    // The size includes the closing zero, so a longer name that merely begins the same does not
    // match.
    return name < namesSize && namesSize - name >= sizeof kSectionName &&
           std::memcmp(file.At(names + name), kSectionName, sizeof kSectionName) == 0;
}

}  // namespace

bool FindFileVersion(const uint8_t* data, size_t size, std::array<uint16_t, 4>& version) {
    const Bytes file(data, size);
    if (!data || !file.Has(0, kFileHeaderSize) || std::memcmp(file.At(0), "\x7F" "ELF\x02\x01", 6) != 0) return false;
    const uint64_t table = file.Get(0x28, 8);
    const uint64_t entrySize = file.Get(0x3A, 2);
    const uint64_t count = file.Get(0x3C, 2);
    const uint64_t namesIndex = file.Get(0x3E, 2);
    // Counts and sizes are 16 bits wide: their product cannot overflow.
    if (entrySize < kSectionHeaderSize || namesIndex >= count || !file.Has(table, count * entrySize)) return false;
    const uint64_t namesHeader = table + namesIndex * entrySize;
    const uint64_t names = file.Get(namesHeader + 0x18, 8), namesSize = file.Get(namesHeader + 0x20, 8);
    if (!file.Has(names, namesSize)) return false;
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t header = table + k * entrySize;
        if (!SectionNamed(file, names, namesSize, file.Get(header, 4))) continue;
        const uint64_t offset = file.Get(header + 0x18, 8), length = file.Get(header + 0x20, 8);
        // The first section of this name decides; when it is unusable, no later one is tried.
        if (file.Get(header + 4, 4) == kNoBits || length < sizeof(TFileVersionRecord) ||
            !file.Has(offset, sizeof(TFileVersionRecord)))
            return false;
        if (file.Get(offset, 4) != kSignature || file.Get(offset + 4, 4) != kLayout) return false;
        const uint64_t ms = file.Get(offset + 8, 4), ls = file.Get(offset + 12, 4);
        // The casts keep the low 16 bits: 0x00010002 gives 1 and 2.
        version = {static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms), static_cast<uint16_t>(ls >> 16),
                   static_cast<uint16_t>(ls)};
        return true;
    }
    return false;
}

}  // namespace VersionRecord
