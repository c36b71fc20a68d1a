// Map reading with no more transfers than its data needs: the power-up lists taken from the
// working image just read, the power-up mode and the calibration list's head in one read, and
// the caching memory port that serves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/memory_port.h"
#include "core/module_map.h"
#include "core/paths.h"
#include "core/vendor_requests.h"
#include "core/working_mode.h"
#include "modules/kgd/kgd_worker.h"
#include "standin_fixture.h"
#include "test_module.h"

namespace coretest {
namespace {

using testsupport::ExpectOffset;
using testsupport::SameTraffic;

constexpr int kTestSlot = 300;  // where DemoWithTestModule puts it

// Offset writes (seeks) of module and head memories to the given offset.
size_t SeeksTo(const std::vector<sim::Transfer>& log, uint16_t offset) {
    return size_t(std::count_if(log.begin(), log.end(), [&](const sim::Transfer& t) {
        const uint8_t address = uint8_t(t.wValue << 1);
        return t.bRequest == sim::kI2c && !t.in() && (address == 0xAC || address == 0xAE) && t.data.size() == 2 &&
               t.data[0] == uint8_t(offset >> 8) && t.data[1] == uint8_t(offset);
    }));
}

class MapTransfersTest : public testsupport::SimFixture {
protected:
    int ReadMap() {
        int count = 0;
        return ORVEX2_FWR_GetModuleMap(0, 0, &count);
    }
    // Ordinal among the transfers to the controller's memory address of the first block
    // piece of a clean map reading: the controller's working image.
    size_t FirstImagePiece() {
        const std::vector<sim::Transfer> log = Dev().log().vendor();
        size_t n = 0;
        for (const sim::Transfer& t : log) {
            if (t.bRequest != sim::kI2c || (t.wValue << 1 & 0xFE) != 0xAC) continue;
            ++n;
            if (t.in() && t.wLength == 62) return n;
        }
        return 0;
    }
};

TEST_F(MapTransfersTest, PowerUpListsComeFromTheWorkingImage) {
    AddDevice(DemoWithTestModule());
    Open(0);
    Dev().log().clear();
    ASSERT_EQ(ReadMap(), 0);
    const std::vector<sim::Transfer> log = Dev().log().vendor();
    // No list head of a main block is read from a module: every list lies in its image.
    EXPECT_EQ(SeeksTo(log, 0x0010), 0u);
    // One read from the format word on per module serves the type, the power-up mode and the
    // calibration head: controller, two drivers, two heads, the test module.
    EXPECT_EQ(SeeksTo(log, 0x1804), 6u);
    EXPECT_EQ(SeeksTo(log, 0x1834), 0u);

    const std::vector<cmdlist::PowerUpEntry> list = Cache(kTestSlot);
    const std::vector<sim::CommandEntry> expected = TestCommands(0x10, 0x20);
    ASSERT_EQ(list.size(), expected.size());
    for (size_t k = 0; k < list.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(list[k].named(expected[k].name.c_str()));
        EXPECT_EQ(list[k].device, expected[k].device);
        EXPECT_EQ(std::vector<uint8_t>(list[k].data, list[k].data + list[k].dataLength), expected[k].data);
        EXPECT_EQ(StoredData(kTestSlot, k), expected[k].data);
    }
    EXPECT_EQ(list[0].offset(), 0x0014);
    ASSERT_EQ(Module(kTestSlot).cmds.calibration.size(), 1u);
    EXPECT_TRUE(Module(kTestSlot).cmds.calibration[0].named("CALIBRATE1"));
}

// The controller's calibration chain lies in one run behind its directory: one seek, then
// reads of whole pieces on, and the tables as a walk block by block finds them.
TEST_F(MapTransfersTest, TheControllerCalibrationIsReadInOneRun) {
    sim::Device& d = AddDevice();
    Open(0);
    d.log().clear();
    ASSERT_EQ(ReadMap(), 0);
    size_t seeks = 0, reads = 0;
    bool inDefaultBlock = false;
    for (const sim::Transfer& t : d.log().vendor()) {
        if (t.bRequest != sim::kI2c || (t.wValue << 1 & 0xFE) != 0xAC) continue;
        if (!t.in()) {
            inDefaultBlock = t.data.size() == 2 && t.data[0] >= 0x1A && t.data[0] < 0x1F;
            seeks += inDefaultBlock ? 1 : 0;
        } else if (inDefaultBlock) {
            ++reads;
        }
    }
    EXPECT_EQ(seeks, 1u);
    EXPECT_EQ(reads, 5u);  // 292 bytes of chain
    T_KGD_VoltageRanges walked{};
    ASSERT_EQ(kgd::KGD_LoadVoltageCalibration(0, 0, &walked), 0);
    T_KGD_VoltageRanges held{};
    ASSERT_TRUE(kgd::TakeHeldCalibration(0, 1, held));  // map index 1: behind the backplane
    EXPECT_EQ(std::memcmp(&walked, &held, sizeof held), 0);
}

// A family's constants come from the working image the map reading holds: no offset into the
// main block goes to the module.
TEST_F(MapTransfersTest, FamilyConstantsComeFromTheHeldImage) {
    sim::Device& d = AddDevice(sim::DeviceDescription::full());
    Open(0);
    ASSERT_EQ(ReadMap(), 0);
    int a = 0, b = 0, c = 0;
    char deviceType[64] = {};
    uint8_t cw = 0, fan = 0;
    const struct {
        const char* family;
        std::function<int()> read;
    } cases[] = {
        {"CKG", [&] {
             const int r = ORVEX2_CKG_GetTriggerRange(0, 300, &a, &b);
             EXPECT_LT(a, b);
             return r;
         }},
        {"TBX", [&] { return ORVEX2_TBX_GetUIConstants(0, 500, &a, &b, &c); }},
        {"KYR", [&] { return ORVEX2_KYR_DOV_GetDeviceType(0, 920, deviceType, &cw, &fan); }},
        {"DOV", [&] { return ORVEX2_KYR_DOV_GetDeviceType(0, 930, deviceType, &cw, &fan); }},
        {"SLV", [&] { return ORVEX2_SLV_GetWavelengthIdx(0, 940, &a); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.family);
        d.log().clear();
        ASSERT_EQ(k.read(), 0);
        for (const sim::Transfer& t : d.log().vendor()) {
            const bool memoryOffset = t.bRequest == sim::kI2c && !t.in() && (t.wValue << 1 & 0xFE) == 0xAC && t.data.size() == 2;
            EXPECT_FALSE(memoryOffset && (t.data[0] << 8 | t.data[1]) < 0x05DE) << sim::describe({t});
        }
    }
}

TEST_F(MapTransfersTest, AModuleStartingFromItsDefaultBlockReadsThatListFromTheModule) {
    AddDevice(DemoWithTestModule());
    Dev().memory(kTestSlot)->bytes()[0x1834] = 1;  // power-up mode: the default block
    Open(0);
    Dev().log().clear();
    ASSERT_EQ(ReadMap(), 0);
    // The controller's calibration walk and the test module's list.
    EXPECT_EQ(SeeksTo(Dev().log().vendor(), 0x1A10), 2u);
    const std::vector<cmdlist::PowerUpEntry> list = Cache(kTestSlot);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].offset(), 0x1A14);
    for (size_t k = 0; k < list.size(); ++k)
        EXPECT_EQ(std::vector<uint8_t>(list[k].data, list[k].data + list[k].dataLength), StoredData(kTestSlot, k));
}

// A failed image read is reported as before the lists came from it: with the lists still
// readable the image read's own code, with the memory silent the lists' failure.
TEST_F(MapTransfersTest, AFailedImageReadGivesTheCodeItGaveBefore) {
    AddDevice();
    Open(0);
    Dev().log().clear();
    ASSERT_EQ(ReadMap(), 0);
    const size_t piece = FirstImagePiece();
    ASSERT_GT(piece, 0u);

    Dev().faults().stallNth(piece, sim::RequestMatch::i2c(0xAC));
    EXPECT_EQ(ReadMap(), -2021);
    Dev().faults().clear();
    ASSERT_EQ(ReadMap(), 0);

    Dev().faults().stallAll(sim::RequestMatch::i2c(0xAC));
    EXPECT_EQ(ReadMap(), -2101);
    Dev().faults().clear();
    EXPECT_EQ(ReadMap(), 0);
}

TEST_F(MapTransfersTest, CachingPortReadsEachByteOnceAndSeeksOnlyWhenThePointerMoved) {
    sim::Device& d = OpenWithMap();
    const map::Module& controller = Module(0);
    ASSERT_EQ(map::SelectModule(0, controller), 0);
    const auto memory = d.memory(0)->bytes();
    const std::vector<uint8_t> image(memory.begin(), memory.begin() + 0x20);
    d.log().clear();

    CachingMemoryPort port(0, 0xAC, image);
    uint8_t b[8] = {};
    auto read = [&](uint16_t at, uint16_t n) {
        EXPECT_EQ(port.Seek(at), 0);
        EXPECT_EQ(port.Read(b, n), 0);
        return std::vector<uint8_t>(b, b + n);
    };
    auto stored = [&](uint16_t at, uint16_t n) { return std::vector<uint8_t>(memory.begin() + at, memory.begin() + at + n); };

    EXPECT_EQ(read(0x0010, 4), stored(0x0010, 4));  // inside the image
    EXPECT_EQ(read(0x1808, 4), stored(0x1808, 4));  // from the module
    EXPECT_EQ(read(0x180C, 8), stored(0x180C, 8));  // on from where the pointer stands
    std::vector<sim::Transfer> expected;
    ExpectOffset(expected, 0xAC, 0x1808);
    expected.push_back(sim::Transfer::i2cRead(0xAC, stored(0x1808, 4)));
    expected.push_back(sim::Transfer::i2cRead(0xAC, stored(0x180C, 8)));
    EXPECT_TRUE(SameTraffic(expected, d.log().vendor()));

    // Another request on the bus may have moved the pointer: the port seeks again.
    uint8_t word[2];
    ASSERT_EQ(VReqReadFwMem(0, 0xD000, word, sizeof word), 0);
    d.log().clear();
    EXPECT_EQ(read(0x1814, 4), stored(0x1814, 4));
    expected.clear();
    ExpectOffset(expected, 0xAC, 0x1814);
    expected.push_back(sim::Transfer::i2cRead(0xAC, stored(0x1814, 4)));
    EXPECT_TRUE(SameTraffic(expected, d.log().vendor()));

    // What it read once it serves again.
    d.log().clear();
    EXPECT_EQ(read(0x180A, 2), stored(0x180A, 2));
    EXPECT_TRUE(SameTraffic({}, d.log().vendor()));
}

// The firmware's version, build and working-mode words come in one read, which also brings the
// map and timer tables' lengths and pointers; older firmware still names its build in its
// descriptor.
TEST_F(MapTransfersTest, ControllerWordsAreReadTogether) {
    const struct {
        uint16_t version, build;
        bool keepsMode;
    } cases[] = {{0x0201, 112, true}, {0x0105, 419, false}, {0x0105, 420, true}, {0x0104, 388, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " build " << std::dec << c.build);
        sim::DeviceDescription desc = sim::DeviceDescription::demo();
        desc.firmwareVersion = c.version;
        desc.firmwareBuild = c.build;
        sim::Device& d = AddDevice(desc);
        Open(0);
        d.log().clear();
        ASSERT_EQ(ReadMap(), 0);
        EXPECT_EQ(wmode::Of(0).version, c.version);
        EXPECT_EQ(wmode::Of(0).build, c.build);
        EXPECT_EQ(wmode::Of(0).firmwareKeepsMode, c.keepsMode);
        std::vector<uint16_t> words;
        for (const sim::Transfer& t : d.log().vendor())
            if (t.bRequest == sim::kFirmwareMemory && t.wValue < 0xD100) words.push_back(t.wValue);
        EXPECT_EQ(words, (std::vector<uint16_t>{0xD000}));
        Restart();
    }
}

// A multiplexer behind a channel the selection has just closed does not answer: the map
// reading, which tells behind which channel each one hangs, reads none, and after it no
// selection writes to one.
TEST_F(MapTransfersTest, SelectionsWriteOnlyToMultiplexersOnTheBus) {
    sim::Device& d = AddDevice(sim::DeviceDescription::full());
    Open(0);
    d.log().clear();
    ASSERT_EQ(ReadMap(), 0);
    const std::vector<sim::Transfer> map = d.log().vendor();
    EXPECT_EQ(std::count_if(map.begin(), map.end(), [](const sim::Transfer& t) { return t.result < 0; }), 0);
    auto refusedWrites = [&] {
        const std::vector<sim::Transfer> log = d.log().vendor();
        return std::count_if(log.begin(), log.end(), [](const sim::Transfer& t) { return !t.in() && t.result == sim::kStall; });
    };
    // Twice round, so every selection also follows one of another branch.
    for (int round = 0; round < 2; ++round)
        for (const sim::ModuleSite& site : d.sites()) {
            SCOPED_TRACE(testing::Message() << "slot " << site.slot << " path " << sim::formatPath(site.path));
            ASSERT_EQ(SetPath(0, site.path.data()), 0);
            std::vector<uint8_t> serial(12);
            ASSERT_EQ(I2C_ReadMem(0, site.memoryAddress, 0x1818, serial.data(), 12), 0);
            const auto stored = site.memory->bytes();
            EXPECT_EQ(serial, std::vector<uint8_t>(stored.begin() + 0x1818, stored.begin() + 0x1818 + 12));
        }
    EXPECT_EQ(refusedWrites(), 0);
    EXPECT_TRUE(d.bus().clashes().empty()) << "two modules answered one transfer";
}

}  // namespace
}  // namespace coretest
