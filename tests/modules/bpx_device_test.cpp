// The wavelength-selector family against the simulator's selector (and the pump beside it):
// constants and their defaults, GUI ranges sent at loading, filter moves with exact traffic in
// the order the module asks, readiness, the pump switched around a move, motors and beam
// position, the calibration table, intensity and firmware codes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <sim/faults.h>
#include <sim/modules/agx_model.h>
#include <sim/modules/bpx_model.h>

#include "orvex2_lib.h"
#include "modules/bpx/bpx_worker.h"
#include "sc_fixture.h"

namespace sctest {
namespace {

using sim::Transfer;
// Pump and selector answer at the same address, so the slot tells them apart in lookups, and the
// command byte does so in logged writes.
constexpr uint8_t k48 = 0x48;

// Builds a command byte with a 32-bit value, highest byte first. With 0x08 and 600000 (0x000927C0)
// it gives 08 00 09 27 C0, which is also how the cache and the stored memory are expected to look.
std::vector<uint8_t> Be32Command(uint8_t cmd, uint32_t v) {
    return {cmd, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Keeps the output order of GetParamRanges: wavelength highest, lowest and step, then the toggle
// wavelength at index 3, then bandwidth and beam position, each as highest, lowest and step.
struct Ranges {
    int v[10];
};

// Base for selector tests. The selector is plugged in each time and the pump only on request, so
// most tests run without a partner that would add traffic.
class BpxTest : public ScFixture {
protected:
    void OpenWith(const sim::bpx::Content& selector = {}, bool withPump = false, const sim::agx::Content& pump = {}) {
        sim::registerModuleFamily("AGX", sim::agx::family(pump));
        sim::registerModuleFamily("BPX", sim::bpx::family(selector));
        auto d = sim::DeviceDescription::demo();
        if (withPump) d.modules.push_back(ModuleAt(kPumpSlot, "AGX", "AGX-21000301"));
        d.modules.push_back(ModuleAt(kSelectorSlot, "BPX", "BPX-21000401"));
        OpenWithMap(d);
    }
    sim::bpx::Controller& Selector() { return Part<sim::bpx::Controller>(kSelectorSlot, k48); }
    sim::agx::Controller& Pump() { return Part<sim::agx::Controller>(kPumpSlot, k48); }
    int GetRanges(Ranges& r) {
        int* v = r.v;
        return ORVEX2_BPX_GetParamRanges(0, kSelectorSlot, v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7, v + 8, v + 9);
    }
    // The first ranges call makes the library load the module. Clearing the log afterwards leaves
    // just the transfers of the call under test. A failed ASSERT here ends this helper but not the
    // test that called it.
    void Load() {
        Ranges r;
        ASSERT_EQ(GetRanges(r), 0);
        Dev().log().clear();
    }
    std::string File(size_t size) { return FirmwareFile(size, 1, 0); }
};

TEST_F(BpxTest, WithoutScalingTablesTheDefaultsAreReported) {
    sim::bpx::Content c;
    c.scaling.reset();
    OpenWith(c);
    Ranges r;
    // The code reports the missing tables, yet all ten outputs are still filled with usable
    // defaults.
    EXPECT_EQ(GetRanges(r), -7101);
    EXPECT_EQ(std::vector<int>(r.v, r.v + 10),
              (std::vector<int>{1000000, 200000, 1000, 1, 20000, 2000, 1000, 400, 0, 1}));
    // Loaded once: the next call answers 0 with the same values.
    EXPECT_EQ(GetRanges(r), 0);
}

TEST_F(BpxTest, RangesComeFromTheModuleAndTheToggleLeavesTheRange) {
    // The entry set next is the toggle wavelength. A value of 1 lies below the lowest wavelength
    // of 400000 and is reported as 389000, 11000 under the range, so no selectable wavelength
    // falls below it.
    sim::bpx::Content c;
    (*c.scaling)[15] = 1;  // below the lowest wavelength
    OpenWith(c);
    Ranges r;
    ASSERT_EQ(GetRanges(r), 0);
    EXPECT_EQ(std::vector<int>(r.v, r.v + 10),
              (std::vector<int>{900000, 400000, 1000, 389000, 20000, 2000, 1000, 400, -400, 2}));
}

TEST_F(BpxTest, UnknownGuiRangesAreSentAtLoading) {
    sim::bpx::Content c;
    // The ready states used elsewhere, such as 0x0140, also carry bit 0x0100. Without it the
    // library has to send the ranges while loading.
    c.state = 0x40;
    OpenWith(c);
    Load();
    ASSERT_TRUE(Selector().guiRanges.has_value());
    // The order differs from GetParamRanges: here the lowest value comes before the highest,
    // wavelength first, then bandwidth.
    EXPECT_EQ(*Selector().guiRanges, (std::array<uint32_t, 4>{400000, 900000, 2000, 20000}));
}

TEST_F(BpxTest, ParametersComeSnappedFromTheCache) {
    sim::bpx::Content c;
    c.wavelength = 700600;
    c.bandwidth = 0;
    OpenWith(c);
    uint32_t w = 0, b = 7;
    ASSERT_EQ(ORVEX2_BPX_GetParameters(0, kSelectorSlot, &w, &b), 0);
    // With a step of 1000, 700600 goes to the nearer 701000.
    EXPECT_EQ(w, 701000u);
    // 0 is below the smallest bandwidth of 2000 but must not be raised to it, because 0 stands for
    // the full spectrum.
    EXPECT_EQ(b, 0u);  // 0 stays 0
}

TEST_F(BpxTest, AMoveSendsBandwidthFirstUnlessTheWavelengthIsSet) {
    // The two states differ only in bit 0x04, which decides which filter moves first.
    for (uint16_t state : {uint16_t(0x0140), uint16_t(0x0144)}) {
        sim::bpx::Content c;
        c.state = state;
        OpenWith(c);
        ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
        Load();
        ASSERT_EQ(ORVEX2_BPX_SetParameters(0, kSelectorSlot, 600400, 8200), 0);
        // The status answer is the state, high byte first, followed by the error word. For 0x0140
        // it reads 01 40 00 00.
        const uint8_t s = uint8_t(state);
        std::vector<Transfer> expected = {Transfer::i2cWrite(k48, {0x05}), Transfer::i2cRead(k48, {0x01, s, 0, 0})};
        // The inputs are snapped before sending: 600400 becomes 600000 and 8200 becomes 8000. The
        // cache must hold the snapped values too.
        const auto wl = Transfer::i2cWrite(k48, Be32Command(0x08, 600000));
        const auto bw = Transfer::i2cWrite(k48, Be32Command(0x09, 8000));
        if (state & 0x04) expected.insert(expected.end(), {wl, bw});
        else expected.insert(expected.end(), {bw, wl});
        EXPECT_TRUE(testsupport::SameTraffic(expected, Traffic())) << state;
        EXPECT_EQ(Cached(kSelectorSlot, k48, 0x08), Be32Command(0x08, 600000));
        EXPECT_EQ(Cached(kSelectorSlot, k48, 0x09), Be32Command(0x09, 8000));
        Restart();
    }
}

TEST_F(BpxTest, TheFullSpectrumIsStoredInStayPermanentMode) {
    OpenWith();
    ASSERT_EQ(ORVEX2_BPX_SetParameters(0, kSelectorSlot, 0, 0), 0);
    EXPECT_EQ(Selector().wavelength, 0u);
    EXPECT_EQ(Selector().bandwidth, 0u);
    // The zeros have to reach the memory unchanged as well. One command is checked at the default
    // place and the other under 0x600.
    EXPECT_EQ(Stored(kSelectorSlot, k48, 0x08), Be32Command(0x08, 0));
    EXPECT_EQ(Stored(kSelectorSlot, k48, 0x09, 0x600), Be32Command(0x09, 0));
    EXPECT_TRUE(MainBlockIntact(kSelectorSlot));
}

TEST_F(BpxTest, AModuleThatIsNotReadyMovesNothing) {
    // One state and error word with the code that all three setters must return. Bit 0x02 is busy;
    // bit 0x01 gives -7103 and wins when both are set, as 0x0143 shows. Bit 0x10 brings in the
    // error word: 0x11FE has the low byte -2 and the high digits 1 and 1, which fits -(7200 + 100
    // + 10 + 2) = -7312.
    struct Case {
        uint16_t state;
        uint16_t error;
        int code;
    } cases[] = {{0x0142, 0, -7107}, {0x0141, 0, -7103}, {0x0143, 0, -7103}, {0x0150, 0x11FE, -7312}};
    for (const Case& c : cases) {
        sim::bpx::Content content;
        OpenWith(content);
        Load();
        // Set after loading, so the module is ready while it loads and the refusal comes from the
        // setters themselves.
        Selector().state = c.state;
        Selector().errorWord = c.error;
        // Only filter writes added by the refused call count, not any made earlier.
        const size_t before = Selector().filterWrites.size();
        EXPECT_EQ(ORVEX2_BPX_SetParameters(0, kSelectorSlot, 500000, 5000), c.code) << c.state;
        EXPECT_EQ(Selector().filterWrites.size(), before);
        EXPECT_EQ(ORVEX2_BPX_SetCalibrationMode(0, kSelectorSlot, 1), c.code);
        EXPECT_EQ(ORVEX2_BPX_SetFRAMWriteProtect(0, kSelectorSlot, 1), c.code);
        EXPECT_EQ(Selector().calibrationMode, 0);
        Restart();
    }
}

TEST_F(BpxTest, AFailedFilterWriteLeavesCacheAndMemoryAndSendsOnlyTheFilterBack) {
    OpenWith();
    Load();
    const auto memory = Memory(kSelectorSlot);
    const auto cached = Cached(kSelectorSlot, k48, 0x09);
    // A copy from before the call. The one entry expected on top of it is the write that sends the
    // filter back, since the stalled command itself does not show up in the list.
    const auto filters = Selector().filterWrites;
    Dev().faults().stallNth(3, sim::RequestMatch::i2c(k48));  // status write, status read, first filter write
    EXPECT_NE(ORVEX2_BPX_SetParameters(0, kSelectorSlot, 500000, 5000), 0);
    EXPECT_EQ(Cached(kSelectorSlot, k48, 0x09), cached);
    // The refused command may have reached the module: the filter is sent back where it was,
    // and the other filter is not moved.
    ASSERT_EQ(Selector().filterWrites.size(), filters.size() + 1);
    // The first byte of a cache entry is its command, so this checks that the bandwidth filter was
    // the one sent back.
    EXPECT_EQ(Selector().filterWrites.back().first, cached.at(0));
    EXPECT_EQ(Memory(kSelectorSlot), memory);
}

// Runs selector and pump together. In automatic mode 1 a filter move may also switch the pump, and
// the order of those writes is the point of most tests here.
class BpxPumpTest : public BpxTest {
protected:
    // Pump in automatic mode with the state given; selector toggle 600000 pm, direction 0.
    void OpenPair(uint32_t wavelength, uint8_t pumpState) {
        sim::bpx::Content s;
        s.wavelength = wavelength;
        sim::agx::Content p;
        p.pumpState = pumpState;
        // Automatic mode; in manual mode 0 a filter move leaves the pump alone.
        p.pumpMode = 1;
        OpenWith(s, true, p);
        ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
        Load();
    }
    // The writes to 0x48 in order: filter commands and pump commands (guard words left out).
    std::vector<std::vector<uint8_t>> Writes() {
        std::vector<std::vector<uint8_t>> out;
        // The log carries the address without its lowest bit, hence the shift: 0x48 becomes 0x24.
        // Reads, two-byte writes such as the guard, and the one-byte status command 0x05 are
        // dropped. Other one-byte commands stay in, so an unexpected one makes the comparison
        // fail.
        for (const auto& t : Traffic())
            if (!t.in() && t.wValue == k48 >> 1 && t.data.size() > 2) out.push_back(t.data);
            else if (!t.in() && t.wValue == k48 >> 1 && t.data.size() == 1 && t.data[0] != 0x05) out.push_back(t.data);
        return out;
    }
};

TEST_F(BpxPumpTest, AMoveIntoTheBoostRangeBoostsAfterTheMove) {
    OpenPair(700000, 1);
    ASSERT_EQ(ORVEX2_BPX_SetParameters(0, kSelectorSlot, 500000, 10000), 0);
    // The pump stays in eco, state 1, while both filters move, and gets boost, state 0, only once
    // the new wavelength is set. The pump's own cache entry must follow, although the call went to
    // the selector.
    EXPECT_EQ(Writes(), (std::vector<std::vector<uint8_t>>{Be32Command(0x09, 10000), Be32Command(0x08, 500000), {0x13, 0, 1}}));
    EXPECT_EQ(Pump().pumpState, 0);
    EXPECT_EQ(Cached(kPumpSlot, k48, 0x13), (std::vector<uint8_t>{0x13, 0, 1}));
}

TEST_F(BpxPumpTest, AMoveOutOfTheBoostRangeGoesEcoBeforeTheMove) {
    OpenPair(500000, 0);
    ASSERT_EQ(ORVEX2_BPX_SetParameters(0, kSelectorSlot, 700000, 10000), 0);
    // The mirror case: the pump has to leave boost before the filters leave the boost range.
    EXPECT_EQ(Writes(), (std::vector<std::vector<uint8_t>>{{0x13, 1, 1}, Be32Command(0x09, 10000), Be32Command(0x08, 700000)}));
    EXPECT_EQ(Pump().pumpState, 1);
}

TEST_F(BpxPumpTest, TheFullSpectrumGoesEcoBeforeAndAfter) {
    OpenPair(500000, 0);
    ASSERT_EQ(ORVEX2_BPX_SetParameters(0, kSelectorSlot, 0, 0), 0);
    // The second eco command is sent although the pump is already in that state.
    EXPECT_EQ(Writes(), (std::vector<std::vector<uint8_t>>{{0x13, 1, 1}, Be32Command(0x09, 0), Be32Command(0x08, 0), {0x13, 1, 1}}));
}

TEST_F(BpxPumpTest, InManualModeThePumpIsLeftAlone) {
    sim::agx::Content p;
    p.pumpMode = 0;
    OpenWith({}, true, p);
    Load();
    // In automatic mode this move would switch the pump to eco. In manual mode its state and its
    // cache entry stay at 0.
    ASSERT_EQ(ORVEX2_BPX_SetParameters(0, kSelectorSlot, 0, 0), 0);
    EXPECT_EQ(Pump().pumpState, 0);
    EXPECT_EQ(Cached(kPumpSlot, k48, 0x13), (std::vector<uint8_t>{0x13, 0, 0}));
}

TEST_F(BpxPumpTest, TheSelectorLinksThePumpAndReadsItsIdentityOnce) {
    OpenWith({}, true, {});  // the pump's description names the QUENRA
    Load();
    Dev().log().clear();
    uint16_t value = 7;
    // The refusal depends on the pump's description, yet this first call to the pump needs no
    // transfer.
    EXPECT_EQ(ORVEX2_AGX_GetOutputStageControl(0, kPumpSlot, &value), -7017);
    EXPECT_TRUE(Traffic().empty());  // identity and link came with the selector's loading
}

TEST_F(BpxPumpTest, ThePumpLoadsTheSelectorItLinks) {
    OpenWith({}, true, {});
    uint8_t s = 0, m = 0;
    // Here the pump is used first. Loading it also loads its partner, so the ranges call below is
    // answered from memory, toggle wavelength included.
    ASSERT_EQ(ORVEX2_AGX_GetPumpPowerState(0, kPumpSlot, &s, &m), 0);
    Dev().log().clear();
    Ranges r;
    ASSERT_EQ(GetRanges(r), 0);
    EXPECT_TRUE(Traffic().empty());
    EXPECT_EQ(r.v[3], 600000);
}

TEST_F(BpxTest, BeamPositionsAreSnappedToTheirLimits) {
    OpenWith();  // horizontal: module 0 motor 2, vertical: motor 3; -400..400 step 2
    // With steps of 2 from -400, 399 lies halfway between 398 and 400 and goes up. 398 is already
    // on a step and stays.
    Selector().positions[{0, 3}] = 399;
    Selector().positions[{0, 2}] = 398;
    int16_t v = 0, h = 0;
    ASSERT_EQ(ORVEX2_BPX_GetBeamPos(0, kSelectorSlot, &v, &h), 0);
    EXPECT_EQ(v, 400);
    EXPECT_EQ(h, 398);
}

TEST_F(BpxTest, SettingTheBeamMovesVerticalThenHorizontalAfterTheMove) {
    OpenWith();
    Load();
    // Keeps the selector busy after a move, so the second motor may start only after the call has
    // waited. The time slept below proves that wait.
    Selector().busyAfterMove = 3;
    ASSERT_EQ(ORVEX2_BPX_SetBeamPos(0, kSelectorSlot, 399, 450), 0);
    // Each entry is module, motor and position. The vertical 399 is snapped to 400, and the
    // horizontal 450 is cut to the limit of 400.
    EXPECT_EQ(Selector().moves, (std::vector<std::array<int, 3>>{{0, 3, 400}, {0, 2, 400}}));
    EXPECT_GE(clock_.slept(), 3u);
}

TEST_F(BpxTest, AFailedVerticalMoveIsNotFollowedByTheHorizontal) {
    OpenWith();
    Load();
    // Set after loading. The busy state stops the vertical move, and its code is returned without
    // trying the horizontal one.
    Selector().state = 0x0142;  // busy
    EXPECT_EQ(ORVEX2_BPX_SetBeamPos(0, kSelectorSlot, 10, 10), -7107);
    EXPECT_TRUE(Selector().moves.empty());
}

TEST_F(BpxTest, AMotorAnswerForAnotherMotorIsAnError) {
    OpenWith();
    Selector().positions[{0, 3}] = 100;
    // The selector names a different motor in its answer. The call reports -7109 but still hands
    // over the position it received.
    Selector().echoWrong = true;
    int16_t v = 0, h = 0;
    EXPECT_EQ(ORVEX2_BPX_GetBeamPos(0, kSelectorSlot, &v, &h), -7109);
    EXPECT_EQ(v, 100);  // still returned
}

TEST_F(BpxTest, WithoutBeamShiftMotorsTheArgumentCodeIsGiven) {
    sim::bpx::Content c;
    // The module has a motor, but none for shifting the beam, so reading and setting are both
    // refused and the outputs keep their 5.
    c.motors = {{0, 1, "Filter"}};
    OpenWith(c);
    int16_t v = 5, h = 5;
    EXPECT_EQ(ORVEX2_BPX_GetBeamPos(0, kSelectorSlot, &v, &h), -7202);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(ORVEX2_BPX_SetBeamPos(0, kSelectorSlot, 0, 0), -7202);
}

TEST_F(BpxTest, MoreMotorsThanTheTableHoldsAreRefused) {
    // The entry set next raises the motor count to 9. Loading fails with -7106, and beam calls
    // afterwards behave as if there were no beam motors.
    sim::bpx::Content c;
    (*c.scaling)[1] = 9;
    OpenWith(c);
    Ranges r;
    EXPECT_EQ(GetRanges(r), -7106);
    int16_t v = 5, h = 5;
    EXPECT_EQ(ORVEX2_BPX_GetBeamPos(0, kSelectorSlot, &v, &h), -7202);
}

TEST_F(BpxTest, TableSizeIsCutToTheAxes) {
    // The wavelength axis is widened to 200000..1000000. With a step of 1000 that is 800000 / 1000
    // + 1 = 801 points; bandwidth 2000..20000 gives 18000 / 1000 + 1 = 19.
    sim::bpx::Content c;
    (*c.scaling)[3] = 200000;
    (*c.scaling)[4] = 1000000;
    OpenWith(c);
    ASSERT_EQ(ORVEX2_BPX_SetCalTableSize(0, kSelectorSlot, 5000, 5000, 7), 0);
    // The counts go out high byte first, 801 as 0x0321 and 19 as 0x0013. The last argument, 7, is
    // sent as 1.
    EXPECT_EQ(Selector().lastTableSize, (std::vector<uint8_t>{0x03, 0x21, 0x00, 0x13, 0x01}));  // 801, 19
    uint16_t w = 0, b = 0;
    ASSERT_EQ(ORVEX2_BPX_GetCalTableSize(0, kSelectorSlot, &w, &b), 0);
    EXPECT_EQ(w, 801);
    EXPECT_EQ(b, 19);
    // A count of 0xFFFF from the module is reported to the caller as 0.
    Selector().wlCount = 0xFFFF;
    ASSERT_EQ(ORVEX2_BPX_GetCalTableSize(0, kSelectorSlot, &w, &b), 0);
    EXPECT_EQ(w, 0);
}

TEST_F(BpxTest, AnErrorAfterTheTableSizeIsTheShortCode) {
    OpenWith();
    Load();
    Selector().state = 0x0150;
    // Only the low byte enters the short code: 0xF0 is -16, which gives -7100 - 16 = -7116. The
    // setters refused for readiness return the composed form instead.
    Selector().errorWord = 0x00F0;  // -16: calibration mode error
    EXPECT_EQ(ORVEX2_BPX_SetCalTableSize(0, kSelectorSlot, 3, 2, 0), -7116);
    EXPECT_EQ(ORVEX2_BPX_SetCalPointValues(0, kSelectorSlot, 0, 0, 1, 1), -7116);
}

TEST_F(BpxTest, CalibrationPointsBothWays) {
    OpenWith();
    uint32_t w = 0, b = 0;
    int16_t v = 0, h = 0;
    ASSERT_EQ(ORVEX2_BPX_GetCalPointInfo(0, kSelectorSlot, 2, 1, &w, &b, &v, &h), 0);
    EXPECT_EQ(w, 600000u);
    EXPECT_EQ(b, 10000u);
    // The expected offsets mirror the indices, 21 for point 2, 1. The call with -1, -1 gives 11,
    // which fits point 1, 1 in the same pattern.
    EXPECT_EQ(v, 21);
    EXPECT_EQ(h, -21);
    ASSERT_EQ(ORVEX2_BPX_GetCalPointInfo(0, kSelectorSlot, -1, -1, &w, &b, &v, &h), 0);
    EXPECT_EQ(v, 11);
    Dev().log().clear();
    ASSERT_EQ(ORVEX2_BPX_SetCalPointValues(0, kSelectorSlot, 2, 1, 5, -6), 0);
    // The call takes vertical before horizontal, but the command carries them the other way round:
    // -6 as 0xFFFA, then 5. Reading the point back below shows that the answer is swapped to
    // match.
    EXPECT_EQ(Traffic().front(), Transfer::i2cWrite(k48, {0x17, 0, 2, 0, 1, 0xFF, 0xFA, 0, 5}));  // horizontal first
    ASSERT_EQ(ORVEX2_BPX_GetCalPointInfo(0, kSelectorSlot, 2, 1, &w, &b, &v, &h), 0);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(h, -6);
}

TEST_F(BpxTest, AnAnswerForAnotherPointLeavesTheOutputs) {
    OpenWith();
    // Unlike a motor position with a wrong echo, which is still returned, a calibration point for
    // other indices is dropped and the outputs keep their 1.
    Selector().echoWrong = true;
    uint32_t w = 1, b = 1;
    int16_t v = 1, h = 1;
    EXPECT_EQ(ORVEX2_BPX_GetCalPointInfo(0, kSelectorSlot, 1, 1, &w, &b, &v, &h), -7118);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(v, 1);
}

TEST_F(BpxTest, IntensityIsMeasuredThenRead) {
    OpenWith();
    Load();
    const uint64_t before = clock_.slept();
    uint32_t raw = 0;
    float intensity = 0;
    ASSERT_EQ(ORVEX2_BPX_GetIntensity(0, kSelectorSlot, &raw, &intensity), 0);
    // 0x1A starts the measurement, and 0x0E then asks for the result. 0x1900 is 6400, highest byte
    // first.
    EXPECT_TRUE(testsupport::SameTraffic({Transfer::i2cWrite(k48, {0x1A}), Transfer::i2cWrite(k48, {0x0E}),
                                        Transfer::i2cRead(k48, {0, 0, 0x19, 0x00})},
                                       Traffic()));
    EXPECT_EQ(raw, 6400u);
    EXPECT_FLOAT_EQ(intensity, bpx::IntensityOf(6400));
    // Exactly one wait of 15 ms is expected in the whole call; a missing or a repeated wait would
    // fail.
    EXPECT_EQ(clock_.slept() - before, 15u);
}

TEST_F(BpxTest, AnIntensityPeakFollowsTheBeamPosition) {
    sim::bpx::Content c;
    // Centre at vertical 40 and horizontal -60, width 100, top 20.1, floor 0.1. One width off, the
    // bell shape gives 0.1 + 20 / sqrt(e) = 12.231. The paraboloid is half the top there, and 150
    // off it would be negative (1 - 1.5 * 1.5 / 2), so the floor applies.
    c.peak = sim::IntensityPeak{40, -60, 100, false, 20.1, 0.1};
    OpenWith(c);
    const struct {
        bool paraboloid;
        int v, h;
        float intensity;
    } cases[] = {
        {false, 40, -60, 20.1f},
        {false, 140, -60, 12.231f},  // one width off: floor + (top - floor) / sqrt(e)
        {false, 40, 40, 12.231f},
        {false, -400, 400, 0.1f},    // far away: the floor
        {true, 140, -60, 10.05f},    // top (1 - 1/2)
        {true, 40, 90, 0.1f},        // beyond its edge: the floor
    };
    for (const auto& k : cases) {
        Selector().peak->paraboloid = k.paraboloid;
        // The positions in the table are even and within -400..400, so snapping does not shift
        // them and the expected intensities hold exactly there.
        ASSERT_EQ(ORVEX2_BPX_SetBeamPos(0, kSelectorSlot, int16_t(k.v), int16_t(k.h)), 0);
        uint32_t raw = 0;
        float intensity = 0;
        ASSERT_EQ(ORVEX2_BPX_GetIntensity(0, kSelectorSlot, &raw, &intensity), 0);
        // The tolerance is 0.2 percent of the expected value, so it stays tight at the floor of
        // 0.1 too.
        EXPECT_NEAR(intensity, k.intensity, 0.002 * k.intensity) << k.v << "|" << k.h;
    }
}

TEST_F(BpxTest, TypeStatusAndVersion) {
    OpenWith();
    int type = 0;
    ASSERT_EQ(ORVEX2_BPX_GetModuleType(0, kSelectorSlot, &type), 0);
    EXPECT_EQ(type, 1);
    uint32_t version = 0;
    ASSERT_EQ(ORVEX2_BPX_GetFWVersion(0, kSelectorSlot, &version), 0);
    EXPECT_EQ(version, 0x00030007u);
    Selector().state = 0x0150;
    // Low byte 0xFC is -4 and the high digits are 2 and 3, which fits -(7200 + 200 + 30 + 4) =
    // -7434.
    Selector().errorWord = 0x23FC;
    uint16_t state = 0;
    int16_t error = 0;
    ASSERT_EQ(ORVEX2_BPX_GetStatusError(0, kSelectorSlot, &state, &error), 0);
    EXPECT_EQ(state, 0x0150);
    EXPECT_EQ(error, -7434);
}

TEST_F(BpxTest, FirmwareErrorsTakeTheSelectorsCodes) {
    OpenWith();
    EXPECT_EQ(ORVEX2_BPX_UpdateFirmware(0, kSelectorSlot, "sc_no_such_file.bin"), -7151);
    // Frame 0 is the head. An error there uses the low byte alone, 0xF2 = -14, giving -7114. The
    // same word after data frame 1 also takes in the high digits 1 and 1, giving -7324.
    Selector().firmwareReceiver.errorAtFrame = 0;
    Selector().firmwareReceiver.errorWord = 0x11F2;
    EXPECT_EQ(ORVEX2_BPX_UpdateFirmware(0, kSelectorSlot, File(100).c_str()), -7114);  // short code after the head
    // A fresh device for each fault, so settings made on the previous receiver do not carry over.
    Restart();
    OpenWith();
    Selector().firmwareReceiver.errorAtFrame = 1;
    Selector().firmwareReceiver.errorWord = 0x11F2;
    EXPECT_EQ(ORVEX2_BPX_UpdateFirmware(0, kSelectorSlot, File(100).c_str()), -7324);  // composed after a frame
    Restart();
    OpenWith();
    Selector().firmwareReceiver.stuckBusy = true;
    EXPECT_EQ(ORVEX2_BPX_UpdateFirmware(0, kSelectorSlot, File(100).c_str()), -7113);
}

TEST_F(BpxTest, OtherModulesAreRefused) {
    OpenWith();
    uint32_t w, b;
    // The selector calls answer a foreign module with -9016, the pump calls with -9017.
    EXPECT_EQ(ORVEX2_BPX_GetParameters(0, 100, &w, &b), -9016);
}

}  // namespace
}  // namespace sctest
