// The multiplexer tree: who answers on which path, and the bus-clash record.
#include "sim_test_util.h"

#include <sim/device.h>

#include <gtest/gtest.h>

using namespace simtest;

namespace {

struct MuxWrite {
    uint8_t mux;
    uint8_t control;
};

// The type abbreviation of the memory at address8 as the bus delivers it, or "" when nobody
// answers.
std::string typeAt(sim::Device& d, uint8_t address8) {
    auto b = memRead(d, address8, 0x1808, 4);
    return b ? std::string(b->begin(), b->end()) : "";
}

sim::ModuleDescription module(int slot, const char* type, const char* serial) {
    sim::ModuleDescription m;
    m.slot = slot;
    m.type = type;
    m.serial = serial;
    return m;
}

}  // namespace

TEST(SimBus, ADeviceAnswersOnlyWhileEveryLevelOfItsPathIsOpen) {
    // A module at 200 would sit on the segment that leads to 215: a frame carries either.
    auto desc = sim::DeviceDescription::demo();
    desc.modules.resize(2);                               // slots 0 and 100
    desc.modules.push_back(module(215, "TBX", "TBX-1"));  // path 21,11,64
    desc.modules.push_back(module(226, "PFX", "PFX-1"));  // path 21,12,71
    sim::Device d(desc);

    struct Case {
        const char* what;
        std::vector<MuxWrite> writes;  // on top of a fresh start, all closed
        uint8_t address;
        const char* type;              // "" = no answer
    } cases[] = {
        {"all closed", {}, 0xAC, ""},
        {"controller", {{0xE0, 0x04}}, 0xAC, "KGD "},
        {"driver in slot 100", {{0xE0, 0x05}}, 0xAC, "HDX "},
        {"its laser head", {{0xE0, 0x05}}, 0xAE, "HQA "},
        {"no head beside the controller", {{0xE0, 0x04}}, 0xAE, ""},
        {"level 1 of 215 only", {{0xE4, 0x04}, {0xE2, 0x00}}, 0xAC, ""},
        {"levels 1 and 2 of 215", {{0xE4, 0x04}, {0xE2, 0x04}}, 0xAC, ""},
        {"all three levels of 215", {{0xE4, 0x04}, {0xE2, 0x04}, {0xEC, 0x07}}, 0xAC, "TBX "},
        {"wrong channel at level 3", {{0xE4, 0x04}, {0xE2, 0x04}, {0xEC, 0x06}}, 0xAC, ""},
        {"level 1 closed again", {{0xE4, 0x04}, {0xE2, 0x04}, {0xEC, 0x07}, {0xE4, 0x00}}, 0xAC, ""},
        {"226 beside 215", {{0xE4, 0x04}, {0xE2, 0x04}, {0xEC, 0x07}, {0xE2, 0x05}, {0xEE, 0x04}}, 0xAC, "PFX "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        d.powerUp();  // closes every multiplexer
        for (const auto& w : c.writes) ASSERT_TRUE(i2cWrite(d, w.mux, {w.control})) << std::hex << int(w.mux);
        EXPECT_EQ(typeAt(d, c.address), c.type);
    }
    EXPECT_TRUE(d.bus().clashes().empty());
}

TEST(SimBus, TwoReachableDevicesWithOneAddressAreRecordedAsAClash) {
    sim::Device d;
    // A correct selection of one module after another leaves no clash.
    ASSERT_TRUE(i2cWrite(d, 0xE0, {0x05}));
    EXPECT_EQ(typeAt(d, 0xAC), "HDX ");
    ASSERT_TRUE(i2cWrite(d, 0xE0, {0x00}));
    ASSERT_TRUE(i2cWrite(d, 0xE4, {0x04}));
    EXPECT_EQ(typeAt(d, 0xAC), "HDX ");
    EXPECT_TRUE(d.bus().clashes().empty());

    // Forgetting to close the sibling puts the controller and the second driver on the bus.
    ASSERT_TRUE(i2cWrite(d, 0xE0, {0x04}));
    ASSERT_TRUE(i2cWrite(d, 0xAC, {0x18, 0x08}));
    const auto clashes = d.bus().clashes();
    ASSERT_EQ(clashes.size(), 1u);
    EXPECT_EQ(clashes[0], (sim::BusClash{0xAC, 2, true}));
    d.bus().clearClashes();
    auto answer = i2cRead(d, 0xAC, 4);
    ASSERT_TRUE(answer);
    // Both drive the open-drain bus: the host sees the AND of "KGD " and "HDX ".
    const std::string kgd = "KGD ", hdx = "HDX ";
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ((*answer)[i], uint8_t(kgd[i] & hdx[i])) << i;
    EXPECT_EQ(d.bus().clashes().size(), 1u);
}

TEST(SimBus, MultiplexerControlReadsBackItsLowBits) {
    sim::Device d;
    struct Case {
        uint8_t written, read;
    } cases[] = {{0x00, 0x00}, {0x04, 0x04}, {0x07, 0x07}, {0xF6, 0x06}, {0x03, 0x03}};
    for (const auto& c : cases) {
        ASSERT_TRUE(i2cWrite(d, 0xE0, {c.written}));
        auto r = i2cRead(d, 0xE0, 1);
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)[0], c.read) << "written " << int(c.written);
    }
}

TEST(SimBus, OnlyTheLargeFrameHasTheSecondAndThirdLevel1Multiplexers) {
    for (char frame : {'S', 'L'}) {
        auto desc = sim::DeviceDescription::demo();
        desc.frame = frame;
        desc.backplane.type = frame == 'S' ? "BKPS" : "BKPL";
        desc.modules.resize(2);  // slots 0 and 100 exist in both frames
        sim::Device d(desc);
        for (uint8_t mux : {0xE4, 0xE6}) EXPECT_EQ(i2cRead(d, mux, 1).has_value(), frame == 'L') << frame << int(mux);
        EXPECT_TRUE(i2cRead(d, 0xE0, 1).has_value());
    }
}

TEST(SimBus, SlotsAndPathsOfBothFrames) {
    struct Case {
        char frame;
        int slot;
        const char* path;
    } cases[] = {
        {'L', 0, "01,00,00"},   {'L', 100, "02,00,00"}, {'L', 215, "21,11,64"}, {'S', 215, "03,11,64"},
        {'S', 203, "03,44,00"}, {'L', 1, "01,42,00"},   {'L', 654, "31,51,63"}, {'L', 685, "31,54,64"},
        {'S', 389, "04,54,74"}, {'L', 989, "34,54,74"}, {'L', 352, "22,51,61"}, {'S', 352, "04,51,43"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim::formatPath(sim::pathForSlot(c.slot, c.frame)), c.path) << c.frame << c.slot;
        EXPECT_EQ(sim::slotOfPath(sim::parsePath(c.path)), c.slot) << c.path;
    }
    for (char frame : {'S', 'L'})
        for (int slot = 0; slot <= (frame == 'S' ? 389 : 989); ++slot)
            if (slot % 100 <= 89) {
                ASSERT_EQ(sim::slotOfPath(sim::pathForSlot(slot, frame)), slot) << frame << slot;
            }
    for (auto [frame, slot] : {std::pair{'L', 90}, {'L', 990}, {'S', 390}, {'L', -1}, {'S', 199}})
        EXPECT_THROW(sim::pathForSlot(slot, frame), std::invalid_argument) << frame << slot;
}
