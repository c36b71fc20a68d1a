// The selector frame's intensity trace: while "Measure Laser Intensity" is on, each blink of its
// lamp samples the module's intensity into the trace and the panel's value, and each band the
// frame writes is recorded before its sample; optimisation passes record with the measuring
// off. The trace's window shows it as a time line or as spectra.
#pragma once

#include "bpx_state.h"
#include "core/frm_signal_visualisation.h"

#include <QDateTime>
#include <QPushButton>
#include <QWidget>

#include <cstdint>

class TFrmBPX_Quenra;

class TBPXIntensityTrace {
public:
    TBPXIntensityTrace(TFrmBPX_Quenra& frame, QWidget* parent);
    ~TBPXIntensityTrace();

    void Clear() { FTrace.Clear(); }
    // The points' times count from now.
    void RestartClock() { t0 = QDateTime::currentDateTime(); }
    void TraceParameterChange(uint32_t wl, uint32_t bw);
    void SampleIntensity();
    void chkEnablePowerMeterClick();
    // A pass's recording: on turns the frame's own measuring off first.
    void SetTraceRunning(bool on);
    const TIntensityTrace& Points() const { return FTrace; }
    bool IsTraceRunning() const { return FIsTraceRunning; }
    void btnVisualizeIntensityTraceClick();
    void btnTestClick();
    TFrmSignalVisualisation* QuenraIntensityVis() const { return FQuenraIntensityVis; }

    QPushButton* btnVisualizeIntensityTrace;
    QPushButton* btnTest;

private:
    // The trace window in the given mode and title.
    void ShowVisualisation(const QString& title, TShowMode mode);

    TFrmBPX_Quenra& F;
    TIntensityTrace FTrace;
    bool FIsTraceRunning = false;
    QDateTime t0;
    TFrmSignalVisualisation* FQuenraIntensityVis;
};
