// The oscillator frame's two diagram windows, offscreen: each shows the diagram of the record
// it is given, takes the diagram's limits and caption and comes up; a sequence of empty bursts
// shows the main clock alone.
#include "oscillator/ckg_visualise_windows.h"
#include "core/frm_signal_visualisation.h"
#include "gui_test_support.h"
#include "core/number_rules.h"
#include "oscillator/osc_text.h"
#include "qstring_print.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class VisualiseWindows : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        window = std::make_unique<TFrmSignalVisualisation>();
        p.Init(&step);
        f.BaseClock = 80e6;
        f.MainClock = 20e6;
    }
    QColor PixelOnRow(const TVisDiagram& dg, int trace, double place, int sample) const {
        return dg.image.pixelColor(dg.W + 40 + 2 * sample + 1, RoundHalfEven((trace + place) * dg.H));
    }

    double step = 7e-10;
    TCKG614Params p;
    TOscFrameState f;
    std::unique_ptr<TFrmSignalVisualisation> window;
};

const QColor kMainClockBlue(0x40, 0x40, 0xFF);  // $FF4040, light style
const QColor kSyncGreen(0x00, 0x80, 0x00);      // $008000

TEST_F(VisualiseWindows, MainClockWindowShowsTheDividedClockAndItsSync) {
    p.wOscDiv = 4;
    p.bytePreSync = 1;
    const TVisDiagram dg = ShowMainClockWindow(*window, p, f);

    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "   Main Clock Pattern");
    EXPECT_EQ(window->img->Picture(), dg.image);
    EXPECT_EQ(window->img->size(), dg.image.size());
    EXPECT_EQ(window->minimumWidth(), dg.minWidth);
    EXPECT_EQ(window->maximumWidth(), dg.maxWidth);
    EXPECT_EQ(window->minimumHeight(), 250);
    EXPECT_EQ(window->maximumHeight(), 417);
    EXPECT_GE(window->height(), 250);
    EXPECT_LE(window->height(), 417);
    ASSERT_EQ(dg.traces.size(), 4u);
    EXPECT_EQ(dg.H, 68);

    // Main clock (trace 2) dips in slots 0 and 4, the sync output (trace 3) one slot before.
    struct Case {
        int trace, sample;
        QColor colour;
    };
    for (const Case& c : {Case{2, 14 * 0 + 4, kMainClockBlue}, Case{2, 14 * 4 + 4, kMainClockBlue},
                          Case{3, 14 * 3 + 4, kSyncGreen}, Case{3, 14 * 7 + 4, kSyncGreen}})
        EXPECT_EQ(PixelOnRow(dg, c.trace, 0.6, c.sample), c.colour) << c.trace << " " << c.sample;
    // Between its dips the main clock stays high.
    EXPECT_EQ(PixelOnRow(dg, 2, 0.6, 14 * 1 + 4), window->palette().color(QPalette::Window));
    EXPECT_EQ(PixelOnRow(dg, 2, 0.2, 14 * 1 + 4), kMainClockBlue);
}

TEST_F(VisualiseWindows, OutputBurstWindowShowsTheBurstsOnTheirOutputs) {
    p.Burst(1).BurstLen = 2;
    p.Burst(2).BurstLen = 3;
    for (int j = 1; j <= 2; ++j) {
        p.Burst(j).OutEnable = true;
        p.Burst(j).OutCombi = BurstBit(j);
    }
    f.AUXInIndex = 2;
    window->hide();
    const TVisDiagram dg = ShowOutputBurstWindow(*window, p, f);

    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "   Output Burst Pattern  on  AUX IN = Low");
    EXPECT_EQ(window->img->Picture(), dg.image);
    EXPECT_EQ(window->minimumWidth(), dg.minWidth);
    EXPECT_GE(window->height(), 420);
    ASSERT_EQ(dg.traces.size(), 12u);
    EXPECT_EQ(dg.traces[11].strName2.right(24), "running on  AUX IN = Low");

    // Main-clock pulses fall at place 3 of each 8-sample slot: output 1 carries pulses 0 and
    // 1 of the period, output 2 pulses 2 to 4.
    struct Case {
        int output, pulse;
        bool low;
    };
    for (const Case& c : {Case{1, 0, true}, Case{1, 1, true}, Case{1, 2, false}, Case{2, 1, false},
                          Case{2, 2, true}, Case{2, 4, true}, Case{1, 5, true}}) {
        const QColor at = PixelOnRow(dg, c.output, 0.6, 8 * c.pulse + 3);
        EXPECT_EQ(at == kMainClockBlue, c.low) << c.output << " " << c.pulse;
    }
}

TEST_F(VisualiseWindows, EmptyBurstsShowTheMainClockAloneWithANotice) {
    p.Burst(3).OutEnable = true;  // every length stays 0
    const TVisDiagram dg = ShowOutputBurstWindow(*window, p, f);

    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(dg.traces.size(), 12u);
    EXPECT_EQ(dg.image.height(), 2 * dg.H + RoundHalfEven(dg.T * 2.5));
    // The main clock is drawn; no output line anywhere.
    EXPECT_EQ(PixelOnRow(dg, 0, 0.6, 3), window->palette().color(QPalette::WindowText));
    for (int y = 0; y < dg.image.height(); ++y)
        for (int x = 0; x < dg.image.width(); ++x)
            ASSERT_NE(dg.image.pixelColor(x, y), kMainClockBlue) << x << "," << y;
    // Every burst stands for itself when none has a length.
    for (int j = 1; j <= BurstCount; ++j) EXPECT_EQ(GetIdxOfNonZeroBurstLength(p, j), j);
    EXPECT_EQ(GetNonZeroBurstsCount(p), 0);
}

TEST_F(VisualiseWindows, AMinimisedWindowComesBackOnTheNextDrawing) {
    ShowMainClockWindow(*window, p, f);
    window->showMinimized();
    ShowMainClockWindow(*window, p, f);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
