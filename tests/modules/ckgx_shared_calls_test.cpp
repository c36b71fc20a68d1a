// The calls the oscillator with delay shares with the plain oscillator, on the delay module:
// mode texts, the trigger level through its own DAC entry, burst lengths written with the AUX
// input suspended, the output and AUX masks, and each of them without its entry.
#include <gtest/gtest.h>

#include <vector>

#include "osc_fixture.h"
#include "orvex2_lib.h"

namespace osctest {
namespace {

// Checks the calls that the delay module has in common with the plain oscillator, where the error
// codes, the DAC address and the handling of the AUX input differ. Without builds a module whose
// list lacks chosen entries, which shows how a call behaves when its entry is not there. Sent
// returns the controller's writes and empties the record, so a bare call to it discards earlier
// writes before a check. Start has to come before both the calls and Sent.
class CkgxSharedCallsTest : public OscFixture {
protected:
    // The default delay module without the entries the predicate names.
    sim::OscillatorSetup Without(bool (*drop)(const sim::CommandEntry&)) {
        sim::OscillatorSetup s = sim::defaultCkgxSetup();
        std::erase_if(s.commands, drop);
        return s;
    }
    std::vector<std::vector<uint8_t>> Sent() { return SentTo(kCkgxSlot); }
};

using Bytes = std::vector<std::vector<uint8_t>>;

TEST_F(CkgxSharedCallsTest, ModeTexts) {
    Start();
    for (int mode = 0; mode < 5; ++mode) {
        char text[ORVEX2_CKG_TEXT_SIZE] = "x";
        ASSERT_EQ(ORVEX2_CKGX_DecodeFreqTrigMode(0, kCkgxSlot, mode, text), 0) << mode;
        EXPECT_STREQ(text, kDefaultModeTexts[mode]);
    }
    for (int bad : {5, -1}) {
        char text[ORVEX2_CKG_TEXT_SIZE] = "keep";
        EXPECT_EQ(ORVEX2_CKGX_DecodeFreqTrigMode(0, kCkgxSlot, bad, text), -5058) << bad;
        EXPECT_STREQ(text, "keep");
    }
    char text[ORVEX2_CKG_TEXT_SIZE] = "";
    // The slot of the plain oscillator is refused with -9019, where the plain calls use -9011 for
    // a wrong module type.
    EXPECT_EQ(ORVEX2_CKGX_DecodeFreqTrigMode(0, kCkgSlot, 0, text), -9019);
}

TEST_F(CkgxSharedCallsTest, TriggerLevelGoesThroughTheDelayModulesDac) {
    Start();
    int low = 0, high = 0, level = 0;
    ASSERT_EQ(ORVEX2_CKGX_GetTriggerRange(0, kCkgxSlot, &low, &high), 0);
    EXPECT_EQ(low, -2000);
    EXPECT_EQ(high, 2000);
    ASSERT_EQ(ORVEX2_CKGX_GetTriggerLevel(0, kCkgxSlot, &level), 0);
    EXPECT_EQ(level, 1);  // code 0x800 of -2500..2500 mV over 12 bits
    EXPECT_EQ(ORVEX2_CKGX_SetTriggerLevel(0, kCkgxSlot, 2001), -5057);
    EXPECT_EQ(ORVEX2_CKGX_SetTriggerLevel(0, kCkgxSlot, -2001), -5057);
    TakeTraffic();
    ASSERT_EQ(ORVEX2_CKGX_SetTriggerLevel(0, kCkgxSlot, 1000), 0);
    // The DAC answers at 0x1A here, not at 0x18 as on the plain oscillator. 1000 mV is again code
    // 2866, or 0xB32, high byte first.
    EXPECT_TRUE(SameTraffic({Transfer::i2cWrite(0x1A, {0x0B, 0x32})}, TakeTrafficTo(0x1A)));
    ASSERT_EQ(ORVEX2_CKGX_GetTriggerLevel(0, kCkgxSlot, &level), 0);
    EXPECT_EQ(level, 1000);
    // The module memory holds the new code.
    const int entry = EntryIndex(kCkgxSlot, 0x1A, 0x0B);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(StoredData(kCkgxSlot, size_t(entry)), (std::vector<uint8_t>{0x0B, 0x32}));
}

TEST_F(CkgxSharedCallsTest, BurstLengthsGoOutWithTheAuxInputSuspended) {
    Start();
    Sent();
    const int tooLong[8] = {0, 0, 0x01000000, 0, 0, 0, 0, 0};
    // The lengths are checked before the AUX input is suspended, so a refused array causes no
    // write at all, not even the suspension.
    EXPECT_EQ(ORVEX2_CKGX_SetBurstLengthArray(0, kCkgxSlot, tooLong), -5061);
    const int negative[8] = {0, 0, 0, 0, 0, 0, 0, -1};
    EXPECT_EQ(ORVEX2_CKGX_SetBurstLengthArray(0, kCkgxSlot, negative), -5061);
    EXPECT_TRUE(Sent().empty());
    const int lengths[8] = {0xFFFFFF, 200, 0, 0, 0, 0, 0x010203, 10000};
    ASSERT_EQ(ORVEX2_CKGX_SetBurstLengthArray(0, kCkgxSlot, lengths), 0);
    // The AUX input value 3 means disabled and has to be sent before the lengths. The last write
    // gives back the value 1 the input had before. In between, the two length entries look just as
    // they do on the plain oscillator.
    EXPECT_EQ(Sent(), (Bytes{{0x0D, 0, 3},
                             {0, 0xFF, 0xFF, 0xFF, 1, 200, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0},
                             {4, 0, 0, 0, 5, 0, 0, 0, 6, 3, 2, 1, 7, 0x10, 0x27, 0},
                             {0x0D, 0, 1}}));
    int back[8] = {};
    ASSERT_EQ(ORVEX2_CKGX_GetBurstLengthArray(0, kCkgxSlot, back), 0);
    EXPECT_EQ(std::vector<int>(back, back + 8), std::vector<int>(lengths, lengths + 8));
}

TEST_F(CkgxSharedCallsTest, OutputAndAuxMasksComeFromTheCache) {
    Start();
    Sent();
    uint8_t outputs = 9, sync = 9, inversion = 9;
    ASSERT_EQ(ORVEX2_CKGX_GetOutNSyncEnable(0, kCkgxSlot, &outputs, &sync, &inversion), 0);
    EXPECT_EQ(outputs, 0xFF);
    EXPECT_EQ(sync, 0x01);
    EXPECT_EQ(inversion, 0x00);
    uint8_t auxOut = 9, auxIn = 9;
    // The AUX input starts at 1 on this module, which is the value a suspension has to restore.
    ASSERT_EQ(ORVEX2_CKGX_GetAUXIOSequencerCtrl(0, kCkgxSlot, &auxOut, &auxIn), 0);
    EXPECT_EQ(auxOut, 0);
    EXPECT_EQ(auxIn, 1);
    EXPECT_TRUE(Sent().empty());

    ASSERT_EQ(ORVEX2_CKGX_SetOutNSyncEnable(0, kCkgxSlot, 0x0F, 0x03, 0x01), 0);
    ASSERT_EQ(ORVEX2_CKGX_GetOutNSyncEnable(0, kCkgxSlot, &outputs, &sync, &inversion), 0);
    EXPECT_EQ((std::vector<uint8_t>{outputs, sync, inversion}), (std::vector<uint8_t>{0x0F, 0x03, 0x01}));
}

// Each call without the entry it reads: its own code, and the outputs it clears first.
TEST_F(CkgxSharedCallsTest, MissingEntriesHaveTheirCodes) {
    // The name does more than label a failure: the expected codes below are chosen by comparing
    // it, so both have to change together.
    struct {
        const char* name;
        bool (*drop)(const sim::CommandEntry&);
    } const setups[] = {
        {"no AUX", [](const sim::CommandEntry& e) { return e.device == 0x10 && e.data[0] == 0x0D; }},
        {"no masks", [](const sim::CommandEntry& e) { return e.device == 0x10 && e.data[0] == 0x0E; }},
        {"no bursts", [](const sim::CommandEntry& e) { return e.device == 0x10 && e.data[0] <= 7; }},
        {"no level", [](const sim::CommandEntry& e) { return e.device == 0x1A; }},
    };
    for (const auto& s : setups) {
        Start(sim::defaultCkgSetup(), Without(s.drop));
        const std::string name = s.name;
        uint8_t auxOut = 9, auxIn = 9, outputs = 9, sync = 9, inversion = 9;
        const int aux = ORVEX2_CKGX_GetAUXIOSequencerCtrl(0, kCkgxSlot, &auxOut, &auxIn);
        const int masks = ORVEX2_CKGX_GetOutNSyncEnable(0, kCkgxSlot, &outputs, &sync, &inversion);
        int lengths[8] = {};
        const int bursts = ORVEX2_CKGX_GetBurstLengthArray(0, kCkgxSlot, lengths);
        int level = 0;
        const int trigger = ORVEX2_CKGX_GetTriggerLevel(0, kCkgxSlot, &level);
        // Just the call whose entry was dropped may fail; the other three still return 0, so one
        // missing entry does not disable the rest.
        EXPECT_EQ(aux, name == "no AUX" ? -5062 : 0) << name;
        EXPECT_EQ(masks, name == "no masks" ? -5056 : 0) << name;
        EXPECT_EQ(bursts, name == "no bursts" ? -5055 : 0) << name;
        EXPECT_EQ(trigger, name == "no level" ? -5053 : 0) << name;
        if (aux != 0) {
            EXPECT_EQ((std::vector<uint8_t>{auxOut, auxIn}), (std::vector<uint8_t>{0, 0})) << name;
        }
        if (masks != 0) {
            EXPECT_EQ((std::vector<uint8_t>{outputs, sync, inversion}), (std::vector<uint8_t>{0, 0, 0})) << name;
        }
        // Burst lengths need the AUX entry too, since the input is suspended through it. Without
        // it the set stops with the AUX code -5062 before sending a length.
        if (name == "no AUX") {
            const int some[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            Sent();
            EXPECT_EQ(ORVEX2_CKGX_SetBurstLengthArray(0, kCkgxSlot, some), -5062);
            EXPECT_TRUE(Sent().empty());
        }
        // The next pass calls Start with another setup, so the current one has to be ended first.
        Restart();
    }
}

}  // namespace
}  // namespace osctest
