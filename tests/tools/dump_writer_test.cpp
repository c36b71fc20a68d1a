// The dump lines: layout of full lines, the padding of a shorter last line, the character
// column and the labels.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "octaview/dump_writer.h"
#include "tool_fixture.h"

using namespace octaview;
using toolstest::Lines;

namespace {

std::string Dump(uint32_t start, const std::vector<uint8_t>& bytes) {
    toolstest::Capture c;
    WriteDumpLine(c.console().out, start, uint32_t(bytes.size()), bytes.data());
    return c.text();
}

std::vector<uint8_t> Counting(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(DumpWriter, FullLine) {
    EXPECT_EQ(Dump(0, Counting(16, 0x30)),
              " 0x00000000 :   30313233   34353637   38393A3B   3C3D3E3F :  !0123456789:;<=>?!\n");
}

TEST(DumpWriter, HundredBytesGiveSixFullLinesAndOneOfFour) {
    const auto lines = Lines(Dump(0, Counting(100)));
    ASSERT_EQ(lines.size(), 7u);
    for (size_t i = 0; i < 6; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, " 0x%08X :", unsigned(16 * i));
        EXPECT_EQ(lines[i].substr(0, 13), label);
        EXPECT_EQ(lines[i].size(), 13u + 3 + 4 * 11 - 3 + 5 + 16 + 1);
    }
    // 4 bytes, then 33 blanks: five for each of the positions 4, 8 and 12, two for the nine others.
    EXPECT_EQ(lines[6], " 0x00000060 :   60616263" + std::string(33, ' ') + " :  !`abc!");
}

TEST(DumpWriter, PaddingLinesUpWithAFullLine) {
    // Whatever the number of bytes in the last line, its character column starts where a
    // full line's does.
    const std::string full = Lines(Dump(0, Counting(16, 0x41)))[0];
    const size_t column = full.find(" :  !");
    for (size_t n = 1; n < 16; ++n) {
        const std::vector<uint8_t> bytes = Counting(n, 0x41);
        const std::string line = Lines(Dump(0, bytes))[0];
        EXPECT_EQ(line.find(" :  !"), column) << n << " bytes";
        EXPECT_EQ(line.substr(column + 5), std::string(bytes.begin(), bytes.end()) + "!") << n;
    }
}

TEST(DumpWriter, StartLabelsTheLines) {
    EXPECT_EQ(Lines(Dump(16, Counting(16)))[0].substr(0, 13), " 0x00000010 :");
    const auto lines = Lines(Dump(0xFFFFFFF0u, Counting(20)));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 13), " 0xFFFFFFF0 :");
    // A line starts at every 16 bytes from the start, aligned or not.
    EXPECT_EQ(Lines(Dump(5, Counting(17)))[1].substr(0, 13), " 0x00000015 :");
}

TEST(DumpWriter, NothingForNoBytes) { EXPECT_EQ(Dump(0, {}), ""); }

TEST(DumpWriter, CharacterColumn) {
    for (int b = 0; b < 256; ++b) {
        const bool dot = b < 0x20 || b == 0x7F || b == 0x8F || b == 0xFF;
        EXPECT_EQ(DumpCharacter(uint8_t(b)), dot ? '.' : char(b)) << b;
    }
    const std::string line = Lines(Dump(0, {0x00, 0x7F, 0x8F, 0xFF, 0x20, 0x7E, 0x80}))[0];
    const std::string column = " :  !.... ~\x80!";
    ASSERT_GE(line.size(), column.size());
    EXPECT_EQ(line.substr(line.size() - column.size()), column);
}

}  // namespace
