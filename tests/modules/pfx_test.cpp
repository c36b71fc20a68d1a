// The pulse-waveform family against the simulator's module: constants and table queries, the
// curve set's exact DAC traffic, the external attenuation, working modes and failures.
#include <algorithm>
#include <cmath>
#include <limits>

#include "pw_fixture.h"

namespace pwtest {
namespace {

// Drives the ORVEX2_PFX calls against a simulated module and checks a curve set in three places:
// the DAC writes in the transfer log, the module's memory and the values read back. Start builds
// the device from its content, so a test edits that content first. Several tests then make a
// harmless query to get the record loaded and clear the log, so that the traffic examined belongs
// to the call under test alone.
constexpr uint8_t kTiming1 = 0x1C, kDelay1 = 0x18;

class PfxTest : public PwFixture {
protected:
    int Set(int curve, uint8_t range, uint16_t pa, uint16_t rr, uint16_t ps, uint16_t rs, uint16_t ws) {
        return ORVEX2_PFX_SetCurveParams(0, kPfxSlot, curve, range, pa, rr, ps, rs, ws);
    }
    // The starting values are markers: a test can tell from 0xEE and 1..5 that a call returned
    // without writing its outputs.
    struct Curve {
        uint8_t range = 0xEE;
        uint16_t v[5] = {1, 2, 3, 4, 5};
    };
    int Get(int curve, Curve& c) {
        return ORVEX2_PFX_GetCurveParams(0, kPfxSlot, curve, &c.range, &c.v[0], &c.v[1], &c.v[2], &c.v[3], &c.v[4]);
    }
    // Reads the simulated module's own memory rather than asking the library, so it shows what was
    // really stored.
    uint8_t StoredExtAtt() { return Memory(kPfxSlot)[DataOffsetOf(kPfxSlot, "ExtAtt")]; }
};

TEST_F(PfxTest, ConstantsAndTheirDefaults) {
    Start();
    uint8_t ranges = 0;
    // Each variable starts at a value other than the expected one, hence 9 where 0 is due, so an
    // output left unwritten fails the test.
    uint16_t amp = 0, slew = 0, expo = 9, lo = 9, hi = 0, res = 0;
    ASSERT_EQ(ORVEX2_PFX_GetUIConstants(0, kPfxSlot, &ranges, &amp, &slew, &expo, &lo, &hi, &res), 0);
    EXPECT_EQ(ranges, 3);
    EXPECT_EQ(amp, 1000);
    EXPECT_EQ(slew, 20000);
    EXPECT_EQ(expo, 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1000);
    EXPECT_EQ(res, 10);
    EXPECT_EQ(ORVEX2_PFX_GetUIConstants(0, kTbxSlot, &ranges, &amp, &slew, &expo, &lo, &hi, &res), -9014);
    // Ends the first device so that Start can build another with different content. GoogleTest
    // calls TearDown again after the body, so it has to stand a second call.
    TearDown();

    auto c = sim::pfx::demoContent();
    c.withUiConsts = false;
    Start({}, c);
    // The missing block is reported once, with all outputs zero; the next call succeeds with
    // defaults. The range count has no default and stays 0.
    ASSERT_EQ(ORVEX2_PFX_GetUIConstants(0, kPfxSlot, &ranges, &amp, &slew, &expo, &lo, &hi, &res), -6701);
    EXPECT_EQ(ranges + amp + slew + expo + lo + hi + res, 0);
    ASSERT_EQ(ORVEX2_PFX_GetUIConstants(0, kPfxSlot, &ranges, &amp, &slew, &expo, &lo, &hi, &res), 0);
    EXPECT_EQ(ranges, 0);
    EXPECT_EQ(amp, 1000);
    EXPECT_EQ(slew, 20000);
    EXPECT_EQ(expo, 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1000);
    EXPECT_EQ(res, 10);
    // Without the block every range is illegal and the decoder finds no table.
    EXPECT_EQ(Set(1, 0, 500, 500, 0, 0, 1000), -6703);
    int ns = 0;
    EXPECT_EQ(ORVEX2_PFX_DecodeRangeIdx(0, kPfxSlot, 0, &ns), -6701);
}

TEST_F(PfxTest, RangeDecoding) {
    Start();
    for (int bad : {3, -1, 1000}) {
        int ns = 7;
        EXPECT_EQ(ORVEX2_PFX_DecodeRangeIdx(0, kPfxSlot, bad, &ns), -6703) << bad;
        EXPECT_EQ(ns, 7);
    }
    EXPECT_EQ(Device().log().size(), 0u);  // before any transfer
    const int expected[] = {10, 50, 200};
    for (int i = 0; i < 3; ++i) {
        int ns = 0;
        ASSERT_EQ(ORVEX2_PFX_DecodeRangeIdx(0, kPfxSlot, i, &ns), 0);
        EXPECT_EQ(ns, expected[i]);
    }
}

TEST_F(PfxTest, TableQueries) {
    Start();
    // Three refusals are told apart: -6709 for an unknown tag, -6710 for a row past the table's
    // end, -6711 for a field the row does not have. TaW1PAmp has two fields, user value and code,
    // so field 1 is its last.
    struct Case {
        const char* tag;
        uint8_t row, field;
        int result;
        int16_t value;
    } cases[] = {
        {"UI_Consts", 0, 0, 0, 12},      {"UI_Consts", 7, 0, 0, 3},       {"UI_Consts", 12, 0, 0, 3},
        {"UI_Consts", 13, 0, -6710, 0},  {"UI_Consts", 1, 1, -6711, 0},   {"TaW1PAmp", 1, 0, 0, 1000},
        {"TaW1PAmp", 1, 1, 0, 0xF00},    {"TaW1PAmp", 0, 2, -6711, 0},    {"TaW1PAmp", 2, 0, -6710, 0},
        {"TaW2TStw", 2, 0, 0, 0x308},    {"TaW2TStw", 0, 1, -6711, 0},    {"TaW1SDly2", 2, 0, 0, 2000},
        {"TaPmlDly1", 1, 0, 0, 500},     {"TaW2PDly0", 0, 0, 0, 108},     {"TaW1PAm", 0, 0, -6709, 0},
        {"UI_Const", 0, 0, -6709, 0},    {"", 0, 0, -6709, 0},
    };
    for (const Case& c : cases) {
        int16_t v = 0;
        EXPECT_EQ(ORVEX2_PFX_GetCalTableVal(0, kPfxSlot, c.tag, c.row, c.field, &v), c.result) << c.tag;
        if (c.result == 0) {
            EXPECT_EQ(v, c.value) << c.tag << " row " << int(c.row);
        }
    }
    int16_t v = 0;
    // A null tag has its own code, unlike the empty tag above, which counts as unknown.
    EXPECT_EQ(ORVEX2_PFX_GetCalTableVal(0, kPfxSlot, nullptr, 0, 0, &v), -9910);
}

TEST_F(PfxTest, TableQueryKeepsTheActivePath) {
    Start();
    int t = 0;
    ASSERT_EQ(ORVEX2_TBX_GetTemperature(0, kTbxSlot, &t), 0);  // the TBX module's path is active
    uint8_t before[kPathLength] = {};
    // Snapshot taken while the TBX module's path is active. The two PFX queries that follow must
    // leave the same path behind.
    GetActivePath(0, before);
    int16_t v = 0;
    ASSERT_EQ(ORVEX2_PFX_GetCalTableVal(0, kPfxSlot, "TaW1TRng", 1, 0, &v), 0);
    EXPECT_EQ(v, 50);
    float att = 1;
    ASSERT_EQ(ORVEX2_PFX_GetExtAtten(0, kPfxSlot, &att), 0);
    uint8_t after[kPathLength] = {};
    GetActivePath(0, after);
    EXPECT_EQ(std::vector<uint8_t>(before, before + 3), std::vector<uint8_t>(after, after + 3));
    EXPECT_TRUE(Device().bus().clashes().empty());
}

TEST_F(PfxTest, CurveSetSendsTheCodesOfTheTables) {
    Start();
    Curve c;
    ASSERT_EQ(Get(1, c), 0);
    EXPECT_EQ(c.range, 0);
    EXPECT_EQ(c.v[0], 500);
    EXPECT_EQ(c.v[4], 1000);
    // Cleared only after Get has run, so that the DAC writes come first in the log and can be
    // compared by position.
    Device().log().clear();
    const size_t curve2Writes = Dac(kPfxSlot, 0x1E).writes();

    ASSERT_EQ(Set(1, 1, 500, 250, 750, 250, 500), 0);
    // The first byte selects the output, the second carries 0x7 and the code's upper four bits,
    // the third its low byte: 600 = 0x258 gives 0x72, 0x58. The range alone sets the first two
    // codes, and the amplitude sets two as well, its own and the dynamics.
    const std::vector<Transfer> dacWrites = {
        Transfer::i2cWrite(kTiming1, {0x01, 0x72, 0x00}),  // start value of range 1
        Transfer::i2cWrite(kTiming1, {0x02, 0x75, 0x00}),  // slew rate of range 1
        Transfer::i2cWrite(kTiming1, {0x04, 0x78, 0x00}),  // amplitude 500: 0x800
        Transfer::i2cWrite(kTiming1, {0x08, 0x75, 0x00}),  // ramp slew 250: 0x500
        Transfer::i2cWrite(kDelay1, {0x01, 0x74, 0x00}),   // dynamics at amplitude 500: 0x400
        Transfer::i2cWrite(kDelay1, {0x02, 0x72, 0x58}),   // pulse delay 750: 600
        Transfer::i2cWrite(kDelay1, {0x04, 0x71, 0x2C}),   // ramp delay 250: 300
        Transfer::i2cWrite(kDelay1, {0x08, 0x73, 0xE8}),   // stop delay 500: 1000
    };
    const auto traffic = Traffic();
    // Strictly greater, because the store must follow the eight DAC writes; it also keeps the
    // iterator range below within the log.
    ASSERT_GT(traffic.size(), dacWrites.size());
    EXPECT_TRUE(SameTraffic(dacWrites, {traffic.begin(), traffic.begin() + long(dacWrites.size())}));
    // Then only the store of the image.
    for (size_t i = dacWrites.size(); i < traffic.size(); ++i) EXPECT_EQ(traffic[i].wValue, 0xAC >> 1) << i;
    // Outputs count from 0 while the command byte uses one bit each, so output 1 is the one
    // written with 0x02.
    EXPECT_EQ(Dac(kPfxSlot, kDelay1).output(1), 600);
    EXPECT_EQ(Dac(kPfxSlot, 0x1E).writes(), curve2Writes);  // curve 2 untouched

    ASSERT_EQ(Get(1, c), 0);
    EXPECT_EQ(c.range, 1);
    const uint16_t want[5] = {500, 250, 750, 250, 500};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.v[i], want[i]) << i;
    const auto mem = Memory(kPfxSlot);
    // Stored high byte first: 750 = 0x2EE lies in memory as 0x02, 0xEE.
    const size_t ps = DataOffsetOf(kPfxSlot, "P1SPml");
    EXPECT_EQ(mem[ps], 750 >> 8);
    EXPECT_EQ(mem[ps + 1], 750 & 0xFF);
    EXPECT_EQ(mem[DataOffsetOf(kPfxSlot, "TB1Idx")], 1);

    // The same values again: nothing sent, nothing stored.
    Device().log().clear();
    EXPECT_EQ(Set(1, 1, 500, 250, 750, 250, 500), 0);
    EXPECT_TRUE(Traffic().empty());
}

TEST_F(PfxTest, CurveSetChecksInTheirOrder) {
    Start();
    // The checks do not stop at the first failure; each later one replaces the result. They run
    // from the curve (-6702) through the range and the values in argument order to ws (-6708),
    // each value being limited to 1000.
    struct Case {
        int curve;
        int range;
        uint16_t pa, rr, ps, rs, ws;
        int result;
    } cases[] = {
        {1, 3, 1001, 0, 0, 0, 0, -6704},     // the later failing check wins
        {1, 3, 0, 0, 0, 0, 0, -6703},
        {1, 0, 0, 1001, 0, 0, 0, -6705},
        {1, 0, 0, 0, 1001, 0, 0, -6706},
        {1, 0, 0, 0, 0, 1001, 0, -6707},
        {3, 9, 1001, 1001, 1001, 1001, 1001, -6708},  // whatever else is wrong
        {3, 0, 0, 0, 0, 0, 0, -6702},
        {0, 0, 0, 0, 0, 0, 0, -6702},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Set(c.curve, uint8_t(c.range), c.pa, c.rr, c.ps, c.rs, c.ws), c.result) << c.result;
    Curve g;
    EXPECT_EQ(Get(3, g), -6702);
}

TEST_F(PfxTest, RangesBeyondTheDelayTablesAreRefused) {
    // The module counts four ranges, but delay tables exist for three.
    auto c = sim::pfx::demoContent();
    // Every per-range list gets a fourth entry on each curve, so the delay tables are all that
    // range 3 lacks.
    for (auto& cv : c.curves) {
        cv.rangeNs.push_back(500);
        cv.startValue.push_back(0x400);
        cv.slewRate.push_back(0x700);
    }
    Start({}, c);
    int ns = 0;
    EXPECT_EQ(ORVEX2_PFX_DecodeRangeIdx(0, kPfxSlot, 3, &ns), -6703);
    ASSERT_EQ(ORVEX2_PFX_DecodeRangeIdx(0, kPfxSlot, 2, &ns), 0);  // the record is loaded
    Device().log().clear();
    EXPECT_EQ(Set(1, 3, 500, 500, 0, 0, 1000), -6703);
    EXPECT_TRUE(Traffic().empty());
}

TEST_F(PfxTest, MissingTablesStopTheSetBeforeAnyWrite) {
    auto c = sim::pfx::demoContent();
    c.omitTags = {"TaW1PDly1"};
    Start({}, c);
    int ns = 0;
    ASSERT_EQ(ORVEX2_PFX_DecodeRangeIdx(0, kPfxSlot, 1, &ns), 0);  // the record is loaded
    Device().log().clear();
    // The pulse delay would be the sixth of the eight writes. The tables are therefore checked
    // before the first write, or five outputs would already have changed when the set fails.
    EXPECT_EQ(Set(1, 1, 500, 500, 0, 0, 1000), -6701);
    EXPECT_TRUE(Traffic().empty());
    int16_t v = 7;
    ASSERT_EQ(ORVEX2_PFX_GetCalTableVal(0, kPfxSlot, "TaW1PDly1", 2, 0, &v), 0);  // absent: zero
    EXPECT_EQ(v, 0);
    EXPECT_EQ(Set(1, 0, 500, 500, 0, 0, 1000), 0);  // range 0 has its tables
}

TEST_F(PfxTest, ValueAboveTheLastPointTakesItsCode) {
    auto c = sim::pfx::demoContent();
    // Index 1 is curve 2. Extrapolated, 900 would give 0x100 + 900/800 x 0xC00 = 0xE80 instead of
    // the held 0xD00.
    c.curves[1].amplitude = {{0, 0x100}, {800, 0xD00}};
    Start({}, c);
    ASSERT_EQ(Set(2, 0, 900, 500, 0, 0, 1000), 0);
    EXPECT_EQ(Dac(kPfxSlot, 0x1E).output(2), 0xD00);
}

TEST_F(PfxTest, FailedDacWriteStoresNothing) {
    Start();
    Curve before;
    ASSERT_EQ(Get(1, before), 0);
    const auto mem = Memory(kPfxSlot);
    // The timing DAC is written first and still answers, so the set fails halfway, at its fifth
    // write.
    Device().faults().nakAddress(kDelay1);
    EXPECT_LT(Set(1, 1, 500, 250, 750, 250, 500), -3000);
    EXPECT_EQ(Memory(kPfxSlot), mem);
    Curve after;
    ASSERT_EQ(Get(1, after), 0);
    EXPECT_EQ(after.range, before.range);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(after.v[i], before.v[i]) << i;

    // The failed set was undone: the retry sends it all again, then stores.
    Device().faults().nakAddress(kDelay1, false);
    Device().log().clear();
    // Equal values are normally skipped. If the failed set had kept its values as current, this
    // retry would send nothing and leave the outputs half changed.
    ASSERT_EQ(Set(1, 1, 500, 250, 750, 250, 500), 0);
    const auto traffic = Traffic();
    ASSERT_GE(traffic.size(), 4u);
    EXPECT_NE(std::find(traffic.begin(), traffic.end(), Transfer::i2cWrite(kDelay1, {0x01, 0x74, 0x00})), traffic.end());
    EXPECT_EQ(Dac(kPfxSlot, kDelay1).output(3), 1000);
    EXPECT_NE(Memory(kPfxSlot), mem);
}

TEST_F(PfxTest, ExternalAttenuation) {
    Start();
    // The byte holds tenths of a dB without the sign, rounded: -3.25 gives 32.5, stored as 33.
    // Limits apply before rounding, so 0.01 and -24.01 are refused although they would round to 0
    // and 240. A refused row expects the byte of the row before it, so the order of rows matters.
    struct Case {
        float db;
        int result;
        uint8_t stored;
    } cases[] = {
        {-3.25f, 0, 33}, {0.01f, -6713, 33}, {-24.0f, 0, 240}, {-24.01f, -6713, 240},
        {std::numeric_limits<float>::quiet_NaN(), -6713, 240}, {0.0f, 0, 0}, {-0.04f, 0, 0}, {-0.06f, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ORVEX2_PFX_SetExtAtten(0, kPfxSlot, c.db), c.result) << c.db;
        EXPECT_EQ(StoredExtAtt(), c.stored) << c.db;  // stored at once
    }
    ASSERT_EQ(ORVEX2_PFX_SetExtAtten(0, kPfxSlot, -3.25f), 0);
    float att = 0;
    ASSERT_EQ(ORVEX2_PFX_GetExtAtten(0, kPfxSlot, &att), 0);
    // The value read back is the rounded one, 33 tenths.
    EXPECT_FLOAT_EQ(att, -3.3f);
    Device().log().clear();
    EXPECT_EQ(ORVEX2_PFX_SetExtAtten(0, kPfxSlot, -3.3f), 0);  // the same byte: nothing to store
    EXPECT_TRUE(Traffic().empty());
    EXPECT_EQ(ORVEX2_PFX_SetExtAtten(0, kTbxSlot, -3.3f), -9014);
}

TEST_F(PfxTest, NoAttenuationEntry) {
    auto c = sim::pfx::demoContent();
    c.extAtt.reset();
    Start({}, c);
    float att = 5;
    // Without the entry a read fails and zeroes the output, yet the set below still returns 0.
    EXPECT_EQ(ORVEX2_PFX_GetExtAtten(0, kPfxSlot, &att), -6712);
    EXPECT_EQ(att, 0.0f);
    EXPECT_EQ(ORVEX2_PFX_SetExtAtten(0, kPfxSlot, -1.0f), 0);
}

TEST_F(PfxTest, NoCommandsLeavesTheOutputs) {
    auto c = sim::pfx::demoContent();
    c.withCommands = false;
    Start({}, c);
    Curve g;
    // Success is returned although nothing was written, so a caller cannot tell this case from the
    // result.
    ASSERT_EQ(Get(1, g), 0);
    EXPECT_EQ(g.range, 0xEE);
    EXPECT_EQ(g.v[0], 1);
    EXPECT_EQ(Set(1, 0, 500, 500, 0, 0, 1000), 0);
}

TEST_F(PfxTest, VolatileModeStoresTheAttenuationAlone) {
    Start();
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    const auto mem = Memory(kPfxSlot);
    ASSERT_EQ(Set(1, 1, 500, 250, 750, 250, 500), 0);
    EXPECT_EQ(Memory(kPfxSlot), mem);  // the module changed, its memory not
    EXPECT_EQ(Dac(kPfxSlot, kDelay1).output(1), 600);

    // The attenuation goes to memory at once even in this mode, and must go alone: storing the
    // whole image would make the curve's change permanent and leave the rollback nothing to undo.
    ASSERT_EQ(ORVEX2_PFX_SetExtAtten(0, kPfxSlot, -2.0f), 0);
    const auto stored = Memory(kPfxSlot);
    EXPECT_EQ(stored[DataOffsetOf(kPfxSlot, "ExtAtt")], 20);
    // The curve's pending change stays pending: not in the memory, and a rollback undoes it.
    EXPECT_EQ(stored[DataOffsetOf(kPfxSlot, "TB1Idx")], 0);
    // The low byte is the telling one: a stored 750 would show 0xEE here.
    EXPECT_EQ(stored[DataOffsetOf(kPfxSlot, "P1SPml") + 1], 0);
    // The rollback reaches the hardware too, taking the pulse delay output from 600 back to 0,
    // while the attenuation, already permanent, survives.
    ASSERT_EQ(ORVEX2_FWR_RollBackToPermanentValues(0), 0);
    EXPECT_EQ(Dac(kPfxSlot, kDelay1).output(1), 0);
    Curve g;
    ASSERT_EQ(Get(1, g), 0);
    EXPECT_EQ(g.range, 0);
    float att = 0;
    ASSERT_EQ(ORVEX2_PFX_GetExtAtten(0, kPfxSlot, &att), 0);
    EXPECT_FLOAT_EQ(att, -2.0f);
}

}  // namespace
}  // namespace pwtest
