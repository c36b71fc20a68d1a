// The simulator's driver models on their own, as the library's tests rely on them: what the
// DACs and the settings register take and give back, and the memory the families build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sim/image_builder.h>
#include <sim/modules/hdx_model.h>
#include <sim/modules/nhx_model.h>

namespace {

// The DAC and settings register models are written and read directly, without a device or bus
// around them, and a write of the wrong length has to return false. The last test goes the other
// way: it builds module memories with the families' writeImage and decodes them again with
// readCommandList, checking device addresses and data bytes.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return b; }

TEST(SimDriverModels, IntensityDacTakesTwoBytesOnly) {
    sim::hdx::IntensityDac dac;
    auto two = Bytes({0x18, 0x34});
    EXPECT_TRUE(dac.write(two));
    EXPECT_EQ(dac.word(), 0x1834);
    // word() keeps all 16 bits as written, while the output drops the top four: 0x1834 gives
    // 0x0834.
    EXPECT_EQ(dac.output(), 0x0834);  // 12 bits
    auto three = Bytes({0x01, 0x02, 0x03});
    EXPECT_FALSE(dac.write(three));
    // A refused write leaves the earlier value in place.
    EXPECT_EQ(dac.word(), 0x1834);
    std::vector<uint8_t> back(2);
    EXPECT_TRUE(dac.read(back));
    EXPECT_EQ(back, two);
}

TEST(SimDriverModels, SettingsRegisterReportsTheHeadType) {
    sim::SettingsRegister reg(0x78, sim::hdx::kHeadLaser);
    std::vector<uint8_t> b(1);
    ASSERT_TRUE(reg.read(b));
    // Bits 5 and 6 of the value read come from the head type, not from the stored byte: 0x78 has
    // both set, and a laser head turns them into binary 10.
    EXPECT_EQ(b[0], 0x58);  // bits 5..6: LASER
    auto one = Bytes({0xFB});
    ASSERT_TRUE(reg.write(one));
    // 0xFB already has both head bits set, which is also how no head reads, so the value read
    // equals the stored one.
    reg.setHeadType(sim::hdx::kHeadNone);
    ASSERT_TRUE(reg.read(b));
    EXPECT_EQ(b[0], 0xFB);
    EXPECT_EQ(reg.settings(), 0xFB);
    auto two = Bytes({1, 2});
    EXPECT_FALSE(reg.write(two));
}

TEST(SimDriverModels, QuadDacUpdatesTheSelectedChannelsOnCommandSeven) {
    sim::QuadDac dac;
    // The first byte is a channel mask, 0x05 being bits 0 and 2. In the second, the high digit 7
    // is the command, and the low digit 3 with 0xE8 forms the 12-bit value 0x3E8, which is 1000.
    auto write = Bytes({0x05, 0x73, 0xE8});  // channels 0 and 2
    ASSERT_TRUE(dac.write(write));
    EXPECT_EQ(dac.output(0), 1000);
    EXPECT_EQ(dac.output(1), 0);
    EXPECT_EQ(dac.output(2), 1000);
    auto other = Bytes({0x01, 0x3F, 0xFF});  // another command: taken, nothing changes
    ASSERT_TRUE(dac.write(other));
    EXPECT_EQ(dac.output(0), 1000);
    auto shortWrite = Bytes({0x01, 0x70});
    EXPECT_FALSE(dac.write(shortWrite));
    std::vector<uint8_t> b(2);
    // The DAC can only be written; a read is refused.
    EXPECT_FALSE(dac.read(b));
}

TEST(SimDriverModels, MemoriesCarryTheFamiliesCommands) {
    sim::ImageBuilder b;
    b.type("HDX").serial("HDX-1");
    sim::hdx::Content c;
    c.dac = 0x0123;
    c.settings = 0xF9;
    sim::hdx::writeImage(b, c);
    const auto hdx = sim::readCommandList(b.build(), 0);
    ASSERT_EQ(hdx.size(), 2u);
    EXPECT_EQ(hdx[0].device, sim::hdx::kDacAddress);
    EXPECT_EQ(hdx[0].data, Bytes({0x01, 0x23}));
    EXPECT_EQ(hdx[1].data, Bytes({0xF9}));

    sim::ImageBuilder n;
    n.type("NHX").serial("NHX-1");
    sim::nhx::writeImage(n, sim::nhx::demoContent());
    const auto nhx = sim::readCommandList(n.build(), 0);
    ASSERT_EQ(nhx.size(), 10u);  // intensity, settings, eight channels
    EXPECT_EQ(nhx[0].device, 0);
    EXPECT_EQ(nhx[1].data, Bytes({0x57}));
    for (size_t i = 0; i < 8; ++i) {
        const auto& ch = sim::nhx::channels()[i];
        EXPECT_EQ(nhx[2 + i].device, ch.device);
        EXPECT_EQ(nhx[2 + i].data.at(0), ch.selector);
        // The high digit must be command 7, as the QuadDac model changes its outputs on no other
        // command tried above.
        EXPECT_EQ(nhx[2 + i].data.at(1) >> 4, 0x7);
    }
}

}  // namespace
