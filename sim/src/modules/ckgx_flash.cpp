/*
 * Builds flash contents as 256-byte pages: checksummed records, a calibration table and a payload
 * image. record and calTable start from an erased page and sign it; headerFile puts a record in
 * front of a payload, and imagePages cuts the result into numbered pages. demoFlash runs this path
 * and adds the descriptor and table pages.
 */
#include <sim/modules/ckgx_flash.h>

#include <algorithm>
#include <cstring>

namespace sim::ckgx_flash {
namespace {

constexpr std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr auto kTable = makeTable();

void putLe(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

Page erased() {
    Page p;
    p.fill(0xFF);
    return p;
}

void putText(uint8_t* p, size_t size, std::string_view text) {
    std::memset(p, 0, size);
    std::memcpy(p, text.data(), std::min(size, text.size()));
}

}  // namespace

// Inverting on entry and exit makes calls chainable: the result for one part, passed as start for
// the next, gives the CRC of both joined.
uint32_t crc32(uint32_t start, std::span<const uint8_t> data) {
    uint32_t c = ~start;
    for (uint8_t b : data) c = (c >> 8) ^ kTable[(c ^ b) & 0xFF];
    return ~c;
}

// Stores the inverted CRC, low byte first, directly behind the checked bytes; the span must hold
// at least checked + 4 bytes.
void sign(std::span<uint8_t> bytes, size_t checked, uint32_t start) {
    putLe(bytes.data() + checked, ~crc32(start, bytes.first(checked)), 4);
}

Page record(std::string_view tag, uint16_t pcb, uint16_t fw, uint32_t payloadSize, uint32_t payloadCrc,
            uint32_t start) {
    Page p = erased();
    std::memset(p.data(), 0, kRecordSize);
    std::memcpy(p.data(), tag.data(), std::min<size_t>(8, tag.size()));
    putLe(p.data() + 8, 0x0100, 2);
    putLe(p.data() + 10, pcb, 2);
    putLe(p.data() + 12, fw, 2);
    putLe(p.data() + 14, 0x0100, 2);
    putText(p.data() + 32, 64, "CKG614D_PCB0103_FW0205.bit");
    putText(p.data() + 96, 24, "2024/03/01_10:00:00.000");
    putText(p.data() + 120, 24, "2024/03/01_10:05:00.000");
    putText(p.data() + 144, 32, "VM.maker");
    putLe(p.data() + 176, payloadSize, 4);
    sign(p, kRecordChecked, start);
    // Stored after signing, so the record's own checksum is computed without this value.
    putLe(p.data() + 184, payloadCrc, 4);
    return p;
}

Page calTable(uint8_t sets, uint8_t states, std::span<const int8_t> values, uint32_t start) {
    Page p = erased();
    std::memcpy(p.data(), "CKGXCALT", 8);
    putLe(p.data() + 8, 0x0100, 2);
    p[10] = sets;
    p[11] = states;
    // 240 values from byte 12 end at byte 251, which leaves the last four bytes of the page free.
    // Unused places stay 0xFF, the same byte as a value of -1.
    for (size_t k = 0; k < values.size() && k < 240; ++k) p[12 + k] = uint8_t(values[k]);
    sign(p, kTableChecked, start);
    return p;
}

std::vector<uint8_t> headerFile(uint16_t pcb, uint16_t fw, std::span<const uint8_t> payload, uint32_t start) {
    const Page r = record("VMFWCKGX", pcb, fw, uint32_t(payload.size()), crc32(0, payload), start);
    std::vector<uint8_t> out(kRecordSize + payload.size());
    std::copy_n(r.begin(), kRecordSize, out.begin());
    std::copy(payload.begin(), payload.end(), out.begin() + kRecordSize);
    return out;
}

std::map<uint16_t, Page> imagePages(std::span<const uint8_t> image) {
    std::map<uint16_t, Page> pages;
    for (size_t at = 0, n = 0; at < image.size(); at += 256, ++n) {
        // A short last page keeps 0xFF in its tail: 300 bytes give one full page and one with 44
        // bytes of data.
        Page p = erased();
        std::copy_n(image.begin() + at, std::min<size_t>(256, image.size() - at), p.begin());
        pages[uint16_t(n)] = p;
    }
    return pages;
}

std::map<uint16_t, Page> demoFlash(size_t payload) {
    std::vector<uint8_t> bytes(payload);
    for (size_t i = 0; i < payload; ++i) bytes[i] = uint8_t(i * 13 + 5);
    const std::vector<uint8_t> file = headerFile(0x0103, 0x0205, bytes);
    auto pages = imagePages(file);
    pages[kDescriptorPage] = record("VMHWCKGX", 0x0103, 0x0205, uint32_t(file.size()), crc32(0, file));
    std::vector<int8_t> values(240, 0);
    // Rows are 16 entries apart although only 10 are filled. Row 2, column 9 lands at index 41
    // with the value 17.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 10; ++c) values[size_t(16 * r + c)] = int8_t(10 * r + c - 12);
    pages[kCalTablePage] = calTable(3, 10, values);
    return pages;
}

}  // namespace sim::ckgx_flash
