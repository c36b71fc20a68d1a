// CRC-16 and CRC-32 check values, continuation and the stored-CRC property.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/crc.h"

namespace {

// Compares both checksums with fixed values, then checks the properties callers depend on: a
// result can be passed back as the start of the next piece, and a block followed by its own CRC-16
// comes to zero. The case tables hold text, which is passed as bytes without its terminator.
const uint8_t* bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

struct Crc16Case {
    uint16_t start;
    const char* data;
    uint16_t crc;
};

const Crc16Case kCrc16Cases[] = {
    {0xFFFF, "123456789", 0xE5CC},  // start 0xFFFF runs as 0x1D0F
    {0x1D0F, "123456789", 0xE5CC},
    {0x0000, "123456789", 0x31C3},
    {0xFFFF, "abc", 0x8CDA},
    {0xFFFF, "", 0x1D0F},
    {0x1234, "", 0x1234},
};

TEST(Crc16, CheckValues) {
    // The result must be the same for flag 0 and flag 1.
    for (const Crc16Case& c : kCrc16Cases)
        for (int flag : {0, 1})
            EXPECT_EQ(CalcCRC16(flag, c.start, bytes(c.data), static_cast<uint32_t>(std::strlen(c.data))), c.crc)
                << "start 0x" << std::hex << c.start << " data '" << c.data << "' flag " << flag;
}

TEST(Crc16, BlockEntryGivesTheSameValue) {
    EXPECT_EQ(BlockCRC16(0, 0xFFFF, bytes("123456789"), 9), 0xE5CC);
}

TEST(Crc16, ContinuedPieceByPieceGivesTheOnePieceResult) {
    const uint16_t first = CalcCRC16(0, 0xFFFF, bytes("1234"), 4);
    EXPECT_EQ(CalcCRC16(0, first, bytes("56789"), 5), 0xE5CC);
}

TEST(Crc16, StoredHighByteFirstTheBlockChecksToZero) {
    std::vector<uint8_t> block(0x5DE);
    // Fills the first 0x5DC bytes and leaves the last two for the CRC; the cast keeps the low
    // eight bits of the pattern.
    for (std::size_t i = 0; i + 2 < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
    const uint16_t crc = CalcCRC16(1, 0xFFFF, block.data(), 0x5DC);
    block[0x5DC] = static_cast<uint8_t>(crc >> 8);
    block[0x5DD] = static_cast<uint8_t>(crc);
    // The length now includes the stored CRC. Zero comes out only with the high byte first;
    // swapped bytes would leave a remainder unless both were equal.
    EXPECT_EQ(CalcCRC16(1, 0xFFFF, block.data(), 0x5DE), 0);
}

// The length of 100 is ignored, giving the same 0x1D0F as the empty text.
TEST(Crc16, NullDataCountsAsNoData) { EXPECT_EQ(CalcCRC16(0, 0xFFFF, nullptr, 100), 0x1D0F); }

struct Crc32Case {
    uint32_t start;
    const char* data;
    uint32_t crc;
};

// With no data the start value comes back unchanged, also for 0xDEADBEEF.
const Crc32Case kCrc32Cases[] = {
    {0, "123456789", 0xCBF43926u},
    {0, "abc", 0x352441C2u},
    {0, "", 0},
    {0xDEADBEEFu, "", 0xDEADBEEFu},
};

TEST(Crc32, CheckValues) {
    for (const Crc32Case& c : kCrc32Cases)
        for (int flag : {0, 1})
            EXPECT_EQ(CalcCRC32(flag, c.start, bytes(c.data), static_cast<uint32_t>(std::strlen(c.data))), c.crc)
                << "data '" << c.data << "' flag " << flag;
}

TEST(Crc32, PreviousResultContinuesTheComputation) {
    // The finished result goes back in as it is; the caller does not undo the final inversion of
    // the standard CRC-32.
    const uint32_t first = CalcCRC32(0, 0, bytes("12345"), 5);
    EXPECT_EQ(CalcCRC32(0, first, bytes("6789"), 4), 0xCBF43926u);
}

}  // namespace
