// The three-wavelength laser family against the simulator's register file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <sim/modules/ui_blocks.h>

#include "modules/slv/slv_worker.h"
#include "orvex2_lib.h"
#include "vis_fixture.h"

namespace vistest {
namespace {

constexpr uint8_t kFile = sim::slv::kRegisterFile;

// A register read takes two transfers: a write that carries only the register number, then a read
// of its bytes. Registers of two bytes answer low byte first, so 1000 (0x03E8) is given here as
// {0xE8, 0x03}.
std::vector<Transfer> RegisterRead(uint8_t reg, std::vector<uint8_t> answer) {
    return {Transfer::i2cWrite(kFile, {reg}), Transfer::i2cRead(kFile, std::move(answer))};
}
void Append(std::vector<Transfer>& v, const std::vector<Transfer>& more) { v.insert(v.end(), more.begin(), more.end()); }
// The poll of register 0x05 as it looks when the module is ready. The exact-traffic tests expect
// one before each register write and one before each register read, the read-back after a write
// included.
std::vector<Transfer> Ready() { return RegisterRead(0x05, {0x04, 0x00}); }

// --- value codes ---------------------------------------------------------------------------

TEST(SlvCodes, FrequencyCodesKeepThreeDigits) {
    // Bits 13 and 14 select the unit and the bits below count whole units: 0x2002 is 2 kHz, 0x4050
    // is 80 MHz, and 999 without a unit bit is 999 Hz. Rounding is half up, so 1500 becomes 2 kHz.
    // 999500 rounds to 1000 kHz and is carried into the next unit as 1 MHz.
    struct Case {
        int64_t hz;
        uint16_t code;
        int64_t decoded;
    } cases[] = {{80000000, 0x4050, 80000000}, {1234567, 0x4001, 1000000}, {999, 999, 999},
                 {60, 0x003C, 60},             {999500, 0x4001, 1000000}, {200000000, 0x40C8, 200000000},
                 {1500, 0x2002, 2000},         {0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(slv::FrequencyCode(c.hz), c.code) << c.hz;
        EXPECT_EQ(slv::DecodeFrequency(c.code), c.decoded) << c.hz;
    }
}

TEST(SlvCodes, OnTimeCodesByRange) {
    // The top bits choose the step of the mantissa: 0.1 ns for 0x10000000, 100 ns for 0x20000000,
    // 100000 ns for 0x40000000 and 100000000 ns for 0x80000000. So 1234 is kept as 12 steps of 100
    // ns and decodes to 1200, while 1250 rounds up to 13. 999950 would round to 10000 steps of 100
    // ns and is coded as 10 steps of the next size instead.
    struct Case {
        int64_t ns;
        uint32_t code;
        int64_t decoded;
    } cases[] = {{999, 0x10000000 + 9990, 999},          {5, 0x10000000 + 50, 5},
                 {1234, 0x20000000 + 12, 1200},          {1250, 0x20000000 + 13, 1300},
                 {999950, 0x40000000 + 10, 1000000},     {1500000, 0x40000000 + 15, 1500000},
                 {123456789, 0x40000000 + 1235, 123500000}, {1300000000, 0x80000000 + 13, 1300000000}};
    for (const Case& c : cases) {
        EXPECT_EQ(slv::OnTimeCode(c.ns), c.code) << c.ns;
        EXPECT_EQ(slv::DecodeOnTime(c.code), c.decoded) << c.ns;
    }
    // The exponent bits 29-31 count by their highest bit; the mantissa may use 14 bits.
    EXPECT_EQ(slv::DecodeOnTime(0x60000000 + 3), 300000);
    // 16383 steps of 100000000 ns are about 1.6e12 ns, far beyond 32 bits, so both the decoding
    // and the expected product have to be computed in 64 bits.
    EXPECT_EQ(slv::DecodeOnTime(0xE0000000 + 0x3FFF), int64_t(0x3FFF) * 100000000);
}

TEST(SlvCodes, LevelsGatingBitsAndFirmware) {
    // 0xFC18 is -1000 in 16-bit two's complement, so the sign comes from the top of the register
    // even though the bits just below it are ignored.
    EXPECT_EQ(slv::TriggerLevelFromRegister(0xFC18), -1000);
    EXPECT_EQ(slv::TriggerLevelFromRegister(0x13E8), 1000);  // bits 12-14 are not part of it
    EXPECT_EQ(slv::TriggerLevelFromRegister(0x0000), 0);
    // The mapping swaps 0 and 1 and leaves 2 and 3 alone. It is therefore its own inverse, and one
    // function serves for both directions, mode to bits and bits to mode.
    const uint8_t bits[4] = {1, 0, 2, 3};
    for (uint8_t mode = 0; mode < 4; ++mode) {
        EXPECT_EQ(slv::GatingModeBits(mode), bits[mode]);
        EXPECT_EQ(slv::GatingModeBits(bits[mode]), mode);
    }
    // The bytes weigh from the first to the last: 255 in the last place does not make up for a
    // third byte that is one too low.
    const uint8_t older[4] = {0, 3, 4, 255}, enough[4] = {0, 3, 5, 0};
    EXPECT_LT(slv::FirmwareNumber(older), slv::kInverseGateVersion);
    EXPECT_EQ(slv::FirmwareNumber(enough), slv::kInverseGateVersion);
}

TEST(SlvCodes, RegisterTable) {
    // Names are padded with blanks to the buffer: 24 bytes give 23 characters and the zero, for
    // known and unknown registers alike. Code that compares names has to count the trailing
    // blanks.
    char name[24];
    slv::SLV_GetRegisterName(0x61, name, sizeof name);
    EXPECT_STREQ(name, "CALIB_PULSEWIDTH_NARRW ");
    slv::SLV_GetRegisterName(0x65, name, sizeof name);
    EXPECT_STREQ(name, "<unknown register>     ");
    slv::SLV_GetRegisterName(0x30, name, sizeof name);
    EXPECT_STREQ(name, "<unknown register>     ");
    // A buffer shorter than the name field gets the name cut to fit and still ends in a zero: here
    // three characters, "ID" and one blank.
    char small[4];
    slv::SLV_GetRegisterName(0x00, small, sizeof small);
    EXPECT_STREQ(small, "ID ");
    EXPECT_EQ(slv::SLV_GetRegisterWidth(0x09), 5);
    EXPECT_EQ(slv::SLV_GetRegisterWidth(0x15), 4);
    // Register 0x65 has no name above and yet has a width of 1, so an unknown name does not imply
    // a width of 0.
    EXPECT_EQ(slv::SLV_GetRegisterWidth(0x65), 1);
    EXPECT_EQ(slv::SLV_GetRegisterWidth(0x30), 0);
    EXPECT_EQ(slv::SLV_GetRegisterWidth(0x6F), 0);
}

TEST(SlvCodes, TextKinds) {
    // The kind is found from wording and not from a position in the module's list; text that fits
    // no kind gives -1, which 0 ("off", "internal") must not be confused with.
    EXPECT_EQ(slv::ModeKind("off"), 0);
    EXPECT_EQ(slv::ModeKind("continuous"), 3);
    EXPECT_EQ(slv::ModeKind("square 2ns"), 5);
    EXPECT_EQ(slv::ModeKind("pulsed"), -1);
    EXPECT_EQ(slv::SourceKind("ext. +edge"), 4);
    EXPECT_EQ(slv::SourceKind("ext. falling"), 3);
    EXPECT_EQ(slv::SourceKind("internal"), 0);
}

// --- the module --------------------------------------------------------------------------------

class SlvTest : public VisFixture {};

TEST_F(SlvTest, DirectoryOfOtherSizeOrWithoutConstantsRefusesEveryCall) {
    // Three ways to spoil the directory: one block too few, one too many, and the right number
    // with the constants block under another tag. All must end in the same code.
    for (int change : {-1, 1, 0}) {
        auto setup = sim::slv::setupOf();
        if (change < 0) setup.blocks.pop_back();
        if (change > 0) setup.blocks.push_back(sim::numbers16Block("Spare", {1}));
        if (change == 0) setup.blocks[0].tag = "UI_Const2";  // 8 blocks, none "UI_Consts"
        Start(setup);
        int count = 0;
        EXPECT_EQ(ORVEX2_SLV_GetWavelengthIdx(0, kSlvSlot, &count), slv::kNoConstants) << change;
        // Nothing is kept: the next call walks the held image again, the module memory itself
        // is not read, and it refuses as well.
        ClearTraffic();
        EXPECT_EQ(ORVEX2_SLV_SetFrequency(0, kSlvSlot, 1000), slv::kNoConstants);
        EXPECT_TRUE(TakeTrafficTo(0xAC).empty());
        // The refusal comes before the register file is touched, so the frequency did not reach
        // the module.
        EXPECT_TRUE(Registers().settings.empty());
        // Ends this round so that the next Start begins afresh. gtest calls TearDown again after
        // the test body, so it has to bear a second call.
        TearDown();
    }
}

TEST_F(SlvTest, ConstantsRecord) {
    Start();
    T_SLV_Constants c;
    ASSERT_EQ(ORVEX2_SLV_GetConstants(0, kSlvSlot, &c), 0);
    // The unary plus turns the field into a temporary int: a one-byte field then prints as a
    // number, and EXPECT_EQ binds no reference to the field itself.
    EXPECT_EQ(+c.bInitialized, 1);
    EXPECT_EQ(+c.SelvinWithGateInverse, 1);
    EXPECT_STREQ(c.SelvinModuleID, "SLV3WL");
    EXPECT_STREQ(c.SelvinModuleType, "SLV 614");
    EXPECT_STREQ(c.SelvinFWVers, "0.3.5");
    EXPECT_EQ(+c.SelvinUSBIdx, 0);
    EXPECT_EQ(+c.SelvinSlotId, kSlvSlot);
    EXPECT_EQ(+c.SelvinWLCount, 3);
    EXPECT_EQ(+c.SelvinWLs[0], 405);
    EXPECT_EQ(+c.SelvinWLs[2], 640);
    EXPECT_EQ(+c.SelvinOpModCount, 4);
    EXPECT_EQ(+c.SelvinOpModOff, 0);
    EXPECT_EQ(+c.SelvinOpModNarrow, 1);
    EXPECT_EQ(+c.SelvinOpModBroad, 2);
    EXPECT_EQ(+c.SelvinOpModCW, 3);
    // The module's four modes are off, narrow, broad and CW. The square modes are not in its list,
    // and -1 marks them as absent because 0 is a valid index.
    for (int32_t f : {c.SelvinOpMod1nsSqr, c.SelvinOpMod2nsSqr, c.SelvinOpMod3nsSqr, c.SelvinOpMod4nsSqr}) EXPECT_EQ(f, -1);
    EXPECT_EQ(+c.SelvinTrSrcCount, 5);
    EXPECT_EQ(+c.SelvinTrSrcInt, 0);
    EXPECT_EQ(+c.SelvinTrSrcExtNIM, 1);
    EXPECT_EQ(+c.SelvinTrSrcExtTTL, 2);
    EXPECT_EQ(+c.SelvinTrSrcExtFalling, 3);
    EXPECT_EQ(+c.SelvinTrSrcExtRising, 4);
}

TEST_F(SlvTest, ConstantsRecordCutsLongFirmwareTextAndFailsWholly) {
    auto setup = sim::slv::setupOf();
    setup.content.firmware = {255, 255, 255, 255};
    Start(setup);
    T_SLV_Constants c;
    ASSERT_EQ(ORVEX2_SLV_GetConstants(0, kSlvSlot, &c), 0);
    EXPECT_STREQ(c.SelvinFWVers, "255.255.655");  // 11 characters and the zero
    char id[7], label[9], fw[12];
    int count = 0;
    // The same four firmware bytes give another text here than in the constants record, which ends
    // in 655. The two texts can't stand in for each other.
    ASSERT_EQ(ORVEX2_SLV_GetDeviceInfo(0, kSlvSlot, id, label, fw, &count), 0);
    EXPECT_STREQ(fw, "255.255.255");
    EXPECT_EQ(count, 3);

    device_->faults().nakAddress(kFile);
    // The record still holds the values of the successful call above, so the 0 and -1 checked next
    // show that a failed call resets it and leaves no mix of old and new fields.
    ASSERT_NE(ORVEX2_SLV_GetConstants(0, kSlvSlot, &c), 0);
    EXPECT_EQ(+c.bInitialized, 0);
    EXPECT_EQ(+c.SelvinOpModCount, -1);
    EXPECT_EQ(ORVEX2_SLV_GetConstants(0, kSlvSlot, nullptr), -9910);
}

TEST_F(SlvTest, MissingListsReadAsEmptyWithoutError) {
    auto setup = sim::slv::setupOf();
    // Taking out one block alone would fail the directory's size check and give kNoConstants. The
    // spare block keeps the count, so that the missing list itself is what gets tested.
    sim::removeBlock(setup.blocks, "TrFreqVis");
    setup.blocks.push_back(sim::numbers16Block("Spare", {1}));  // still 8 blocks
    Start(setup);
    for (int source = 0; source < 5; ++source) {
        char text[16];
        // Both flags start at 9, a value the call does not return, so a 0 afterwards was really
        // written.
        uint8_t f = 9, l = 9;
        ASSERT_EQ(ORVEX2_SLV_DecodeTriggerSource(0, kSlvSlot, source, text, &f, &l), 0);
        EXPECT_EQ(f, 0);
        EXPECT_EQ(l, source == 0 ? 0 : 1);
    }
    char text[16];
    uint8_t f, l;
    EXPECT_EQ(ORVEX2_SLV_DecodeTriggerSource(0, kSlvSlot, 5, text, &f, &l), slv::kIllegalSource);
}

TEST_F(SlvTest, WavelengthIndicesNeverPassTheirListOrTheRegisters) {
    auto content = sim::slv::Content{};
    content.ui.wavelengthCount = 4;
    content.ui.counts[0] = 2;  // "WL_List" holds only two
    Start(sim::slv::setupOf(content));
    int nm = 0;
    EXPECT_EQ(ORVEX2_SLV_DecodeWavelength(0, kSlvSlot, 1, &nm), 0);
    EXPECT_EQ(nm, 488);
    // Index 2 is below the announced count of 4 but past the two entries of the list: the shorter
    // of the two decides.
    EXPECT_EQ(ORVEX2_SLV_DecodeWavelength(0, kSlvSlot, 2, &nm), slv::kIllegalWavelength);
    EXPECT_EQ(ORVEX2_SLV_DecodeWavelength(0, kSlvSlot, 3, &nm), slv::kIllegalWavelength);
    // Index 0 has its intensity in register 0x21 and index 1 in 0x22, so an unchecked index would
    // move on to whatever register follows. The empty settings list below shows that nothing was
    // written.
    EXPECT_EQ(ORVEX2_SLV_SetIntensity(0, kSlvSlot, 3, 100), slv::kIllegalWavelength);
    EXPECT_EQ(ORVEX2_SLV_SetWavelengthIdx(0, kSlvSlot, 3), slv::kIllegalWavelength);
    EXPECT_TRUE(Registers().settings.empty());
}

TEST_F(SlvTest, SetTriggerLevelExactTrafficCacheAndStore) {
    Start();
    // Finds the power-up entry by the device address and its first data byte, which is the
    // register number. The result is used as an index below, hence the check that it is not
    // negative.
    const int k = EntryFor(kSlvSlot, kFile, 0x14);
    ASSERT_GE(k, 0);
    int mv = 0;
    // A get before the log is cleared, so that anything only a first call sends stays out of the
    // exact comparison.
    ASSERT_EQ(ORVEX2_SLV_GetTriggerLevel(0, kSlvSlot, &mv), 0);
    ClearTraffic();
    ASSERT_EQ(ORVEX2_SLV_SetTriggerLevel(0, kSlvSlot, 1000), 0);
    std::vector<Transfer> expected = Ready();
    expected.push_back(Transfer::i2cWrite(kFile, {0x14, 0xE8, 0x03}));
    // The set does not end with the write: it polls again and reads the register back, and only
    // then do the cached entry and the module memory take the new bytes.
    Append(expected, Ready());
    Append(expected, RegisterRead(0x14, {0xE8, 0x03}));
    EXPECT_TRUE(SameTraffic(expected, TakeTrafficTo(kFile)));
    EXPECT_EQ(CachedData(kSlvSlot, k), (std::vector<uint8_t>{0x14, 0xE8, 0x03}));
    EXPECT_EQ(StoredData(kSlvSlot, k), (std::vector<uint8_t>{0x14, 0xE8, 0x03}));

    ASSERT_EQ(ORVEX2_SLV_SetTriggerLevel(0, kSlvSlot, -1000), 0);
    EXPECT_EQ(Registers().value(0x14), 0xFC18u);
    ASSERT_EQ(ORVEX2_SLV_GetTriggerLevel(0, kSlvSlot, &mv), 0);
    EXPECT_EQ(mv, -1000);
    ClearTraffic();
    // One past the limit is refused before any transfer, not cut down to 1000.
    EXPECT_EQ(ORVEX2_SLV_SetTriggerLevel(0, kSlvSlot, 1001), slv::kIllegalLevel);
    EXPECT_TRUE(TakeTrafficTo(kFile).empty());
}

TEST_F(SlvTest, TriggerLevelRegisterDecoding) {
    Start();
    int mv = 0;
    // Written straight into the simulated register, past the library: the get has to answer from
    // the module and not from its cache.
    Registers().set(0x14, 0xFC18);
    ASSERT_EQ(ORVEX2_SLV_GetTriggerLevel(0, kSlvSlot, &mv), 0);
    EXPECT_EQ(mv, -1000);
    Registers().set(0x14, 0x13E8);
    ASSERT_EQ(ORVEX2_SLV_GetTriggerLevel(0, kSlvSlot, &mv), 0);
    EXPECT_EQ(mv, 1000);
    int lo = 0, hi = 0, res = 0;
    ASSERT_EQ(ORVEX2_SLV_GetTriggerLevelLimits(0, kSlvSlot, &lo, &hi, &res), 0);
    EXPECT_EQ(lo, -1000);
    EXPECT_EQ(hi, 1000);
    EXPECT_EQ(res, 50);
}

TEST_F(SlvTest, FrequencySets) {
    Start();
    const int k = EntryFor(kSlvSlot, kFile, 0x13);
    int lo = 0, hi = 0;
    ASSERT_EQ(ORVEX2_SLV_GetFrequencyLimits(0, kSlvSlot, &lo, &hi), 0);
    EXPECT_EQ(lo, 60);
    EXPECT_EQ(hi, 200000000);

    // The register can't hold this value, and it becomes 1 MHz. The set still succeeds, so a
    // caller who needs the real frequency has to ask for it afterwards.
    ASSERT_EQ(ORVEX2_SLV_SetFrequency(0, kSlvSlot, 1234567), 0);
    EXPECT_EQ(Registers().value(0x13), 0x4001u);
    int hz = 0;
    ASSERT_EQ(ORVEX2_SLV_GetFrequency(0, kSlvSlot, &hz), 0);
    EXPECT_EQ(hz, 1000000);
    ASSERT_EQ(ORVEX2_SLV_SetFrequency(0, kSlvSlot, 80000000), 0);
    // The code 0x4050 goes out low byte first, after the register number.
    EXPECT_EQ(Registers().settings.back(), (std::vector<uint8_t>{0x13, 0x50, 0x40}));
    EXPECT_EQ(StoredData(kSlvSlot, k), (std::vector<uint8_t>{0x13, 0x50, 0x40}));

    ClearTraffic();
    const size_t writes = Registers().settings.size();
    EXPECT_EQ(ORVEX2_SLV_SetFrequency(0, kSlvSlot, hi + 1), slv::kIllegalFrequency);
    EXPECT_EQ(ORVEX2_SLV_SetFrequency(0, kSlvSlot, lo - 1), slv::kIllegalFrequency);
    EXPECT_TRUE(TakeTrafficTo(kFile).empty());
    EXPECT_EQ(Registers().settings.size(), writes);
}

TEST_F(SlvTest, ReadBackThatDiffersLeavesCacheAndMemory) {
    Start();
    const int k = EntryFor(kSlvSlot, kFile, 0x13);
    const auto cached = CachedData(kSlvSlot, k);
    const auto memory = Memory(kSlvSlot);
    // A stuck register accepts the write but keeps its old value, so only the read-back can
    // notice. Cache and memory must then still match the copies taken above.
    Registers().stuck.insert(0x13);
    EXPECT_EQ(ORVEX2_SLV_SetFrequency(0, kSlvSlot, 1000), slv::kFrequencyWrite);
    EXPECT_EQ(CachedData(kSlvSlot, k), cached);
    EXPECT_EQ(Memory(kSlvSlot), memory);

    device_->faults().nakAddress(kFile);
    // Here the transfer itself fails, and the result is a transfer error below -3000 instead of a
    // code of this family.
    EXPECT_LT(ORVEX2_SLV_SetIntensity(0, kSlvSlot, 0, 10), -3000);
    // Byte 0 of the entry is the register number and byte 1 the low byte of the value: still 0xF4
    // from 500, where a stored 10 would give 0x0A.
    EXPECT_EQ(Cache(kSlvSlot)[size_t(EntryFor(kSlvSlot, kFile, 0x21))].data[1], 500 & 0xFF);
    EXPECT_EQ(Memory(kSlvSlot), memory);
}

TEST_F(SlvTest, IntensityOfTheSelectedWavelength) {
    Start();
    // The selection register holds one bit per wavelength, not an index: 0x02 is index 1, 0x04 is
    // index 2, and 0x00 selects none.
    Registers().set(0x02, 0x02);  // wavelength 1 selected
    uint16_t v = 0;
    // Index -1 stands for the selected wavelength, so the call depends on register 0x02. Other
    // negative indices, such as -2 below, are refused.
    ASSERT_EQ(ORVEX2_SLV_GetIntensity(0, kSlvSlot, -1, &v), 0);
    EXPECT_EQ(v, 600);
    ASSERT_EQ(ORVEX2_SLV_SetIntensity(0, kSlvSlot, -1, 1000), 0);
    EXPECT_EQ(Registers().value(0x22), 1000u);
    EXPECT_EQ(CachedData(kSlvSlot, EntryFor(kSlvSlot, kFile, 0x22)), (std::vector<uint8_t>{0x22, 0xE8, 0x03}));
    EXPECT_EQ(ORVEX2_SLV_SetIntensity(0, kSlvSlot, 0, 1001), slv::kIllegalIntensity);
    EXPECT_EQ(ORVEX2_SLV_GetIntensity(0, kSlvSlot, -2, &v), slv::kIllegalWavelength);

    Registers().set(0x02, 0x00);  // nothing selected
    int idx = 7;
    EXPECT_EQ(ORVEX2_SLV_GetWavelengthIdx(0, kSlvSlot, &idx), slv::kIllegalWavelength);
    // The output is overwritten with -1 on failure, so the 7 from before can't pass for an index.
    EXPECT_EQ(idx, -1);
    EXPECT_EQ(ORVEX2_SLV_GetIntensity(0, kSlvSlot, -1, &v), slv::kIllegalWavelength);
}

TEST_F(SlvTest, WavelengthSetWaitsOnAModuleThatNeverGetsReady) {
    Start();
    Registers().busyReads = -1;
    const uint64_t before = clock_.slept();
    // Running out of waiting time is no error: the set goes on, writes and reads back, and returns
    // 0.
    ASSERT_EQ(ORVEX2_SLV_SetWavelengthIdx(0, kSlvSlot, 2), 0);
    // Two waits of 350 ms, each polled every 25 ms until past its limit.
    EXPECT_EQ(clock_.slept() - before, 2u * 375);
    EXPECT_EQ(Registers().value(0x02), 0x04u);
    int idx = 0;
    ASSERT_EQ(ORVEX2_SLV_GetWavelengthIdx(0, kSlvSlot, &idx), 0);
    EXPECT_EQ(idx, 2);

    // A module that gets ready after three polls costs three sleeps.
    Registers().busyReads = 3;
    const uint64_t start = clock_.slept();
    ASSERT_EQ(ORVEX2_SLV_SetFrequency(0, kSlvSlot, 1000), 0);
    // The three busy answers are used up by the first wait, 75 ms in all; the wait before the
    // read-back finds the module ready and does not sleep.
    EXPECT_EQ(clock_.slept() - start, 3u * 25);
}

TEST_F(SlvTest, OperationModeByCommandWord) {
    Start();
    int mode = -2;
    ASSERT_EQ(ORVEX2_SLV_GetOperationMode(0, kSlvSlot, &mode), 0);
    EXPECT_EQ(mode, 1);
    // The mode number is an index into the module's command words, each of which names a register
    // and a value. Mode 3 leads to the value 0x03 in register 0x11.
    ASSERT_EQ(ORVEX2_SLV_SetOperationMode(0, kSlvSlot, 3), 0);
    EXPECT_EQ(Registers().settings.back(), (std::vector<uint8_t>{0x11, 0x03}));
    const int k = EntryFor(kSlvSlot, kFile, 0x11);
    EXPECT_EQ(StoredData(kSlvSlot, k), (std::vector<uint8_t>{0x11, 0x03}));
    char text[15];
    ASSERT_EQ(ORVEX2_SLV_DecodeOperationMode(0, kSlvSlot, 3, text), 0);
    EXPECT_STREQ(text, "CW");
    EXPECT_EQ(ORVEX2_SLV_DecodeOperationMode(0, kSlvSlot, 4, text), slv::kIllegalMode);
    EXPECT_EQ(ORVEX2_SLV_SetOperationMode(0, kSlvSlot, 4), slv::kIllegalMode);

    // No command word of the list carries this value, so the get can't name a mode: it returns an
    // error and sets the mode to -1.
    Registers().set(0x11, 0x09);
    EXPECT_EQ(ORVEX2_SLV_GetOperationMode(0, kSlvSlot, &mode), slv::kModeNotFound);
    EXPECT_EQ(mode, -1);
}

TEST_F(SlvTest, OperationModeWithoutNamedCommandIsNotStored) {
    auto setup = sim::slv::setupOf();
    // The entry to update is looked up by its command name. Under another name the set still
    // reaches the register and returns 0, but cache and memory keep the old mode.
    setup.commands[0].name = "Mode";
    Start(setup);
    const auto memory = Memory(kSlvSlot);
    ASSERT_EQ(ORVEX2_SLV_SetOperationMode(0, kSlvSlot, 2), 0);
    EXPECT_EQ(Registers().value(0x11), 0x02u);
    EXPECT_EQ(Memory(kSlvSlot), memory);
    EXPECT_EQ(CachedData(kSlvSlot, 0), (std::vector<uint8_t>{0x11, 0x01}));
}

TEST_F(SlvTest, CommandWordForAnotherRegisterIsRefused) {
    auto content = sim::slv::Content{};
    content.modeCommands[2] = 0x0202;  // would select a wavelength
    Start(sim::slv::setupOf(content));
    ClearTraffic();
    // The command word comes from the module's own data, so its register is checked before use. A
    // word for a register other than the mode's sends nothing at all.
    EXPECT_EQ(ORVEX2_SLV_SetOperationMode(0, kSlvSlot, 2), slv::kIllegalMode);
    EXPECT_TRUE(TakeTrafficTo(kFile).empty());
}

TEST_F(SlvTest, TriggerSourceKeepsTheGateImpedance) {
    Start();
    Registers().set(0x12, 0x80);  // source 0, high impedance
    ClearTraffic();
    ASSERT_EQ(ORVEX2_SLV_SetTriggerSource(0, kSlvSlot, 3), 0);
    std::vector<Transfer> expected = Ready();
    // Source and impedance share register 0x12, so the set first reads it and changes only the
    // source: 0x80 with source 3 becomes 0x83. Without this read bit 7 would be lost.
    Append(expected, RegisterRead(0x12, {0x80}));
    Append(expected, Ready());
    expected.push_back(Transfer::i2cWrite(kFile, {0x12, 0x83}));
    Append(expected, Ready());
    Append(expected, RegisterRead(0x12, {0x83}));
    EXPECT_TRUE(SameTraffic(expected, TakeTrafficTo(kFile)));
    int source = -1;
    ASSERT_EQ(ORVEX2_SLV_GetTriggerSource(0, kSlvSlot, &source), 0);
    EXPECT_EQ(source, 3);

    ASSERT_EQ(ORVEX2_SLV_SetGateHighImpedance(0, kSlvSlot, 0), 0);
    // The other direction: clearing bit 7 of 0x83 leaves source 3 in place.
    EXPECT_EQ(Registers().value(0x12), 0x03u);
    uint8_t high = 1;
    ASSERT_EQ(ORVEX2_SLV_GetGateHighImpedance(0, kSlvSlot, &high), 0);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(StoredData(kSlvSlot, EntryFor(kSlvSlot, kFile, 0x12)), (std::vector<uint8_t>{0x12, 0x03}));
    Registers().stuck.insert(0x12);
    // The impedance is written through the same register as the source, so a failed read-back
    // gives the source's error code.
    EXPECT_EQ(ORVEX2_SLV_SetGateHighImpedance(0, kSlvSlot, 1), slv::kSourceWrite);
    EXPECT_EQ(ORVEX2_SLV_SetTriggerSource(0, kSlvSlot, 5), slv::kIllegalSource);
}

TEST_F(SlvTest, GatingDataKeepsOnOffAndDropsTheInversion) {
    // Gating mode as register bits 24-25 before, and the mode after the set.
    struct Case {
        // Bit 24 survives the set and bit 25 is cleared, so 2 becomes 0 and 3 becomes 1. Register
        // bits 0 and 1 read as modes 1 and 0, which is why the expected modes look swapped.
        uint32_t bits;
        uint8_t modeAfter;
    } cases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}};
    Start();
    for (const Case& c : cases) {
        Registers().set(0x15, c.bits << 24 | 0x20000005);
        ASSERT_EQ(ORVEX2_SLV_SetGatingData(0, kSlvSlot, 999, 7), 0) << c.bits;
        // 9990 is 0x2706, so the register ends as 0x10002706, or 0x11002706 where bit 24 was set.
        // Nothing of the earlier on-time code 0x20000005 may remain.
        EXPECT_EQ(Registers().value(0x15), (0x10000000u + 9990) | (c.bits & 1) << 24);
        uint8_t mode = 9;
        ASSERT_EQ(ORVEX2_SLV_GetGatingEnabled(0, kSlvSlot, &mode), 0);
        EXPECT_EQ(mode, c.modeAfter);
    }
    ASSERT_EQ(ORVEX2_SLV_SetGatingData(0, kSlvSlot, 1234, 2), 0);
    // The mask keeps the unit bits and the 14-bit mantissa and leaves out bits 24 and 25, which
    // still hold the gating mode of the last case.
    EXPECT_EQ(Registers().value(0x15) & 0xF0003FFFu, 0x20000000u + 12);
    int onTime = 0, factor = 0;
    ASSERT_EQ(ORVEX2_SLV_GetGatingData(0, kSlvSlot, &onTime, &factor), 0);
    EXPECT_EQ(onTime, 1200);
    EXPECT_EQ(factor, 2);
    EXPECT_EQ(StoredData(kSlvSlot, EntryFor(kSlvSlot, kFile, 0x16)), (std::vector<uint8_t>{0x16, 0x02}));
    EXPECT_EQ(StoredData(kSlvSlot, EntryFor(kSlvSlot, kFile, 0x15)), CachedData(kSlvSlot, EntryFor(kSlvSlot, kFile, 0x15)));

    // A factor of 0 in the register is below the smallest allowed factor and is reported as 1.
    Registers().set(0x16, 0);
    ASSERT_EQ(ORVEX2_SLV_GetGatingData(0, kSlvSlot, &onTime, &factor), 0);
    EXPECT_EQ(factor, 1);
}

TEST_F(SlvTest, GatingLimits) {
    Start();
    int minOn = 0, maxOn = 0, minF = 0, maxF = 0;
    ASSERT_EQ(ORVEX2_SLV_GetGatingLimits(0, kSlvSlot, &minOn, &maxOn, &minF, &maxF), 0);
    EXPECT_EQ(minOn, 5);
    EXPECT_EQ(maxOn, 1300000000);
    EXPECT_EQ(minF, 1);
    EXPECT_EQ(maxF, 99);
    ClearTraffic();
    // Each pair breaks one limit by the smallest step while its other value stays in range. The
    // first element is spelled out as std::pair so that the type of the list can be deduced.
    for (auto [on, f] : {std::pair{4, 1}, {1300000001, 1}, {100, 0}, {100, 100}})
        EXPECT_EQ(ORVEX2_SLV_SetGatingData(0, kSlvSlot, on, f), slv::kIllegalGating) << on << " " << f;
    EXPECT_TRUE(TakeTrafficTo(kFile).empty());
}

TEST_F(SlvTest, MaximumOnTimeBeyondTheIntegerRangeIsHeld) {
    auto content = sim::slv::Content{};
    content.ui.maxOnTimeMs = 30000;  // 3e10 ns
    Start(sim::slv::setupOf(content));
    int minOn = 0, maxOn = 0, minF = 0, maxF = 0;
    ASSERT_EQ(ORVEX2_SLV_GetGatingLimits(0, kSlvSlot, &minOn, &maxOn, &minF, &maxF), 0);
    // Held at the largest 32-bit integer: 3e10 ns would not fit the int that the caller passes in.
    EXPECT_EQ(maxOn, 2147483647);
}

TEST_F(SlvTest, InverseGateNeedsItsFirmware) {
    for (bool enough : {false, true}) {
        auto content = sim::slv::Content{};
        content.firmware = enough ? std::vector<uint8_t>{0, 3, 5, 0} : std::vector<uint8_t>{0, 3, 4, 255};
        Start(sim::slv::setupOf(content));
        // Bits 24-25 hold 1, which is mode 0, together with an on-time code that changing the mode
        // must leave as it is.
        Registers().set(0x15, 0x01000000 | 0x20000005);
        const size_t writes = Registers().settings.size();
        const int r = ORVEX2_SLV_SetGatingEnabled(0, kSlvSlot, 2);
        if (!enough) {
            EXPECT_EQ(r, slv::kIllegalGating);
            EXPECT_EQ(Registers().settings.size(), writes);
        } else {
            ASSERT_EQ(r, 0);
            // Mode 2 has the same value as its bits, so only the field at bit 24 changes, from 1
            // to 2.
            EXPECT_EQ(Registers().value(0x15), 0x02000000u | 0x20000005);
        }
        int16_t cap = 7;
        ASSERT_EQ(ORVEX2_SLV_HasInverseGate(0, kSlvSlot, &cap), 0);
        EXPECT_EQ(cap, enough ? 1 : 0);
        // Known now: no further read of the firmware register.
        ClearTraffic();
        ASSERT_EQ(ORVEX2_SLV_HasInverseGate(0, kSlvSlot, &cap), 0);
        EXPECT_TRUE(TakeTrafficTo(kFile).empty());
        EXPECT_EQ(ORVEX2_SLV_SetGatingEnabled(0, kSlvSlot, 4), slv::kIllegalGating);
        // Modes 0 and 1 work with either firmware; only the inverse mode depends on the version.
        // Mode 1 is written as bits 0 and mode 0 as bits 1.
        ASSERT_EQ(ORVEX2_SLV_SetGatingEnabled(0, kSlvSlot, 1), 0);
        EXPECT_EQ((Registers().value(0x15) >> 24) & 3, 0u);
        ASSERT_EQ(ORVEX2_SLV_SetGatingEnabled(0, kSlvSlot, 0), 0);
        EXPECT_EQ((Registers().value(0x15) >> 24) & 3, 1u);
        TearDown();
    }
}

TEST_F(SlvTest, InverseGateIsReadAgainAfterTheNextMap) {
    Start();
    int16_t cap = 0;
    ASSERT_EQ(ORVEX2_SLV_HasInverseGate(0, kSlvSlot, &cap), 0);
    int count = 0;
    // Reading the module map again discards what was known about the inverse gate, so the next
    // query has to go to the module once more.
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    ClearTraffic();
    ASSERT_EQ(ORVEX2_SLV_HasInverseGate(0, kSlvSlot, &cap), 0);
    bool readFirmware = false;
    // A read of the firmware register shows up as a write whose only byte is the register number
    // 0x01.
    for (const auto& t : TakeTrafficTo(kFile)) readFirmware |= !t.in() && t.data == std::vector<uint8_t>{0x01};
    EXPECT_TRUE(readFirmware);

    // Set before the map is read, which still succeeds; only the later firmware read fails. The
    // capability is then -1, unknown, and not 0, which would mean that the gate is absent.
    device_->faults().nakAddress(kFile);
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    cap = 5;
    EXPECT_NE(ORVEX2_SLV_HasInverseGate(0, kSlvSlot, &cap), 0);
    EXPECT_EQ(cap, -1);
}

TEST_F(SlvTest, OutsideStayPermanentTheCacheChangesButNotTheMemory) {
    Start();
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    const auto memory = Memory(kSlvSlot);
    ASSERT_EQ(ORVEX2_SLV_SetFrequency(0, kSlvSlot, 5000), 0);
    // 5000 Hz is coded as 0x2005, 5 kHz, and stored low byte first. The cache follows the register
    // in this working mode too; only the write to module memory is left out.
    EXPECT_EQ(CachedData(kSlvSlot, EntryFor(kSlvSlot, kFile, 0x13)), (std::vector<uint8_t>{0x13, 0x05, 0x20}));
    EXPECT_EQ(Memory(kSlvSlot), memory);
}

TEST_F(SlvTest, WrongModuleAndMissingPointers) {
    Start();
    int v = 0;
    // Four kinds of unusable argument with four distinct codes: a slot with a module of another
    // family, a null output pointer, device index 1, and slot 150.
    EXPECT_EQ(ORVEX2_SLV_GetFrequency(0, kKyrSlot, &v), -9024);
    EXPECT_EQ(ORVEX2_SLV_GetFrequency(0, kSlvSlot, nullptr), -9910);
    EXPECT_EQ(ORVEX2_SLV_GetFrequency(1, kSlvSlot, &v), -9006);
    EXPECT_EQ(ORVEX2_SLV_GetFrequency(0, 150, &v), -9009);
}

}  // namespace
}  // namespace vistest
