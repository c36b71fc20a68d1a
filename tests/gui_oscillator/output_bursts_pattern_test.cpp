/*
 * Checks the model that turns burst lengths, sync mask and frame state into twelve traces of
 * signal levels with names, colours and skip legends. Scenario holds the inputs and Run calculates
 * a fresh set of traces from them, so a test can change p or f and run again. Trace 0 is the main
 * clock, 1 to 8 are the outputs, 9 is sync, 10 is AUX and 11 carries the period and burst marks. A
 * pulse slot is eight samples wide, and a long stretch of pulses is shortened by a break whose
 * legend gives the number of pulses left out.
 */
#include "pattern_support.h"

#include "core/number_rules.h"
#include "oscillator/osc_text.h"
#include "oscillator/vis_drawing.h"

#include <gtest/gtest.h>

using namespace osctest;
using V = std::vector<int>;

namespace {

// Lengths go to bursts 1, 2 and so on, so at most eight fit; the bursts not named keep their
// default length.
struct Scenario {
    TCKG614Params p;
    TOscFrameState f;
    Scenario(std::initializer_list<int> lens, int syncMask = 0)
    {
        int j = 1;
        for (int len : lens)
            p.Burst(j++).BurstLen = len;
        p.byteSyncMask = uint8_t(syncMask);
        for (int k = 1; k <= 8; ++k) {
            // Output k is enabled and carries just burst k, so a test needs to set only what
            // departs from that.
            p.Burst(k).OutEnable = true;
            p.Burst(k).OutCombi = BurstBit(k);
        }
        // 80 MHz makes one pulse 12.5 ns long, the base of the times in the expected texts: 10
        // pulses are 125 ns.
        f.MainClock = 80e6;
    }
    // A min_len of 0 leaves the trace length to the model, while 400 in the first test gives
    // exactly 400 samples.
    TVisPatternArray Run(int min_len = 0) const
    {
        TVisPatternArray vpa;
        CalculateOutputBurstsPattern(vpa, min_len, p, f);
        return vpa;
    }
};

V Marks(const TVisPatternArray& vpa, TSignalLevel lvl) { return SamplesWith(vpa[11].Pattern, lvl); }

TEST(OutputBurstsPattern, TwelveTracesOnOneGrid)
{
    const auto vpa = Scenario({10, 3}).Run(400);
    ASSERT_EQ(vpa.size(), 12u);
    for (size_t t = 0; t < vpa.size(); ++t) {
        EXPECT_EQ(vpa[t].Pattern.size(), 400u);
        // Only the sync trace has a mask, and only the eight output traces name the bursts they
        // show.
        EXPECT_EQ(vpa[t].Mask.size(), t == 9 ? 400u : 0u);
        EXPECT_EQ(vpa[t].PatIdxSet != 0, t >= 1 && t <= 8) << t;
    }
}

TEST(OutputBurstsPattern, TenAndThree)
{
    const Scenario s({10, 3});
    const auto vpa = s.Run();
    // Of the 13 pulses 3 are skipped, which leaves 10 slots or 80 samples per period. The trace
    // spans 2.8 periods: 10 * 22.4 = 224.
    ASSERT_EQ(vpa[0].Pattern.size(), 224u);
    for (size_t t = 0; t <= 10; ++t) {
        EXPECT_EQ(First(Breaks(vpa[t]), 3), (V{24, 104, 184})) << t;
        EXPECT_EQ(First(SkipValues(vpa[t]), 3), (V{3, 3, 3})) << t;
    }
    EXPECT_TRUE(vpa[11].SkipLegend.empty());
    EXPECT_EQ(Marks(vpa, sigPeriod), (V{3, 83, 163}));
    // Burst 2 starts after the 7 slots left of burst 1, and marks sit 3 samples into their slot: 7
    // * 8 + 3 = 59, then every 80 samples.
    EXPECT_EQ(Marks(vpa, sigBurst), (V{59, 139, 219}));
    // Output 1 carries burst 1, output 2 burst 2; the outputs of unused bursts stand in for
    // burst 2, the nearest used one below them.
    EXPECT_EQ(First(DipSlots(vpa[1], 8), 3), (V{0, 1, 2}));
    EXPECT_EQ(First(DipSlots(vpa[2], 8), 3), (V{7, 8, 9}));
    for (size_t t = 3; t <= 8; ++t) {
        EXPECT_EQ(vpa[t].PatIdxSet, BurstBit(2));
        EXPECT_EQ(DipSlots(vpa[t], 8), DipSlots(vpa[2], 8));
    }
    EXPECT_EQ(vpa[0].strName1, QString::fromUtf8("Main Clock   80.000 MHz (pulse to pulse time = 12.500 ns)"));
    EXPECT_EQ(vpa[1].strName1, QString::fromUtf8("Burst  1 =   10 pulses  (i.e. 125.00 ns)"));
    EXPECT_EQ(vpa[1].strName2, "Output 1 =   10 pulses  from burst 1");
    EXPECT_EQ(vpa[11].strName1, QString::fromUtf8("Period   =   13 pulses  (i.e. 162.50 ns)"));
    EXPECT_EQ(vpa[11].strName2, "                        sequencer running free");
}

TEST(OutputBurstsPattern, NineWithSyncMaskNine)
{
    Scenario s({9}, 9);
    s.f.AUXOutEnable = true;
    const auto vpa = s.Run();
    EXPECT_EQ(First(Breaks(vpa[0]), 3), (V{24, 80, 136}));
    EXPECT_EQ(First(SkipValues(vpa[0]), 3), (V{2, 2, 2}));
    EXPECT_EQ(First(Marks(vpa, sigPeriod), 3), (V{3, 59, 115}));
    const auto& aux = vpa[10].Pattern;
    // 9 pulses less 2 skipped give 7 slots, so the AUX trace must repeat every 56 samples.
    for (size_t i = 0; i + 56 < aux.size(); ++i) {
        if (aux[i] != sigBreak && aux[i + 56] != sigBreak) {
            EXPECT_EQ(aux[i], aux[i + 56]) << i;
        }
    }
}

TEST(OutputBurstsPattern, TwentyWithSyncMaskNine)
{
    const auto vpa = Scenario({20}, 9).Run(300);
    // The end of the sync mask splits the burst into 9 and 11 pulses, and each part keeps 7 slots:
    // 9 - 7 = 2 and 11 - 7 = 4 are skipped. The period is then 14 slots or 112 samples, which is
    // the distance of the marks below.
    EXPECT_EQ(First(SkipValues(vpa[0]), 4), (V{2, 4, 2, 4}));
    EXPECT_EQ(First(Marks(vpa, sigPeriod), 3), (V{3, 115, 227}));
    EXPECT_TRUE(Marks(vpa, sigBurst).empty());
}

TEST(OutputBurstsPattern, SplittingBurst)
{
    Scenario s({4, 0, 6});
    const auto vpa = s.Run();
    // Burst 2 has no pulses, so its output falls back to burst 1, and its text gives burst 1's
    // length of 4.
    EXPECT_EQ(vpa[2].PatIdxSet, BurstBit(1));
    EXPECT_TRUE(vpa[2].strName1.endsWith("  splitting burst 1"));
    EXPECT_EQ(vpa[2].strName1.left(20), "Burst  2 =    4 puls");
    EXPECT_EQ(DipSlots(vpa[2], 8), DipSlots(vpa[1], 8)); // shows burst 1's pulses
    // An output that combines nothing stands for its own burst in time.
    s.p.Burst(2).OutCombi = 0;
    EXPECT_EQ(s.Run()[2].PatIdxSet, BurstBit(1));
}

TEST(OutputBurstsPattern, CombinationOfUnusedBursts)
{
    Scenario s({4, 0, 6, 0});
    s.p.Burst(5).OutCombi = BurstBit(2) | BurstBit(4);
    const auto vpa = s.Run();
    // Each unused burst is replaced by the nearest used one below it, 2 by 1 and 4 by 3. The text
    // still names the bursts that were chosen.
    EXPECT_EQ(vpa[5].PatIdxSet, BurstBit(1) | BurstBit(3));
    EXPECT_TRUE(vpa[5].strName2.endsWith("combining bursts 2 & 4")) << vpa[5].strName2.toStdString();
    EXPECT_TRUE(vpa[5].strName2.contains("10 pulses")); // 4 + 6
}

TEST(OutputBurstsPattern, PlainOscillatorAuxAcrossThePeriod)
{
    Scenario s({10, 3});
    s.f.AUXOutEnable = true;
    const auto vpa = s.Run();
    EXPECT_TRUE(vpa[10].bStartsLow);
    const auto& aux = vpa[10].Pattern;
    // One period in samples: (13 - 3) slots of 8.
    const int P8 = 80;
    const std::vector<TSignalLevel> before = {sigHigh, sigMed, sigLow, sigLow};
    const std::vector<TSignalLevel> from = {sigLow, sigLow, sigMed, sigHigh, sigHigh};
    EXPECT_EQ(std::vector<TSignalLevel>(aux.begin() + P8 - 4, aux.begin() + P8), before);
    EXPECT_EQ(std::vector<TSignalLevel>(aux.begin() + P8, aux.begin() + P8 + 5), from);
    // The start of the trace must look like the start of the second period, or the picture would
    // not repeat cleanly.
    EXPECT_EQ(std::vector<TSignalLevel>(aux.begin(), aux.begin() + 5), from);
    EXPECT_TRUE(vpa[10].strName2.isEmpty());
}

TEST(OutputBurstsPattern, AuxDisabledStaysHigh)
{
    const auto vpa = Scenario({10, 3}).Run();
    EXPECT_FALSE(vpa[10].bStartsLow);
    for (auto lvl : vpa[10].Pattern)
        EXPECT_TRUE(lvl == sigHigh || lvl == sigBreak);
}

TEST(OutputBurstsPattern, DelayVariantAuxLead)
{
    Scenario s({10, 3});
    // With this module type the AUX text states how far the falling edge leads the new sequence;
    // in the plain oscillator test it is empty.
    s.f.ModuleType = 81;
    s.f.AUXOutEnable = true;
    s.f.BaseClock = 80e6; // lead 4 / 80 MHz = 50 ns, shorter than the 162.5 ns sequence
    const auto vpa = s.Run();
    EXPECT_EQ(vpa[10].strName2, QString::fromUtf8("                        falling 50.0 ns before new sequence starts"));
    s.f.BaseClock = 1e6; // 4 us, longer than the sequence: wraps round
    const auto wrapped = s.Run();
    // The text keeps the full lead of 4 / 1 MHz = 4 µs, although the sequence lasts only 162.5 ns.
    EXPECT_TRUE(wrapped[10].strName2.contains("(i.e. 4.00 \u00B5s)")) << wrapped[10].strName2.toStdString();
}

TEST(OutputBurstsPattern, MaskedCombinationShowsFirstPulses)
{
    Scenario s({5, 5});
    s.f.ModuleType = 81;
    s.p.Burst(3).OutCombi = BurstBit(1) | BurstBit(2);
    s.p.Burst(3).MaskedCombi = true;
    const auto vpa = s.Run();
    // A masked combination shows one pulse for each burst, its first. Bursts of 5 start at slots 0
    // and 5, and the next period at 10.
    EXPECT_EQ(First(DipSlots(vpa[3], 8), 4), (V{0, 5, 10, 15}));
    EXPECT_TRUE(vpa[3].strName2.contains(" 2 pulses")) << vpa[3].strName2.toStdString();
    EXPECT_TRUE(vpa[3].strName2.endsWith("combining masked bursts 1 & 2"));
}

TEST(OutputBurstsPattern, SyncMask)
{
    Scenario s({6}, 3);
    s.p.Burst(1).SyncEnable = true;
    auto vpa = s.Run();
    // The mask takes the first 3 of 6 pulses away and leaves slots 3 to 5. Inverted, it keeps
    // slots 0 to 2, and the next dip is slot 6, the first pulse of the next period.
    EXPECT_EQ(First(DipSlots(vpa[9], 8), 3), (V{3, 4, 5}));
    EXPECT_EQ(vpa[9].strName1, "Sync Mask     [red]    sync-enabled bursts; 3 pulses masked out");
    s.p.bInvertSyncMask = true;
    vpa = s.Run();
    EXPECT_EQ(First(DipSlots(vpa[9], 8), 4), (V{0, 1, 2, 6}));
    EXPECT_TRUE(vpa[9].strName1.endsWith("masked in"));
    // Colour values hold blue in the high byte and red in the low one, as the [red] and [blue] in
    // the texts show.
    EXPECT_EQ(vpa[9].clMask, 0x0000B0u);
}

TEST(OutputBurstsPattern, PreSyncColourAndText)
{
    Scenario s({6});
    auto vpa = s.Run();
    EXPECT_EQ(vpa[9].strName2, "Sync Out      [blue]");
    EXPECT_EQ(vpa[9].clPattern, 0xFF4040u);
    s.p.bytePreSync = 2;
    s.p.wOscDiv = 4;
    s.f.Dark = true;
    vpa = s.Run();
    // The lead is PreSync divided by the divider times the main clock: 2 / (4 * 80 MHz) = 6.25 ns.
    EXPECT_EQ(vpa[9].strName2, QString::fromUtf8("Sync Out      [green]  leading by 6.2500 ns (PreSync not shown)"));
    EXPECT_EQ(vpa[9].clPattern, 0x00FF00u);
}

TEST(OutputBurstsPattern, AuxInputTexts)
{
    Scenario s({6});
    s.f.AUXInIndex = 2;
    EXPECT_TRUE(s.Run()[11].strName2.endsWith("running on  AUX IN = Low"));
    EXPECT_EQ(OutputBurstsCaption(2, "x"), "   Output Burst Pattern  on  AUX IN = Low");
    EXPECT_EQ(OutputBurstsCaption(-1, "x"), "   Output Burst Pattern  (free running)");
    EXPECT_EQ(OutputBurstsCaption(3, "x"), "   Output Burst Pattern  disabled!");
    // An index without a caption of its own returns the text passed in.
    EXPECT_EQ(OutputBurstsCaption(7, "x"), "x");
}

TEST(OutputBurstsPattern, DelayedOutputText)
{
    Scenario s({6});
    s.p.Burst(1).Delayed = true;
    s.p.Burst(1).CoarseDelay = 12.34;
    s.p.Burst(1).FineDelay = 7;
    auto vpa = s.Run();
    EXPECT_TRUE(vpa[1].strName2.endsWith("  delayed by 12.3 ns + 7 fine units")) << vpa[1].strName2.toStdString();
    EXPECT_EQ(vpa[1].clPattern, 0x008000u);
    s.p.Burst(1).OutEnable = false;
    s.p.Burst(1).CoarseDelay = -3;
    vpa = s.Run();
    // A negative delay changes the wording to "leading by" but keeps its sign, and a disabled
    // output still says what it would show.
    EXPECT_EQ(vpa[1].strName2, "Output 1     disabled; prepared to show 6 pulses  leading by -3.0 ns + 7 fine units");
}

// No used burst at all: the model must neither hang nor divide by zero.
TEST(OutputBurstsPattern, NoUsedBurst)
{
    Scenario s({});
    s.f.AUXOutEnable = true;
    const auto vpa = s.Run(50);
    ASSERT_EQ(vpa.size(), 12u);
    EXPECT_EQ(vpa[0].Pattern.size(), 50u);
    // With no pulses there is no period to repeat, so a single mark stands at the start, and the
    // length comes from min_len alone.
    EXPECT_EQ(Marks(vpa, sigPeriod), (V{3}));
}

TEST(OutputBurstsPattern, LongestBursts)
{
    Scenario s({MaxBurstLength, MaxBurstLength, MaxBurstLength, MaxBurstLength, MaxBurstLength, MaxBurstLength,
             MaxBurstLength, MaxBurstLength},
            255);
    const auto vpa = s.Run();
    // The mask end at 255 splits every burst in two parts of 7 slots each, so a period has 8 * 14
    // = 112 slots; times 22.4 that is 2508.8, rounded to 2509.
    EXPECT_EQ(vpa[0].Pattern.size(), size_t(RoundHalfEven(8 * 14 * 22.4)));
    EXPECT_EQ(First(SkipValues(vpa[0]), 2), (V{255 - 7, MaxBurstLength - 255 - 7}));
}

} // namespace
