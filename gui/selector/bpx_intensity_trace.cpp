/*
 * Records wavelength and bandwidth changes and intensity readings in one trace, each stamped with
 * the milliseconds since t0. FIsTraceRunning gates both recording paths, and a change of band
 * takes an intensity sample straight after its own point. The measuring checkbox and
 * SetTraceRunning both switch that flag, and the plot window is reopened through ShowVisualisation
 * in one of two modes.
 */
#include "bpx_intensity_trace.h"

#include "frm_bpx_quenra.h"

#include <algorithm>
#include <cmath>

namespace W = Orvex2_ImportUnit;

namespace {
// An unset start time gives 0, and so does a system clock that was set back, since a negative
// difference would wrap to a huge unsigned value.
uint32_t MsSince(const QDateTime& t0) {
    const qint64 ms = t0.isValid() ? t0.msecsTo(QDateTime::currentDateTime()) : 0;
    return ms < 0 ? 0u : static_cast<uint32_t>(std::min<qint64>(ms, 0xFFFFFFFF));
}
}  // namespace

TBPXIntensityTrace::TBPXIntensityTrace(TFrmBPX_Quenra& frame, QWidget* parent) : F(frame) {
    btnVisualizeIntensityTrace = F.NewButton("btnVisualizeIntensityTrace", QRect(215, 140, 184, 20),
                                             QStringLiteral("     Visualize Intensity Trace"), parent);
    btnVisualizeIntensityTrace->hide();
    btnVisualizeIntensityTrace->setEnabled(false);
    QObject::connect(btnVisualizeIntensityTrace, &QPushButton::clicked, &F, [this] { btnVisualizeIntensityTraceClick(); });
    btnTest = F.NewButton("btnTest", QRect(344, 348, 54, 23), QStringLiteral("Test"), parent);
    btnTest->hide();
    QObject::connect(btnTest, &QPushButton::clicked, &F, [this] { btnTestClick(); });
    // Created without a parent widget, so the destructor has to delete it.
    FQuenraIntensityVis = new TFrmSignalVisualisation(nullptr);
    FQuenraIntensityVis->OnUpdate = [this](QObject*) { btnVisualizeIntensityTraceClick(); };
    FTrace.Clear();
}

TBPXIntensityTrace::~TBPXIntensityTrace() { delete FQuenraIntensityVis; }

void TBPXIntensityTrace::TraceParameterChange(uint32_t wl, uint32_t bw) {
    if (!FIsTraceRunning) return;
    TIntensityTracePoint& p = FTrace.Advance();
    // Kind 1 marks a band point, with wavelength and bandwidth turned from pm into nm (550000
    // becomes 550.0); kind 0 marks an intensity point.
    p.kind = 1;
    p.time = MsSince(t0);
    p.a.wavelengthNm = static_cast<float>(wl / 1000.0);
    p.b = static_cast<float>(bw / 1000.0);
    SampleIntensity();
}

void TBPXIntensityTrace::SampleIntensity() {
    if (!FIsTraceRunning) return;
    TIntensityTracePoint& p = FTrace.Advance();
    p.kind = 0;
    p.time = MsSince(t0);
    uint32_t raw = 0;
    float intensity = 0;
    if (W::ORVEX2_BPX_GetIntensity(F.DevIdx(), F.SlotNr(), raw, intensity) != 0) return;
    p.a.raw = raw;
    p.b = intensity;
    const int shown = ShownIntensity(intensity);
    F.Coupling->pedLaserIntensity->SetValue(shown);
    if (F.Orvex2() && F.Orvex2()->Verbose() && F.HasProtocol())
        F.Log(F.LogPrefix() + QString::asprintf(" Cur. Intensity   :   0x%4.4X, i.e. ~%d a.u.", raw, shown));
}

void TBPXIntensityTrace::chkEnablePowerMeterClick() {
    TBPXBeamCoupling& c = *F.Coupling;
    if (!c.chkEnablePowerMeter->isChecked()) {
        FIsTraceRunning = false;
        c.ledLaserIntensity->SetLED_State(ledOff);
        btnVisualizeIntensityTrace->hide();
        btnVisualizeIntensityTrace->setEnabled(false);
        Clear();
        return;
    }
    RestartClock();
    // Must be set before the next call, which returns at once while no trace is running.
    FIsTraceRunning = true;
    TraceParameterChange(static_cast<uint32_t>(std::max(0L, std::lround(F.pedWaveLength->Value() * 1000))),
                         static_cast<uint32_t>(std::max(0L, std::lround(F.pedBandWidth->Value() * 1000))));
    c.ledLaserIntensity->SetLED_State(ledOn);
}

void TBPXIntensityTrace::SetTraceRunning(bool on) {
    QCheckBox* measure = F.Coupling->chkEnablePowerMeter;
    if (on && measure->isChecked()) {
        // setChecked does not emit clicked, so the handler is called by hand to switch off the
        // lamp and clear the points.
        measure->setChecked(false);
        chkEnablePowerMeterClick();
    }
    // Comes last because the handler above resets the flag to false.
    FIsTraceRunning = on;
}

void TBPXIntensityTrace::ShowVisualisation(const QString& title, TShowMode mode) {
    FQuenraIntensityVis->setWindowTitle(title);
    FQuenraIntensityVis->SetShowMode(mode);
    FQuenraIntensityVis->update();
    FQuenraIntensityVis->show();
}

void TBPXIntensityTrace::btnVisualizeIntensityTraceClick() {
    ShowVisualisation(QStringLiteral("   Intensity Time Trace"), smTimeLine);
}

void TBPXIntensityTrace::btnTestClick() { ShowVisualisation(QStringLiteral("   Intensity Spectra"), smSpectrum); }
