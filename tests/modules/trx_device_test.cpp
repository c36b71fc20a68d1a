// The seed module family against the simulator's seed: its constants and sources, trigger
// data decoded from the cached list and written back with exact traffic, the port's write
// protection, constants the module lacks, and failed writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sim/modules/trx_model.h>

#include "orvex2_lib.h"
#include "sc_fixture.h"

namespace sctest {
namespace {

using sim::Transfer;
// These 8-bit addresses serve both to look up the simulated parts and to write the expected
// transfers, so lookup and traffic checks stay in step.
constexpr uint8_t kPort = 0x7E, kDac = 0x18;

class TrxTest : public ScFixture {
protected:
    // Registration comes before the opening because the device description names only the type,
    // while the content behind it comes from the registered family. A test must therefore finish
    // changing its content before it calls this.
    void OpenWith(const sim::trx::Content& content = {}) {
        sim::registerModuleFamily("TRX", sim::trx::family(content));
        auto d = sim::DeviceDescription::demo();
        d.modules.push_back(ModuleAt(kSeedSlot, "TRX", "TRX-21000077"));
        OpenWithMap(d);
    }
    sim::trx::Port& PortDevice() { return Part<sim::trx::Port>(kSeedSlot, kPort); }
    sim::trx::TriggerDac& DacDevice() { return Part<sim::trx::TriggerDac>(kSeedSlot, kDac); }
    // The return code is checked without ending the test, because the outputs count after an error
    // too: with -7055 the callers still check the index, and in one case the level.
    void TriggerData(int* index, int* level, int expected = 0) {
        EXPECT_EQ(ORVEX2_TRX_GetTriggerData(0, kSeedSlot, index, level), expected);
    }
};

TEST_F(TrxTest, SourcesAreCountedUntilTheIllegalIndex) {
    OpenWith();
    const sim::trx::Content c;
    int n = 0;
    // The loop has no bound of its own and relies on -7052. With three sources, 0, 1 and 2 are
    // decoded, 3 is refused and n stays 3. The size check below stops a library that accepts too
    // much before c.sources is indexed out of range.
    for (;; ++n) {
        char name[ORVEX2_TRX_NAME_TEXT_SIZE];
        // The outputs start with values no right answer has: a text without terminator, and a 7
        // where only 0 or 1 may come back. An output left unwritten then fails the comparison.
        std::memset(name, 'x', sizeof name);
        uint32_t frequency = 7;
        uint8_t usesLevel = 7;
        const int r = ORVEX2_TRX_DecodeFreqTrigMode(0, kSeedSlot, uint8_t(n), name, &frequency, &usesLevel);
        if (r == -7052) break;
        ASSERT_EQ(r, 0);
        ASSERT_LT(size_t(n), c.sources.size());
        EXPECT_STREQ(name, c.sources[size_t(n)].name.c_str());
        EXPECT_EQ(frequency, c.sources[size_t(n)].frequency);
        EXPECT_EQ(usesLevel, c.sources[size_t(n)].usesLevel ? 1 : 0);
    }
    EXPECT_EQ(size_t(n), c.sources.size());
}

TEST_F(TrxTest, NamesLongerThanTheirSlotAreCut) {
    sim::trx::Content c;
    c.sources[0].name = "a very long source name";
    OpenWith(c);
    // The eight spare bytes let a write past the text land inside this buffer, where the check of
    // name[16] finds it.
    char name[ORVEX2_TRX_NAME_TEXT_SIZE + 8];
    std::memset(name, 'x', sizeof name);
    uint32_t f = 0;
    uint8_t u = 0;
    ASSERT_EQ(ORVEX2_TRX_DecodeFreqTrigMode(0, kSeedSlot, 0, name, &f, &u), 0);
    // Fifteen characters and the terminator fill the 16 bytes, so "a very long sou" is left.
    EXPECT_EQ(std::string(name), c.sources[0].name.substr(0, 15));
    EXPECT_EQ(name[16], 'x');  // nothing beyond the 16-byte text
}

TEST_F(TrxTest, RangeComesFromTheConstants) {
    sim::trx::Content c;
    c.lowest = -2000, c.highest = 3000, c.step = 25;
    OpenWith(c);
    int hi = 0, lo = 0, step = 0;
    ASSERT_EQ(ORVEX2_TRX_GetTrigLevelRange(0, kSeedSlot, &hi, &lo, &step), 0);
    EXPECT_EQ(hi, 3000);
    EXPECT_EQ(lo, -2000);
    EXPECT_EQ(step, 25);
}

TEST_F(TrxTest, ConstantsMissingGiveTheDefaultsAndNoSources) {
    // Either fault alone must lead to the defaults: one block too many although the constants are
    // present, or the constants block absent.
    for (bool otherSize : {true, false}) {
        SCOPED_TRACE(otherSize ? "eleven blocks" : "no UI_Consts");
        sim::trx::Content c;
        c.extraBlocks = otherSize ? 1 : 0;
        c.constsBlock = otherSize;
        OpenWith(c);
        int hi = 0, lo = 0, step = 0;
        // The error still fills all three outputs, so a caller that ignores the code works with
        // the defaults. It is reported by the first call only; the second returns 0.
        EXPECT_EQ(ORVEX2_TRX_GetTrigLevelRange(0, kSeedSlot, &hi, &lo, &step), -7051);
        EXPECT_EQ(hi, 5000);
        EXPECT_EQ(lo, -5000);
        EXPECT_EQ(step, 50);
        // The loader ran once; the lists it did not read are empty, not read.
        EXPECT_EQ(ORVEX2_TRX_GetTrigLevelRange(0, kSeedSlot, &hi, &lo, &step), 0);
        char name[16];
        uint32_t f = 0;
        uint8_t u = 0;
        EXPECT_EQ(ORVEX2_TRX_DecodeFreqTrigMode(0, kSeedSlot, 0, name, &f, &u), -7052);
        // With an empty source list even index 0 is illegal, so nothing can be set on such a
        // module.
        EXPECT_EQ(ORVEX2_TRX_SetTriggerData(0, kSeedSlot, 0, 0), -7052);
        // The next pass registers other content under the same type, which needs a newly opened
        // device.
        Restart();
    }
}

TEST_F(TrxTest, TriggerDataComeFromTheCachedList) {
    sim::trx::Content c;
    c.port = 0x04;    // the third source
    // Code 2000 is 0 mV and one code is 2.5 mV, so 2500 gives 500 * 2.5 = 1250 mV.
    c.code = 2500;    // 1250 mV
    OpenWith(c);
    int index = 0, level = 0;
    TriggerData(&index, &level);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(level, 1250);
}

TEST_F(TrxTest, WithoutLevelCommandTheSourceIsStillFound) {
    sim::trx::Content c;
    c.levelCommand = false;
    c.port = 0x02;
    OpenWith(c);
    // The 99 shows that the level is overwritten with 0 even though the call reports an error.
    int index = 0, level = 99;
    TriggerData(&index, &level, -7055);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(level, 0);
}

TEST_F(TrxTest, AnUnknownPortValueGivesNoSource) {
    sim::trx::Content c;
    // The three sources use 0x01, 0x02 and 0x04. Another value matches none of them, and the index
    // becomes -1 instead of a guess at the nearest source.
    c.port = 0x33;
    OpenWith(c);
    int index = 0, level = 0;
    TriggerData(&index, &level, -7055);
    EXPECT_EQ(index, -1);
}

TEST_F(TrxTest, SetSendsTheLevelThenThePortAndStoresBoth) {
    OpenWith();
    // In mode 2 the change stays out of the module memory, so the two writes below are the whole
    // traffic. In the mode the device opens in, the same call also stores the values, as the next
    // test shows.
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    int hi = 0, lo = 0, step = 0;
    ASSERT_EQ(ORVEX2_TRX_GetTrigLevelRange(0, kSeedSlot, &hi, &lo, &step), 0);  // the record is loaded
    // Loading the record causes reads of its own, so the log is cleared only after it.
    Dev().log().clear();
    ASSERT_EQ(ORVEX2_TRX_SetTriggerData(0, kSeedSlot, 1, 1240), 0);  // rounds to 1250 mV
    // The order is part of the check: the new level is in place before the port selects the source
    // that uses it.
    EXPECT_TRUE(testsupport::SameTraffic({Transfer::i2cWrite(kDac, {0x08, 0x79, 0xC4}), Transfer::i2cWrite(kPort, {0x02})},
                                       Traffic()));
    EXPECT_EQ(DacDevice().code(), 2500);
    EXPECT_EQ(PortDevice().value(), 0x02);
    EXPECT_EQ(Cached(kSeedSlot, kDac), (std::vector<uint8_t>{0x08, 0x79, 0xC4}));
    EXPECT_EQ(Cached(kSeedSlot, kPort), (std::vector<uint8_t>{0x02}));
    int index = 0, level = 0;
    TriggerData(&index, &level);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(level, 1250);
}

TEST_F(TrxTest, InStayPermanentModeTheModuleMemoryTakesTheChange) {
    OpenWith();
    ASSERT_EQ(ORVEX2_TRX_SetTriggerData(0, kSeedSlot, 2, -2500), 0);
    EXPECT_EQ(Stored(kSeedSlot, kDac), (std::vector<uint8_t>{0x08, 0x73, 0xE8}));  // code 1000
    EXPECT_EQ(Stored(kSeedSlot, kPort), (std::vector<uint8_t>{0x04}));
    EXPECT_EQ(Stored(kSeedSlot, kPort, -1, 0x600), (std::vector<uint8_t>{0x04}));
    EXPECT_TRUE(MainBlockIntact(kSeedSlot));
}

TEST_F(TrxTest, AnUnchangedLevelSendsOnlyThePort) {
    OpenWith();  // power-up code 2000 = 0 mV, port 0x01
    int hi, lo, step;
    ASSERT_EQ(ORVEX2_TRX_GetTrigLevelRange(0, kSeedSlot, &hi, &lo, &step), 0);
    Dev().log().clear();
    const auto before = Memory(kSeedSlot);
    // 10 mV rounds to 0 mV, which is the code already cached, so the DAC write is dropped. The
    // port is written even with an equal value, and the module memory is not touched although this
    // mode would store a change.
    ASSERT_EQ(ORVEX2_TRX_SetTriggerData(0, kSeedSlot, 0, 10), 0);
    EXPECT_TRUE(testsupport::SameTraffic({Transfer::i2cWrite(kPort, {0x01})}, Traffic()));
    EXPECT_EQ(Memory(kSeedSlot), before);
}

TEST_F(TrxTest, AnIllegalSourceSendsNothing) {
    OpenWith();
    int hi, lo, step;
    ASSERT_EQ(ORVEX2_TRX_GetTrigLevelRange(0, kSeedSlot, &hi, &lo, &step), 0);
    Dev().log().clear();
    // 3 is the first index past the list, and 1000 does not fit in a byte. The index is refused
    // before either part is written.
    for (int index : {-1, 3, 1000}) EXPECT_EQ(ORVEX2_TRX_SetTriggerData(0, kSeedSlot, index, 0), -7052) << index;
    EXPECT_TRUE(Traffic().empty());
}

TEST_F(TrxTest, AFailedLevelWriteLeavesCacheModuleAndPortAsTheyWere) {
    OpenWith();
    int hi, lo, step;
    ASSERT_EQ(ORVEX2_TRX_GetTrigLevelRange(0, kSeedSlot, &hi, &lo, &step), 0);
    const auto memory = Memory(kSeedSlot);
    const auto cachedDac = Cached(kSeedSlot, kDac);
    // The level is the first of the two writes. Its failure must end the call before the port goes
    // out, or the new source would run with the old level.
    Dev().faults().nakAddress(kDac);
    EXPECT_NE(ORVEX2_TRX_SetTriggerData(0, kSeedSlot, 1, 1250), 0);
    Dev().faults().nakAddress(kDac, false);
    EXPECT_EQ(Cached(kSeedSlot, kDac), cachedDac);
    EXPECT_EQ(Cached(kSeedSlot, kPort), (std::vector<uint8_t>{0x01}));
    EXPECT_EQ(PortDevice().value(), 0x01);
    EXPECT_EQ(Memory(kSeedSlot), memory);
    // The same call again sends again and succeeds.
    ASSERT_EQ(ORVEX2_TRX_SetTriggerData(0, kSeedSlot, 1, 1250), 0);
    // This shows why the cache must keep the old code after a failure. Had it taken 2500, the
    // second call would find the level unchanged, send only the port and leave the DAC at its old
    // code.
    EXPECT_EQ(DacDevice().code(), 2500);
}

TEST_F(TrxTest, UnprotectingOpensThePortAndProtectingRestoresTheSource) {
    sim::trx::Content c;
    c.port = 0x02;
    OpenWith(c);
    ASSERT_EQ(ORVEX2_TRX_SetFRAMWriteProtect(0, kSeedSlot, 0), 0);
    // 0x07 is the value of no single source, so the selection is lost while the memory is open and
    // has to be put back afterwards.
    EXPECT_EQ(PortDevice().value(), 0x07);
    EXPECT_TRUE(PortDevice().memoryOpen());
    uint8_t isProtected = 9;
    ASSERT_EQ(ORVEX2_TRX_GetFRAMWriteProtect(0, kSeedSlot, &isProtected), 0);
    EXPECT_EQ(isProtected, 0);

    // A count stays usable while the record grows, and it separates the bytes of the next call
    // from those of the opening and the unprotecting.
    const size_t before = PortDevice().written().size();
    ASSERT_EQ(ORVEX2_TRX_SetFRAMWriteProtect(0, kSeedSlot, 1), 0);
    const auto& written = PortDevice().written();
    // Protecting takes three writes in this order, and the last one returns the port to the source
    // it had, 0x02.
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + long(before), written.end()), (std::vector<uint8_t>{0xFF, 0xFE, 0x02}));
    EXPECT_FALSE(PortDevice().memoryOpen());
    ASSERT_EQ(ORVEX2_TRX_GetFRAMWriteProtect(0, kSeedSlot, &isProtected), 0);
    EXPECT_EQ(isProtected, 1);
}

TEST_F(TrxTest, AFailedPortReadLeavesTheOutput) {
    OpenWith();
    Dev().faults().nakAddress(kPort);
    uint8_t isProtected = 9;
    EXPECT_NE(ORVEX2_TRX_GetFRAMWriteProtect(0, kSeedSlot, &isProtected), 0);
    // The output is untouched after a failed read, unlike the trigger data and range calls, which
    // fill theirs along with some errors.
    EXPECT_EQ(isProtected, 9);
}

TEST_F(TrxTest, OtherModulesAreRefused) {
    OpenWith();
    int index = 0, level = 0;
    // Slot 100 does not hold the seed module. The refusal has its own code, apart from the -705x
    // codes for faults inside the right module.
    EXPECT_EQ(ORVEX2_TRX_GetTriggerData(0, 100, &index, &level), -9015);
    EXPECT_EQ(ORVEX2_TRX_SetTriggerData(0, 100, 0, 0), -9015);
}

}  // namespace
}  // namespace sctest
