// TFrmCKG614: the frame of the oscillator modules, the plain oscillator (type 0x50, "CKG 614")
// and the oscillator with programmable output delays (0x51, "CKG 614 D"). It edits the trigger
// mode and level, the main-clock divider, the sync generation, the AUX input and output and the
// eight bursts of the sequencer (one TBurstElement row each), shows the trigger and
// synchronisation state, and writes the edits group by group on Apply.
#pragma once

#include "burst_element.h"
#include "ckg614_params.h"
#include "ckg_cal_grid.h"
#include "ckg_firmware_pages.h"
#include "core/controls_led.h"
#include "frames/param_frame.h"

#include <QFileDialog>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

class TFrmSignalVisualisation;
struct TOscFrameState;

class TFrmCKG614 : public TParamFrame<TCKG614Params> {
    Q_OBJECT
public:
    static constexpr int kTypeCKG = 0x50;
    static constexpr int kTypeCKGX = 0x51;
    static constexpr int kTrigModes = 5;  // two external edges, three internal oscillators

    TFrmCKG614(QWidget* owner, int iModTyp);
    ~TFrmCKG614() override;

    void Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign, int iDevIdx,
              int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled, bool bRunningOnWine) override;
    bool GetOldParameters() override;

    bool IsDelayVariant() const { return FModTyp == kTypeCKGX; }
    bool RunningInit() const { return FRunningInit; }
    int TrigMin() const { return FTrigMin; }
    int TrigMax() const { return FTrigMax; }
    // Hz per trigger-mode index; -1 for the external edges and unavailable oscillators.
    float BaseFrequency(int mode) const;
    float BaseClock() const { return FBaseClock; }
    float MainClock() const { return FMainClock; }
    bool FreqStable() const { return FFreqStable; }
    int TrigSyncFreq() const { return FTrigSyncFreq; }
    double CoarseDelayStepWidth() const { return FCoarseDelayStepWidth; }
    void SetCoarseDelayStepWidth(double seconds);
    uint8_t FineDelayStepCount() const { return FFineDelayStepCount; }
    int PulsesPerPeriod() const { return FPulsesPerPeriod; }
    TBurstElement* BurstElement(TBurstIndex j) const { return FBurstElement.at(size_t(j - 1)); }
    int GetNonZeroBurstsCount() const { return ::GetNonZeroBurstsCount(CurParams); }
    TBurstIndex GetIdxOfNonZeroBurstLength(TBurstIndex refIdx) const {
        return ::GetIdxOfNonZeroBurstLength(CurParams, refIdx);
    }

    // The edited record's properties beside the field rows: the trigger level is written at
    // once, the AUX input shows its decoded text, the two bytes follow the burst rows.
    void SetTrigLvl(int value);
    void SetAUXInSeqCtrl(int value);
    void SetSyncEnable(uint8_t value);
    void SetBurstOut(uint8_t value);
    void SetOscDiv(int value) { rowOscDiv->Set(value); }
    void SetTrigExtSync(bool value) { rowTrigExtSync->Set(value); }

    // The handlers of the trigger level, the AUX input and the Now button (also what the user's
    // input runs); the trigger mode's list and the Synchronize box also move the controls.
    void pedTriggerLevelApply();
    void cbxAUXInClick();
    void btnSyncNowClick();
    void tmrCheckTrigExtSyncTimer();

    // The calibration grid of the delay variant (shown with the internal library).
    std::unique_ptr<TCkgCalGrid> CalGrid;

    // The timing diagrams of the edited values, drawn into the frame's two windows.
    void btnVisualiseMainClockClick();
    void btnVisualiseOutputBurstsClick();
    TFrmSignalVisualisation* MainClockVis() const { return FMainClockVis; }
    TFrmSignalVisualisation* OutputBurstsVis() const { return FOutputBurstsVis; }
    // What the diagrams read of the frame beside the edited record.
    TOscFrameState DiagramState() const;

    // The delay variant's service functions on its flash pages.
    void btnUpdateFWClick();
    void btnBackUpFWClick();
    void btnResetHWDescrClick();
    void btnRepairCRCsClick();
    // The delay variant's page copies; Init reads them, the grid edits the calibration table.
    TCkgFirmwarePages Pages;

    // True for an external trigger: the trigger level and, for the delay variant, the
    // synchronisation controls.
    void ShowTriggerGUI(bool bShow);
    void ActualizeFrequencies();
    void ActualizeBurstData();

    QLabel *lblTrigSrcTitles, *lblTrigLvl, *lblTrigFreq, *lblMainClock, *lblAUXIn, *lblAUXOut, *lblBurstTitles;
    QLabel *stxtTrigFreq, *stxtMainClock, *stxtNotSynchronized, *stxtNotAppliedYet;
    QComboBox *cbxTrigSrc, *cbxAUXIn;
    QCheckBox *chkInvert, *chkSynchronize, *chkAUXOutEnable;
    QPushButton *btnSyncNow, *btnVisualiseMainClock, *btnVisualiseOutputBursts;
    QWidget* pnlSynchronLed;
    TBiColorLED* ledSynchron;
    QWidget* pnlOutputDefs;
    TColorPanel* pnlNotSynchronized;
    QFrame* shpGreenVertSepararor;
    TParamEdit *pedTriggerLevel, *pedOscDivider, *pedPreSync, *pedSyncMask;
    // The delay variant's service buttons.
    QLabel* lblFWReadOut;
    QPushButton *btnUpdateFW, *btnBackUpFW, *btnRepairCRCs, *btnResetHWDescr;
    QTimer* tmrCheckTrigExtSync;
    // Built when first asked for and kept, so that it opens again where the user left it.
    QFileDialog* dlgOpenFWFile();

private:
    friend class TCkgCalGrid;  // builds its controls with the frame's builders

    // What a burst row needs of the frame.
    class TRowHost : public TBurstRowHost {
    public:
        explicit TRowHost(TFrmCKG614& frame) : f(frame) {}
        QString LogPrefix() const override { return f.LogPrefix(); }
        bool RunningInit() const override { return f.FRunningInit; }
        void CheckIfParamsChanged() override { f.CheckIfParamsChanged(); }
        void ActualizeBurstData() override { f.ActualizeBurstData(); }
        uint8_t BurstOut() const override { return f.CurParams.byteBurstOut; }
        void SetBurstOut(uint8_t value) override { f.SetBurstOut(value); }
        uint8_t SyncEnable() const override { return f.CurParams.byteSyncEnable; }
        void SetSyncEnable(uint8_t value) override { f.SetSyncEnable(value); }
        double CoarseDelayStepWidth() const override { return f.FCoarseDelayStepWidth; }
        TBurstElement* BurstRow(TBurstIndex j) const override { return f.BurstElement(j); }
        TBurstIndex GetIdxOfNonZeroBurstLength(TBurstIndex j) const override { return f.GetIdxOfNonZeroBurstLength(j); }
        TStrings* VerboseProtocol() const override { return f.VerboseProtocol(); }

    private:
        TFrmCKG614& f;
    };

    void BuildControls();
    void BuildRows();
    void BuildApplyRules();
    TStrings* VerboseProtocol() const;
    // The trigger level written at once when it differs from the level read.
    void WriteTrigLvlNow();
    void ApplyPreSyncRule(int divider);
    // The divider's Enter: the pre-sync rule again, the clocks, a second verbose line.
    void pedOscDividerApply();
    // The trigger controls follow the edited mode at once, the rows and the notice the box.
    void TrigModeChosen();
    void SynchronizeFollows();
    bool PreSyncReadOnly() const;
    void ForceUndelayedRows();
    void ShowNotSynchronized(bool show);
    // Timer, lamp and trigger controls by the mode last read.
    void ShowTriggerState();
    void FillRows(const TCKG614Params& from, bool withForcedUndelayed);
    void RedrawVisibleDiagrams();
    QString AUXInSeqCtrlText(int value) const;
    QStringList ReadOutLines(const TCKG614Params& p) const;
    int WriteTrigMode();
    void PlaceButtons();
    TCkgServiceHooks ServiceHooks();

    int FModTyp;
    TRowHost FRowHost{*this};
    int FTrigMin = 0, FTrigMax = 0;
    std::array<float, kTrigModes> FBaseFrequencies{-1, -1, -1, -1, -1};
    float FBaseClock = -1;
    float FMainClock = 0;
    bool FFreqStable = false;
    int FTrigSyncFreq = 0;
    double FCoarseDelayStepWidth = 7e-10;
    uint8_t FFineDelayStepCount = 0;
    int FPulsesPerPeriod = 0;
    bool FRunningInit = true;
    TFrmSignalVisualisation* FMainClockVis = nullptr;
    TFrmSignalVisualisation* FOutputBurstsVis = nullptr;
    QFileDialog* FDlgOpenFWFile = nullptr;
    std::array<TBurstElement*, BurstCount> FBurstElement{};
    bool FApplyNotSynchronised = false;  // this Apply left the module synchronising

    // The field rows, made after the controls, in the order Discard sets them back.
    std::optional<TIndexRow> rowTrigSrc;
    std::optional<TOwnRow> rowTrigLvl;
    std::optional<TCheckRow> rowTrigExtSync;
    std::optional<TNumberRow<uint16_t>> rowOscDiv;
    std::optional<TNumberRow<uint8_t>> rowPreSync, rowSyncMask;
    std::optional<TCheckRow> rowInvertSyncMask, rowAUXOutEnable;
    std::optional<TOwnRow> rowAUXInSeqCtrl;
    std::optional<TOwnRow> rowBursts;  // the burst rows and the trigger state
};

TFrmTemplate* CreateFrmCKG614(QWidget* owner, int moduleType);
