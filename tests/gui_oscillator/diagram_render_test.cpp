#include "core/number_rules.h"
#include "oscillator/osc_text.h"
#include "qstring_print.h"
#include "oscillator/vis_drawing.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <cstdlib>

// Leaks of the system's font libraries are theirs, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libglib\n";
}

namespace {

void EnsureApplication()
{
    if (QGuiApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "gui_oscillator_test";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // lives as long as the test program
}

QFont DiagramFont()
{
    EnsureApplication();
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

const TVisStyle Light{false, QColor(255, 255, 255), QColor(0, 0, 0)};

bool ColumnHas(const QImage& img, int x, int y0, int y1, QColor c)
{
    for (int y = y0; y <= y1; ++y)
        if (img.pixelColor(x, y) == c)
            return true;
    return false;
}

TEST(TraceLayout, EdgesAndBreakStrokes)
{
    TVisPattern vp;
    vp.Pattern = {sigHigh, sigHigh, sigLow, sigMed, sigHigh, sigBreak, sigHigh};
    vp.SkipLegend = {{5, 12}};
    const TTraceGrid g{100, 60, 15, 0.8};
    const auto layout = LayoutTrace(vp, 0, g, [](const QString& s) { return int(s.size()) * 10; });
    const int yh = 12, ym = 24, yl = 36, x0 = 140;
    ASSERT_GE(layout.line.size(), 6u);
    EXPECT_EQ(layout.line[0].from, QPoint(x0, yh)); // starts high
    // High to low between samples 1 and 2 is a vertical edge at sample 2.
    EXPECT_EQ(layout.line[2].from, QPoint(x0 + 2, yh));
    EXPECT_EQ(layout.line[2].to, QPoint(x0 + 4, yh));
    EXPECT_EQ(layout.line[3].to, QPoint(x0 + 4, yl));
    // Low to middle is slanted: no vertical piece.
    EXPECT_EQ(layout.line[4].from, QPoint(x0 + 4, yl));
    EXPECT_EQ(layout.line[4].to, QPoint(x0 + 6, ym));
    // The break: two strokes d = 10 around the previous y, then the line goes on from sample 5.
    const TVisSegment s1{{x0 + 8 - 2, yh + 1 - 10}, {x0 + 8 + 2, yh + 1 + 10}};
    const TVisSegment s2{{x0 + 10 - 2, yh + 1 - 10}, {x0 + 10 + 2, yh + 1 + 10}};
    EXPECT_EQ(layout.line[6].from, s1.from);
    EXPECT_EQ(layout.line[6].to, s1.to);
    EXPECT_EQ(layout.line[7].from, s2.from);
    EXPECT_EQ(layout.line[8].from, QPoint(x0 + 10, yh));
    EXPECT_EQ(layout.line[8].to, QPoint(x0 + 12, yh));
    // Skip label centred under the break on the 0.8 line.
    ASSERT_EQ(layout.texts.size(), 3u);
    EXPECT_EQ(layout.texts[2].text, "12 skipped");
    EXPECT_EQ(layout.texts[2].topLeft, QPoint(x0 + 10 - 50, 48));
    // Lower traces write no skip label.
    EXPECT_EQ(LayoutTrace(vp, 1, g, [](const QString&) { return 0; }).texts.size(), 2u);
}

TEST(MainClockDiagram, ImageStructure)
{
    TCKG614Params p;
    p.wOscDiv = 4;
    p.bytePreSync = 1;
    TOscFrameState f;
    f.BaseClock = 80e6;
    const auto dg = DrawMainClockDiagram(p, f, Light, DiagramFont());
    ASSERT_EQ(dg.traces.size(), 4u);
    EXPECT_EQ(dg.H, 68);
    EXPECT_EQ(dg.image.width(), dg.W + 60 + 2 * dg.N);
    EXPECT_EQ(dg.image.height(), 4 * 68 + 8 + RoundHalfEven(dg.T * 2.5));
    EXPECT_EQ(dg.maxWidth, dg.W + 100 + 2 * dg.N);
    EXPECT_GT(dg.minWidth, dg.W + 100);
    EXPECT_EQ(dg.image.pixelColor(dg.image.width() - 1, 0), Light.Window);

    const QColor mainBlue = PlainColor(0xFF4040);
    const int yh2 = RoundHalfEven(2.2 * 68), yl2 = RoundHalfEven(2.6 * 68);
    auto x = [&](int i) { return dg.W + 40 + 2 * i; };
    // Main clock: high between dips, low during the dip of slot 0, a vertical edge at sample 4.
    EXPECT_EQ(dg.image.pixelColor(x(20) + 1, yh2), mainBlue);
    EXPECT_EQ(dg.image.pixelColor(x(4) + 1, yl2), mainBlue);
    EXPECT_TRUE(ColumnHas(dg.image, x(4), yh2, yl2, mainBlue));
    EXPECT_EQ(dg.image.pixelColor(x(4), (yh2 + yl2) / 2), mainBlue);
    // No dip in slot 1: the low line stays empty there.
    EXPECT_EQ(dg.image.pixelColor(x(14 + 4) + 1, yl2), Light.Window);
    // Base oscillator in the window-text colour, starting low.
    const int yl0 = RoundHalfEven(0.6 * 68);
    EXPECT_EQ(dg.image.pixelColor(x(1), yl0), Light.WindowText);
    // Sync output in green, dipping in slot 3.
    const int yl3 = RoundHalfEven(3.6 * 68);
    EXPECT_EQ(dg.image.pixelColor(x(3 * 14 + 4) + 1, yl3), PlainColor(0x008000));
    // The labels are written in the column left of the traces.
    bool label = false;
    for (int yy = RoundHalfEven(0.2 * 68); yy < RoundHalfEven(0.2 * 68) + dg.T && !label; ++yy)
        for (int xx = 20; xx < dg.W && !label; ++xx)
            label = dg.image.pixelColor(xx, yy) != Light.Window;
    EXPECT_TRUE(label);
}

TEST(MainClockDiagram, DarkStyleResolvesSystemColours)
{
    TCKG614Params p;
    p.wOscDiv = 4;
    TOscFrameState f;
    f.Dark = true;
    const TVisStyle dark{true, QColor(30, 30, 30), QColor(220, 220, 220)};
    const auto dg = DrawMainClockDiagram(p, f, dark, DiagramFont());
    EXPECT_EQ(dg.image.pixelColor(dg.image.width() - 1, 0), dark.Window);
    EXPECT_EQ(dg.image.pixelColor(dg.W + 40 + 2, RoundHalfEven(0.6 * 68)), dark.WindowText);
    EXPECT_EQ(dg.image.pixelColor(dg.W + 40 + 40, RoundHalfEven(2.2 * 68)), PlainColor(0xFF4020));
}

TEST(OutputBurstsDiagram, BoundariesAndMask)
{
    TCKG614Params p;
    p.Burst(1).BurstLen = 10;
    p.Burst(2).BurstLen = 3;
    p.Burst(1).SyncEnable = true;
    p.byteSyncMask = 2;
    for (int k = 1; k <= 8; ++k) {
        p.Burst(k).OutEnable = true;
        p.Burst(k).OutCombi = BurstBit(k);
    }
    TOscFrameState f;
    const auto dg = DrawOutputBurstsDiagram(p, f, Light, DiagramFont());
    EXPECT_EQ(dg.H, 52);
    EXPECT_EQ(dg.image.width(), dg.W + 60 + 2 * dg.N);
    EXPECT_EQ(dg.image.height(), 580 + RoundHalfEven(dg.T * 3.7));
    const QColor teal = PlainColor(0x808000), grey = PlainColor(0xA0A0A0);
    auto xm = [&](int s) { return dg.W + 39 + 2 * s; };
    // Period at sample 3, doubled with two used bursts; burst boundary dotted grey, single.
    EXPECT_TRUE(ColumnHas(dg.image, xm(3), 3, 564, teal));
    EXPECT_TRUE(ColumnHas(dg.image, xm(3) - 1, 3, 564, teal));
    const int burstMark = 3 + 8 * 10; // burst 1 shows all 10 slots (2 masked, 8 of the rest)
    ASSERT_EQ(dg.traces[11].Pattern[size_t(burstMark)], sigBurst);
    EXPECT_TRUE(ColumnHas(dg.image, xm(burstMark), 3, 564, grey));
    EXPECT_FALSE(ColumnHas(dg.image, xm(burstMark) - 1, 3, 564, grey));
    EXPECT_FALSE(ColumnHas(dg.image, xm(3), 565, dg.image.height() - 1, teal));
    // The sync mask in red on row 9: low from the third pulse of burst 1.
    EXPECT_TRUE(ColumnHas(dg.image, dg.W + 40 + 2 * (3 * 8) + 1, RoundHalfEven(9.2 * 52),
                          RoundHalfEven(9.6 * 52), PlainColor(0x0000B0)));
}

} // namespace
