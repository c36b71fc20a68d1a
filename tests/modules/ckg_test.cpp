// The oscillator family against the simulator's CKG: gets from the cached list without
// traffic, sets that send only what changed, the write rule's failure cases, mode and level
// conversions, the texts from the tagged blocks.
#include <gtest/gtest.h>

#include <string>

#include "modules/ckg/ckg_worker.h"
#include "osc_fixture.h"
#include "orvex2_lib.h"

namespace osctest {
namespace {

// Runs the exported oscillator calls against a simulated module and compares what they return with
// the bytes on the bus, the cached command list and the module memory. Tests that address a module
// begin with Start, given the default setup or an altered one. Later expectations build on the
// defaults: mode 2, divider 10, burst lengths 100, 200 and 10000. Taking the traffic also empties
// it, so a check sees the transfers since the previous take.
class CkgTest : public OscFixture {};

TEST_F(CkgTest, GetsReadTheCachedListWithoutTraffic) {
    Start();
    int mode = -1;
    ASSERT_EQ(ORVEX2_CKG_GetFreqTrigMode(0, kCkgSlot, &mode), 0);
    EXPECT_EQ(mode, 2);
    uint8_t divider = 0, preSync = 0, mask = 0;
    ASSERT_EQ(ORVEX2_CKG_GetBurstValues(0, kCkgSlot, &divider, &preSync, &mask), 0);
    // The entry stores the divider less one: a stored 9 reads back as 10, and setting 10 sends 9.
    EXPECT_EQ(divider, 10);
    EXPECT_EQ(preSync, 2);
    EXPECT_EQ(mask, 3);
    int lengths[8] = {};
    ASSERT_EQ(ORVEX2_CKG_GetBurstLengthArray(0, kCkgSlot, lengths), 0);
    EXPECT_EQ(std::vector<int>(lengths, lengths + 8), (std::vector<int>{100, 200, 0, 0, 0, 0, 0, 10000}));
    uint8_t out = 0, sync = 0, inv = 9;
    ASSERT_EQ(ORVEX2_CKG_GetOutNSyncEnable(0, kCkgSlot, &out, &sync, &inv), 0);
    EXPECT_EQ(out, 0xFF);
    EXPECT_EQ(sync, 0x01);
    EXPECT_EQ(inv, 0x00);
    uint8_t auxOut = 9, auxIn = 9;
    ASSERT_EQ(ORVEX2_CKG_GetAUXIOSequencerCtrl(0, kCkgSlot, &auxOut, &auxIn), 0);
    EXPECT_EQ(auxOut, 0);
    EXPECT_EQ(auxIn, 0);
    EXPECT_TRUE(TakeTraffic().empty());
}

TEST_F(CkgTest, WrongModuleTypeIsRefused) {
    Start();
    int mode = -1;
    // A slot holding another module type gives -9011, while a slot number that cannot exist, such
    // as 300, gives -9009. Neither refusal touches the output, so mode is still -1 at the end.
    EXPECT_EQ(ORVEX2_CKG_GetFreqTrigMode(0, kCkgxSlot, &mode), -9011);
    EXPECT_EQ(ORVEX2_CKG_SetFreqTrigMode(0, 0, 1), -9011);
    EXPECT_EQ(ORVEX2_CKG_GetFreqTrigMode(0, 300, &mode), -9009);
    EXPECT_EQ(mode, -1);
}

TEST_F(CkgTest, ModeTextsComeFromTheFrequencyBlock) {
    Start();
    for (int mode = 0; mode < 5; ++mode) {
        char text[ORVEX2_CKG_TEXT_SIZE] = "x";
        ASSERT_EQ(ORVEX2_CKG_DecodeFreqTrigMode(0, kCkgSlot, mode, text), 0) << mode;
        EXPECT_STREQ(text, kDefaultModeTexts[mode]);
    }
    char text[ORVEX2_CKG_TEXT_SIZE] = "keep";
    EXPECT_EQ(ORVEX2_CKG_DecodeFreqTrigMode(0, kCkgSlot, 5, text), -5008);
    EXPECT_EQ(ORVEX2_CKG_DecodeFreqTrigMode(0, kCkgSlot, -1, text), -5008);
    EXPECT_STREQ(text, "keep");
}

// The frequencies fill the texts from index 2 on: hz[0] lands in modeText[2] and hz[1] in
// modeText[3]. The huge first value must be cut so that its terminating zero still fits the field,
// and the negative one yields the unavailable text instead of a number.
TEST_F(CkgTest, ModeTextsOfLargeFrequenciesAreCutToTheirField) {
    ckg::Consts c;
    const float hz[3] = {3.0e38f, -1.0f, 0.0f};
    ckg::FormatModeTexts(c, hz);
    EXPECT_EQ(std::strlen(c.modeText[2]), size_t(ckg::kModeTextSize - 1));
    EXPECT_STREQ(c.modeText[3], "unavailable (int. B)");
}

TEST_F(CkgTest, WithoutFrequencyBlockTheTextsAreMissing) {
    auto setup = sim::defaultCkgSetup();
    setup.blocks.erase(setup.blocks.begin());
    Start(setup);
    char text[ORVEX2_CKG_TEXT_SIZE] = "keep";
    EXPECT_EQ(ORVEX2_CKG_DecodeFreqTrigMode(0, kCkgSlot, 0, text), -5001);
    EXPECT_STREQ(text, "keep");
    // The level scale is still there.
    int low = 0, high = 0;
    ASSERT_EQ(ORVEX2_CKG_GetTriggerRange(0, kCkgSlot, &low, &high), 0);
    EXPECT_EQ(low, -2000);
    EXPECT_EQ(high, 2000);
}

// Result and text are decided separately. 3 and 255 fit a byte, so they get "unknown value"
// together with -5014, while 256 and -1 do not fit and leave the buffer as it was. The decoder
// takes no slot, so no Start is needed.
TEST_F(CkgTest, AuxInTexts) {
    struct Case {
        int value;
        int result;
        const char* text;
    } cases[] = {{0, 0, "free running"},  {1, 0, "running on AUX IN high"}, {2, 0, "running on AUX IN low"},
                 {3, -5014, "unknown value"}, {255, -5014, "unknown value"}, {256, -5014, "keep"},
                 {-1, -5014, "keep"}};
    for (const auto& c : cases) {
        char text[ORVEX2_CKG_TEXT_SIZE] = "keep";
        EXPECT_EQ(ORVEX2_CKG_DecodeAUXINSequencerCtrl(c.value, text), c.result) << c.value;
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

TEST_F(CkgTest, ModeSetsSendSelectionAndTriggerWithTheirPauses) {
    Start();
    const uint64_t before = clock_.slept();
    ASSERT_EQ(ORVEX2_CKG_SetFreqTrigMode(0, kCkgSlot, 3), 0);
    EXPECT_EQ(clock_.slept() - before, 250u + 700u);
    const auto sent = TakeTrafficTo(0x10);
    // The selection must go out before the trigger entry. Both are sent because leaving mode 2 for
    // mode 3 changes both; an entry with equal bytes would be skipped.
    EXPECT_TRUE(SameTraffic({Transfer::i2cWrite(0x10, {0x0C, 0x02}), Transfer::i2cWrite(0x10, {0x0F, 0, 2, 0})}, sent));
    int mode = -1;
    ASSERT_EQ(ORVEX2_CKG_GetFreqTrigMode(0, kCkgSlot, &mode), 0);
    EXPECT_EQ(mode, 3);
    // Working mode 0: the module memory holds the new entries.
    EXPECT_EQ(StoredData(kCkgSlot, size_t(EntryIndex(kCkgSlot, 0x10, 0x0C))), (std::vector<uint8_t>{0x0C, 0x02}));
    EXPECT_EQ(StoredData(kCkgSlot, size_t(EntryIndex(kCkgSlot, 0x10, 0x0F))),
              (std::vector<uint8_t>{0x0F, 0, 2, 0}));

    // Mode 0 keeps the oscillator selection and writes only the trigger entry.
    ASSERT_EQ(ORVEX2_CKG_SetFreqTrigMode(0, kCkgSlot, 0), 0);
    EXPECT_TRUE(SameTraffic({Transfer::i2cWrite(0x10, {0x0F, 1, 0, 0})}, TakeTrafficTo(0x10)));
    ASSERT_EQ(ORVEX2_CKG_GetFreqTrigMode(0, kCkgSlot, &mode), 0);
    EXPECT_EQ(mode, 0);
    ASSERT_EQ(ORVEX2_CKG_SetFreqTrigMode(0, kCkgSlot, 1), 0);
    ASSERT_EQ(ORVEX2_CKG_GetFreqTrigMode(0, kCkgSlot, &mode), 0);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(ORVEX2_CKG_SetFreqTrigMode(0, kCkgSlot, 5), -5008);
}

TEST_F(CkgTest, AnUnchangedSetSendsNothingEvenWithoutADevice) {
    Start();
    // With the controller refusing writes, a result of 0 shows that none was tried: each set below
    // repeats the default values and finds its entry in the cached list already equal.
    Controller(kCkgSlot).refuse = true;
    const uint64_t before = clock_.slept();
    EXPECT_EQ(ORVEX2_CKG_SetBurstValues(0, kCkgSlot, 10, 2, 3), 0);
    EXPECT_EQ(ORVEX2_CKG_SetOutNSyncEnable(0, kCkgSlot, 0xFF, 0x01, 0x00), 0);
    EXPECT_EQ(ORVEX2_CKG_SetFreqTrigMode(0, kCkgSlot, 2), 0);
    const int lengths[8] = {100, 200, 0, 0, 0, 0, 0, 10000};
    EXPECT_EQ(ORVEX2_CKG_SetBurstLengthArray(0, kCkgSlot, lengths), 0);
    EXPECT_EQ(ORVEX2_CKG_SetAUXIOSequencerCtrl(0, kCkgSlot, 0, 0), 0);
    EXPECT_TRUE(TakeTraffic().empty());
    EXPECT_EQ(clock_.slept(), before);
}

TEST_F(CkgTest, BurstValueChecks) {
    Start();
    EXPECT_EQ(ORVEX2_CKG_SetBurstValues(0, kCkgSlot, 0, 0, 0), -5009);
    // The pre-sync value has to stay below the divider: with a divider of 10, 10 is refused and 9
    // is the highest accepted. A divider of 0 fails earlier, as it could not be stored less one.
    EXPECT_EQ(ORVEX2_CKG_SetBurstValues(0, kCkgSlot, 10, 10, 0), -5010);
    EXPECT_TRUE(TakeTraffic().empty());
    ASSERT_EQ(ORVEX2_CKG_SetBurstValues(0, kCkgSlot, 10, 9, 0x81), 0);
    EXPECT_TRUE(SameTraffic({Transfer::i2cWrite(0x10, {0x08, 9, 9, 0x81})}, TakeTrafficTo(0x10)));
    uint8_t divider = 0, preSync = 0, mask = 0;
    ASSERT_EQ(ORVEX2_CKG_GetBurstValues(0, kCkgSlot, &divider, &preSync, &mask), 0);
    EXPECT_EQ(divider, 10);
    EXPECT_EQ(preSync, 9);
    EXPECT_EQ(mask, 0x81);
}

TEST_F(CkgTest, BurstLengthsAreGroupsOfTheirEntries) {
    Start();
    const int tooLong[8] = {0, 0, 0x01000000, 0, 0, 0, 0, 0};
    const int negative[8] = {0, 0, 0, 0, 0, 0, 0, -1};
    EXPECT_EQ(ORVEX2_CKG_SetBurstLengthArray(0, kCkgSlot, tooLong), -5011);
    EXPECT_EQ(ORVEX2_CKG_SetBurstLengthArray(0, kCkgSlot, negative), -5011);
    EXPECT_TRUE(TakeTraffic().empty());
    const int lengths[8] = {0xFFFFFF, 200, 0, 0, 0, 0, 0x010203, 10000};
    ASSERT_EQ(ORVEX2_CKG_SetBurstLengthArray(0, kCkgSlot, lengths), 0);
    // The lengths fill two entries of four groups, each an index and then three bytes, low byte
    // first: 0x010203 becomes 6, 3, 2, 1, and 10000, which is 0x2710, becomes 7, 0x10, 0x27, 0.
    // Both entries go out because each holds a changed length.
    EXPECT_TRUE(SameTraffic({Transfer::i2cWrite(0x10, {0, 0xFF, 0xFF, 0xFF, 1, 200, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}),
                             Transfer::i2cWrite(0x10, {4, 0, 0, 0, 5, 0, 0, 0, 6, 3, 2, 1, 7, 0x10, 0x27, 0})},
                            TakeTrafficTo(0x10)));
    int back[8] = {};
    ASSERT_EQ(ORVEX2_CKG_GetBurstLengthArray(0, kCkgSlot, back), 0);
    EXPECT_EQ(std::vector<int>(back, back + 8), std::vector<int>(lengths, lengths + 8));
}

TEST_F(CkgTest, ARefusedWriteLeavesCacheAndModuleAsTheyWere) {
    Start();
    const auto cache = Cache(kCkgSlot);
    const auto memory = std::vector<uint8_t>(device_->memory(kCkgSlot)->bytes().begin(),
                                             device_->memory(kCkgSlot)->bytes().end());
    Controller(kCkgSlot).refuse = true;
    EXPECT_LT(ORVEX2_CKG_SetOutNSyncEnable(0, kCkgSlot, 0x0F, 0x00, 0x01), -3000);
    EXPECT_LT(ORVEX2_CKG_SetBurstValues(0, kCkgSlot, 20, 1, 1), -3000);
    EXPECT_LT(ORVEX2_CKG_SetAUXIOSequencerCtrl(0, kCkgSlot, 1, 2), -3000);
    // A mode change reports its failing step with a code of its own, -2901 for the selection,
    // where the sets above return a code below -3000.
    EXPECT_EQ(ORVEX2_CKG_SetFreqTrigMode(0, kCkgSlot, 4), -2901);
    EXPECT_EQ(Cache(kCkgSlot).size(), cache.size());
    for (size_t k = 0; k < cache.size(); ++k)
        EXPECT_EQ(std::memcmp(&Cache(kCkgSlot)[k], &cache[k], sizeof cache[k]), 0) << k;
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), device_->memory(kCkgSlot)->bytes().begin()));
}

// When a later transfer is refused, the earlier ones have to be taken back. Sets skip entries that
// equal the cached list, so a cache that disagreed with the module would make a later set leave
// out a write the module needs.
TEST_F(CkgTest, ASetOfSeveralWritesIsUndoneWhenOneIsRefused) {
    Start();
    const std::vector<uint8_t> memory(device_->memory(kCkgSlot)->bytes().begin(),
                                      device_->memory(kCkgSlot)->bytes().end());
    int before[8] = {};
    ASSERT_EQ(ORVEX2_CKG_GetBurstLengthArray(0, kCkgSlot, before), 0);
    const auto cacheBefore = Cache(kCkgSlot);
    // The second burst entry is refused; the first went out and is put back.
    Controller(kCkgSlot).refuseCommand = 0x04;
    const int lengths[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_LT(ORVEX2_CKG_SetBurstLengthArray(0, kCkgSlot, lengths), -3000);
    int back[8] = {};
    ASSERT_EQ(ORVEX2_CKG_GetBurstLengthArray(0, kCkgSlot, back), 0);
    EXPECT_EQ(std::vector<int>(back, back + 8), std::vector<int>(before, before + 8));
    // Nothing was stored in the module memory.
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), device_->memory(kCkgSlot)->bytes().begin()));

    int modeBefore = -1;
    ASSERT_EQ(ORVEX2_CKG_GetFreqTrigMode(0, kCkgSlot, &modeBefore), 0);
    // Mode 4 sends the selection, 0x0C, and then the trigger, 0x0F. Refusing 0x0F lets the first
    // step through and fails the second, hence -2902 and not -2901.
    Controller(kCkgSlot).refuseCommand = 0x0F;
    EXPECT_EQ(ORVEX2_CKG_SetFreqTrigMode(0, kCkgSlot, 4), -2902);
    int mode = -1;
    ASSERT_EQ(ORVEX2_CKG_GetFreqTrigMode(0, kCkgSlot, &mode), 0);
    EXPECT_EQ(mode, modeBefore);
    // The selection went out before the refusal and was put back: the cache holds what the
    // module holds.
    const size_t selection = size_t(EntryIndex(kCkgSlot, 0x10, 0x0C));
    EXPECT_EQ(Cache(kCkgSlot)[selection].data[1], cacheBefore[selection].data[1]);
}

TEST_F(CkgTest, TriggerLevelConversions) {
    Start();
    int level = 0;
    ASSERT_EQ(ORVEX2_CKG_GetTriggerLevel(0, kCkgSlot, &level), 0);
    EXPECT_EQ(level, 1);  // code 0x800 of -2500..2500 mV over 12 bits
    int low = 0, high = 0;
    ASSERT_EQ(ORVEX2_CKG_GetTriggerRange(0, kCkgSlot, &low, &high), 0);
    EXPECT_EQ(low, -2000);
    EXPECT_EQ(high, 2000);
    // The permitted range is narrower than the -2500 to 2500 mV the DAC spans, so 2001 is refused
    // although a code for it exists.
    EXPECT_EQ(ORVEX2_CKG_SetTriggerLevel(0, kCkgSlot, 2001), -5007);
    EXPECT_EQ(ORVEX2_CKG_SetTriggerLevel(0, kCkgSlot, -2001), -5007);
    TakeTraffic();
    ASSERT_EQ(ORVEX2_CKG_SetTriggerLevel(0, kCkgSlot, 1000), 0);
    // 1000 mV is code 2866, or 0xB32, sent high byte first as 0x0B, 0x32. This entry has no fixed
    // command byte: its first byte changes with the level.
    EXPECT_TRUE(SameTraffic({Transfer::i2cWrite(0x18, {0x0B, 0x32})}, TakeTrafficTo(0x18)));
    ASSERT_EQ(ORVEX2_CKG_GetTriggerLevel(0, kCkgSlot, &level), 0);
    EXPECT_EQ(level, 1000);
    ASSERT_EQ(ORVEX2_CKG_SetTriggerLevel(0, kCkgSlot, -2000), 0);
    ASSERT_EQ(ORVEX2_CKG_GetTriggerLevel(0, kCkgSlot, &level), 0);
    EXPECT_EQ(level, -2000);
}

TEST_F(CkgTest, ConversionTable) {
    ckg::Consts c;
    c.resolution = 12;
    c.levelAtZero = -2500;
    c.levelAtFull = 2500;
    struct Case {
        int16_t code;
        int16_t level;
    } cases[] = {{0, -2500}, {4095, 2501}, {2047, 0}, {2866, 1000}, {409, -2000}, {2048, 1}};
    for (const auto& k : cases) EXPECT_EQ(ckg::LevelFromCode(c, k.code), k.level) << k.code;
    // 0 mV has to become 2047, since 2048 reads back as 1 mV. In the same way 1000 mV goes to 2866
    // and returns as 1000.
    EXPECT_EQ(ckg::CodeFromLevel(c, 0), 2047);
    EXPECT_EQ(ckg::CodeFromLevel(c, 1000), 2866);
    // Outside the scale's ends the code stays within the DAC.
    EXPECT_EQ(ckg::CodeFromLevel(c, 9000), 4095);
    EXPECT_EQ(ckg::CodeFromLevel(c, -9000), 0);
}

TEST_F(CkgTest, AModuleWithoutUsableScaleReportsNoLevel) {
    // The cases are a missing block, equal end levels that leave no span to convert over, and
    // resolutions of 0 and 17 bits, which the conversion does not accept.
    struct Case {
        bool withBlock;
        uint16_t bits;
        int16_t atZero, atFull;
    } cases[] = {{false, 0, 0, 0}, {true, 12, 100, 100}, {true, 0, -2500, 2500}, {true, 17, -2500, 2500}};
    for (const auto& c : cases) {
        auto setup = sim::defaultCkgSetup();
        setup.blocks.pop_back();
        if (c.withBlock) setup.blocks.push_back(sim::triggerScale(c.bits, -2000, 2000, c.atZero, c.atFull));
        Start(setup);
        int level = 7;
        EXPECT_EQ(ORVEX2_CKG_GetTriggerLevel(0, kCkgSlot, &level), -5003);
        EXPECT_EQ(level, 7);
        // Without a scale not even 0 mV (the only level inside an empty range) is converted.
        EXPECT_EQ(ORVEX2_CKG_SetTriggerLevel(0, kCkgSlot, 0), -5003);
        // Each case needs its own Start, so the fixture is taken down by hand in between. The test
        // framework calls TearDown once more after the test body, so it has to tolerate being
        // called twice in a row.
        TearDown();
    }
}

TEST_F(CkgTest, EntriesTooShortForTheirFieldsAreNotUsed) {
    auto setup = sim::defaultCkgSetup();
    for (auto& e : setup.commands) {
        // Both entries normally have four bytes. Shortening them keeps them in the list but
        // removes bytes their fields are read from, which has to count as a missing entry.
        if (e.data[0] == 0x0F) e.data.resize(2);
        if (e.data[0] == 0x08) e.data.resize(3);
    }
    Start(setup);
    int mode = -1;
    EXPECT_EQ(ORVEX2_CKG_GetFreqTrigMode(0, kCkgSlot, &mode), -5002);
    uint8_t divider = 0, preSync = 9, mask = 9;
    EXPECT_EQ(ORVEX2_CKG_GetBurstValues(0, kCkgSlot, &divider, &preSync, &mask), -5004);
    // The outputs are cleared in spite of the error. The divider becomes 1, not 0, because a
    // stored byte of 0 means a divider of 1.
    EXPECT_EQ(divider, 1);
    EXPECT_EQ(preSync, 0);
    EXPECT_EQ(mask, 0);
    // A set whose entry does not exist changes nothing.
    EXPECT_EQ(ORVEX2_CKG_SetBurstValues(0, kCkgSlot, 20, 1, 1), 0);
    EXPECT_TRUE(TakeTrafficTo(0x10).empty());
}

}  // namespace
}  // namespace osctest
