// TFrmPFX614: the frame of the pulse-waveform module (type 0x43). Two curves side by side, each
// a pulse of an amplitude from its start delay plus a ramp of a slew rate from its own start,
// both cut off at the waveform stop, all within the curve's time base; and the external
// attenuation shared by both. Values are kept in the module's user units (0 to its maximum
// user value) and shown in V, V/µs and ns.
//
// All pulse-waveform frames of a device share one pulse-shape window; the order of their
// creation gives each its module index.
#pragma once

#include "frm_mirax_curves_vis.h"
#include "param_frame.h"
#include "pfx_curve_model.h"

#include <array>
#include <vector>

struct TPFXParams : TParamRecord<TPFXParams> {
    TPFXCurveParams cp[2];
    TNearFloat<50> fExtAtt = 0;  // dB, 0 down to -24; at most 0.05 dB apart is the same
    bool operator==(const TPFXParams&) const = default;
};

class TFrmPFX614 : public TParamFrame<TPFXParams> {
    Q_OBJECT
public:
    explicit TFrmPFX614(QWidget* owner);
    ~TFrmPFX614() override;

    void Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign, int iDevIdx,
              int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled, bool bRunningOnWine) override;
    bool GetOldParameters() override;
    bool DiscardReadsModule() const override { return true; }

    // The delay edits of curve 1 or 2 for a time base, from the curve's user values.
    void SetCurveTimeData(int iCrvIdx, int iTimeBaseIdx, uint16_t wPSPml, uint16_t wRSPml, uint16_t wWSPml);
    void cbxTimeBaseClick(int curve);
    // Recomputes the pulse shapes of all pulse-waveform frames and draws them into the window.
    void btnVisualiseCurvesClick();

    int PFX_ModuleIdx() const { return FPFX_ModuleIdx; }
    // The pulse-shape window all pulse-waveform frames share.
    TFrmMiraxCurvesVis* MiraxCurvesVis() const;
    // False until the module's constants and one full reading arrived: nothing can be edited
    // or written before.
    bool EditingAllowed() const { return FFullyRead && FConstsUsable; }
    // What the pulse-shape model needs of this frame: the edited curves and the constants (a
    // module without usable constants gives none, and the model leaves it out).
    TPFXCurveInput CurveInput() const;
    // The time base of the index in ns; 0 for one the module does not have or did not decode.
    int TimeBaseNs(int index) const;

    // The live pulse-waveform frames in creation order.
    static const std::vector<TFrmPFX614*>& Frames();

    // The user-interface constants of the module.
    uint8_t byteTBIdxCount = 0;
    uint16_t wMaxPulseAmplit = 0;  // mV at full scale
    uint16_t wMaxRampSlwRate = 0;  // mV/µs at full scale
    uint16_t wExpRampEffect = 0;   // thousandths; 0 is a linear ramp
    uint16_t wMinUserValue = 0;
    uint16_t wMaxUserValue = 0;
    uint16_t wUserResolution = 0;
    std::vector<int> iTimeBase;    // upper limit of each time base in ns, 0 where not decoded

    QPushButton* btnVisualiseCurves;
    std::array<QLabel*, 2> lblCurveNr;
    std::array<QComboBox*, 2> cbxTimeBase;
    std::array<TParamEdit*, 2> pedPulseAmplit, pedRampSlwRate, pedTPulseStart, pedTRampStart, pedTWavFrmStop;
    std::array<QLabel*, 2> stxtRampShape;
    TParamEdit* pedExtAtten;
    QLabel* lblRampShape;

private:
    // The values of a curve and how each is shown: a share of a full scale (V, V/µs, the time
    // base in ns).
    enum class TScale { Amplitude, SlewRate, TimeBase };
    struct TCurveValue {
        uint16_t TPFXCurveParams::*field;
        TScale scale;
    };
    double FullScale(int curve, TScale scale) const;
    double Shown(int curve, const TCurveValue& value, uint16_t user) const;
    void CurveEditApplied(int curve, TParamEdit* edit, const TCurveValue& value);
    void ExtAttenApplied();
    int WriteCurve(const TPFXParams& values, int curve);
    int ReadCurve(TPFXParams& read, int curve);

    bool ReadUIConstants();
    void FillTimeBases();
    // The time-base list's item of a time-base index, -1 when the list does not hold it.
    int ItemOfTimeBase(int index) const;
    // The controls of a curve (0 or 1) or of all values show them.
    void ShowCurve(int k, const TPFXCurveParams& c);
    void ShowParams(const TPFXParams& params);
    // The setters: stored and shown; nothing before a full reading.
    void SetCurve(int k, const TPFXCurveParams& c);
    void SetExtAtten(float dB);
    void AllowEditing(bool allowed);
    QStringList ReadDeviceLines(const TPFXParams& read) const;
    // What the drawing takes of the program's style.
    TPlotStyle PlotStyle() const;
    // Redraws when the pulse-shape window is shown.
    void Redraw();

    int FPFX_ModuleIdx = 0;
    bool FConstsUsable = false;
    bool FFullyRead = false;
    std::vector<int> FTimeBaseOfItem;  // the time-base index of each list item
    // A curve is written as one; Discard sets back curve 1, curve 2, the attenuation.
    TOwnRow rowCurve1, rowCurve2, rowExtAtten;
};

TFrmTemplate* CreateFrmPFX614(QWidget* owner, int moduleType);
