// Presets, the store of changed runs, working modes and rollback, the write probe and the
// module-data upload, against the simulator's memories.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <cstdio>

#include <sim/crc16.h>
#include <sim/image_builder.h>

#include <sim/controller_devices.h>

#include "core/device_state.h"
#include "core/module_image.h"
#include "core/module_map.h"
#include "core/working_mode.h"
#include "scratch_dir.h"
#include "standin_fixture.h"
#include "test_module.h"

namespace coretest {
namespace {

using testsupport::ExpectBlockRead;
using testsupport::ExpectBlockWrite;
using testsupport::ExpectOffset;
using testsupport::SameTraffic;
using testsupport::ScratchDir;
using testsupport::WithoutMuxTraffic;

// Has to match the slot at which DemoWithTestModule places its module; slots 400 and 500 used
// further down hold copies of that module.
constexpr int kTestSlot = 300;
// The test module's list: DAC1 (9 bytes), REC (7), DAC2 (10).
constexpr size_t kListLength = 26;
// An entry starts with three head bytes (length, device, data length), so the list's first entry
// at 0x14 has its data from 0x17 and its second data byte at 0x18.
constexpr size_t kDac1Value = 0x14 + 4;        // DAC1's second data byte
// DAC1 takes 3 + 2 + 4 = 9 bytes and REC 3 + 1 + 3 = 7, so DAC2 starts at 0x24 and its second data
// byte lies at 0x28.
constexpr size_t kDac2Value = 0x14 + 9 + 7 + 4;  // DAC2's second data byte

// The defaults are a firmware that keeps the working-mode word itself; FirmwareModeTest passes
// other pairs to cover both sides of that limit.
sim::DeviceDescription WithTestModule(uint16_t firmware = 0x0201, uint16_t build = 112) {
    auto d = DemoWithTestModule();
    d.firmwareVersion = firmware;
    d.firmwareBuild = build;
    return d;
}

// Returns a copy taken straight from the simulated memory. It puts nothing on the bus, so it can
// be called between an operation and the check of its traffic, and a snapshot stays as it was when
// the memory changes later.
std::vector<uint8_t> Bytes(const sim::Memory& mem, size_t at, size_t n) {
    auto b = mem.bytes();
    return {b.begin() + at, b.begin() + at + n};
}

// A block is 0x5DC bytes followed by its two CRC bytes. Running the CRC over all 0x5DE, stored CRC
// included, gives 0 when the two agree, so the stored value needs no separate comparison.
bool BlockIntact(const sim::Memory& mem, size_t block) {
    return sim::crc16(0xFFFF, std::span(mem.bytes().data() + block, 0x5DE)) == 0;
}

// Gives the tests both views of the test module: the simulator's raw memory and the library's map
// entry with its cached command lists. Checks compare one with the other, because a store or a
// recall has to keep both in step.
class ModuleMemoryTest : public testsupport::SimFixture {
protected:
    sim::Memory& TestMemory() { return *devices_.at(0)->memory(kTestSlot); }
    // Looks the index up in the map on each call, so the map must have been read first. If the
    // slot is not found the expectation fails here, in the helper, rather than in a later
    // comparison.
    int TestIndex() {
        int16_t m = -1;
        EXPECT_EQ(SlotToMapIdx(0, kTestSlot, 1, &m), 0);
        return m;
    }
    map::Module& TestModule() { return *map::ModuleAt(0, TestIndex()); }
};

// ---- presets ----------------------------------------------------------------------------

TEST_F(ModuleMemoryTest, SavePresetWritesCommentListFlagAndCrcExactly) {
    // OpenWithMap returns with an empty transfer log, so the traffic compared below is that of the
    // save alone.
    sim::Device& d = OpenWithMap(WithTestModule());
    sim::Memory& mem = TestMemory();
    const auto mainList = Bytes(mem, 0x14, kListLength);
    ASSERT_EQ(ORVEX2_COM_SaveAsPreset(0, kTestSlot, 1, 2, "after tuning"), 0);

    // The order is part of the check: comment, main block's directory and list, the preset's
    // directory, then list, filled flag and CRC. The second preset's block starts at 0x1200, and
    // its comment at 0x179C lies 0x600 behind the first one's at 0x119C.
    std::vector<sim::Transfer> expected;
    // All 64 bytes are written, padded with zeros, so no rest of a longer earlier comment can stay
    // behind the new text.
    std::vector<uint8_t> comment(64, 0);
    std::memcpy(comment.data(), "after tuning", 12);
    ExpectBlockWrite(expected, 0xAC, 0x179C, comment);
    ExpectOffset(expected, 0xAC, 0x0010);
    expected.push_back(sim::Transfer::i2cRead(0xAC, Bytes(mem, 0x10, 4)));
    ExpectBlockRead(expected, 0xAC, 0x0014, mainList);
    // Of the preset only the four directory bytes are read before its list is overwritten. They
    // must describe the same layout as the main block; PresetOfAnotherLayoutIsRefused shows the
    // refusal.
    ExpectOffset(expected, 0xAC, 0x1210);
    expected.push_back(sim::Transfer::i2cRead(0xAC, Bytes(mem, 0x1210, 4)));
    ExpectBlockWrite(expected, 0xAC, 0x1214, mainList);
    // The flag at block + 0x0F lies inside the range the CRC covers, so it has to be written
    // before the block is read for the CRC.
    ExpectBlockWrite(expected, 0xAC, 0x120F, {1});
    // The expected bytes are taken after the save, so they already hold the new list and flag.
    // That alone would accept a wrong CRC word in the next transfer; BlockIntact below checks its
    // value.
    ExpectBlockRead(expected, 0xAC, 0x1200, Bytes(mem, 0x1200, 0x5DC));
    expected.push_back(sim::Transfer::i2cWrite(0xAC, {0x17, 0xDC, mem.bytes()[0x17DC], mem.bytes()[0x17DD]}));
    EXPECT_TRUE(SameTraffic(expected, WithoutMuxTraffic(d.log().vendor())));

    EXPECT_EQ(Bytes(mem, 0x1214, kListLength), mainList);
    EXPECT_EQ(mem.bytes()[0x120F], 1);
    EXPECT_TRUE(BlockIntact(mem, 0x1200));
    uint8_t filled = 0;
    char text[ORVEX2_PRESET_COMMENT_SIZE] = {};
    EXPECT_EQ(ORVEX2_COM_GetPresetInfo(0, kTestSlot, 1, 2, &filled, text), 0);
    EXPECT_EQ(filled, 1);
    EXPECT_STREQ(text, "after tuning");
}

TEST_F(ModuleMemoryTest, PresetZeroIsRefusedBeforeAnythingIsWritten) {
    sim::Device& d = OpenWithMap(WithTestModule());
    const auto before = Bytes(TestMemory(), 0, 0x2000);
    for (int preset : {0, -1, 3}) {
        // Presets 1 and 2 are the ones that can be saved. Saving to -1 is refused as well, while a
        // recall accepts -1 as the default block, so the recall in the next line tries 0 in its
        // place.
        EXPECT_EQ(ORVEX2_COM_SaveAsPreset(0, kTestSlot, 1, preset, "x"), -9910) << preset;
        EXPECT_EQ(ORVEX2_COM_RecallPreset(0, kTestSlot, 1, preset == -1 ? 0 : preset), -9910);
    }
    EXPECT_EQ(ORVEX2_COM_SaveAsPreset(0, kTestSlot, 1, 1, nullptr), -9910);
    EXPECT_TRUE(d.log().vendor().empty());
    EXPECT_EQ(Bytes(TestMemory(), 0, 0x2000), before);
}

TEST_F(ModuleMemoryTest, CommentOfSixtyFourCharactersRoundTrips) {
    // Six characters more than the field holds: the text is cut to 64 and the last one lands at
    // 0x119C + 63 = 0x11DB. The memory then has no room for a terminator, so the read has to add
    // it in the caller's buffer.
    OpenWithMap(WithTestModule());
    const std::string text(70, 'c');
    ASSERT_EQ(ORVEX2_COM_SaveAsPreset(0, kTestSlot, 1, 1, text.c_str()), 0);
    EXPECT_EQ(TestMemory().bytes()[0x119C + 63], 'c');
    uint8_t filled = 0;
    char out[ORVEX2_PRESET_COMMENT_SIZE];
    ASSERT_EQ(ORVEX2_COM_GetPresetInfo(0, kTestSlot, 1, 1, &filled, out), 0);
    EXPECT_EQ(std::string(out), std::string(64, 'c'));
}

TEST_F(ModuleMemoryTest, RecallReplaysThePresetAndLaterStoresStartFromIt) {
    OpenWithMap(WithTestModule());
    sim::Memory& mem = TestMemory();
    // Writes made while the device was powered up or mapped are dropped, so that the indices below
    // count only the replay.
    auto& dev20 = *LastTestDevice();
    dev20.writes.clear();
    ASSERT_EQ(ORVEX2_COM_RecallPreset(0, kTestSlot, 1, 1), 0);
    // The preset's list is now the main list, replayed to its device; device 0 is skipped.
    EXPECT_EQ(Bytes(mem, 0x14, kListLength), Bytes(mem, 0xC14, kListLength));
    // The list has three entries, but REC carries device 0, so only DAC1 and DAC2 are sent.
    ASSERT_EQ(dev20.writes.size(), 2u);
    // 0x11 is the preset's DAC1 value; the main list starts out with 0x10, so this also shows
    // which list was replayed.
    EXPECT_EQ(dev20.writes[0], (std::vector<uint8_t>{0x01, 0x11}));
    EXPECT_EQ(dev20.writes[1], (std::vector<uint8_t>{0x02, 0x21, 0x30}));
    EXPECT_TRUE(BlockIntact(mem, 0x0000));
    // The back-up at 0x600 is compared over 0x5DE bytes, CRC included, as it must be an intact
    // block of its own.
    EXPECT_EQ(Bytes(mem, 0x600, 0x5DE), Bytes(mem, 0, 0x5DE));
    // The cache follows the recalled list; a store in mode 0 keeps the CRC right.
    map::Module& mod = TestModule();
    // Only one cached byte is changed before the store. If the working image still held the list
    // from before the recall, the CRC would be worked out from old bytes and the two BlockIntact
    // checks would fail.
    ASSERT_EQ(mod.cmds.current.size(), 3u);
    EXPECT_EQ(mod.cmds.current[0].data[1], 0x11);
    mod.cmds.current[0].data[1] = 0x55;
    EXPECT_EQ(image::UpdateFRAMImage(0, TestIndex()), 0);
    EXPECT_EQ(mem.bytes()[kDac1Value], 0x55);
    EXPECT_TRUE(BlockIntact(mem, 0x0000));
    EXPECT_TRUE(BlockIntact(mem, 0x0600));
}

// What a seek and a read of the memory look like on the bus.
void ExpectSeekRead(std::vector<sim::Transfer>& v, const sim::Memory& mem, uint16_t at, size_t n) {
    ExpectOffset(v, 0xAC, at);
    // The bytes are read from the memory at the moment of this call. Expectations built after the
    // operation therefore suit only places whose contents did not change again after the transfer
    // they describe.
    v.push_back(sim::Transfer::i2cRead(0xAC, Bytes(mem, at, n)));
}

TEST_F(ModuleMemoryTest, RecallTrafficIsExact) {
    // The expected traffic is built after the recall has run. This works because the list is the
    // first thing written, and each later read of the main block already sees the final bytes,
    // apart from the CRC word, which the first block read leaves out.
    sim::Device& d = OpenWithMap(WithTestModule());
    ASSERT_EQ(ORVEX2_COM_RecallPreset(0, kTestSlot, 1, 1), 0);
    const sim::Memory& mem = TestMemory();
    std::vector<sim::Transfer> e;
    // The copy of the first preset's list over the main list, its CRC and the back-up.
    ExpectSeekRead(e, mem, 0x0C10, 4);
    ExpectBlockRead(e, 0xAC, 0x0C14, Bytes(mem, 0x0C14, kListLength));
    ExpectSeekRead(e, mem, 0x0010, 4);
    ExpectBlockWrite(e, 0xAC, 0x0014, Bytes(mem, 0x0C14, kListLength));
    // Reads 0x5DC bytes, without the CRC word, since that is written only afterwards. The next
    // block read takes 0x5DE bytes because the back-up gets the CRC too.
    ExpectBlockRead(e, 0xAC, 0x0000, Bytes(mem, 0, 0x5DC));
    e.push_back(sim::Transfer::i2cWrite(0xAC, {0x05, 0xDC, mem.bytes()[0x5DC], mem.bytes()[0x5DD]}));
    ExpectBlockRead(e, 0xAC, 0x0000, Bytes(mem, 0, 0x5DE));
    ExpectBlockWrite(e, 0xAC, 0x0600, Bytes(mem, 0, 0x5DE));
    // The back-up is read once more after it was written, so a recall moves the whole block four
    // times over the bus.
    ExpectBlockRead(e, 0xAC, 0x0600, Bytes(mem, 0x600, 0x5DE));
    // The lists read again, entry by entry, and the working image.
    ExpectSeekRead(e, mem, 0x1834, 1);
    ExpectSeekRead(e, mem, 0x0010, 4);
    const struct {
        uint16_t at;
        uint8_t data, name;
    } entries[] = {{0x14, 2, 4}, {0x1D, 1, 3}, {0x24, 3, 4}};
    // Each entry takes three reads: head, data, name. None needs a seek, as the directory read
    // ends at 0x14 and every entry ends where the next begins: 0x14 + 9 = 0x1D, 0x1D + 7 = 0x24.
    for (const auto& entry : entries) {
        e.push_back(sim::Transfer::i2cRead(0xAC, Bytes(mem, entry.at, 3)));
        e.push_back(sim::Transfer::i2cRead(0xAC, Bytes(mem, entry.at + 3, entry.data)));
        e.push_back(sim::Transfer::i2cRead(0xAC, Bytes(mem, entry.at + 3 + entry.data, entry.name)));
    }
    ExpectBlockRead(e, 0xAC, 0x0000, Bytes(mem, 0, 0x5DE));
    // The replay: every entry read where it stands; the one without device is not sent.
    ExpectSeekRead(e, mem, 0x1834, 1);
    ExpectSeekRead(e, mem, 0x0010, 4);
    ExpectSeekRead(e, mem, 0x14, 3);
    // Data and name come in one read here, 2 + 4 = 6 bytes for DAC1 and 3 + 4 = 7 for DAC2, but
    // only the data bytes go on to the device.
    e.push_back(sim::Transfer::i2cRead(0xAC, Bytes(mem, 0x17, 6)));
    e.push_back(sim::Transfer::i2cWrite(kTestDevice, {0x01, 0x11}));
    // Only REC's head is read: its device byte is 0, so its data is not needed. The pointer then
    // stands at 0x20, and the next entry needs its own seek to 0x24.
    ExpectSeekRead(e, mem, 0x1D, 3);
    ExpectSeekRead(e, mem, 0x24, 3);
    e.push_back(sim::Transfer::i2cRead(0xAC, Bytes(mem, 0x27, 7)));
    e.push_back(sim::Transfer::i2cWrite(kTestDevice, {0x02, 0x21, 0x30}));
    EXPECT_TRUE(SameTraffic(e, WithoutMuxTraffic(d.log().vendor())));
}

TEST_F(ModuleMemoryTest, RecallOfTheDefaultBlockWritesNoFlag) {
    OpenWithMap(WithTestModule());
    sim::Memory& mem = TestMemory();
    // The byte is compared with its earlier value rather than a constant, because the test only
    // claims that recalling the default block leaves it alone.
    const uint8_t flag = mem.bytes()[0x000F];
    ASSERT_EQ(ORVEX2_COM_RecallPreset(0, kTestSlot, 1, -1), 0);
    EXPECT_EQ(mem.bytes()[0x000F], flag);
    EXPECT_EQ(Bytes(mem, 0x14, kListLength), Bytes(mem, 0x1A14, kListLength));
    uint8_t filled = 9;
    char text[ORVEX2_PRESET_COMMENT_SIZE];
    EXPECT_EQ(ORVEX2_COM_GetPresetInfo(0, kTestSlot, 1, -1, &filled, text), 0);
}

TEST_F(ModuleMemoryTest, PresetOfAnotherLayoutIsRefused) {
    OpenWithMap(WithTestModule());
    sim::Memory& mem = TestMemory();
    // This is the low byte of the list length in the preset's directory. With 20 instead of 26 the
    // main list no longer fits the preset's layout, so the save stops before the list is written.
    mem.bytes()[0x0C12] = 20;  // the first preset's list claims another length
    EXPECT_EQ(ORVEX2_COM_SaveAsPreset(0, kTestSlot, 1, 1, "x"), -2020);
    EXPECT_EQ(mem.bytes()[0x119C], 'x');  // the comment went first, as before
}

// One firmware version and whether a recall on the controller is expected to carry the two words
// of device 0xB0 over the replay.
struct ControllerRecall {
    uint16_t firmware;
    bool wordsKept;
};

class ControllerRecallTest : public testsupport::SimFixture, public ::testing::WithParamInterface<ControllerRecall> {};

TEST_P(ControllerRecallTest, WordsOfDevice0xB0AroundTheReplay) {
    auto desc = sim::DeviceDescription::demo();
    desc.firmwareVersion = GetParam().firmware;
    sim::Device& d = OpenWithMap(desc);
    const uint64_t before = clock_.slept();
    ASSERT_EQ(ORVEX2_COM_RecallPreset(0, 0, 1, 1), 0);
    size_t b0 = 0;
    // The bus request carries the seven-bit address, so 0xB0 appears in wValue as 0x58.
    for (const auto& t : d.log().vendor())
        if (t.bRequest == sim::kI2c && t.wValue == (0xB0 >> 1)) ++b0;
    if (GetParam().wordsKept) {
        EXPECT_EQ(b0, 6u);  // two selections, two reads, two writes
        // The waits are part of the sequence: four of 60 and two of 120 make 480 on the simulated
        // clock. Removing one of them changes this sum even though the traffic stays the same.
        EXPECT_EQ(clock_.slept() - before, 4u * 60 + 2 * 120);
        auto* words = d.find<sim::ControllerWordDevice>(0, 0xB0);
        ASSERT_NE(words, nullptr);
        ASSERT_EQ(words->writtenWords().size(), 2u);
        // The mask drops the two lowest and the four highest bits, then the two highest are set:
        // 0x0300 becomes 0xC300, and 0x0200 in the next line becomes 0xC200.
        EXPECT_EQ(words->writtenWords()[0], (0x0300 & 0x0FFC) | 0xC000);  // word B first
        EXPECT_EQ(words->writtenWords()[1], (0x0200 & 0x0FFC) | 0xC000);
    } else {
        EXPECT_EQ(b0, 0u);
    }
}

// The two versions are neighbours, so a limit moved by one step in either direction fails one of
// the cases.
INSTANTIATE_TEST_SUITE_P(Firmware, ControllerRecallTest,
                         ::testing::Values(ControllerRecall{0x0200, false}, ControllerRecall{0x0201, true}));

// ---- store ------------------------------------------------------------------------------

TEST_F(ModuleMemoryTest, StoreWritesTheChangedRunsTwice) {
    sim::Device& d = OpenWithMap(WithTestModule());
    sim::Memory& mem = TestMemory();
    map::Module& mod = TestModule();
    // Changes only the cache. The store finds what to write by comparison, so this one byte should
    // give one data run at 0x28 and one CRC run.
    mod.cmds.current[2].data[1] = 0x66;
    const auto crcBefore = Bytes(mem, 0x5DC, 2);
    ASSERT_EQ(image::UpdateFRAMImage(0, TestIndex()), 0);
    const auto crcAfter = Bytes(mem, 0x5DC, 2);
    // The CRC run covers the CRC bytes that changed.
    const uint16_t crcAt = crcBefore[0] != crcAfter[0] ? 0x5DC : 0x5DD;
    // A run holds only changed bytes, so its length depends on the CRC values: from the first byte
    // if that one differs, and up to the second only if that differs too. One changed data byte
    // always changes a CRC-16, so the run is never empty.
    const std::vector<uint8_t> crcRun(crcAfter.begin() + (crcAt - 0x5DC), crcBefore[1] != crcAfter[1] ? crcAfter.end() : crcAfter.begin() + 1);
    std::vector<sim::Transfer> expected;
    // Data and CRC of the main block are written completely before the same two runs go to the
    // back-up 0x600 higher, so an interrupted store leaves the back-up block untouched until the
    // main one is done.
    ExpectBlockWrite(expected, 0xAC, kDac2Value, {0x66});
    ExpectBlockWrite(expected, 0xAC, crcAt, crcRun);
    ExpectBlockWrite(expected, 0xAC, kDac2Value + 0x600, {0x66});
    ExpectBlockWrite(expected, 0xAC, uint16_t(crcAt + 0x600), crcRun);
    EXPECT_TRUE(SameTraffic(expected, WithoutMuxTraffic(d.log().vendor())));
    EXPECT_TRUE(BlockIntact(mem, 0));
    EXPECT_TRUE(BlockIntact(mem, 0x600));
    // The permanent list takes over the value once the store has succeeded. The second call
    // therefore finds no difference and stays off the bus.
    EXPECT_EQ(mod.cmds.permanent[2].data[1], 0x66);
    d.log().clear();
    EXPECT_EQ(image::UpdateFRAMImage(0, TestIndex()), 0);  // nothing left to store
    EXPECT_TRUE(d.log().vendor().empty());
}

TEST_F(ModuleMemoryTest, FailedRunWriteIsReportedAndStoredLater) {
    sim::Device& d = OpenWithMap(WithTestModule());
    sim::Memory& mem = TestMemory();
    map::Module& mod = TestModule();
    mod.cmds.current[0].data[1] = 0x77;
    // The first memory write frame fails: nothing reaches the module.
    d.faults().stallNth(1, {0x40, sim::kI2c, uint16_t(0xAC >> 1), std::nullopt});
    EXPECT_EQ(image::UpdateFRAMImage(0, TestIndex()), -2020);
    // After the failure the memory, the permanent list and the shadow all keep the old value while
    // the current list holds 0x77. That difference is what makes the next store try again;
    // updating any of them early would lose the change.
    EXPECT_NE(mem.bytes()[kDac1Value], 0x77);
    EXPECT_NE(mod.cmds.permanent[0].data[1], 0x77);
    EXPECT_NE(mod.image->shadow[kDac1Value], 0x77);
    d.faults().clear();
    EXPECT_EQ(image::UpdateFRAMImage(0, TestIndex()), 0);
    EXPECT_EQ(mem.bytes()[kDac1Value], 0x77);
    EXPECT_EQ(mem.bytes()[kDac1Value + 0x600], 0x77);
    EXPECT_TRUE(BlockIntact(mem, 0));
    EXPECT_EQ(mod.cmds.permanent[0].data[1], 0x77);
}

// A module that powers up from its default block keeps its defaults: the store writes nothing
// and that is no failure.
TEST_F(ModuleMemoryTest, CommandsOfTheDefaultBlockAreNotStoredIntoTheMainBlock) {
    auto desc = WithTestModule();
    desc.modules.back().powerUpMode = 1;
    sim::Device& d = OpenWithMap(desc);
    sim::Memory& mem = TestMemory();
    map::Module& mod = TestModule();
    // Entries of such a module carry offsets in the default block, from 0x1A14 on, outside the
    // main block the store writes. The assertion makes sure the test really runs in that case.
    ASSERT_EQ(mod.cmds.current[0].offset(), 0x1A14);
    const auto before = Bytes(mem, 0, 0x2000);
    mod.cmds.current[0].data[1] = 0x44;
    EXPECT_EQ(image::UpdateFRAMImage(0, TestIndex()), 0);
    EXPECT_EQ(Bytes(mem, 0, 0x2000), before);
    EXPECT_TRUE(d.log().vendor().empty());
}

TEST_F(ModuleMemoryTest, BlockCrcMovesThePiecesOfTheBlockRead) {
    sim::Device& d = OpenWithMap(WithTestModule());
    // BlockCRC is given a bus address and no module, so the right module has to be selected first.
    // The log is cleared afterwards to keep the selection out of the comparison.
    ASSERT_EQ(map::SelectModule(0, TestModule()), 0);
    const sim::Memory& mem = TestMemory();
    d.log().clear();
    image::BlockCRC(0, 0xAC, 0x0000, 0xFFFF, 64, false);
    std::vector<sim::Transfer> e;
    ExpectOffset(e, 0xAC, 0);
    // Pieces hold 62 bytes here: a length of 64 is split into 62 and 2, and the second read goes
    // on from the pointer without a new seek.
    e.push_back(sim::Transfer::i2cRead(0xAC, Bytes(mem, 0, 62)));
    e.push_back(sim::Transfer::i2cRead(0xAC, Bytes(mem, 62, 2)));
    EXPECT_TRUE(SameTraffic(e, d.log().vendor()));
    d.log().clear();
    image::BlockCRC(0, 0xAC, 0x0000, 0xFFFF, 63, false);
    e.clear();
    // A length of 63 is the special case: the offset goes out twice and one read fetches all 63
    // bytes.
    ExpectOffset(e, 0xAC, 0);
    ExpectOffset(e, 0xAC, 0);
    e.push_back(sim::Transfer::i2cRead(0xAC, Bytes(mem, 0, 63)));
    EXPECT_TRUE(SameTraffic(e, d.log().vendor()));
    // An intact block checks out; one changed byte does not.
    EXPECT_EQ(image::BlockCRC(0, 0xAC, 0x0000, 0xFFFF, 0x5DE, false), 0);
    // The length 0x5DE takes in the stored CRC, so the result is 0 only for an unchanged block.
    // One flipped bit gives -2022, while a length of zero is reported as -2021.
    TestMemory().bytes()[0x100] ^= 1;
    EXPECT_EQ(image::BlockCRC(0, 0xAC, 0x0000, 0xFFFF, 0x5DE, false), -2022);
    EXPECT_EQ(image::BlockCRC(0, 0xAC, 0x0000, 0xFFFF, 0, false), -2021);
}

TEST_F(ModuleMemoryTest, ReplaySendsACommandWithoutDataBytes) {
    OpenWithMap(WithTestModule());
    // REC becomes a command for the device with no data: its one data byte counts to the name.
    TestMemory().bytes()[0x14 + 9 + 1] = kTestDevice;
    // The entry's length byte stays 7, so DAC2 is still found at 0x24; the former data byte simply
    // becomes the first byte of the name. The map is not read again, since the replay takes its
    // entries from the module and not from the cache.
    TestMemory().bytes()[0x14 + 9 + 2] = 0;
    auto& dev20 = *LastTestDevice();
    dev20.writes.clear();
    ASSERT_EQ(cmdlist::DoI2CCmds(0, TestIndex()), 0);
    ASSERT_EQ(dev20.writes.size(), 3u);
    EXPECT_TRUE(dev20.writes[1].empty());
    // A send that fails names its command.
    dev20.refuse = true;
    // The first entry, index 0, fails and gives -2100. FailedRollBackKeepsTheMode gets -2102 for
    // entry 2, so the entry's index is taken off -2100.
    EXPECT_EQ(cmdlist::DoI2CCmds(0, TestIndex()), -2100);
}

// ---- working modes --------------------------------------------------------------------------

struct FirmwareMode {
    uint16_t version;
    uint16_t build;
    bool keepsWord;
};

class FirmwareModeTest : public testsupport::SimFixture, public ::testing::WithParamInterface<FirmwareMode> {};

TEST_P(FirmwareModeTest, ModeWordOnlyWhereTheFirmwareKeepsIt) {
    const FirmwareMode c = GetParam();
    sim::Device& d = OpenWithMap(WithTestModule(c.version, c.build));
    // Mode 1 needs a firmware that keeps the word and is otherwise refused with -1007. Mode 2
    // works with either, as the second half of the test shows.
    EXPECT_EQ(ORVEX2_FWR_SetWorkingMode(0, 1), c.keepsWord ? 0 : -1007);
    if (c.keepsWord) {
        EXPECT_EQ(d.workingModeWord(), 1);
        EXPECT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), -1008);  // 1 to 2 goes through 0
        ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 0), 0);
    }
    d.log().clear();
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    int mode = -1;
    EXPECT_EQ(ORVEX2_FWR_GetWorkingMode(0, &mode), 0);
    EXPECT_EQ(mode, 2);
    if (c.keepsWord) {
        // The word goes to 0xD016 as two bytes, high byte first. Reading the mode back adds no
        // transfer, so the library answers from its own state.
        EXPECT_EQ(d.log().vendor(), (std::vector<sim::Transfer>{sim::Transfer::vendorOut(0xA3, 0xD016, {0, 2})}));
        EXPECT_EQ(d.workingModeWord(), 2);
    } else {
        EXPECT_TRUE(d.log().vendor().empty());
    }
}

// Builds 419 and 420 of version 0x0105 are the two sides of the limit. Version 0x0106 with build 3
// shows that a newer version counts before a low build number.
INSTANTIATE_TEST_SUITE_P(Versions, FirmwareModeTest,
                         ::testing::Values(FirmwareMode{0x0105, 419, false}, FirmwareMode{0x0105, 420, true},
                                           FirmwareMode{0x0106, 3, true}));

TEST_F(ModuleMemoryTest, ModeChecks) {
    sim::Device& d = OpenWithMap(WithTestModule());
    // A freshly mapped device is in mode 0, where storing, rolling back and setting 0 again are
    // all refused with -1008. None of these refusals may reach the bus.
    EXPECT_EQ(ORVEX2_FWR_StoreAsPermanentValues(0), -1008);
    EXPECT_EQ(ORVEX2_FWR_RollBackToPermanentValues(0), -1008);
    EXPECT_EQ(ORVEX2_FWR_SetWorkingMode(0, 0), -1008);
    EXPECT_EQ(ORVEX2_FWR_SetWorkingMode(0, 3), -1008);
    EXPECT_TRUE(d.log().vendor().empty());
    ORVEX2_FWR_FreeModuleMap(0);
    int mode = 0;
    EXPECT_EQ(ORVEX2_FWR_GetWorkingMode(0, &mode), -9020);
    EXPECT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), -9020);
}

TEST_F(ModuleMemoryTest, RollBackWithoutChangesWritesOnlyTheModeWord) {
    sim::Device& d = OpenWithMap(WithTestModule());
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    d.log().clear();
    EXPECT_EQ(ORVEX2_FWR_RollBackToPermanentValues(0), 0);
    EXPECT_EQ(d.log().vendor(), (std::vector<sim::Transfer>{sim::Transfer::vendorOut(0xA3, 0xD016, {0, 0})}));
    int mode = -1;
    ORVEX2_FWR_GetWorkingMode(0, &mode);
    EXPECT_EQ(mode, 0);
}

TEST_F(ModuleMemoryTest, SetWorkerPathStoresOnlyInStayPermanentMode) {
    OpenWithMap(WithTestModule());
    map::Module& mod = TestModule();
    const int k = cmdlist::FindEntry(mod.cmds.current, "DAC2");
    ASSERT_EQ(k, 2);
    // Names have to match as a whole: "DAC" is a beginning of two entries and must find neither.
    EXPECT_EQ(cmdlist::FindEntry(mod.cmds.current, "DAC"), -1);
    auto& dev20 = *LastTestDevice();
    dev20.writes.clear();
    // Changing a setting takes three steps in this order: edit the cached entry, send it to its
    // device, then store if the mode asks for it. In mode 2 the device gets the new value but the
    // memory keeps 0x31.
    mod.cmds.current[size_t(k)].data[1] = 0x31;
    ASSERT_EQ(cmdlist::SendEntry(0, TestIndex(), size_t(k)), 0);
    ASSERT_EQ(wmode::StoreIfStayPermanent(0, TestIndex()), 0);
    EXPECT_EQ(dev20.writes.back(), (std::vector<uint8_t>{0x02, 0x31, 0x30}));
    EXPECT_EQ(TestMemory().bytes()[kDac2Value], 0x31);

    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    mod.cmds.current[size_t(k)].data[1] = 0x32;
    ASSERT_EQ(cmdlist::SendEntry(0, TestIndex(), size_t(k)), 0);
    ASSERT_EQ(wmode::StoreIfStayPermanent(0, TestIndex()), 0);
    EXPECT_EQ(dev20.writes.back(), (std::vector<uint8_t>{0x02, 0x32, 0x30}));
    EXPECT_EQ(TestMemory().bytes()[kDac2Value], 0x31);  // not stored in mode 2
}

TEST_F(ModuleMemoryTest, RollBackSendsThePermanentValuesAndStoreKeepsThem) {
    OpenWithMap(WithTestModule());
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    map::Module& mod = TestModule();
    mod.cmds.current[0].data[1] = 0x99;
    mod.cmds.current[2].data[1] = 0x98;
    auto& dev20 = *LastTestDevice();
    dev20.writes.clear();
    ASSERT_EQ(ORVEX2_FWR_RollBackToPermanentValues(0), 0);
    // REC was not changed, so only the two edited commands are sent, with their permanent values.
    ASSERT_EQ(dev20.writes.size(), 2u);
    EXPECT_EQ(dev20.writes[0], (std::vector<uint8_t>{0x01, 0x10}));
    EXPECT_EQ(mod.cmds.current[0].data[1], 0x10);

    // The successful roll-back has put the mode back to 0, and a store is refused there, so mode 2
    // must be set again first.
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    mod.cmds.current[0].data[1] = 0x42;
    ASSERT_EQ(ORVEX2_FWR_StoreAsPermanentValues(0), 0);
    EXPECT_EQ(TestMemory().bytes()[kDac1Value], 0x42);
    int mode = -1;
    ORVEX2_FWR_GetWorkingMode(0, &mode);
    EXPECT_EQ(mode, 2);  // a store keeps the mode
}

TEST_F(ModuleMemoryTest, RollBackStopsAtTheFirstModuleThatFails) {
    auto desc = WithTestModule();
    for (int slot : {400, 500}) {
        sim::ModuleDescription m = desc.modules.back();
        m.slot = slot;
        // Each copy gets its own serial: slot 400 ends in 4 and slot 500 in 5.
        m.serial = "TBX-0000000" + std::to_string(slot / 100);
        desc.modules.push_back(m);
    }
    OpenWithMap(desc);
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    std::vector<map::Module*> mods;
    for (int slot : {300, 400, 500}) {
        int16_t m = -1;
        ASSERT_EQ(SlotToMapIdx(0, slot, 1, &m), 0);
        mods.push_back(map::ModuleAt(0, m));
        mods.back()->cmds.current[0].data[1] = 0x90;
        mods.back()->cmds.current[2].data[1] = 0x91;
    }
    auto& devs = TestDevices();
    ASSERT_EQ(devs.size(), 3u);
    for (auto& dv : devs) dv->writes.clear();
    devs[2]->refuseWrite = 1;  // the third module refuses its first command
    EXPECT_EQ(ORVEX2_FWR_RollBackToPermanentValues(0), -2100);
    EXPECT_EQ(devs[0]->writes.size(), 2u);
    EXPECT_EQ(devs[1]->writes.size(), 2u);
    // The refused write is counted as well, so the count is 2. The module's current list still
    // keeps 0x90, because it only returns to the permanent values when all its commands went
    // through.
    EXPECT_EQ(devs[2]->writes.size(), 2u);  // its later command still went out
    EXPECT_EQ(mods[0]->cmds.current[0].data[1], 0x10);
    EXPECT_EQ(mods[1]->cmds.current[0].data[1], 0x10);
    EXPECT_EQ(mods[2]->cmds.current[0].data[1], 0x90);
    int mode = -1;
    ORVEX2_FWR_GetWorkingMode(0, &mode);
    EXPECT_EQ(mode, 2);
}

TEST_F(ModuleMemoryTest, FailedRollBackKeepsTheMode) {
    OpenWithMap(WithTestModule());
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    map::Module& mod = TestModule();
    mod.cmds.current[2].data[1] = 0x98;
    LastTestDevice()->refuse = true;
    EXPECT_EQ(ORVEX2_FWR_RollBackToPermanentValues(0), -2102);
    LastTestDevice()->refuse = false;
    int mode = -1;
    ORVEX2_FWR_GetWorkingMode(0, &mode);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(mod.cmds.current[2].data[1], 0x98);
}

// ---- write probe and upload -----------------------------------------------------------------

TEST_F(ModuleMemoryTest, WriteProtectedModule) {
    auto desc = WithTestModule();
    desc.modules.back().writeProtected = true;
    OpenWithMap(desc);
    // Starts with a value that is neither answer, so the checks below show that the call has
    // filled it in.
    uint8_t writable = 9;
    EXPECT_EQ(ORVEX2_COM_IsWritableModule(0, kTestSlot, 1, &writable), 0);
    EXPECT_EQ(writable, 0);
    EXPECT_EQ(ORVEX2_COM_IsWritableModule(0, 100, 1, &writable), 0);
    EXPECT_EQ(writable, 1);
    EXPECT_EQ(ORVEX2_COM_IsWritableModule(0, -1, 1, &writable), -9910);

    ScratchDir dir;
    const std::string path = dir.file("tbx.bin");
    sim::ImageBuilder().type("TBX").serial("TBX-00000001").writeFile(path);
    // The refusal is told apart by its code: -2304 stands for the failed write probe, while a
    // wrong type or serial gives -2305 or -2306.
    EXPECT_EQ(ORVEX2_COM_UpdateModuleData(0, kTestSlot, 1, path.c_str()), -2304);
}

class UploadTest : public ModuleMemoryTest {
protected:
    // Writes the built image into the scratch directory, cut to the given number of bytes. The
    // default of 0x2000 is a full module memory.
    std::string File(const char* name, const sim::ImageBuilder& b, size_t cut = 0x2000) {
        const std::string path = dir_.file(name);
        auto image = b.build();
        image.resize(cut);
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(image.data(), 1, image.size(), f);
        fclose(f);
        return path;
    }
    ScratchDir dir_;
};

TEST_F(UploadTest, ShortFileIsRefusedBeforeTheModuleIsTouched) {
    sim::Device& d = OpenWithMap();
    // One byte short of the full 8192. Type and serial are those of the module at slot 100, so
    // only the length can be the reason for the refusal.
    const auto file = File("short.bin", sim::ImageBuilder().type("HDX").serial("HDX-21000317"), 8191);
    EXPECT_EQ(ORVEX2_COM_UpdateModuleData(0, 100, 1, file.c_str()), -2302);
    EXPECT_TRUE(d.log().vendor().empty());
}

TEST_F(UploadTest, WholeFileKeepsTheModulesUptimeCounters) {
    sim::Device& d = OpenWithMap();
    sim::Memory& mem = *d.memory(100);
    // These 16 bytes lie behind the main block's CRC at 0x5DC and are kept a second time 0x600
    // higher, at 0xBF0. The upload has to leave the module's own values in both places instead of
    // those in the file.
    const auto counters = Bytes(mem, 0x5F0, 16);
    const auto file = File("good.bin", sim::ImageBuilder().type("HDX").serial("HDX-21000317").memo("new data"));
    ASSERT_EQ(ORVEX2_COM_UpdateModuleData(0, 100, 1, file.c_str()), 0);
    EXPECT_EQ(Bytes(mem, 0x5F0, 16), counters);
    EXPECT_EQ(Bytes(mem, 0xBF0, 16), counters);
    EXPECT_EQ(std::memcmp(mem.bytes().data() + 0x197C, "new data", 8), 0);
}

TEST_F(UploadTest, FileOfAnotherModuleIsRefused) {
    sim::Device& d = OpenWithMap();
    const auto before = Bytes(*d.memory(100), 0, 0x2000);
    // Each file is wrong in one point only: here the type fits and the serial does not, in the
    // next the serial fits and the type does not. That ties each code to one check.
    const auto other = File("other.bin", sim::ImageBuilder().type("HDX").serial("HDX-99999999"));
    EXPECT_EQ(ORVEX2_COM_UpdateModuleData(0, 100, 1, other.c_str()), -2306);
    const auto type = File("type.bin", sim::ImageBuilder().type("CKG").serial("HDX-21000317"));
    EXPECT_EQ(ORVEX2_COM_UpdateModuleData(0, 100, 1, type.c_str()), -2305);
    EXPECT_EQ(ORVEX2_COM_UpdateModuleData(0, 100, 1, dir_.file("none.bin").c_str()), -2301);
    // The probe rewrites the header marker with what it holds; nothing else changed.
    EXPECT_EQ(Bytes(*d.memory(100), 0, 0x2000), before);
}

}  // namespace
}  // namespace coretest
