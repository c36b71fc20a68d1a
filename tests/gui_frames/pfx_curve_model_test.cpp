// The pulse-shape model: pulse and ramp shapes, the clamp and the attenuation, sums and maxima,
// and modules or curves the model cannot compute (no constants, a time base not in the list).
#include "frames/pfx_curve_model.h"

#include <gtest/gtest.h>

namespace {

// A module with the usual constants: 1000 user units, 1.0 V pulses, 10 V/µs ramps, time bases
// of 50 and 100 ns.
TPFXCurveInput Module() {
    TPFXCurveInput m;
    m.iTimeBase = {50, 100};
    m.wMaxUserValue = 1000;
    m.wMaxPulseAmplit = 1000;
    m.wMaxRampSlwRate = 10000;
    return m;
}

TPFXCurveParams Curve(uint8_t tb, uint16_t amplitude, uint16_t slew, uint16_t pulseStart, uint16_t rampStart,
                      uint16_t stop) {
    return {tb, amplitude, slew, pulseStart, rampStart, stop};
}

struct TModel {
    std::vector<TPFXCurves> curves;
    TCurve all;
    TModel(const std::vector<TPFXCurveInput>& modules, bool attenuated = false) {
        CalculateCurves(modules, attenuated, curves, all);
    }
};

TEST(PfxCurveModel, APulseWithoutRampIsAStepUntilTheStop) {
    TPFXCurveInput m = Module();
    m.cp[0] = Curve(1, 500, 0, 100, 100, 400);  // 100 ns base: pulse at 10 ns, stop at 40 ns
    TModel r({m});
    const TCurve& c = r.curves[0].Curve[0];
    EXPECT_EQ(c.StartIdx, 100);
    EXPECT_EQ(c.StopIdx, 400);
    EXPECT_DOUBLE_EQ(c.Data[100], 0.0);
    EXPECT_DOUBLE_EQ(c.Data[101], 0.5);
    EXPECT_DOUBLE_EQ(c.Data[400], 0.5);
    EXPECT_DOUBLE_EQ(c.Data[401], 0.0);
    EXPECT_DOUBLE_EQ(c.MaxVal, 0.5);
    EXPECT_EQ(c.MaxTBVal, 100);
}

TEST(PfxCurveModel, ARampStartingEarlyBeginsAtThePulseButCountsFromItsOwnStart) {
    TPFXCurveInput m = Module();
    m.cp[0] = Curve(1, 0, 100, 200, 100, 500);  // ramp 1 V/µs from 10 ns, pulse start 20 ns
    TModel r({m});
    const TCurve& c = r.curves[0].Curve[0];
    EXPECT_DOUBLE_EQ(c.Data[150], 0.0);
    EXPECT_NEAR(c.Data[200], 0.01, 1e-12);  // 10 ns of ramp at 1 mV/ns
    EXPECT_NEAR(c.Data[500], 0.04, 1e-12);
    EXPECT_EQ(c.StartIdx, 100);
}

TEST(PfxCurveModel, ClampBeforeAttenuationAndEmptyWaveforms) {
    TPFXCurveInput m = Module();
    m.fExtAtt = -6;
    m.cp[0] = Curve(1, 1000, 0, 0, 0, 100);
    m.cp[1] = Curve(1, 1000, 0, 500, 500, 300);  // stop before both starts: nothing
    TModel r({m}, true);
    EXPECT_NEAR(r.curves[0].Curve[0].Data[50], 0.501, 0.001);
    for (double v : r.curves[0].Curve[1].Data) ASSERT_EQ(v, 0.0);
    TPFXCurveInput big = Module();
    big.cp[0] = Curve(1, 1000, 10000, 0, 0, 1000);  // pulse and ramp beyond 1.2 V
    TModel clamped({big}, false);
    EXPECT_DOUBLE_EQ(clamped.curves[0].Curve[0].Data[1000], 1.2);
}

TEST(PfxCurveModel, SumsAndMaxima) {
    TPFXCurveInput a = Module(), b = Module();
    a.cp[0] = Curve(0, 300, 0, 0, 0, 200);    // 50 ns base: to 10 ns
    a.cp[1] = Curve(1, 200, 0, 100, 100, 300);  // 100 ns base: 10 to 30 ns
    b.cp[0] = Curve(1, 400, 0, 0, 0, 250);
    TModel r({a, b});
    const TCurve& sum = r.curves[0].CurvesSum;
    EXPECT_DOUBLE_EQ(sum.Data[50], 0.3);
    EXPECT_DOUBLE_EQ(sum.Data[110], 0.2);
    EXPECT_EQ(sum.StartIdx, 0);
    EXPECT_EQ(sum.StopIdx, 300);
    EXPECT_EQ(sum.MaxTBVal, 100);
    EXPECT_DOUBLE_EQ(r.all.Data[50], 0.7);
    EXPECT_EQ(r.all.StopIdx, 300);
    EXPECT_EQ(r.all.MaxIdx, 100);  // a curve's stop where the all-modules sum is highest
    EXPECT_DOUBLE_EQ(r.all.MaxVal, 0.7);
}

TEST(PfxCurveModel, WhatCannotBeComputedContributesNothing) {
    TPFXCurveInput noConstants = Module();
    noConstants.wMaxUserValue = 0;  // a module without its constants would divide by 0
    noConstants.cp[0] = Curve(1, 500, 0, 0, 0, 100);
    TPFXCurveInput badBase = Module();
    badBase.cp[0] = Curve(7, 500, 0, 0, 0, 100);  // past the module's two time bases
    badBase.iTimeBase[0] = 0;
    badBase.cp[1] = Curve(0, 500, 0, 0, 0, 100);  // a time base whose limit was not read
    TModel r({noConstants, badBase});
    EXPECT_DOUBLE_EQ(r.all.MaxVal, 0.0);
    EXPECT_EQ(r.curves[1].Curve[0].MaxTBIdx, 7);
    EXPECT_EQ(r.curves[1].Curve[0].StartIdx, kCurveLastPoint);
}

TEST(PfxCurveModel, LegendSettingsSurviveARecomputeAndPolylinesStopAtTheLastPoint) {
    std::vector<TPFXCurveInput> modules{Module()};
    std::vector<TPFXCurves> curves(1);
    curves[0].Curve[1].CrvColor = 0xABCDEF;
    curves[0].Visible = false;
    TCurve all;
    CalculateCurves(modules, false, curves, all);
    EXPECT_EQ(curves[0].Curve[1].CrvColor, 0xABCDEFu);
    EXPECT_FALSE(curves[0].Visible);
    EXPECT_EQ(PolylinePoints(105), 1050);
    EXPECT_EQ(PolylinePoints(600), kCurveLastPoint);
    EXPECT_EQ(PolylinePoints(-5), 0);
}

}  // namespace
