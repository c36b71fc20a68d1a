// The selector frame's readiness wait on a scripted module and a virtual clock, the trace ring,
// the shown intensity, the re-optimisation's remaining time and the companion pump's slots.
#include <gtest/gtest.h>

#include "selector/bpx_state.h"

#include <deque>
#include <vector>

namespace {

// A module answering the scripted (state, error) reads in turn, the last one from then on;
// a code other than 0 makes the read fail. The pauses advance the virtual clock.
struct ScriptedModule {
    struct Answer {
        uint16_t state;
        int16_t error = 0;
        int code = 0;
    };
    std::deque<Answer> answers;
    int reads = 0;
    std::vector<int> pauses;
    int64_t now = 0;

    // The three callbacks capture this, so the module must stay in place and outlive the readiness
    // object built here.
    TBPXReadiness Readiness() {
        return TBPXReadiness(
            [this](uint16_t& s, int16_t& e) {
                ++reads;
                // The answer is copied because pop_front destroys the element that front() refers
                // to. The last one is never popped, so a wait may read more often than the script
                // is long; the script itself must not be empty.
                const Answer a = answers.front();
                if (answers.size() > 1) answers.pop_front();
                // A failed read leaves both outputs untouched, so whatever the readiness object
                // reports afterwards is what it kept itself.
                if (a.code == 0) {
                    s = a.state;
                    e = a.error;
                }
                return a.code;
            },
            [this](int ms) {
                pauses.push_back(ms);
                now += ms;
            },
            [this] { return now; });
    }
};

TEST(BpxReadiness, WaitsAsTheStateWordSays) {
    const struct {
        const char* name;
        std::vector<ScriptedModule::Answer> answers;
        bool wait;
        // With wait set, 0 means no limit on the tries. The immediate second read of a pending
        // error is not counted as a try: "pending error gone" allows one try and still makes two
        // reads.
        int tries;
        bool ready;
        int reads;
        // A pause lies between two tries and none follows the last: three busy tries give two
        // pauses of 25 ms, three initialising ones two of 100 ms.
        std::vector<int> pauses;
        TReadyFailure failure;
    } cases[] = {
        {"wavelength set", {{0x0004}}, true, 3, true, 1, {}, TReadyFailure::None},
        {"busy, single check", {{0x0002}}, false, 0, false, 1, {}, TReadyFailure::TriesUsedUp},
        {"busy, three tries", {{0x0002}}, true, 3, false, 3, {25, 25}, TReadyFailure::TriesUsedUp},
        {"initialising pauses longer", {{0x0001}}, true, 3, false, 3, {100, 100}, TReadyFailure::TriesUsedUp},
        {"busy, then ready", {{0x0002}, {0x0002}, {0x0140}}, true, 0, true, 3, {25, 25}, TReadyFailure::None},
        // A pending error that reads 0 is read again at once.
        {"pending error gone", {{0x0010, 0}, {0x0000}}, true, 1, true, 2, {}, TReadyFailure::None},
        {"pending error stays", {{0x0010, -7201}}, true, 2, false, 2, {25}, TReadyFailure::TriesUsedUp},
        // An illegal state ends the wait at once, with a limit or without one.
        {"illegal state", {{0x0200}}, true, 0, false, 1, {}, TReadyFailure::IllegalState},
        {"illegal state, limited", {{0x0204}}, true, 5, false, 1, {}, TReadyFailure::IllegalState},
        // A module that no longer answers ends the wait: the read's code tells why.
        {"lost module", {{0x0002}, {0, 0, -3004}}, true, 0, false, 2, {25}, TReadyFailure::ReadFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedModule module;
        module.answers.assign(c.answers.begin(), c.answers.end());
        TBPXReadiness readiness = module.Readiness();
        EXPECT_EQ(readiness.WaitUntilModuleReady(c.wait, c.tries), c.ready);
        EXPECT_EQ(module.reads, c.reads);
        EXPECT_EQ(module.pauses, c.pauses);
        EXPECT_EQ(readiness.LastFailure(), c.failure);
    }
}

TEST(BpxReadiness, AWaitWithoutLimitEndsAtItsTimeOut) {
    ScriptedModule module;
    module.answers = {{0x0002, 0}};
    TBPXReadiness readiness = module.Readiness();
    readiness.TimeoutMs = 1000;
    EXPECT_FALSE(readiness.WaitUntilModuleReady(true, 0));
    EXPECT_EQ(readiness.LastFailure(), TReadyFailure::TimedOut);
    // The virtual clock moves by the pauses alone, so 40 pauses of 25 ms land exactly on the
    // limit. The reads fall at 0, 25, ... 1000 ms, which makes 41 of them.
    EXPECT_EQ(module.now, 1000);
    EXPECT_EQ(module.reads, 41);
    EXPECT_EQ(readiness.State(), 0x0002);
}

TEST(BpxReadiness, AFailedReadKeepsTheLastState) {
    ScriptedModule module;
    // The first wait consumes the ready answer with error 3, the second meets the failing read.
    // State and error must then still be those of the first, while the read code is the new one.
    module.answers = {{0x0144, 3}, {0, 0, -3004}};
    TBPXReadiness readiness = module.Readiness();
    EXPECT_TRUE(readiness.WaitUntilModuleReady(false, 0));
    EXPECT_FALSE(readiness.WaitUntilModuleReady(false, 0));
    EXPECT_EQ(readiness.State(), 0x0144);
    EXPECT_EQ(readiness.LastError(), 3);
    EXPECT_EQ(readiness.LastReadCode(), -3004);
}

TEST(BpxStateWord, WriteProtectionIsTheClearMemoryBit) {
    // The two words differ only in bit 0x0040: with it clear the module counts as protected, with
    // it set it does not.
    EXPECT_TRUE(bpx_state::IsWriteProtected(0x0100));
    EXPECT_FALSE(bpx_state::IsWriteProtected(0x0140));
    EXPECT_TRUE(bpx_state::IsReady(0x01C4));
    EXPECT_FALSE(bpx_state::IsReady(0x0010));
}

TEST(BpxTrace, TheRingWrapsAfterItsPoints) {
    TIntensityTrace trace;
    trace.Clear();
    EXPECT_EQ(trace.CurrentIdx(), -1);
    // The index starts at -1, so the first Advance yields slot 0 and the 3600th slot 3599. One
    // more wraps to slot 0 and writes time 3600 there.
    for (int i = 0; i < TIntensityTrace::kPoints + 1; ++i) trace.Advance().time = static_cast<uint32_t>(i);
    EXPECT_EQ(trace.CurrentIdx(), 0);
    // For the full ring this is the highest index, one less than kPoints, and wrapping does not
    // lower it.
    EXPECT_EQ(trace.IdxCount(), 3599);
    EXPECT_EQ(trace[0].time, 3600u);  // the oldest point overwritten
    trace.Clear();
    EXPECT_EQ(trace.CurrentIdx(), -1);
    EXPECT_EQ(trace.IdxCount(), 0);
    EXPECT_EQ(trace[0].time, 0u);
}

TEST(BpxTrace, ShownIntensity) {
    // Halves go to the even neighbour, so 99.5 shows as 100 but 98.5 as 98. A value too large for
    // an int stops at the largest int instead of overflowing.
    const struct {
        double in;
        int shown;
    } cases[] = {{12345.6, 12300}, {150.4, 150}, {99.5, 100}, {98.5, 98}, {0, 0}, {155, 155}, {1e12, 2147483647}};
    for (const auto& c : cases) EXPECT_EQ(ShownIntensity(c.in), c.shown) << c.in;
}

TEST(BpxTrace, RemainingReOptimisationTime) {
    EXPECT_EQ(RemainingCalPoints(10, 5, 3, 2), 33);
    // This comes to 23800 ms for each of the 33 points.
    EXPECT_EQ(RemainingCalTimeMs(33), 785400);
    // 785400 ms are 13 minutes and 5.4 seconds; the fraction is dropped, not rounded up. A
    // negative time shows as zero.
    EXPECT_EQ(TimeText(785400), "00:13:05");
    EXPECT_EQ(TimeText(3723000), "01:02:03");
    EXPECT_EQ(TimeText(-5), "00:00:00");
}

TEST(BpxCompanionPump, CandidateSlots) {
    // Around selector slot 23 the rows mark both ends of the accepted stretch: 22 and 30 serve, 21
    // and 31 do not. In the higher numbers order alone does not decide, as 200 refuses 100 while
    // 800 accepts 700.
    const struct {
        int selector, pump;
        bool serves;
    } cases[] = {{23, 21, false}, {23, 22, true}, {23, 30, true}, {23, 31, false}, {120, 120, true},
                 {120, 200, true}, {120, 110, false}, {200, 100, false}, {200, 300, true}, {800, 700, true},
                 {800, 900, true}, {200, 1000, true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsCompanionPumpSlot(c.selector, c.pump), c.serves) << c.selector << " " << c.pump;
}

}  // namespace
