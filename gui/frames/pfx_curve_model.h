// The pulse-shape model of the pulse-waveform modules: each curve's voltage waveform from the
// values being edited, each module's sum and the sum over all modules, at 0.1 ns a point. It
// previews changes before Apply; it talks to no module and no widget.
#pragma once

#include "pfx_legend_settings.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int kCurveLastPoint = 5000;  // point i lies at i x 0.1 ns

// One curve as the module stores it, in user units of its time base.
struct TPFXCurveParams {
    uint8_t byteTBIdx = 0;
    uint16_t wPAPml = 0;  // pulse amplitude
    uint16_t wRRPml = 0;  // ramp slew rate
    uint16_t wPSPml = 0;  // pulse start
    uint16_t wRSPml = 0;  // ramp start
    uint16_t wWSPml = 0;  // waveform stop
    bool operator==(const TPFXCurveParams&) const = default;
};

// What the model needs of one module's frame: its edited curves and attenuation, and the
// module's constants.
struct TPFXCurveInput {
    TPFXCurveParams cp[2];
    double fExtAtt = 0;             // dB, 0 down to -24
    std::vector<int> iTimeBase;     // upper limit of each time base, ns
    uint16_t wMaxUserValue = 0;     // 0: the constants were not read, the module is left out
    uint16_t wMaxPulseAmplit = 0;   // mV at full scale
    uint16_t wMaxRampSlwRate = 0;   // mV/µs at full scale
    uint16_t wExpRampEffect = 0;    // thousandths; 0 is a linear ramp
};

// One computed waveform and its legend settings.
struct TCurve : TCurveLegend {
    int StartIdx = kCurveLastPoint, StopIdx = 0, MaxIdx = 0;
    double MaxVal = 0;
    int MaxTBVal = 0, MaxTBIdx = 0;
    std::array<double, kCurveLastPoint + 1> Data{};
};

struct TPFXCurves {
    TCurve Curve[2];
    TCurve CurvesSum;
    bool Visible = true;
};

// Recomputes every curve, module sum and the all-modules sum; `curves` is resized to the inputs
// (legend settings of existing entries are kept). A module whose constants are missing, or a
// curve whose time base is not in the module's list or is 0, contributes an empty curve.
void CalculateCurves(const std::vector<TPFXCurveInput>& modules, bool showAttenuated, std::vector<TPFXCurves>& curves,
                     TCurve& allSum);

// How many points after the first a polyline over `rangeNs` draws: never past the last point.
int PolylinePoints(int rangeNs);
