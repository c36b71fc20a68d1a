// The firmware-file check of the delay oscillator's update, on files the simulator's own code
// builds: the form told by the content, every size bounded, the header's fields read only once
// the file holds them.
#include "oscillator/ckgx_image_file.h"

#include <sim/modules/ckgx_flash.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using ckgx_image::TRefusal;

// Adapts the simulator's CRC routine to the pointer-and-count callback CheckImageFile takes. The
// CRC under test is then the simulator's own, so a CRC refusal below comes from an altered byte.
uint32_t SimCrc32(uint32_t start, const uint8_t* data, uint32_t count) {
    return sim::ckgx_flash::crc32(start, std::span(data, count));
}

// Byte i is 3i + 1 modulo 256. As 3 is odd, 256 bytes in a row all differ, and byte 0 is 1, not
// the tag's 'V', so a bare payload reads as a raw image.
std::vector<uint8_t> Payload(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 3 + 1);
    return v;
}

std::vector<uint8_t> Header(size_t payload = 50) { return sim::ckgx_flash::headerFile(0x0103, 0x0205, Payload(payload)); }

// Several damaged files break more than one rule, so the refusal expected also fixes the order of
// the checks: format and size come before the header's CRC.
TEST(CkgxImageFile, FormSizeAndHeaderAreCheckedInOrder) {
    auto with = [](std::vector<uint8_t> v, size_t at, uint8_t value) {
        v[at] = value;
        return v;
    };
    auto cut = [](std::vector<uint8_t> v, size_t n) {
        v.resize(n);
        return v;
    };
    // Writes the payload size little-endian at offset 176 and leaves the header's checksum as it
    // was; SizeMismatch must therefore be found before the CRC is compared.
    auto payloadField = [](std::vector<uint8_t> v, uint32_t n) {
        for (int i = 0; i < 4; ++i) v[176 + size_t(i)] = uint8_t(n >> (8 * i));
        return v;
    };
    const int64_t max = ckgx_image::kMaxImageBytes;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint16_t pcb, fw;
        TRefusal refusal;
        bool headerFile;
        int64_t imageBytes;
    };
    // A raw image counts 188 bytes more than the file, 10 giving 198, because a header is added to
    // it; a header file counts as it stands, 188 + 50 = 238. The limit applies to that sum and is
    // inclusive. In the payload case offset 200 is payload byte 12, whose value 37 becomes 0.
    const Case cases[] = {
        {"raw image", Payload(10), 0x0103, 0x0205, TRefusal::None, false, 198},
        {"seven bytes of the tag are a raw image", {'V', 'M', 'F', 'W', 'C', 'K', 'G'}, 0x0103, 0x0205, TRefusal::None, false, 195},
        {"raw image up to the descriptor", std::vector<uint8_t>(size_t(max - 188), 0), 1, 1, TRefusal::None, false, max},
        {"raw image one byte more", std::vector<uint8_t>(size_t(max - 187), 0), 1, 1, TRefusal::TooLarge, false, max + 1},
        {"empty file", {}, 1, 1, TRefusal::Empty, false, 188},
        {"header file", Header(), 0x0103, 0x0205, TRefusal::None, true, 238},
        {"header cut short", cut(Header(), 187), 0x0103, 0x0205, TRefusal::ShortHeader, true, 187},
        {"payload size of 4 GiB", payloadField(Header(0), 0xFFFFFFFFu), 0x0103, 0x0205, TRefusal::SizeMismatch, true, 188},
        {"unknown format", with(Header(), 9, 0x02), 0x0103, 0x0205, TRefusal::UnknownFormat, true, 238},
        {"header check", with(Header(), 40, 1), 0x0103, 0x0205, TRefusal::HeaderCrc, true, 238},
        {"payload check", with(Header(), 200, 0), 0x0103, 0x0205, TRefusal::PayloadCrc, true, 238},
        {"named for another PCB", Header(), 0x0104, 0x0205, TRefusal::PcbMismatch, true, 238},
        {"named for another firmware", Header(), 0x0103, 0x0206, TRefusal::FwMismatch, true, 238},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = ckgx_image::CheckImageFile(c.file.data(), int64_t(c.file.size()), c.pcb, c.fw, &SimCrc32);
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(r.headerFile, c.headerFile);
        EXPECT_EQ(r.imageBytes, c.imageBytes);
    }
}

// The payload of 77 differs from Header's default of 50, so the size reported must come from this
// file.
TEST(CkgxImageFile, AnAcceptedHeaderFileReportsItsFields) {
    const auto file = Header(77);
    const auto r = ckgx_image::CheckImageFile(file.data(), int64_t(file.size()), 0x0103, 0x0205, &SimCrc32);
    EXPECT_EQ(r.refusal, TRefusal::None);
    EXPECT_EQ(r.format, 0x0100);
    EXPECT_EQ(r.pcb, 0x0103);
    EXPECT_EQ(r.fw, 0x0205);
    EXPECT_EQ(r.payloadBytes, 77);
}

}  // namespace
