/*
 * Checks the oscillator's parameter records: when two bursts or two whole records count as equal,
 * how the output and sync bytes map to flags in the bursts, and which burst stands in for an
 * unused one. Coarse delays are compared with a tolerance taken from a step width that each burst
 * reads through a pointer, so most comparisons first link both sides to one step variable. The
 * searches and sums at the end need only the burst lengths.
 */
#include "oscillator/ckg614_params.h"

#include <gtest/gtest.h>

namespace {

// Both records read the same step. It is declared before them, so it is constructed first and
// outlives them.
struct Linked {
    double step = 7e-10;
    TCKG614Params a, b;
    Linked()
    {
        a.Init(&step);
        b.Init(&step);
    }
};

struct DelayCase {
    double step, d1, d2;
    bool equal;
};

class CoarseTolerance : public ::testing::TestWithParam<DelayCase> {};

TEST_P(CoarseTolerance, HalfACoarseStep)
{
    const auto c = GetParam();
    TBurstData x, y;
    x.SetCoarseStepWidthPtr(&c.step);
    y.SetCoarseStepWidthPtr(&c.step);
    x.CoarseDelay = c.d1;
    y.CoarseDelay = c.d2;
    // Equality is checked in both directions, since the tolerance must not depend on which side is
    // asked.
    EXPECT_EQ(x.SeqOutIsEqual(y), c.equal);
    EXPECT_EQ(y.SeqOutIsEqual(x), c.equal);
}

// Steps are in seconds and delays in nanoseconds. The tolerances fit half the step in tenths of a
// nanosecond, rounded to even, plus half a tenth: 0.7 ns gives 3.5, so 4 and 0.45 ns; 0.5 ns gives
// 2.5, so 2 and 0.25 ns.
INSTANTIATE_TEST_SUITE_P(Cases, CoarseTolerance,
                         ::testing::Values(DelayCase{7e-10, 10.5, 10.9, true},  // 0.4 <= 0.45
                                           DelayCase{7e-10, 10.5, 11.2, false},
                                           DelayCase{5e-10, 10.0, 10.2, true},  // 0.2 <= 0.25
                                           DelayCase{5e-10, 10.0, 10.3, false},
                                           DelayCase{5e-10, -3.0, -3.0, true}));

TEST(BurstData, StepWidthFollowsTheFrame)
{
    Linked l;
    l.a.Burst(1).CoarseDelay = 10.0;
    l.b.Burst(1).CoarseDelay = 10.4;
    // The records are not linked again after this change: the step is read through the pointer at
    // each comparison, not stored at Init.
    l.step = 5e-10; // tolerance 0.25 ns
    EXPECT_FALSE(l.a.IsEqual(l.b));
    l.step = 7e-10; // tolerance 0.45 ns
    EXPECT_TRUE(l.a.IsEqual(l.b));
}

TEST(BurstData, NullStepPointerLeavesTheLink)
{
    double step = 7e-10;
    TBurstData x;
    x.SetCoarseStepWidthPtr(&step);
    x.SetCoarseStepWidthPtr(nullptr);
    // A null pointer is ignored rather than taken as a request to unlink.
    EXPECT_EQ(x.pCoarseStepWidth, &step);
}

TEST(BurstData, UnlinkedRecordComparesWithoutCrash)
{
    TBurstData x, y;
    x.CoarseDelay = 1.0;
    y.CoarseDelay = 1.04;
    // Without a link the step counts as 0, which leaves a tolerance of 0.05 ns: 0.04 passes and
    // 0.1 does not.
    EXPECT_TRUE(x.SeqOutIsEqual(y)); // (0 + 0.5) / 10
    y.CoarseDelay = 1.1;
    EXPECT_FALSE(x.SeqOutIsEqual(y));
}

TEST(BurstData, ForcedUndelayedAndBurstLength)
{
    Linked l;
    l.a.Burst(3).ForcedUndelayed = true;
    // ForcedUndelayed takes no part in the comparison. The burst length is left out of
    // SeqOutIsEqual but counts in operator== and in IsEqual.
    EXPECT_TRUE(l.a.IsEqual(l.b));
    l.a.Burst(3).BurstLen = 5;
    EXPECT_TRUE(l.a.Burst(3).SeqOutIsEqual(l.b.Burst(3)));
    EXPECT_FALSE(l.a.Burst(3) == l.b.Burst(3));
    EXPECT_FALSE(l.a.IsEqual(l.b));
}

// Every field that IsEqual compares, changed alone, makes the records differ.
TEST(Params, EachComparedFieldCounts)
{
    using Change = void (*)(TCKG614Params&);
    // Lambdas without captures convert to plain function pointers, so each entry can change one
    // field. A value must differ from the field's default, and a field newly added to IsEqual
    // needs an entry here.
    const Change changes[] = {
        [](TCKG614Params& p) { p.iTrigSrc = 3; },
        [](TCKG614Params& p) { p.iTrigLvl = -100; },
        [](TCKG614Params& p) { p.bTrigExtSync = true; },
        [](TCKG614Params& p) { p.strTrigSrc = "ext"; },
        [](TCKG614Params& p) { p.wOscDiv = 2; },
        [](TCKG614Params& p) { p.bytePreSync = 1; },
        [](TCKG614Params& p) { p.byteSyncMask = 4; },
        [](TCKG614Params& p) { p.bInvertSyncMask = true; },
        [](TCKG614Params& p) { p.byteBurstOut = 0x80; },
        [](TCKG614Params& p) { p.byteSyncEnable = 1; },
        [](TCKG614Params& p) { p.bAUXOutEnable = true; },
        [](TCKG614Params& p) { p.byteAUXInSeqCtrl = 3; },
        [](TCKG614Params& p) { p.Burst(8).SyncEnable = true; },
        [](TCKG614Params& p) { p.Burst(8).Delayed = true; },
        [](TCKG614Params& p) { p.Burst(8).OutCombi = 0x81; },
        [](TCKG614Params& p) { p.Burst(8).MaskedCombi = true; },
        [](TCKG614Params& p) { p.Burst(8).FineDelay = 1; },
        [](TCKG614Params& p) { p.Burst(8).OutEnable = true; },
        [](TCKG614Params& p) { p.Burst(8).CoarseDelay = 5.0; },
        [](TCKG614Params& p) { p.Burst(8).BurstLen = 1; },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        // A fresh pair for each entry keeps the changes from adding up, so a difference can come
        // only from the field just set.
        Linked l;
        EXPECT_TRUE(l.a.IsEqual(l.b));
        changes[i](l.b);
        EXPECT_FALSE(l.a.IsEqual(l.b)) << "change " << i;
        EXPECT_FALSE(l.b.IsEqual(l.a)) << "change " << i;
    }
}

TEST(Params, TrigSrcTextIsCutToItsCapacity)
{
    TCKG614Params p;
    p.SetTrigSrcText(std::string(40, 'x'));
    EXPECT_EQ(p.strTrigSrc.size(), 34u);
}

TEST(Params, OutputAndSyncBytes)
{
    TCKG614Params p;
    p.byteBurstOut = 0xA5;
    p.byteBurstOut2BurstData();
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(p.Burst(i).OutEnable, bool((0xA5 >> (i - 1)) & 1)) << i;
    // Cleared first, so that the value checked below can come only from the burst flags.
    p.byteBurstOut = 0;
    p.BurstData2byteBurstOut();
    EXPECT_EQ(p.byteBurstOut, 0xA5);

    p.byteSyncEnable = 0x03;
    p.byteSyncEnable2BurstData();
    EXPECT_TRUE(p.Burst(1).SyncEnable);
    EXPECT_TRUE(p.Burst(2).SyncEnable);
    EXPECT_FALSE(p.Burst(3).SyncEnable);
    p.Burst(1).BurstLen = 4; // burst 2 stays at length 0
    p.BurstData2byteSyncEnable();
    // Burst 2 has sync enabled but no pulses, so its bit is dropped and 0x03 comes back as 1.
    EXPECT_EQ(p.byteSyncEnable, 1);
}

struct SearchCase {
    std::array<int, 8> lens;
    int ref, expected;
};

class NonZeroSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(NonZeroSearch, BurstThatStandsInTime)
{
    const auto c = GetParam();
    TCKG614Params p;
    for (int j = 1; j <= 8; ++j)
        p.Burst(j).BurstLen = c.lens[size_t(j - 1)];
    EXPECT_EQ(GetIdxOfNonZeroBurstLength(p, c.ref), c.expected);
}

// The burst asked for comes first, then those below it down to 1, then the search goes on from 8
// downwards. With pulses in 5 and 7, asking for 3 therefore finds 7, not the closer 5.
INSTANTIATE_TEST_SUITE_P(Cases, NonZeroSearch,
                         ::testing::Values(SearchCase{{5, 0, 0, 0, 0, 0, 0, 0}, 1, 1},
                                           SearchCase{{5, 3, 0, 0, 0, 0, 0, 0}, 4, 2},  // nearest below
                                           SearchCase{{0, 0, 0, 0, 7, 0, 2, 0}, 3, 7},  // from 8 down
                                           SearchCase{{0, 0, 0, 0, 7, 0, 0, 0}, 1, 5},
                                           SearchCase{{0, 0, 0, 0, 0, 0, 0, 0}, 6, 6},  // none: itself
                                           SearchCase{{1, 1, 1, 1, 1, 1, 1, 1}, 0, 1})); // out of range

TEST(Params, NonZeroCountAndPeriod)
{
    TCKG614Params p;
    EXPECT_EQ(GetNonZeroBurstsCount(p), 0);
    p.Burst(2).BurstLen = MaxBurstLength;
    p.Burst(8).BurstLen = MaxBurstLength;
    EXPECT_EQ(GetNonZeroBurstsCount(p), 2);
    // The cast makes the expected product 64 bits wide, like a sum that may pass the range of int.
    EXPECT_EQ(PulsesPerPeriod(p), 2 * int64_t(MaxBurstLength));
}

} // namespace
