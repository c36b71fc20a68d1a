// TFrmBPX_Quenra: the frame of the supercontinuum laser's wavelength selector (type 0x44): the
// centre wavelength and bandwidth of the filtered output or the full spectrum, the band on a
// spectrum image, the beam-coupling positioners in steps, the module's state and readiness, the
// intensity trace and, with the internal library, the motor and filter service pages. A module
// whose wavelength range is not wider than one step is a beam-coupling module without
// wavelength selection: the frame then shows only the beam-coupling controls.
#pragma once

#include "bpx_beam_coupling.h"
#include "bpx_cal_optimize.h"
#include "bpx_cal_page.h"
#include "bpx_intensity_trace.h"
#include "bpx_motors_page.h"
#include "bpx_state.h"
#include "spectrum_view.h"
#include "frames/module_firmware_update.h"
#include "binding/orvex2_wrappers.h"
#include "frames/param_frame.h"

#include <QDateTime>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using Orvex2_ImportUnit::T_BPX_MotorData;
using Orvex2_ImportUnit::T_BPX_RichMotorData;

bool MotorDataEqual(const T_BPX_MotorData& a, const T_BPX_MotorData& b);

// Motor modules 0..2, motors 1..3 (stored at motor - 1); equal when every motor's name and data are.
struct TBPXMotorTable {
    std::array<std::array<T_BPX_RichMotorData, 3>, 3> motors{};
    std::array<T_BPX_RichMotorData, 3>& operator[](size_t module) { return motors[module]; }
    const std::array<T_BPX_RichMotorData, 3>& operator[](size_t module) const { return motors[module]; }
    bool operator==(const TBPXMotorTable& other) const;
};

struct TBPX_QuenraParams : TParamRecord<TBPX_QuenraParams> {
    uint32_t ulWaveLength = 0;  // pm; 0 with bandwidth 0: full spectrum
    uint32_t ulBandWidth = 0;   // pm
    int iBeamPosV = 0, iBeamPosH = 0;
    int iModuleType = 0;
    QString strModuleType;  // up to 20 characters
    TBPXMotorTable MotorData{};

    bool IsFullSpectrum() const { return ulWaveLength == 0 && ulBandWidth == 0; }
    bool operator==(const TBPX_QuenraParams&) const = default;
    // The pattern's comparison; the frame itself compares by its variant: wavelength and
    // bandwidth count only with a wavelength selector.
    using TParamRecord::IsEqual;
    bool IsEqual(const TBPX_QuenraParams& other, bool bHasWLSelector) const;
};

struct TBPX_QuenraParamRanges {
    uint32_t WLUpper = 0, WLLower = 0, WLIncr = 0, WLPPMToggle = 0;
    uint32_t BWUpper = 0, BWLower = 0, BWIncr = 0;
    int BPosUpper = 0, BPosLower = 0, BPosIncr = 0;
};

class TFrmBPX_Quenra : public TParamFrame<TBPX_QuenraParams> {
    Q_OBJECT
    friend class TBPXMotorsPage;
    friend class TBPXBeamCoupling;
    friend class TBPXIntensityTrace;

public:
    static constexpr int kTypeTextCapacity = 20;
    static constexpr int kDesignWidth = 406;
    static constexpr int kNarrowWidth = 196;

    explicit TFrmBPX_Quenra(QWidget* owner);
    ~TFrmBPX_Quenra() override;

    void Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign, int iDevIdx,
              int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled, bool bRunningOnWine) override;
    bool GetOldParameters() override;
    bool CheckIfParamsChanged() override;
    bool DiscardReadsModule() const override { return true; }

    void SetWLSelectorGUI(bool bHasWLSelector);
    bool HasWLSelector() const { return FHasWLSelector; }
    Q_PROPERTY(bool HasWLSelector READ HasWLSelector)
    const TBPX_QuenraParamRanges& ParamRanges() const { return FParamRanges; }
    // The beam range as the library applies it: a limit of 0 is -400 or 400, a step of 0 is 1.
    int BeamLower() const { return FParamRanges.BPosLower ? FParamRanges.BPosLower : -400; }
    int BeamUpper() const { return FParamRanges.BPosUpper ? FParamRanges.BPosUpper : 400; }
    int BeamIncr() const { return FParamRanges.BPosIncr ? FParamRanges.BPosIncr : 1; }

    uint32_t WaveLength() const { return CurParams.ulWaveLength; }
    void SetWaveLength(uint32_t value) { rowWaveLength.Set(value); }
    uint32_t BandWidth() const { return CurParams.ulBandWidth; }
    void SetBandWidth(uint32_t value) { rowBandWidth.Set(value); }
    int BeamPosH() const { return CurParams.iBeamPosH; }
    void SetBeamPosH(int value) { rowBeamPosH.Set(value); }
    int BeamPosV() const { return CurParams.iBeamPosV; }
    void SetBeamPosV(int value) { rowBeamPosV.Set(value); }
    int SelectorModuleType() const { return CurParams.iModuleType; }

    // The module's state: read and logged when it or the error changed.
    uint16_t GetBPX_State();
    uint16_t BPX_State() { return GetBPX_State(); }
    int16_t LastError() const { return FReadiness.LastError(); }
    // Polls until the module is ready; see TBPXReadiness. A wait that gives up for another
    // reason than its try limit writes one line naming why.
    bool WaitUntilModuleReady(bool bWait, int iMaxTries);
    TBPXReadiness& Readiness() { return FReadiness; }

    // The companion pump module, -1 without one.
    int Corresp_AGX_SlotId = -1;
    int Corresp_AGX_MapIdx = -1;
    void FindCompanionPumpModule();

    // The calibration point nearest to the edited band on a table of nWL x nBW points; an axis
    // without a span (range 0) or with one point gives index 0.
    void NearestCalPoint(int nWL, int nBW, int& wi, int& bi) const;

    // While an optimisation pass runs, every command of the frame is off: a pass must not have
    // its point list, the beam or the band changed under it, nor a second pass started. Each
    // False needs its True: nested passes give the commands back when the outermost ends.
    void SetCommandsEnabled(bool enabled);
    bool CommandsEnabled() const { return FCommandsEnabled; }

    // Band display.
    void pedWaveLengthApply() { rowWaveLength.Applied(); }
    void pedBandWidthApply() { rowBandWidth.Applied(); }
    void tbarCenterWLChange();
    void shpLeftMouseDown() { PageTrackBar(-1); }
    void shpRightMouseDown() { PageTrackBar(1); }
    void imgSpectrumMouseDown();
    void imgSpectrumMouseMove(int x);
    void imgSpectrumMouseUp(int x);
    void ShowBandLimits(uint32_t wl, uint32_t bw);
    void btnByPassFilterClick();

    void tmrOptimizationRunnigTimeTimer();

    // The module-data upload with the memory's write protection lifted around it; `upload` is
    // the upload itself (the file dialog and the transfer).
    void UpdatePrimaryModuleDataUnprotected(const std::function<void()>& upload);
    // "FW Upd.": the module's firmware from an image file.
    void btnUpdateFWClick();

    TFrmIntensityOptimization* IntensityOpt() const { return FIntensityOpt; }
    // The two optimisation commands, and the "Calibration" page (made by Init, which knows the
    // module).
    TBPXCalOptimize* CalOptimize() const { return FCalOptimize; }
    TBPXCalPage* CalPage() const { return FCalPage; }


    int iDisabledWL = 0, iDisabledBW = 0;  // the band parked by the full-spectrum toggle (pm)
    bool bCallTBarOnChange = true;
    bool bSpectrumMouseMoving = false;
    bool bAlreadyRunSetCalibrationTableSize = false;
    // The track bar's ticks (nm) and selection, which the bar itself does not draw.
    std::vector<int> TrackBarTicks;
    int TrackBarSelStart = 0, TrackBarSelEnd = 0;
    bool TrackBarShowsSelRange = false;

    QLabel* lblWaveLength;
    QLabel* lblBandWidth;
    QLabel* lblEmission;
    TSpectrumImage* imgSpectrum;
    TBandShape* shpLeft;
    TBandShape* shpRight;
    QSlider* tbarCenterWL;
    QPushButton* btnByPassFilter;
    QPushButton* btnSaveCurrentCalTableToFile;
    QPushButton* btnLoadNewCalTableFromFile;
    QPushButton* btnReOptimizeCalTable;
    QCheckBox* chkReduced;
    QPushButton* btnUpdateFW;
    QWidget* pnlVMInternal;
    QTabWidget* pctrl;
    QWidget* tshtMotors;
    QWidget* tshtFilters;
    QWidget* tshtCalibration;
    QTimer* tmrOptimizationRunnigTime;
    TParamEdit* pedWaveLength;
    TParamEdit* pedBandWidth;
    TColorPanel* pnlColor;
    // The beam-coupling panel.
    std::unique_ptr<TBPXBeamCoupling> Coupling;
    // The intensity trace, its buttons and its window.
    std::unique_ptr<TBPXIntensityTrace> Trace;
    // The "Motors" and "Filters" pages.
    std::unique_ptr<TBPXMotorsPage> Motors;

private:
    // What Apply writes of the band: clamped to the ranges, or the full spectrum without a
    // selector or with both values 0.
    void ClampBand(TBPX_QuenraParams& v) const;
    // The track bar to the wavelength edit's value, without its change handler.
    void MoveTrackBarToEdit();
    void SetTrackBarSelection();
    // The track bar a page down or up, as a click on a shape beside the band asks.
    void PageTrackBar(int pages);
    void DrawSpectrum();
    // The filtered or full-spectrum look of the band controls.
    void ShowFiltered(bool filtered);
    void ShowParkedBand();
    // The band the full-spectrum toggle parked, else 635 nm / 12 nm (pm).
    std::pair<uint32_t, uint32_t> ParkedBand() const;
    // Both edits and the track bar show a band given in pm.
    void ShowBandInEdits(uint32_t wl, uint32_t bw);
    // The track bar's limits from the wavelength edit's, without its change handler.
    void FitTrackBarToEdit();
    // The band edits writable or read-only.
    void SetBandEditsUsable(bool usable);
    QString SelectorText() const { return FHasWLSelector ? QStringLiteral("BPX") : QStringLiteral("BPW"); }
    // The code that stands for a module that did not become ready: the failed read's, the
    // module's error, or the library's code of a busy selector.
    static constexpr int kModuleBusy = -7107;
    int NotReadyCode() const;
    TModuleFirmwareTarget FirmwareTarget() const;
    // The reasons a wait gave up, once per wait.
    void LogWaitFailure();
    // A wait of the given try limit; commands that cannot go on without a ready module stop.
    bool ReadyForCommand() { return WaitUntilModuleReady(true, 0); }

    TBPX_QuenraParamRanges FParamRanges;
    TBPXReadiness FReadiness;
    bool FHasWLSelector = false;
    bool FCommandsEnabled = true;
    int FCommandLocks = 0;
    TReadyFailure FLastLoggedFailure = TReadyFailure::None;
    TFrmIntensityOptimization* FIntensityOpt = nullptr;
    TBPXCalOptimize* FCalOptimize = nullptr;
    TBPXCalPage* FCalPage = nullptr;
    // The optimisation commands' view of the frame, filled by Init.
    TBPXOptHost OptHost();
    void MakeCalPage();

    // A band value in pm, edited in whole nm: Set keeps it to the module's range (0 stays 0, the
    // full spectrum; without a selector it is always 0), the edit's OnApply stores what was
    // typed, Discard sets the old value back. The wavelength's track bar follows its edit.
    class TBandRow : public TFieldRow {
    public:
        TBandRow(TFrmBPX_Quenra* frame, uint32_t TBPX_QuenraParams::*field, TParamEdit* TFrmBPX_Quenra::*edit,
                 uint32_t TBPX_QuenraParamRanges::*lower, uint32_t TBPX_QuenraParamRanges::*upper,
                 const char* verboseLabel, bool movesTrackBar);
        void Set(uint32_t value);
        void Applied();
        void SetBackToOld() override { Set(F->OldParams.*FField); }

    private:
        TFrmBPX_Quenra* const F;
        uint32_t TBPX_QuenraParams::*FField;
        TParamEdit* TFrmBPX_Quenra::*FEdit;
        uint32_t TBPX_QuenraParamRanges::*FLower;
        uint32_t TBPX_QuenraParamRanges::*FUpper;
        QString FLabel;
        bool FMovesTrackBar;
    };
    // A beam position in steps without a control (the steps write the module's at once): Set
    // keeps it to the beam range, 0 stays 0.
    class TBeamRow : public TFieldRow {
    public:
        TBeamRow(TFrmBPX_Quenra* frame, int TBPX_QuenraParams::*field) : TFieldRow(frame), F(frame), FField(field) {}
        void Set(int value) {
            F->CurParams.*FField = value != 0 ? std::clamp(value, F->BeamLower(), F->BeamUpper()) : 0;
            F->CheckIfParamsChanged();
        }
        void SetBackToOld() override { Set(F->OldParams.*FField); }

    private:
        TFrmBPX_Quenra* const F;
        int TBPX_QuenraParams::*FField;
    };

    // Discard sets the fields back in this order; the full-spectrum state follows the old band
    // first.
    TBandRow rowWaveLength{this, &TBPX_QuenraParams::ulWaveLength, &TFrmBPX_Quenra::pedWaveLength,
                           &TBPX_QuenraParamRanges::WLLower, &TBPX_QuenraParamRanges::WLUpper, " Center Wavelength :  ",
                           true};
    TBandRow rowBandWidth{this, &TBPX_QuenraParams::ulBandWidth, &TFrmBPX_Quenra::pedBandWidth,
                          &TBPX_QuenraParamRanges::BWLower, &TBPX_QuenraParamRanges::BWUpper, " Spectral Bandwidth : ",
                          false};
    TBeamRow rowBeamPosV{this, &TBPX_QuenraParams::iBeamPosV};
    TBeamRow rowBeamPosH{this, &TBPX_QuenraParams::iBeamPosH};
    TOwnRow rowMotorData{this, [this] {
        if (Orvex2_ImportUnit::bInternalLibrary) Motors->ShowOldMotorData();
    }};
};

TFrmTemplate* CreateFrmBPX_Quenra(QWidget* owner, int moduleType);
