// The byte helpers: every width, signedness and byte order on one buffer.
#include <gtest/gtest.h>

#include <vector>

#include "core/byte_order.h"

namespace {

// One buffer read every way: the names must say what they return.
constexpr uint8_t kBytes[4] = {0xFE, 0x81, 0x02, 0x80};

TEST(ByteOrder, ReadsEveryWidthSignednessAndOrder) {
    EXPECT_EQ(byte_order::U16Le(kBytes), 0x81FE);
    EXPECT_EQ(byte_order::S16Le(kBytes), int16_t(-32258));
    EXPECT_EQ(byte_order::U16Be(kBytes), 0xFE81);
    EXPECT_EQ(byte_order::S16Be(kBytes), int16_t(-383));
    EXPECT_EQ(byte_order::U32Le(kBytes), 0x800281FEu);
    EXPECT_EQ(byte_order::S32Le(kBytes), int32_t(0x800281FE));
    EXPECT_EQ(byte_order::U32Be(kBytes), 0xFE810280u);
}

TEST(ByteOrder, ReadsALittleEndianSingle) {
    const uint8_t one[4] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(byte_order::F32Le(one), 1.0f);
}

TEST(ByteOrder, WritesAndAppendsHighByteFirst) {
    uint8_t out[6] = {};
    byte_order::PutU16Be(out, 0x1234);
    byte_order::PutU32Be(out + 2, 0x89ABCDEF);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF}));

    std::vector<uint8_t> cmd{0x07};
    byte_order::AppendU16Be(cmd, 0xBEEF);
    byte_order::AppendU32Be(cmd, 0x01020304);
    EXPECT_EQ(cmd, (std::vector<uint8_t>{0x07, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04}));
}

}  // namespace
