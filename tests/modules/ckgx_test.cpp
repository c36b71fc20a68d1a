// The oscillator with delay against the simulator's CKGX: AUX suspension around sequencer
// changes, the sequencer wait on the virtual clock, hardware errors through the status, delays
// and routing, trigger modes with and without synchronisation, decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "osc_fixture.h"
#include "orvex2_lib.h"

namespace osctest {
namespace {

// Exercises what the delay module adds: per-output delays and routing, synchronisation, status
// errors, and sequencer changes made while the AUX input is disabled. The tests steer the
// simulated controller through its state, error word, busy count and refused command, then check
// the returned code, the bytes written and the stored entries. A delay is kept twice, as the
// requested time and as a number of coarse steps, so a new step size can be applied without losing
// the request. Waits run on a virtual clock, which makes their length exact.
class CkgxTest : public CkgxFixture {
protected:
    std::vector<std::vector<uint8_t>> Sent() { return SentTo(kCkgxSlot); }
    // Reads one output's settings back through the exported call. It uses EXPECT because ASSERT
    // cannot be used in a function that returns a value; after a failure the caller still gets the
    // structure.
    ckgx::OutputInfo Output(uint8_t i) {
        ckgx::OutputInfo o;
        EXPECT_EQ(ORVEX2_CKGX_GetSeqOutputInfos(0, kCkgxSlot, i, &o.delayed, &o.forcedUndelayed, &o.combination,
                                                &o.masked, &o.coarseNs, &o.fine),
                  0);
        return o;
    }
};

using Bytes = std::vector<std::vector<uint8_t>>;

TEST_F(CkgxTest, GetsFromTheCachedList) {
    Start();
    Controller(kCkgxSlot).writes.clear();
    uint16_t divider = 0;
    uint8_t preSync = 0, mask = 0;
    ASSERT_EQ(ORVEX2_CKGX_GetBurstValues(0, kCkgxSlot, &divider, &preSync, &mask), 0);
    EXPECT_EQ(divider, 10);
    EXPECT_EQ(preSync, 2);
    EXPECT_EQ(mask, 3);
    int mode = -1;
    uint8_t sync = 9;
    ASSERT_EQ(ORVEX2_CKGX_GetFreqTrigMode(0, kCkgxSlot, &mode, &sync), 0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(sync, 0);
    const auto delayed = Output(1);
    EXPECT_EQ(delayed.delayed, 1);
    EXPECT_EQ(delayed.forcedUndelayed, 0);
    EXPECT_EQ(delayed.combination, 0x02);
    // 2.1 ns is three coarse steps of 0.7 ns. The step itself is reported in seconds, as 7e-10.
    EXPECT_DOUBLE_EQ(delayed.coarseNs, 2.1);
    EXPECT_EQ(delayed.fine, 5);
    const auto plain = Output(0);
    EXPECT_EQ(plain.delayed, 0);
    EXPECT_EQ(plain.combination, 0x01);
    double step = 0;
    uint8_t fine = 0;
    ASSERT_EQ(ORVEX2_CKGX_GetDelayUnits(0, kCkgxSlot, &step, &fine), 0);
    EXPECT_DOUBLE_EQ(step, 7e-10);
    EXPECT_EQ(fine, 32);
    ckgx::OutputInfo none;
    EXPECT_EQ(ORVEX2_CKGX_GetSeqOutputInfos(0, kCkgxSlot, 8, &none.delayed, &none.forcedUndelayed, &none.combination,
                                            &none.masked, &none.coarseNs, &none.fine),
              -5072);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(ORVEX2_CKGX_GetFreqTrigMode(0, kCkgSlot, &mode, &sync), -9019);
}

TEST_F(CkgxTest, Decoders) {
    // -7 counts as free running and is no error. 4 and 300 are refused but still get the text
    // "unknown value"; the plain oscillator's decoder leaves the buffer alone for values beyond a
    // byte.
    struct Aux {
        int value;
        int result;
        const char* text;
    } aux[] = {{-7, 0, "free running"}, {3, 0, "disabled"}, {2, 0, "running on AUX IN low"},
               {4, -5064, "unknown value"}, {300, -5064, "unknown value"}};
    for (const auto& c : aux) {
        char text[ORVEX2_CKG_TEXT_SIZE] = "";
        EXPECT_EQ(ORVEX2_CKGX_DecodeAUXINSequencerCtrl(c.value, text), c.result) << c.value;
        EXPECT_STREQ(text, c.text);
    }
    // The state is a set of bits whose texts are joined from the lowest bit up: 0x12 is 0x02,
    // busy, and 0x10, errorcode pending. Bits without a text are gathered into one number at the
    // end, so 0x104 gives a single unknown state and 0x183 leaves 0x100 over.
    struct State {
        int state;
        const char* text;
    } states[] = {{0, "OK"},
                  {0x12, "busy, errorcode pending"},
                  {0x81, "initialising, PLL not locked"},
                  {0x60, "updating firmware, FRAM write-protected"},
                  {0x104, "unknown state 0x104"},
                  {0x183, "initialising, busy, PLL not locked, unknown state 0x100"}};
    for (const auto& s : states) {
        char text[ORVEX2_CKGX_STATE_TEXT_SIZE] = "";
        EXPECT_EQ(ORVEX2_CKGX_DecodeModuleState(s.state, text), 0);
        EXPECT_STREQ(text, s.text);
    }
    char text[ORVEX2_CKGX_STATE_TEXT_SIZE] = "";
    // -1 sets every bit and so asks for each text at once; the result still has to fit with its
    // terminating zero.
    EXPECT_EQ(ORVEX2_CKGX_DecodeModuleState(-1, text), 0);
    EXPECT_LT(std::strlen(text), size_t(ORVEX2_CKGX_STATE_TEXT_SIZE));
}

TEST_F(CkgxTest, ModuleRegisters) {
    Start();
    auto& c = Controller(kCkgxSlot);
    c.firmwareVersion = 0xCCCCCCCC;
    uint32_t version = 0;
    ASSERT_EQ(ORVEX2_CKGX_GetFWVersion(0, kCkgxSlot, &version), 0);
    EXPECT_EQ(version, 1u);
    c.firmwareVersion = 0x02010017;
    ASSERT_EQ(ORVEX2_CKGX_GetFWVersion(0, kCkgxSlot, &version), 0);
    EXPECT_EQ(version, 0x02010017u);
    // The top bit is separate from the frequency: with it set, stable is 0, and the remaining
    // 0x1000 is 4096 Hz.
    c.triggerFrequency = 0x80001000;
    uint8_t stable = 9;
    int hz = 0;
    ASSERT_EQ(ORVEX2_CKGX_GetTrigSyncFreq(0, kCkgxSlot, &stable, &hz), 0);
    EXPECT_EQ(stable, 0);
    EXPECT_EQ(hz, 4096);
    const uint64_t before = clock_.slept();
    uint16_t values[8] = {};
    ASSERT_EQ(ORVEX2_CKGX_GetHWParams(0, kCkgxSlot, values), 0);
    EXPECT_EQ(std::vector<uint16_t>(values, values + 8),
              (std::vector<uint16_t>{250, 260, 999, 5000, 12000, 3300, 1500, 1}));
    EXPECT_EQ(clock_.slept() - before, 50u);
    c.state = 0x12;
    c.errorWord = -8;
    uint16_t state = 0;
    int16_t error = 0;
    ASSERT_EQ(ORVEX2_CKGX_GetStatusError(0, kCkgxSlot, &state, &error), 0);
    EXPECT_EQ(state, 0x12);
    // The module's error word is added to -5100, so -8 becomes -5108. The call itself returns 0,
    // because reading a pending error is no failure.
    EXPECT_EQ(error, -5108);
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(Lines().back(), "CKGX: hardware error detected: -5108 =   CKGX HW: burst length error\n");
}

TEST_F(CkgxTest, BurstValuesGoOutWithTheAuxInputDisabled) {
    Start();
    EXPECT_EQ(ORVEX2_CKGX_SetBurstValues(0, kCkgxSlot, 255, 255, 0), -5060);
    EXPECT_EQ(ORVEX2_CKGX_SetBurstValues(0, kCkgxSlot, 0, 0, 0), -5059);
    Sent();
    ASSERT_EQ(ORVEX2_CKGX_SetBurstValues(0, kCkgxSlot, 300, 255, 0x0F), 0);
    // The divider is sent less one in two bytes, low byte first: 300 becomes 299, or 0x012B, hence
    // 0x2B, 0x01. This is why a pre-sync value of 255 passes here but not with a divider of 255.
    EXPECT_EQ(Sent(), (Bytes{{0x0D, 0, 3}, {0x10, 0x2B, 0x01, 255, 0x0F}, {0x0D, 0, 1}}));
    uint16_t divider = 0;
    uint8_t preSync = 0, mask = 0;
    ASSERT_EQ(ORVEX2_CKGX_GetBurstValues(0, kCkgxSlot, &divider, &preSync, &mask), 0);
    EXPECT_EQ(divider, 300);
    // The AUX setting itself never changed: the module memory keeps AUX-IN 1.
    EXPECT_EQ(StoredData(kCkgxSlot, size_t(EntryIndex(kCkgxSlot, 0x10, 0x0D))), (std::vector<uint8_t>{0x0D, 0, 1}));
    EXPECT_EQ(StoredData(kCkgxSlot, size_t(EntryIndex(kCkgxSlot, 0x10, 0x10))),
              (std::vector<uint8_t>{0x10, 0x2B, 0x01, 255, 0x0F}));
}

TEST_F(CkgxTest, ASequencerThatStaysBusyEndsTheWait) {
    Start();
    auto& c = Controller(kCkgxSlot);
    c.busyReads = 1000000;
    const uint64_t before = clock_.slept();
    EXPECT_EQ(ORVEX2_CKGX_SetBurstValues(0, kCkgxSlot, 20, 1, 0), -5076);
    // The wait is bounded at 998 pauses of 25 on the virtual clock and then ends with -5076.
    EXPECT_EQ(clock_.slept() - before, 998u * 25u);
    // The AUX input was given back.
    EXPECT_EQ(c.writes.back(), (std::vector<uint8_t>{0x0D, 0, 1}));
}

TEST_F(CkgxTest, APendingHardwareErrorComesBackFromEverySet) {
    Start();
    auto& c = Controller(kCkgxSlot);
    c.state = 0x10;
    c.errorWord = -3;
    Sent();
    EXPECT_EQ(ORVEX2_CKGX_SetOutNSyncEnable(0, kCkgxSlot, 0x0F, 0, 0), -5103);
    // The masks were written although an error was pending; the status is read after the write, so
    // -5103 does not mean that nothing was sent.
    EXPECT_EQ(Sent().front(), (std::vector<uint8_t>{0x0E, 0x0F, 0, 0}));
    EXPECT_EQ(ORVEX2_CKGX_SetAUXIOSequencerCtrl(0, kCkgxSlot, 1, 3), -5103);
    // The AUX output accepts 0 and 1, the AUX input 0 to 3. Values beyond that return their own
    // codes even while the hardware error is pending.
    EXPECT_EQ(ORVEX2_CKGX_SetAUXIOSequencerCtrl(0, kCkgxSlot, 2, 0), -5063);
    EXPECT_EQ(ORVEX2_CKGX_SetAUXIOSequencerCtrl(0, kCkgxSlot, 0, 4), -5064);
}

TEST_F(CkgxTest, ARefusedWriteLeavesCacheAndModuleAsTheyWere) {
    Start();
    const auto cache = Cache(kCkgxSlot);
    const std::vector<uint8_t> memory(device_->memory(kCkgxSlot)->bytes().begin(),
                                      device_->memory(kCkgxSlot)->bytes().end());
    Controller(kCkgxSlot).refuseCommand = 0x0E;
    EXPECT_LT(ORVEX2_CKGX_SetOutNSyncEnable(0, kCkgxSlot, 0x0F, 0, 0), -3000);
    Controller(kCkgxSlot).refuseCommand = 0x12;
    EXPECT_LT(ORVEX2_CKGX_SetSeqOutputInfos(0, kCkgxSlot, 1, 1, 0x02, 0, 7.0, 5), -3000);
    const auto after = Cache(kCkgxSlot);
    // The routing went out before the refused coarse delay; the requested delay stays as it was.
    const int requested = EntryIndex(kCkgxSlot, 0x00, 0x14, 1);
    EXPECT_EQ(std::memcmp(&after[size_t(requested)], &cache[size_t(requested)], sizeof cache[0]), 0);
    EXPECT_EQ(std::memcmp(&after[size_t(EntryIndex(kCkgxSlot, 0x10, 0x0E))], &cache[size_t(EntryIndex(kCkgxSlot, 0x10, 0x0E))],
                          sizeof cache[0]),
              0);
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), device_->memory(kCkgxSlot)->bytes().begin()));
}

TEST_F(CkgxTest, NegativeCoarseDelayIsSignAndMagnitude) {
    Start();
    Sent();
    ASSERT_EQ(ORVEX2_CKGX_SetSeqOutputInfos(0, kCkgxSlot, 2, 1, 0x04, 0, -2.5, 0), 0);
    const Bytes sent = Sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::vector<uint8_t>{0x11, 2, 0, 0, 0x04}), sent.end());
    // 2.5 ns is 3.57 steps of 0.7 ns and is rounded to 4. The sign is the top bit of the last
    // byte, so -4 is sent as 4 and 0x80 and not as a two's complement.
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::vector<uint8_t>{0x12, 2, 4, 0, 0, 0, 0, 0x80}), sent.end());
    const auto o = Output(2);
    EXPECT_EQ(o.delayed, 1);
    EXPECT_DOUBLE_EQ(o.coarseNs, -2.5);
    const int requested = EntryIndex(kCkgxSlot, 0x00, 0x14, 2);
    // The request is stored in picoseconds as a two's complement with its low byte first: -2500
    // ends in 0xF63C. It is read back as -2.5 ns, although the four steps sent amount to -2.8 ns.
    EXPECT_EQ(StoredData(kCkgxSlot, size_t(requested)),
              (std::vector<uint8_t>{0x14, 2, 0x3C, 0xF6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
}

TEST_F(CkgxTest, DelayChecks) {
    Start();
    // The step count has 47 bits beside its sign, and 140737488355327 is the largest; the fourth
    // case lies one percent above it. NaN compares false with any limit and 1.0e300 exceeds every
    // integer type, so both must be refused before the conversion to steps. The fine delay ends at
    // 32.
    struct Case {
        uint8_t output, combination;
        double ns;
        uint8_t fine;
        int result;
    } cases[] = {{1, 0, 1.0, 0, -5071},          {8, 1, 1.0, 0, -5072},
                 {1, 2, 1.0, 33, -5073},         {1, 2, 0.7 * 140737488355327.0 * 1.01, 0, -5073},
                 {1, 2, std::nan(""), 0, -5073}, {1, 2, 1.0e300, 0, -5073}};
    Sent();
    for (const auto& c : cases)
        EXPECT_EQ(ORVEX2_CKGX_SetSeqOutputInfos(0, kCkgxSlot, c.output, 1, c.combination, 0, c.ns, c.fine), c.result)
            << c.ns;
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CkgxTest, ExternalTriggerWithoutSynchronisationForcesDelayedOutputsUndelayed) {
    Start();
    ASSERT_EQ(ORVEX2_CKGX_SetFreqTrigMode(0, kCkgxSlot, 0, 0), 0);
    int mode = -1;
    uint8_t sync = 9;
    ASSERT_EQ(ORVEX2_CKGX_GetFreqTrigMode(0, kCkgxSlot, &mode, &sync), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(sync, 0);
    const auto o = Output(1);
    EXPECT_EQ(o.delayed, 1);
    // Forcing is a state beside the settings: the output still counts as delayed and keeps its 2.1
    // ns, which is what lets mode 4 restore it.
    EXPECT_EQ(o.forcedUndelayed, 1);
    EXPECT_DOUBLE_EQ(o.coarseNs, 2.1);
    // Sent as such: undelayed and delayed both carry the combination.
    EXPECT_EQ(StoredData(kCkgxSlot, size_t(EntryIndex(kCkgxSlot, 0x10, 0x11, 1))), (std::vector<uint8_t>{0x11, 1, 2, 0, 2}));
    // An undelayed output gets the complement as its delayed combination.
    EXPECT_EQ(Controller(kCkgxSlot).registers[0x11], (std::vector<uint8_t>{0x11, 7, 0x80, 0, 0x7F}));
    // Back on an internal oscillator the delay returns.
    ASSERT_EQ(ORVEX2_CKGX_SetFreqTrigMode(0, kCkgxSlot, 4, 0), 0);
    const auto again = Output(1);
    EXPECT_EQ(again.delayed, 1);
    EXPECT_EQ(again.forcedUndelayed, 0);
}

TEST_F(CkgxTest, SynchronisingWaitsForThePll) {
    Start();
    auto& c = Controller(kCkgxSlot);
    c.state = 0x80;
    EXPECT_EQ(ORVEX2_CKGX_SetFreqTrigMode(0, kCkgxSlot, 0, 1), -5077);
    int mode = -1;
    uint8_t sync = 0;
    ASSERT_EQ(ORVEX2_CKGX_GetFreqTrigMode(0, kCkgxSlot, &mode, &sync), 0);
    // The new mode is kept although the call failed with -5077, so SynchronizeNow can finish the
    // job once the PLL has locked.
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(sync, 1);
    // The delayed output stays as it is until the synchronisation succeeds.
    EXPECT_EQ(Output(1).forcedUndelayed, 0);
    c.state = 0;
    c.delayUnits = sim::delayUnitAnswer(0x20, 0x0123, 5, 1000000000u, 10);
    ASSERT_EQ(ORVEX2_CKGX_SynchronizeNow(0, kCkgxSlot), 0);
    double step = 0;
    uint8_t fine = 0;
    ASSERT_EQ(ORVEX2_CKGX_GetDelayUnits(0, kCkgxSlot, &step, &fine), 0);
    EXPECT_DOUBLE_EQ(step, 5e-10);
    // 2.1 ns at 0.5 ns a step: 4 steps.
    EXPECT_EQ(c.registers[0x12], (std::vector<uint8_t>{0x12, 1, 4, 0, 0, 0, 0, 0}));
    // 0x20 has to be the last write, after the delays have been sent again in the new step size.
    EXPECT_EQ(c.writes.back(), (std::vector<uint8_t>{0x20}));
}

}  // namespace
}  // namespace osctest
