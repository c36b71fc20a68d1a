/*
 * Samples the edited pulse and ramp settings as voltages and adds them up per module and over all
 * modules. CalculateCurves empties each output, then CalculateCurve fills one curve and adds its
 * points to both sums in the same pass, while Widen merges point ranges and time bases from curve
 * to module to total. An empty range starts at the last point and stops at 0, so merging it
 * changes neither end.
 */
#include "pfx_curve_model.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kClampVolts = 1.2;

// An empty waveform that keeps its legend settings.
void Clear(TCurve& c) {
    c.Data.fill(0);
    c.StartIdx = kCurveLastPoint;
    c.StopIdx = 0;
    c.MaxIdx = 0;
    c.MaxVal = 0;
    c.MaxTBVal = 0;
    c.MaxTBIdx = 0;
}

int PointOf(int64_t timeBaseNs, uint16_t userValue, uint16_t maxUser) {
    // The division truncates: 50 ns at user value 1000 of 2500 is 500 * 1000 / 2500 = point 200,
    // or 20 ns. maxUser must not be 0; CalculateCurve returns before calling this if it is.
    return int(std::clamp<int64_t>(timeBaseNs * 10 * userValue / maxUser, 0, kCurveLastPoint));
}

// Curve j of module m into `c`, adding each point to the two sums.
void CalculateCurve(const TPFXCurveInput& m, const TPFXCurveParams& p, double attenuation, TCurve& c, TCurve& moduleSum,
                    TCurve& allSum) {
    Clear(c);
    c.MaxTBIdx = p.byteTBIdx;
    const bool known = p.byteTBIdx < m.iTimeBase.size() && m.iTimeBase[p.byteTBIdx] > 0;
    const int64_t tb = known ? m.iTimeBase[p.byteTBIdx] : 0;
    c.MaxTBVal = int(tb);
    if (!known || m.wMaxUserValue == 0) return;
    const double u = m.wMaxUserValue;
    const int ps = PointOf(tb, p.wPSPml, m.wMaxUserValue);
    const int rs = PointOf(tb, p.wRSPml, m.wMaxUserValue);
    c.StartIdx = std::min(ps, rs);
    c.StopIdx = PointOf(tb, p.wWSPml, m.wMaxUserValue);
    for (int l = c.StartIdx + 1; l <= c.StopIdx; ++l) {
        const double pulse = l >= ps ? m.wMaxPulseAmplit * double(p.wPAPml) / u / 1000.0 : 0.0;
        double ramp = 0;
        // The ramp appears only once the pulse has begun, but t counts from the ramp start: with
        // rs 100 and ps 150 it enters at point 150 with 5 ns already elapsed.
        if (l >= std::max(ps, rs)) {
            const double t = (l - rs) / 10.0;
            ramp = p.wRRPml / u * m.wMaxRampSlwRate / 1000000.0 * t;
            if (m.wExpRampEffect > 0) ramp *= std::exp(m.wExpRampEffect / 1000.0 * (t / double(tb) - 1.0));
        }
        // The limit applies before attenuation, so at -6 dB the ceiling is 1.2 * 0.501, about 0.6
        // V.
        c.Data[size_t(l)] = attenuation * std::clamp(pulse + ramp, 0.0, kClampVolts);
        moduleSum.Data[size_t(l)] += c.Data[size_t(l)];
        allSum.Data[size_t(l)] += c.Data[size_t(l)];
    }
    // Neither pulse nor ramp falls as l grows, so the last point is the highest.
    c.MaxIdx = c.StopIdx;
    c.MaxVal = c.Data[size_t(c.MaxIdx)];
}

// `to` widened by `from`'s points and time base.
void Widen(TCurve& to, const TCurve& from) {
    to.StartIdx = std::min(to.StartIdx, from.StartIdx);
    to.StopIdx = std::max(to.StopIdx, from.StopIdx);
    if (from.MaxTBVal > to.MaxTBVal) {
        to.MaxTBVal = from.MaxTBVal;
        to.MaxTBIdx = from.MaxTBIdx;
    }
}

}  // namespace

void CalculateCurves(const std::vector<TPFXCurveInput>& modules, bool showAttenuated, std::vector<TPFXCurves>& curves,
                     TCurve& allSum) {
    // Resized before the loop because singles holds pointers into these elements.
    curves.resize(modules.size());
    Clear(allSum);
    std::vector<const TCurve*> singles;
    for (size_t i = 0; i < modules.size(); ++i) {
        const TPFXCurveInput& m = modules[i];
        TPFXCurves& mc = curves[i];
        TCurve& sum = mc.CurvesSum;
        Clear(sum);
        const double attenuation = showAttenuated ? std::pow(10.0, m.fExtAtt * 0.05) : 1.0;
        for (int j = 0; j < 2; ++j) {
            TCurve& c = mc.Curve[j];
            CalculateCurve(m, m.cp[j], attenuation, c, sum, allSum);
            singles.push_back(&c);
            Widen(sum, c);
            sum.MaxIdx = sum.Data[size_t(c.StopIdx)] > sum.Data[size_t(sum.StopIdx)] ? c.StopIdx : sum.StopIdx;
            sum.MaxVal = sum.Data[size_t(sum.MaxIdx)];
        }
        Widen(allSum, sum);
    }
    allSum.MaxIdx = allSum.StopIdx;
    // Each curve rises until its stop and then drops out, so the total can only peak at some
    // curve's stop. If the total is 0.7 V at stop 300 and 0.3 V at the last stop, 500, MaxIdx
    // becomes 300.
    for (const TCurve* c : singles)
        if (allSum.Data[size_t(c->StopIdx)] > allSum.Data[size_t(allSum.MaxIdx)]) allSum.MaxIdx = c->StopIdx;
    allSum.MaxVal = allSum.Data[size_t(allSum.MaxIdx)];
}

int PolylinePoints(int rangeNs) {
    return std::clamp(rangeNs * 10, 0, kCurveLastPoint);
}
