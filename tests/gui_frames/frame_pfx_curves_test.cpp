// The pulse shapes drawn into a picture, offscreen: where the plot lies for a given size, the
// curves inside it in their legend colours, hidden curves left out, the saturation line, and no
// polyline past the last computed point.
#include "frames/frm_mirax_curves_vis.h"
#include "gui_test_support.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>

namespace {

constexpr uint32_t kCurve1 = 0x0000C0;  // 0x00BBGGRR: dark red
constexpr uint32_t kCurve2 = 0x00C000;
constexpr uint32_t kSum = 0xC00000;
constexpr uint32_t kAll = 0x808000;
constexpr uint32_t kSaturation = 0x0000FF;
const QSize kSize(600, 475);

QRgb Rgb(uint32_t bgr) { return qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// One module of 1000 user units, 1.0 V pulses; curve 1 a 0.5 V pulse from 10 to 40 ns on a
// time base of `timeBaseNs`, curve 2 nothing.
TPFXCurvesState OneModule(int timeBaseNs, uint16_t stop = 400) {
    TPFXCurveInput m;
    m.iTimeBase = {timeBaseNs};
    m.wMaxUserValue = 1000;
    m.wMaxPulseAmplit = 1000;
    m.wMaxRampSlwRate = 10000;
    m.cp[0] = {0, 500, 0, uint16_t(10000 / timeBaseNs), uint16_t(10000 / timeBaseNs), stop};
    TPFXCurvesState s;
    s.Curves.resize(1);
    TPFXCurves& c = s.Curves[0];
    c.Visible = true;
    static_cast<TCurveLegend&>(c.Curve[0]) = {kCurve1, 1, true};
    static_cast<TCurveLegend&>(c.Curve[1]) = {kCurve2, 1, true};
    static_cast<TCurveLegend&>(c.CurvesSum) = {kSum, 1, true};
    s.Shared.AllCurvesSum = {kAll, 1, true};
    s.Shared.clTBXSaturation = kSaturation;
    s.Shared.fTBXSaturation = 0.8;
    CalculateCurves({m}, false, s.Curves, s.AllSum);
    return s;
}

QImage Drawn(const TPFXCurvesState& s) {
    guitest::EnsureApplication();
    QImage picture(3636, 645, QImage::Format_RGB32);
    picture.fill(Qt::white);
    DrawPulseShapes(picture, kSize, s, QFont(QStringLiteral("Courier New")), TPlotStyle{});
    return picture;
}

// The box around every pixel of the colour; empty when there is none.
QRect Extent(const QImage& picture, uint32_t bgr) {
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == Rgb(bgr)) box |= QRect(x, y, 1, 1);
    return box;
}

// For 600 x 475 and a largest value of 0.5 V: 5 steps of 80 pixels (400 per volt) from the 0 V
// line at y 438 up to y 38. The time base of 100 ns gives 21 steps of 5 ns, 24 pixels each
// (0.48 per point), from x 57 to 561.
constexpr int kY0 = 438, kYTop = 38, kX0 = 57, kX1 = 561;

TEST(PfxCurvesDrawing, TheCurvesLieInsideThePlotInTheirLegendColours) {
    const QImage picture = Drawn(OneModule(100));
    // Curve 1 is drawn last: the pulse at point 200 (20 ns) at 0.5 V.
    EXPECT_EQ(picture.pixel(kX0 + 96, kY0 - 200), Rgb(kCurve1));
    const QRect curve1 = Extent(picture, kCurve1);
    ASSERT_FALSE(curve1.isEmpty());
    EXPECT_TRUE(QRect(QPoint(kX0, kYTop), QPoint(kX1, kY0)).contains(curve1)) << curve1.x() << "," << curve1.y() << " "
                                                                              << curve1.width() << "x" << curve1.height();
    EXPECT_EQ(curve1.top(), kY0 - 200);
    // The saturation line at 0.8 V, dotted, across the plot and 9 pixels beyond.
    const QRect saturation = Extent(picture, kSaturation);
    EXPECT_EQ(saturation.top(), kY0 - 320);
    EXPECT_EQ(saturation.bottom(), kY0 - 320);
    EXPECT_LE(saturation.left(), kX0 - 8);
    EXPECT_GE(saturation.right(), kX1 + 7);
}

TEST(PfxCurvesDrawing, HiddenCurvesAndModulesAreNotDrawnButStillSummed) {
    struct Case {
        const char* name;
        bool module, curve1, sum;
        uint32_t atThePulse, afterTheStop;  // at 20 ns and 0.5 V, at 52 ns and 0 V
    };
    const Case cases[] = {
        {"all shown", true, true, true, kCurve1, kCurve1},
        {"curve 1 hidden", true, false, true, kSum, kCurve2},
        {"curve 1 and the sum hidden", true, false, false, kAll, kCurve2},
        {"the module hidden", false, true, true, kAll, kAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPFXCurvesState s = OneModule(100);
        s.Curves[0].Visible = c.module;
        s.Curves[0].Curve[0].Visible = c.curve1;
        s.Curves[0].CurvesSum.Visible = c.sum;
        const QImage picture = Drawn(s);
        EXPECT_EQ(picture.pixel(kX0 + 96, kY0 - 200), Rgb(c.atThePulse));
        EXPECT_EQ(picture.pixel(kX0 + 250, kY0), Rgb(c.afterTheStop));
        if (!c.module) {
            EXPECT_TRUE(Extent(picture, kCurve1).isEmpty());
        }
        EXPECT_DOUBLE_EQ(s.AllSum.MaxVal, 0.5);
    }
}

// A time base of 1000 ns reaches beyond the 5000 points (500 ns): the range is 1060 ns in 212
// steps of 2 pixels from x 105, so the last point lies at x 305 and nothing is drawn after it.
TEST(PfxCurvesDrawing, NoPolylineRunsPastTheLastPoint) {
    const QImage picture = Drawn(OneModule(1000, 1000));
    const QRect all = Extent(picture, kCurve1) | Extent(picture, kCurve2) | Extent(picture, kSum) | Extent(picture, kAll);
    ASSERT_FALSE(all.isEmpty());
    EXPECT_LE(all.right(), 105 + 200);
    EXPECT_GE(all.right(), 105 + 198);  // the painter may leave out a line's end pixel
    EXPECT_EQ(picture.pixel(300, kY0 - 200), Rgb(kCurve1));
}

// No time base known: one step still, nothing divides by zero, only the axes and the 0 V line.
TEST(PfxCurvesDrawing, WithoutAnyTimeBaseTheAxesAreDrawnAlone) {
    TPFXCurvesState s = OneModule(100);
    std::vector<TPFXCurveInput> none(1);
    CalculateCurves(none, false, s.Curves, s.AllSum);
    const QImage picture = Drawn(s);
    const QRect curve1 = Extent(picture, kCurve1);
    ASSERT_FALSE(curve1.isEmpty());
    EXPECT_EQ(curve1.top(), curve1.bottom());  // flat on the 0 V line
}

}  // namespace
