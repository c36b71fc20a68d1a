// Module memories through the bus: the two-byte pointer, auto-increment, wrap and write
// protection.
#include "sim_test_util.h"

#include <sim/device.h>

#include <gtest/gtest.h>

using namespace simtest;

namespace {

// The demo device with the controller's path open, so 0xAC is its memory.
struct SimControllerMemoryFixture : ::testing::Test {
    sim::Device d;
    sim::Memory& mem = *d.memory(0);
    void SetUp() override { ASSERT_TRUE(i2cWrite(d, 0xE0, {0x04})); }
};

}  // namespace

TEST_F(SimControllerMemoryFixture, PointerIsSetHighByteFirstAndAdvancesWithEveryByte) {
    auto type = memRead(d, 0xAC, 0x1808, 4);
    ASSERT_TRUE(type);
    EXPECT_EQ(std::string(type->begin(), type->end()), "KGD ");
    EXPECT_EQ(mem.pointer(), 0x180Cu);
    // Reads go on where the last one stopped.
    auto serial1 = i2cRead(d, 0xAC, 12);  // 0x180C..0x1817
    auto serial2 = i2cRead(d, 0xAC, 12);  // 0x1818: the serial number
    ASSERT_TRUE(serial1 && serial2);
    EXPECT_EQ(std::string(serial2->begin(), serial2->end()), "KGD-21000042");
    EXPECT_EQ(mem.pointer(), 0x1824u);
}

TEST_F(SimControllerMemoryFixture, WritesStoreBehindTheOffsetAndReadBack) {
    ASSERT_TRUE(i2cWrite(d, 0xAC, {0x05, 0x9C, 'a', 'b', 'c'}));
    EXPECT_EQ(mem.pointer(), 0x059Fu);
    auto back = memRead(d, 0xAC, 0x059C, 3);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes("abc"));
    EXPECT_EQ(mem.bytes()[0x059C], 'a');
    // The offset alone moves the pointer and writes nothing.
    const auto before = std::vector<uint8_t>(mem.bytes().begin(), mem.bytes().end());
    ASSERT_TRUE(i2cWrite(d, 0xAC, {0x00, 0x10}));
    EXPECT_EQ(mem.pointer(), 0x0010u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), mem.bytes().begin()));
}

TEST_F(SimControllerMemoryFixture, PointerWrapsAtTheEndOfTheMemory) {
    mem.bytes()[0x1FFF] = 0x5A;
    auto r = memRead(d, 0xAC, 0x1FFF, 2);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (std::vector<uint8_t>{0x5A, mem.bytes()[0]}));
    // Address bits above the size are ignored, as by the parts.
    auto high = memRead(d, 0xAC, 0x3808, 4);
    ASSERT_TRUE(high);
    EXPECT_EQ(std::string(high->begin(), high->end()), "KGD ");
}

TEST_F(SimControllerMemoryFixture, WriteProtectedMemoryAcknowledgesButKeepsItsContent) {
    mem.setWriteProtected(true);
    const uint8_t old = mem.bytes()[0x1800];
    EXPECT_TRUE(i2cWrite(d, 0xAC, {0x18, 0x00, 0x12, 0x34}));  // acknowledged
    EXPECT_EQ(mem.pointer(), 0x1802u);                          // the pointer moved
    auto back = memRead(d, 0xAC, 0x1800, 1);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[0], old);  // only the read-back shows the protection
    mem.setWriteProtected(false);
    EXPECT_TRUE(i2cWrite(d, 0xAC, {0x18, 0x00, 0x12}));
    EXPECT_EQ(mem.bytes()[0x1800], 0x12);
}

TEST(SimBootMemory, SixtyFourKilobytesBehindTheSamePointerRules) {
    auto desc = sim::DeviceDescription::demo();
    desc.modules[1].bootMemory = true;  // the driver in slot 100
    desc.modules[2].writeProtected = true;
    sim::Device d(desc);
    ASSERT_TRUE(i2cWrite(d, 0xE0, {0x05}));
    ASSERT_TRUE(i2cWrite(d, 0xA2, {0xFF, 0xFE, 1, 2, 3}));
    auto r = memRead(d, 0xA2, 0xFFFE, 3);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (std::vector<uint8_t>{1, 2, 3}));  // the third byte wrapped to 0x0000
    // No boot memory beside the controller, and the described protection holds.
    ASSERT_TRUE(i2cWrite(d, 0xE0, {0x04}));
    EXPECT_FALSE(i2cRead(d, 0xA2, 1));
    EXPECT_TRUE(d.memory(200)->writeProtected());
    EXPECT_FALSE(d.memory(100)->writeProtected());
}

TEST(SimBackplaneMemory, SitsOnTheControllersOwnBus) {
    sim::Device d;
    auto type = memRead(d, 0xA4, 0x1808, 4);  // no multiplexer open
    ASSERT_TRUE(type);
    EXPECT_EQ(std::string(type->begin(), type->end()), "BKPL");
    EXPECT_FALSE(i2cRead(d, 0xA8, 1));  // no secondary backplane in the demo
}
