/*
 * Checks the four traces that CalculateMainClockPattern draws for a divider and a pre-sync: base
 * clock, active slope, main clock and Sync Out, in this order. The tests go through the MainClock
 * helper, which fills a parameter record and a frame state and returns the traces. They then look
 * at single samples, at the slots in which a trace dips, and at the breaks where a long period is
 * cut. A slot is one base clock pulse and takes 14 samples, so sample positions are written as
 * slot times 14. Texts, colours and values outside the limits are covered as well.
 */
#include "pattern_support.h"

#include <gtest/gtest.h>

using namespace osctest;
using V = std::vector<int>;

namespace {

TOscFrameState Internal80MHz()
{
    TOscFrameState f;
    f.BaseClock = 80e6;
    return f;
}

// min_len is a lower bound for the number of samples; 0 leaves the natural length. The default
// source 2 is an internal oscillator. The casts narrow to the field widths, so D has to fit 16
// bits and P 8 bits.
TVisPatternArray MainClock(int D, int P, int min_len = 0, int trigSrc = 2, TOscFrameState f = Internal80MHz())
{
    TCKG614Params p;
    p.wOscDiv = uint16_t(D);
    p.bytePreSync = uint8_t(P);
    p.iTrigSrc = trigSrc;
    TVisPatternArray vpa(7); // the routine empties what it is given
    CalculateMainClockPattern(vpa, min_len, p, f);
    return vpa;
}

TEST(MainClockPattern, TracesShareOneGrid)
{
    // The natural length for this divider and pre-sync is 157 samples, so the 300 here comes from
    // min_len and must reach all four traces alike.
    const auto vpa = MainClock(4, 1, 300);
    ASSERT_EQ(vpa.size(), 4u);
    for (const auto& vp : vpa) {
        EXPECT_EQ(vp.Pattern.size(), 300u);
        EXPECT_TRUE(vp.Mask.empty());
        EXPECT_EQ(vp.SkipLegend.size(), vpa[0].SkipLegend.size());
    }
    EXPECT_TRUE(vpa[0].bStartsLow);
    EXPECT_FALSE(vpa[1].bStartsLow);
}

TEST(MainClockPattern, DividerOneNoPreSync)
{
    const auto vpa = MainClock(1, 0);
    ASSERT_EQ(vpa[0].Pattern.size(), 39u);
    // With a divider of 1 every base pulse is a main clock pulse, and without pre-sync Sync Out
    // falls into the same slots.
    EXPECT_EQ(DipSlots(vpa[2], 14), (V{0, 1, 2}));
    EXPECT_EQ(DipSlots(vpa[3], 14), (V{0, 1, 2}));
    // Without a lead Sync Out takes over the main clock's colour and has no line for the time.
    // With a lead it has its own colour, as the colour test shows.
    EXPECT_EQ(vpa[3].clPattern, 0xFF4040u); // the main clock's colour
    EXPECT_EQ(vpa[3].strName1, "Sync Out leading by    0 pulse,  ");
    EXPECT_TRUE(vpa[3].strName2.isEmpty());
}

TEST(MainClockPattern, DividerFourPreSyncOne)
{
    const auto vpa = MainClock(4, 1);
    ASSERT_EQ(vpa[0].Pattern.size(), 157u);
    EXPECT_TRUE(Breaks(vpa[0]).empty());
    for (int slot = 0; slot < 11; ++slot) {
        const size_t s = size_t(slot * 14);
        EXPECT_EQ(vpa[1].Pattern[s + 4], sigLow);
        EXPECT_EQ(vpa[1].Pattern[s + 5], sigLow);
        EXPECT_EQ(vpa[1].Pattern[s + 6], sigMed);
        EXPECT_EQ(vpa[1].Pattern[s + 7], sigHigh);
    }
    // The seventh Sync Out dip lies in slot 27, thus from sample 378 on. The natural 157 samples
    // end long before that, hence the longer pattern.
    const auto longer = MainClock(4, 1, 400);
    EXPECT_EQ(First(DipSlots(longer[2], 14), 7), (V{0, 4, 8, 12, 16, 20, 24}));
    // The main clock comes every 4 slots and Sync Out one slot earlier, at 4 - 1 = 3.
    EXPECT_EQ(First(DipSlots(longer[3], 14), 7), (V{3, 7, 11, 15, 19, 23, 27}));
    // The base pulse rises at 4 and falls at 11.
    EXPECT_EQ(vpa[0].Pattern[3], sigLow);
    EXPECT_EQ(vpa[0].Pattern[4], sigHigh);
    EXPECT_EQ(vpa[0].Pattern[10], sigHigh);
    EXPECT_EQ(vpa[0].Pattern[11], sigLow);
    EXPECT_EQ(MainClock(4, 1, 500)[0].Pattern.size(), 500u);
}

// Breaks are sample positions and skip values are numbers of slots left out. The dips are counted
// in drawn slots, so after a break they no longer equal the real pulse number.
struct CondenseCase {
    int D, P, min_len;
    V breaks, skip, mainDips, syncDips;
    size_t length;
};

class Condensing : public ::testing::TestWithParam<CondenseCase> {};

TEST_P(Condensing, BreaksAndDips)
{
    const auto c = GetParam();
    const auto vpa = MainClock(c.D, c.P, c.min_len);
    EXPECT_EQ(vpa[0].Pattern.size(), c.length);
    for (const auto& vp : vpa) {
        // First cuts the result to the number of expected entries, so further breaks would pass
        // here. The exact count is checked separately for 30 and 15.
        EXPECT_EQ(First(Breaks(vp), c.breaks.size()), c.breaks);
        EXPECT_EQ(First(SkipValues(vp), c.skip.size()), c.skip);
    }
    // The legend that tells how much was left out has to stand at its break.
    for (size_t k = 0; k < vpa[0].SkipLegend.size(); ++k)
        EXPECT_EQ(vpa[0].SkipLegend[k].iPatternIdx, Breaks(vpa[0])[k]);
    EXPECT_EQ(First(DipSlots(vpa[2], 14), c.mainDips.size()), c.mainDips);
    EXPECT_EQ(First(DipSlots(vpa[3], 14), c.syncDips.size()), c.syncDips);
}

// Divider 20 with pre-sync 3 has 17 slots up to Sync Out and 3 more to the main clock. Of the 17,
// 10 are skipped, so the drawn period is 10 slots and Sync Out dips in slot 7. Divider 30 with
// pre-sync 15 has two stretches of 15, each losing 8, which gives two breaks per period, 7 slots
// or 98 samples apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, Condensing,
    ::testing::Values(CondenseCase{20, 3, 0, {42, 182, 322}, {10, 10, 10}, {0, 10, 20}, {7, 17, 27}, 392},
                      CondenseCase{30, 15, 549, {42, 140, 238, 336, 434, 532}, {8, 8, 8, 8, 8, 8}, {0, 14, 28}, {7, 21, 35}, 549},
                      CondenseCase{20, 0, 0, {42, 154, 266}, {13, 13, 13}, {0, 7, 14}, {0, 7, 14}, 274}));

TEST(MainClockPattern, ThirtyFifteenHasSixBreaks)
{
    EXPECT_EQ(Breaks(MainClock(30, 15, 549)[0]).size(), 6u);
}

TEST(MainClockPattern, FallingEdge)
{
    const auto vpa = MainClock(4, 1, 0, 1);
    EXPECT_EQ(vpa[1].strName1, "Active Slope on        falling edge");
    for (int t = 1; t <= 3; ++t) {
        // Sync Out leads by one pulse of four, so its first dip is in slot 3, while the slope and
        // the main clock have theirs in slot 0.
        const int slot = t == 3 ? 3 : 0;
        const size_t s = size_t(slot * 14);
        EXPECT_EQ(vpa[size_t(t)].Pattern[s + 4], sigHigh) << t;
        EXPECT_EQ(vpa[size_t(t)].Pattern[s + 11], sigLow) << t;
        EXPECT_EQ(vpa[size_t(t)].Pattern[s + 12], sigLow) << t;
        EXPECT_EQ(vpa[size_t(t)].Pattern[s + 13], sigMed) << t;
    }
    EXPECT_EQ(MainClock(4, 1, 0, 0)[1].strName1, "Active Slope on        rising edge");
}

TEST(MainClockPattern, TextsWithTheBaseOscillator)
{
    // At 80 MHz a pulse takes 12.5 ns. The divider 4 gives 20 MHz and 50 ns, and the pre-sync 3
    // gives 3 x 12.5 = 37.5 ns.
    const auto vpa = MainClock(4, 3);
    EXPECT_EQ(vpa[0].strName1, QString::fromUtf8("Base Osc;              f0 =  80.000 MHz"));
    EXPECT_EQ(vpa[0].strName2, QString::fromUtf8("pulse to pulse time    t0 =  12.500 ns"));
    EXPECT_EQ(vpa[2].strName1, QString::fromUtf8("Main Clock;     f0/4 = fm =  20.000 MHz"));
    EXPECT_EQ(vpa[2].strName2, QString::fromUtf8("pulse to pulse time    tm =  50.000 ns"));
    EXPECT_EQ(vpa[3].strName1, "Sync Out leading by    3 pulses, ");
    EXPECT_EQ(vpa[3].strName2, QString::fromUtf8("PreSync time           tp =  37.500 ns"));
    // The singular is padded by one blank, so both forms have the same width.
    EXPECT_EQ(MainClock(4, 1)[3].strName1, "Sync Out leading by    1 pulse,  ");
}

TEST(MainClockPattern, ExternalTriggerWithoutFrequency)
{
    TOscFrameState f; // BaseClock 0, nothing measured
    const auto vpa = MainClock(4, 1, 0, 0, f);
    EXPECT_EQ(vpa[0].strName1, "Ext.Trig");
    EXPECT_EQ(vpa[2].strName1, "Main Clock");
    EXPECT_EQ(vpa[3].strName1, "Sync Out leading by    1 pulse,  ");
    for (const auto& vp : vpa)
        EXPECT_TRUE(vp.strName2.isEmpty());
    // The slots depend on the divider alone, so the missing frequency costs the texts but not the
    // drawing.
    EXPECT_EQ(DipSlots(vpa[2], 14), (V{0, 4, 8})); // still drawn
}

TEST(MainClockPattern, DelayVariantUsesTheMeasuredFrequency)
{
    TOscFrameState f;
    f.ModuleType = 81;
    f.TrigSyncFreq = 1000000;
    const auto vpa = MainClock(2, 0, 0, 0, f);
    EXPECT_EQ(vpa[0].strName1, QString::fromUtf8("Ext.Trig;              f0 =   1.000 MHz"));
    EXPECT_EQ(vpa[2].strName2, QString::fromUtf8("pulse to pulse time    tm =   2.000 \u00B5s"));
    // The measured frequency is still in the state, but for this module type it must be ignored.
    f.ModuleType = 80; // the plain oscillator measures nothing
    EXPECT_EQ(MainClock(2, 0, 0, 0, f)[0].strName1, "Ext.Trig");
}

TEST(MainClockPattern, StyleColours)
{
    TOscFrameState f = Internal80MHz();
    // The pre-sync is 1 on purpose: with 0 the last trace would carry the main clock's colour.
    auto light = MainClock(4, 1, 0, 2, f);
    f.Dark = true;
    auto dark = MainClock(4, 1, 0, 2, f);
    EXPECT_EQ(light[0].clPattern, clSysWindowText);
    EXPECT_EQ(dark[0].clPattern, clSysWindowText);
    EXPECT_EQ(light[1].clPattern, 0xA00000u);
    EXPECT_EQ(dark[1].clPattern, 0xFF7070u);
    EXPECT_EQ(light[2].clPattern, 0xFF4040u);
    EXPECT_EQ(dark[2].clPattern, 0xFF4020u);
    EXPECT_EQ(light[3].clPattern, 0x008000u);
    EXPECT_EQ(dark[3].clPattern, 0x00FF00u);
}

// A record outside the frame's limits must not divide by zero or read past its arrays.
TEST(MainClockPattern, DividerZeroAndPreSyncAboveDivider)
{
    // A divider of 0 gives the same length as a divider of 1.
    const auto zero = MainClock(0, 0);
    EXPECT_EQ(zero[0].Pattern.size(), 39u);
    // The pre-sync is cut to the divider, so 200 becomes 3 in the text.
    const auto above = MainClock(3, 200);
    EXPECT_EQ(above[3].strName1, "Sync Out leading by    3 pulses, ");
}

TEST(MainClockPattern, LargestDividerStaysSmall)
{
    const auto vpa = MainClock(65535, 254, 700);
    EXPECT_EQ(vpa[0].Pattern.size(), 700u);
    // Seven slots are kept of each stretch. The skips are 65535 - 254 - 7 = 65274 before Sync Out
    // and 254 - 7 = 247 after it, so the size does not grow with the divider.
    EXPECT_EQ(First(SkipValues(vpa[0]), 2), (V{65535 - 254 - 7, 254 - 7}));
}

} // namespace
