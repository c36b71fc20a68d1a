/*
 * Runs the selector's panel: it shows the band and beam position the module holds, collects edits
 * and writes them on Apply. OldParams is what was read last, CurParams what the controls ask for.
 * Edits, slider, spectrum and full-spectrum button change CurParams and end in
 * CheckIfParamsChanged, while ApplyRules clamps, waits for readiness, writes and reads back.
 * Parameters are in pm, edits and slider in nm, and a band of 0, 0 means full spectrum. The
 * constructor builds the widgets, Init then fits them to the module, and optimisation passes work
 * through OptHost with the commands locked.
 */
#include "frm_bpx_quenra.h"

#include "frames/module_firmware_update.h"
#include "selector_band.h"
#include "wl_to_color.h"
#include "core/protocol_lines.h"
#include "core/version_text.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace W = Orvex2_ImportUnit;

namespace {

using P = TBPX_QuenraParams;

constexpr int kCream = 0x00F0FBFF;
// The band offered when full spectrum is left and no earlier band has been parked, and the first
// value of the two edits.
constexpr int kDefaultWLNm = 635;
constexpr int kDefaultBWNm = 12;
const QString kFullSpectrumCaption = QStringLiteral("&Activate Full Spectrum");
const QString kWLSelectionCaption = QStringLiteral("&Activate Wavelength Selection");
const QString kWhiteText = QStringLiteral("Continuous Broadband Emission (\"White\")");

bool InternalLibrary() { return W::bInternalLibrary; }
// A band edit under its label, as high as the label's text and its frame.
QRect UnderLabel(const QLabel* label) { return QRect(22, Bottom(label) + 5, 75, label->height() + 8); }
// A control of the frame's own kind, named and placed.
template <typename W>
W* Placed(W* control, const char* name, const QRect& bounds) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(bounds);
    return control;
}
// An edit's limits and step from a range in pm, in whole nm.
void TakeRangeNm(TParamEdit* edit, uint32_t lower, uint32_t upper, uint32_t increment) {
    // std::round takes halves away from zero, so 349600 pm becomes 350 nm and 1500 pm becomes 2
    // nm. A limit of the edit may thus lie up to half a nanometre beside the module's; ClampBand
    // works with the exact pm values before a write.
    edit->SetIncrement(std::round(increment / 1000.0));
    edit->SetMaxValue(std::round(upper / 1000.0));
    edit->SetMinValue(std::round(lower / 1000.0));
}
int RoundNm(uint32_t pm) { return static_cast<int>(std::lround(pm / 1000.0)); }
uint32_t ClampU(uint32_t v, uint32_t lo, uint32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// The mask keeps the low 16 bits, so a negative int prints as four digits too: -1 gives FFFF, and
// 0x42 gives 0042.
QString Hex4(int value) { return QString::asprintf("%04X", static_cast<unsigned>(value) & 0xFFFFu); }

// The steady clock and pause of the readiness wait; the pauses block, as the module's
// command sequence expects nothing else in between.
int64_t NowMs() {
    // Counts from the first call on, so only differences between two values mean anything. The
    // clock is monotonic where the system offers one, which keeps a changed system time out of the
    // timeout.
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

}  // namespace

bool MotorDataEqual(const T_BPX_MotorData& a, const T_BPX_MotorData& b) {
    // Compares the bytes of the whole record, so both sides must have been filled the same way,
    // any padding included.
    return std::memcmp(&a, &b, sizeof(T_BPX_MotorData)) == 0;
}

bool TBPXMotorTable::operator==(const TBPXMotorTable& o) const {
    // The names count as well as the data; the first differing motor ends the comparison.
    for (size_t m = 0; m < 3; ++m)
        for (size_t n = 0; n < 3; ++n) {
            const T_BPX_RichMotorData& a = motors[m][n];
            const T_BPX_RichMotorData& b = o.motors[m][n];
            if (a.strMotName != b.strMotName || !MotorDataEqual(a.mdMotData, b.mdMotData)) return false;
        }
    return true;
}

bool TBPX_QuenraParams::IsEqual(const TBPX_QuenraParams& o, bool bHasWLSelector) const {
    // Without a selector the band has no meaning. The copy takes over this side's band, so a
    // difference there cannot mark the frame as changed, while the other values still count.
    if (bHasWLSelector) return *this == o;
    TBPX_QuenraParams sameBand = o;
    sameBand.ulWaveLength = ulWaveLength;
    sameBand.ulBandWidth = ulBandWidth;
    return *this == sameBand;
}

// ---- construction ------------------------------------------------------------------------------

TFrmBPX_Quenra::TFrmBPX_Quenra(QWidget* owner)
    : TParamFrame(owner, kDesignWidth, 698, QStringLiteral("Quenra - BPX")),
      FReadiness([this](uint16_t& state, int16_t& error) { return W::ORVEX2_BPX_GetStatusError(DevIdx(), SlotNr(), state, error); },
                 [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }, &NowMs) {
    lblWaveLength = NewLabel("lblWaveLength", QRect(22, 50, 100, 13), QStringLiteral("Center Wavelength"));
    lblBandWidth = NewLabel("lblBandWidth", QRect(22, 96, 100, 13), QStringLiteral("Bandwidth"));
    lblEmission = NewLabel("lblEmission", QRect(8, 218, 390, 24), kWhiteText, nullptr, Qt::AlignCenter);
    lblEmission->hide();

    // The image is created before the two shapes with the same parent. Qt stacks later siblings on
    // top, so the shapes cover the parts of the spectrum outside the band.
    imgSpectrum = Placed(new TSpectrumImage(SlotFrame), "imgSpectrum", QRect(16, 169, 370, 20));
    imgSpectrum->OnMouseDown = [this](QMouseEvent*) { imgSpectrumMouseDown(); };
    imgSpectrum->OnMouseMove = [this](QMouseEvent* e) { imgSpectrumMouseMove(static_cast<int>(e->position().x())); };
    imgSpectrum->OnMouseUp = [this](QMouseEvent* e) { imgSpectrumMouseUp(static_cast<int>(e->position().x())); };
    shpLeft = Placed(new TBandShape(SlotFrame, Qt::BDiagPattern), "shpLeft", QRect(16, 169, 170, 20));
    shpLeft->OnMouseDown = [this] { shpLeftMouseDown(); };
    shpRight = Placed(new TBandShape(SlotFrame, Qt::FDiagPattern), "shpRight", QRect(216, 169, 170, 20));
    shpRight->OnMouseDown = [this] { shpRightMouseDown(); };

    tbarCenterWL = Placed(new QSlider(Qt::Horizontal, SlotFrame), "tbarCenterWL", QRect(57, 189, 288, 25));
    // Range and value are set before valueChanged is connected: the handler uses pedWaveLength,
    // which does not exist yet. The range is provisional; FitTrackBarToEdit replaces it below and
    // again in Init.
    tbarCenterWL->setRange(350, 850);
    tbarCenterWL->setValue(400);
    tbarCenterWL->setPageStep(25);
    tbarCenterWL->setTickPosition(QSlider::TicksAbove);
    tbarCenterWL->setTickInterval(100);
    connect(tbarCenterWL, &QSlider::valueChanged, this, [this] { tbarCenterWLChange(); });

    btnByPassFilter = NewButton("btnByPassFilter", QRect(6, 248, 394, 23), kFullSpectrumCaption);
    connect(btnByPassFilter, &QPushButton::clicked, this, [this] { btnByPassFilterClick(); });

    Coupling = std::make_unique<TBPXBeamCoupling>(*this, SlotFrame);

    Trace = std::make_unique<TBPXIntensityTrace>(*this, SlotFrame);

    btnUpdateFW = NewButton("btnUpdateFW", QRect(62, 324, 50, 15), QStringLiteral("FW Upd."));
    connect(btnUpdateFW, &QPushButton::clicked, this, [this] { btnUpdateFWClick(); });
    btnSaveCurrentCalTableToFile =
        NewButton("btnSaveCurrentCalTableToFile", QRect(116, 324, 140, 23), QStringLiteral("Save Cal.-Table to File"));
    btnLoadNewCalTableFromFile =
        NewButton("btnLoadNewCalTableFromFile", QRect(258, 324, 140, 23), QStringLiteral("Load Cal.-Table from File"));
    // Stays off until the calibration page allows loading, at the end of Init or through its
    // loadEnabledChanged signal.
    btnLoadNewCalTableFromFile->setEnabled(false);
    btnReOptimizeCalTable =
        NewButton("btnReOptimizeCalTable", QRect(116, 348, 140, 23), QStringLiteral("Re-Optimize Cal.-Table"));
    chkReduced = NewCheckBox("chkReduced", QRect(262, 348, 80, 23), QStringLiteral("reduced"));
    connect(chkReduced, &QCheckBox::clicked, this, [this] { Trace->chkEnablePowerMeterClick(); });

    pnlVMInternal = Placed(new QWidget(SlotFrame), "pnlVMInternal", QRect(6, 360, 394, 326));
    pctrl = Placed(new QTabWidget(pnlVMInternal), "pctrl", QRect(0, 0, 394, 326));
    // The sheet is made without a parent because addTab hands it to the tab widget, which then
    // owns it.
    const auto page = [this](const char* name, const QString& caption) {
        auto* sheet = new QWidget;
        sheet->setObjectName(QString::fromLatin1(name));
        pctrl->addTab(sheet, caption);
        return sheet;
    };
    tshtMotors = page("tshtMotors", QStringLiteral("Motors"));
    tshtFilters = page("tshtFilters", QStringLiteral("Filters"));
    tshtCalibration = page("tshtCalibration", QStringLiteral("Calibration"));
    pctrl->setCurrentWidget(tshtCalibration);
    Motors = std::make_unique<TBPXMotorsPage>(*this, tshtMotors, tshtFilters);
    // Tall enough for the motor grid.
    pctrl->resize(pctrl->width(), Motors->lblMotName->y() + 14 * (Motors->lblMotName->height() + 1) + 13);

    // Only set up here; the PassRunning callback of OptHost starts and stops it.
    tmrOptimizationRunnigTime = new QTimer(this);
    tmrOptimizationRunnigTime->setInterval(5000);
    connect(tmrOptimizationRunnigTime, &QTimer::timeout, this, [this] { tmrOptimizationRunnigTimeTimer(); });

    // The band edits; the track bar takes its limits and position from the wavelength edit.
    const QString nm = QStringLiteral("nm");
    pedWaveLength = NewEdit("pedWaveLength", UnderLabel(lblWaveLength),
                            {.value = kDefaultWLNm, .minimum = 200, .maximum = 800, .unit = nm, .unitWidth = 19});
    pedWaveLength->OnApply = [this] { pedWaveLengthApply(); };
    pedBandWidth = NewEdit("pedBandWidth", UnderLabel(lblBandWidth),
                           {.value = kDefaultBWNm, .minimum = 1, .maximum = 15, .unit = nm, .unitWidth = 19});
    pedBandWidth->OnApply = [this] { pedBandWidthApply(); };
    // Range before value: QSlider pulls a value into its current range, so moving it first could
    // leave it beside the edit.
    FitTrackBarToEdit();
    MoveTrackBarToEdit();

    // Takes the exact place of lblEmission, so the caption panel appears where the label would be.
    pnlColor = Placed(new TColorPanel(SlotFrame), "pnlColor", lblEmission->geometry());
    pnlColor->SetBorderWidth(5);
    QFont f = pnlColor->font();
    f.setFamily(QStringLiteral("MS Sans Serif"));
    pnlColor->setFont(f);

    // A window of its own without a parent, so the destructor has to delete it.
    FIntensityOpt = new TFrmIntensityOptimization(nullptr);
    // No command of the frame may run while a search moves the beam.
    FIntensityOpt->SetRunningHook([this](bool running) { SetCommandsEnabled(!running); });
    // The host built here is a placeholder, since device, slot and ranges are not known before
    // Init, which replaces it.
    FCalOptimize = new TBPXCalOptimize(*FIntensityOpt, OptHost(), this);
    connect(btnReOptimizeCalTable, &QPushButton::clicked, this, [this] {
        if (FCommandsEnabled) FCalOptimize->btnReOptimizeCalTableClick(chkReduced->isChecked());
    });
    connect(btnSaveCurrentCalTableToFile, &QPushButton::clicked, this, [this] {
        if (FCommandsEnabled && FCalPage) FCalPage->btnSaveCurrentCalTableToFileClick();
    });
    connect(btnLoadNewCalTableFromFile, &QPushButton::clicked, this, [this] {
        if (FCommandsEnabled && FCalPage) FCalPage->btnLoadNewCalTableFromFileClick();
    });

    // The module-data upload runs with the memory's protection lifted.
    disconnect(btnUpdatePrimaryModuleData, &QPushButton::clicked, this, &TFrmTemplate::btnUpdatePrimaryModuleDataClick);
    // The base handler is called by its qualified name as the upload step of the wrapper. With the
    // direct connection cut above, one click uploads once and not a second time outside the
    // wrapper.
    connect(btnUpdatePrimaryModuleData, &QPushButton::clicked, this,
            [this] { UpdatePrimaryModuleDataUnprotected([this] { TFrmTemplate::btnUpdatePrimaryModuleDataClick(); }); });

    // Undoing a switch of mode must also turn back the caption, the edits and the band shapes. If
    // old is 635000 pm and current 0, the click leaves full spectrum through the parked band; the
    // other way round it parks the edited band and goes back to 0. A plain change of wavelength
    // touches neither condition.
    rowWaveLength.beforeDiscard = [this] {
        const bool toggled = CurParams.IsFullSpectrum() || OldParams.IsFullSpectrum();
        if (toggled && CurParams.ulWaveLength != OldParams.ulWaveLength) btnByPassFilterClick();
    };
    // The band once the module is ready, its trace point after the write; then the motor moves
    // and data of the internal library (their own lines, not the result) and a last wait. The
    // success lines come also when only motor values were written; a failed re-read keeps the
    // edits.
    ApplyRules.groups = {{[this](const P& cur, const P& old) {
                              // Compares the clamped band, since that is what would be written.
                              // With an upper limit of 850000 and the module already there, an
                              // edit of 900000 clamps to 850000 and causes no write.
                              P band = cur;
                              ClampBand(band);
                              return band.ulWaveLength != old.ulWaveLength || band.ulBandWidth != old.ulBandWidth;
                          },
                          [this](const P& v) {
                              const int r =
                                  W::ORVEX2_BPX_SetParameters(DevIdx(), SlotNr(), v.ulWaveLength, v.ulBandWidth);
                              Trace->TraceParameterChange(v.ulWaveLength, v.ulBandWidth);
                              return r;
                          }}};
    ApplyRules.clamp = [this](P& v) { ClampBand(v); };
    // Gives 0 for a ready module, otherwise the code that NotReadyCode picks, so a refused Apply
    // can name its reason.
    ApplyRules.readyBeforeWrite = [this] { return ReadyForCommand() ? 0 : NotReadyCode(); };
    ApplyRules.afterWrites = [this] {
        Motors->ApplyMotorValues();
        ReadyForCommand();
    };
    ApplyRules.successLines = [this](const P& v) {
        return QStringList{
            LogPrefix() + QStringLiteral(" SetParameters Succeeded"),
            kValueIndent + QStringLiteral("Center Wavelength  : ") + QString::asprintf("%8.1f nm", v.ulWaveLength / 1000.0),
            kValueIndent + QStringLiteral("Spectral Bandwidth : ") + QString::asprintf("%8.1f nm", v.ulBandWidth / 1000.0)};
    };
    ApplyRules.frameOutcome = true;
    ApplyRules.keepEditsWhenReReadFails = true;
    ApplyRules.resultFromWrites = true;
    // The controls and a second read follow.
    ApplyRules.afterReRead = [this] { Discard(); };
    // Discard reads the module first (DiscardReadsModule); the edits then are what it holds now,
    // or the values read last when that read fails.
    AfterDiscard = [this] {
        // The shapes follow the module's band, then the edits' values are dropped. CurParams must
        // be copied before the check, or the frame would still count as changed.
        ShowBandLimits(OldParams.ulWaveLength, OldParams.ulBandWidth);
        CurParams = OldParams;
        CheckIfParamsChanged();
    };
}

TFrmBPX_Quenra::~TFrmBPX_Quenra() {
    // FCalOptimize holds a reference to the search window, so it goes first.
    delete FCalOptimize;
    delete FIntensityOpt;
}

// ---- Init and the pattern's operations -------------------------------------------------------

void TFrmBPX_Quenra::Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                          int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                          bool bRunningOnWine) {
    TModuleFrame::Init(ParentOrvex2, iModuleType, ParentCtrl, ParentAlign, iDevIdx, iSlotNr, iMapIdx, bImmediate,
                       bFWUpdatesEnabled, bRunningOnWine);
    Trace->Clear();
    // Must run before OptHost is called below, which copies the pump slot found here.
    FindCompanionPumpModule();

    uint32_t version = 0;
    W::ORVEX2_BPX_GetFWVersion(DevIdx(), SlotNr(), version);
    W::ORVEX2_BPX_GetModuleType(DevIdx(), SlotNr(), OldParams.iModuleType);
    QString typeText;
    W::ORVEX2_BPX_DecodeModuleType(OldParams.iModuleType, typeText);
    OldParams.strModuleType = ShortString(typeText, kTypeTextCapacity);

    int r[10] = {};
    // Cleared first, so that a failed read does not leave the ranges of an earlier module in
    // place.
    FParamRanges = {};
    if (W::ORVEX2_BPX_GetParamRanges(DevIdx(), SlotNr(), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9]) == 0)
        FParamRanges = {static_cast<uint32_t>(r[0]), static_cast<uint32_t>(r[1]), static_cast<uint32_t>(r[2]),
                        static_cast<uint32_t>(r[3]), static_cast<uint32_t>(r[4]), static_cast<uint32_t>(r[5]),
                        static_cast<uint32_t>(r[6]), r[7], r[8], r[9]};
    const TBPX_QuenraParamRanges& R = FParamRanges;
    // The limits are unsigned: without the first test, an upper limit below the lower one would
    // wrap to a huge span and look like a selector. The span must exceed one increment, so 350000
    // to 850000 with a step of 1000 counts and equal limits do not.
    FHasWLSelector = R.WLUpper >= R.WLLower && R.WLUpper - R.WLLower > R.WLIncr;

    if (HasProtocol()) {
        LogHeader(InitializingTitle(Orvex2()->Appearance() + QStringLiteral(" ") + SelectorText()));
        LogLines({QStringLiteral("     Firmware Version   : ") + FirmwareVersionText(version),
                  QStringLiteral("     Module-Type        : ") + OldParams.strModuleType, QString()});
    }
    // From here on the visible controls and the later steps depend on FHasWLSelector, so the
    // ranges have to be read before.
    SetWLSelectorGUI(FHasWLSelector);
    MoveModuleDataButtons();
    // The host holds device, slot, pump slot and the WLPPMToggle value as copies. It is built
    // afresh now that they are known; its callbacks read the frame live.
    FCalOptimize->Host() = OptHost();
    MakeCalPage();

    // Whether the memory takes module data is asked with the protection lifted as the update
    // switch says; the memory then stays protected unless module-data updates are enabled.
    W::ORVEX2_BPX_SetFRAMWriteProtect(DevIdx(), SlotNr(), !bFWUpdatesEnabled);
    bool writable = false;
    W::ORVEX2_COM_IsWritableModule(DevIdx(), SlotNr(), true, writable);
    SetIs1stWritable(writable);
    W::ORVEX2_BPX_SetFRAMWriteProtect(DevIdx(), SlotNr(), !bFWUpdatesEnabled);
    if (Has2ndModule()) {
        bool second = false;
        W::ORVEX2_COM_IsWritableModule(DevIdx(), SlotNr(), false, second);
        SetIs2ndWritable(second);
    }
    EnableModuleDataButtons();

    for (QPushButton* b : {btnUpdateFW, btnSaveCurrentCalTableToFile, btnLoadNewCalTableFromFile})
        b->move(b->x(), Bottom(pnlFooter) + 24);
    // Placed from the load button's new position, so this has to follow the loop above.
    for (QWidget* w : std::initializer_list<QWidget*>{btnReOptimizeCalTable, chkReduced})
        w->move(w->x(), Bottom(btnLoadNewCalTableFromFile) + 1);
    btnUpdateFW->setVisible(bFWUpdatesEnabled);

    // The loop allows limit + 1 pauses of one second, so 36 as a rule and 151 when the main object
    // is restarting or absent. Each round checks the module up to three times before it pauses.
    const int limit = (!Orvex2() || Orvex2()->Restart()) ? 150 : 35;
    for (int i = 0; !WaitUntilModuleReady(true, 3) && i <= limit; ++i) {
        // A module that is gone does not come back within the pauses.
        if (FReadiness.LastFailure() == TReadyFailure::ReadFailed) break;
        FReadiness.Pause(1000);
    }
    // Asked again because the loop ends in three ways: ready, out of rounds, or read failed. Only
    // a ready module gets past this point; otherwise Init returns with the controls as they stand
    // and the calibration page's controls not set up.
    if (!WaitUntilModuleReady(true, 2)) {
        LogLines({QString(),
                  QStringLiteral("    ") + SelectorText() +
                      QString::asprintf("-Module loops busy or in error state; ErrNo.: %d", LastError()),
                  QString()});
        return;
    }
    TrackBarShowsSelRange = true;
    if (!ReadAndTakeOver()) return;
    pnlFooter->SetCaption(OldParams.strModuleType);

    if (FHasWLSelector) {
        // The module's own limits replace the constructor's 200 to 800 nm. The slider takes its
        // range from the edit, so it is fitted afterwards.
        TakeRangeNm(pedWaveLength, R.WLLower, R.WLUpper, R.WLIncr);
        FitTrackBarToEdit();
    }
    Coupling->UpdateBeamPosH(true);
    Coupling->UpdateBeamPosV(true);
    if (FHasWLSelector) {
        DrawSpectrum();
        TakeRangeNm(pedBandWidth, R.BWLower, R.BWUpper, R.BWIncr);
        // The band is put into the edits only after both have their limits. In full spectrum there
        // is no band to show, so the edits hold the one that the button would activate.
        if (!OldParams.IsFullSpectrum()) {
            ShowBandInEdits(OldParams.ulWaveLength, OldParams.ulBandWidth);
            ShowBandLimits(OldParams.ulWaveLength, OldParams.ulBandWidth);
        } else {
            const auto [wl, bw] = ParkedBand();
            ShowBandInEdits(wl, bw);
        }
        // Reads both edits, so it has to come after either branch has filled them.
        SetTrackBarSelection();
    }
    Trace->RestartClock();
    Coupling->ledLaserIntensity->SetLED_State(ledOff);
    if (InternalLibrary()) Motors->ShowSelectedMotorData();
    FCalPage->InitControls(InternalLibrary(), bFWUpdatesEnabled);
    // Two conditions rule this button: the page must allow loading and no pass may hold the
    // commands. The signal handler in MakeCalPage and SetCommandsEnabled combine the same two.
    btnLoadNewCalTableFromFile->setEnabled(FCalPage->LoadEnabled() && FCommandsEnabled);
    pnlVMInternal->setVisible(InternalLibrary());
    // Below the calibration buttons: the tab strip must not cover them.
    pnlVMInternal->move(pnlVMInternal->x(), std::max(Bottom(pnlFooter) + 60, Bottom(btnReOptimizeCalTable) + 4));
}

void TFrmBPX_Quenra::FindCompanionPumpModule() {
    if (!Orvex2()) return;
    // Reset before the scan, so that without a match the slot is -1 and not the pump module of an
    // earlier Init.
    Corresp_AGX_SlotId = -1;
    Corresp_AGX_MapIdx = -1;
    for (int i = 0; i < Orvex2()->ModuleCount(); ++i) {
        if (i == MapIdx()) continue;
        int slot = -1;
        bool primary = false, backplane = false, uptime = false;
        // An entry that cannot be read is passed over, and the scan goes on with the next one.
        if (W::ORVEX2_FWR_GetModuleInfoByMapIdx(DevIdx(), i, slot, primary, backplane, uptime) != 0) continue;
        if (backplane || !primary || slot < 0) continue;
        int type = 0;
        if (W::ORVEX2_COM_GetModuleType(DevIdx(), slot, true, type) != 0 || type != 0x45) continue;
        // The scan goes on to the end: the last matching module serves the selector.
        if (IsCompanionPumpSlot(SlotNr(), slot)) {
            Corresp_AGX_MapIdx = i;
            Corresp_AGX_SlotId = slot;
        }
    }
}

void TFrmBPX_Quenra::SetWLSelectorGUI(bool bHasWLSelector) {
    // The narrow width needs both a module without selector and firmware updates switched off. The
    // coupling panel moves left into the room that the hidden band controls leave.
    SetFrameWidth(bHasWLSelector || FWUpdatesEnabled() ? kDesignWidth : kNarrowWidth);
    Coupling->pnlBeamCoupling->move(bHasWLSelector ? 215 : 8, Coupling->pnlBeamCoupling->y());
    for (QWidget* w : std::initializer_list<QWidget*>{btnByPassFilter, imgSpectrum, lblBandWidth, lblEmission, lblWaveLength,
                                                      shpLeft, shpRight, tbarCenterWL, pedWaveLength, pedBandWidth, pnlColor})
        w->setVisible(bHasWLSelector);
}

bool TFrmBPX_Quenra::GetOldParameters() {
    if (!WaitUntilModuleReady(true, 100)) {
        LogReadFailed(NotReadyCode());
        return false;
    }
    // Both reads go into a copy. If either fails, OldParams keeps the last complete set and never
    // mixes a new band with an old beam position.
    P read = OldParams;
    int code = W::ORVEX2_BPX_GetParameters(DevIdx(), SlotNr(), read.ulWaveLength, read.ulBandWidth);
    // Read only after the band succeeded, so code still holds the first failure when it is logged.
    if (code == 0) code = W::ORVEX2_BPX_GetBeamPos(DevIdx(), SlotNr(), read.iBeamPosV, read.iBeamPosH);
    if (code != 0) {
        LogReadFailed(code);
        return false;
    }
    OldParams.ulWaveLength = read.ulWaveLength;
    OldParams.ulBandWidth = read.ulBandWidth;
    OldParams.iBeamPosV = read.iBeamPosV;
    OldParams.iBeamPosH = read.iBeamPosH;
    Coupling->ShowBeamPos(OldParams.iBeamPosH, OldParams.iBeamPosV);

    const bool filtered = OldParams.ulWaveLength != 0 && OldParams.ulBandWidth != 0;
    if (filtered) {
        pnlColor->SetBorderColor(static_cast<int>(WLToColor(static_cast<float>(OldParams.ulWaveLength / 1000.0))));
        ShowFiltered(true);
        ShowBandInEdits(OldParams.ulWaveLength, OldParams.ulBandWidth);
        // The edits already hold the new band, and the caption gives half the bandwidth to each
        // side: 635 and 12 read as 635 nm with 6.0 nm either way.
        pnlColor->SetCaption(QString::asprintf("Spectrally Filtered Emission at %.0f nm \u00B1 %.1f nm", pedWaveLength->Value(),
                                               pedBandWidth->Value() / 2));
        ShowBandLimits(OldParams.ulWaveLength, OldParams.ulBandWidth);
    } else {
        lblEmission->setText(kWhiteText);
        pnlColor->SetCaption(kWhiteText);
        pnlColor->SetBorderColor(kCream);
        ShowFiltered(false);
        ShowParkedBand();
    }
    // The selection is computed from the edits, which the branch above has just brought up to
    // date.
    SetTrackBarSelection();
    Coupling->UpdateBeamPosH(true);
    Coupling->UpdateBeamPosV(true);

    // Motor numbers count from 1 in the library but from 0 in the array, hence n - 1. The outer
    // index m is the same in both.
    if (InternalLibrary())
        for (int m = 2; m >= 0; --m)
            for (int n = 3; n >= 1; --n) {
                T_BPX_RichMotorData& d = OldParams.MotorData[static_cast<size_t>(m)][static_cast<size_t>(n - 1)];
                W::ORVEX2_BPX_GetMotorData(DevIdx(), SlotNr(), static_cast<uint8_t>(m), static_cast<uint8_t>(n), d.mdMotData);
                W::ORVEX2_BPX_GetMotorName(DevIdx(), SlotNr(), static_cast<uint8_t>(m), static_cast<uint8_t>(n), d.strMotName);
            }

    LogReadDevice({QStringLiteral("     Module-Type        : ") + OldParams.strModuleType,
                   QStringLiteral("     Center Wavelength  : ") + QString::asprintf("%8.1f nm", OldParams.ulWaveLength / 1000.0),
                   QStringLiteral("     Spectral Bandwidth : ") + QString::asprintf("%8.1f nm", OldParams.ulBandWidth / 1000.0),
                   QStringLiteral("     Beam H-Positioner  : ") + QString::asprintf("%6d   steps", OldParams.iBeamPosH),
                   QStringLiteral("     Beam V-Positioner  : ") + QString::asprintf("%6d   steps", OldParams.iBeamPosV)});
    return true;
}

bool TFrmBPX_Quenra::CheckIfParamsChanged() {
    // Without a selector, IsEqual leaves the band out of the comparison.
    const bool equal = CurParams.IsEqual(OldParams, FHasWLSelector);
    // A motor move waiting in its edit is a change too.
    const bool changed = MarkChanged(!equal || (InternalLibrary() && Motors->StepsPending()));
    // The page exists only once MakeCalPage has run.
    if (FCalPage) FCalPage->HideSaveBeamPos();
    return changed;
}

TBPXOptHost TFrmBPX_Quenra::OptHost() {
    TBPXOptHost h;
    h.Orvex2 = Orvex2();
    h.DevIdx = DevIdx();
    h.SlotNr = SlotNr();
    h.Name = Name();
    // Without a protocol the callback stays empty.
    if (HasProtocol()) h.Log = [this](const QString& line) { Log(line); };
    h.PumpSlot = Corresp_AGX_SlotId;
    h.WLPPMToggle = FParamRanges.WLPPMToggle;
    // The running-time timer runs with a pass; it shows only while the table pass shows it.
    h.PassRunning = [this](bool running) {
        // Locks before the pass and releases after it. A search within the pass adds its own lock
        // through the running hook, which the counter in SetCommandsEnabled takes into account.
        SetCommandsEnabled(!running);
        if (running)
            tmrOptimizationRunnigTime->start();
        else
            tmrOptimizationRunnigTime->stop();
    };
    // 0 tries means no try limit; the wait is then bounded by TimeoutMs, 60 seconds by default.
    h.WaitUntilModuleReady = [this] { return WaitUntilModuleReady(true, 0); };
    h.ReadState = [this] { return GetBPX_State(); };
    h.SetTraceRunning = [this](bool on) { Trace->SetTraceRunning(on); };
    h.TraceParameterChange = [this](uint32_t wl, uint32_t bw) { Trace->TraceParameterChange(wl, bw); };
    // During a pass only OldParams follows the beam. CurParams catches up in PassEnded, once the
    // module has been read successfully.
    h.BeamPosChanged = [this](int v, int h) {
        OldParams.iBeamPosV = v;
        OldParams.iBeamPosH = h;
        Coupling->UpdateBeamPosH(true);
        Coupling->UpdateBeamPosV(true);
    };
    // The frame follows what the module holds after a pass.
    h.PassEnded = [this] {
        if (GetOldParameters()) CurParams = OldParams;
        CheckIfParamsChanged();
    };
    return h;
}

void TFrmBPX_Quenra::MakeCalPage() {
    // Init may run again, and device and slot are fixed when the page is built, so the old page is
    // dropped and a new one made. Deleting the first null pointer does nothing, and Qt drops the
    // old page's connections with it.
    delete FCalPage;
    FCalPage = new TBPXCalPage(tshtCalibration, DevIdx(), SlotNr(), [this](const QString& line) { Log(line); });
    FCalPage->setObjectName(QStringLiteral("CalPage"));
    // The tab page has no size of its own yet: a layout gives the page the tab's whole room.
    if (!tshtCalibration->layout()) new QVBoxLayout(tshtCalibration);
    tshtCalibration->layout()->setContentsMargins(0, 0, 0, 0);
    tshtCalibration->layout()->addWidget(FCalPage);
    FCalPage->SetName(Name());
    FCalPage->SetRanges({FParamRanges.WLUpper, FParamRanges.WLLower, FParamRanges.BWUpper, FParamRanges.BWLower});
    FCalPage->SetHasWLSelector(FHasWLSelector);
    FCalPage->ReadState = [this] { return GetBPX_State(); };
    FCalPage->CurrentParams = [this](uint32_t& curWL, uint32_t& curBW, uint32_t& oldWL) {
        curWL = CurParams.ulWaveLength;
        curBW = CurParams.ulBandWidth;
        oldWL = OldParams.ulWaveLength;
    };
    // Comes from OldParams, so the page sees the position last read or reported by a pass.
    FCalPage->CurrentBeamPos = [this](int& v, int& h) {
        v = OldParams.iBeamPosV;
        h = OldParams.iBeamPosH;
    };
    // Goes the way of a user's edit: the point becomes the requested band and Apply writes it,
    // with the clamping and the readiness wait of ApplyRules.
    FCalPage->MoveToPoint = [this](uint32_t wl, uint32_t bw) {
        CurParams.ulWaveLength = wl;
        CurParams.ulBandWidth = bw;
        CheckIfParamsChanged();
        Apply();
    };
    connect(FCalPage, &TBPXCalPage::loadEnabledChanged, this,
            [this](bool enabled) { btnLoadNewCalTableFromFile->setEnabled(enabled && FCommandsEnabled); });
    FCalPage->show();
}

void TFrmBPX_Quenra::ClampBand(P& v) const {
    const TBPX_QuenraParamRanges& R = FParamRanges;
    // Brings a band into the module's limits, each value by itself. A full-spectrum request, or a
    // module without selector, becomes 0, 0, so that the clamp does not lift the zeros to the
    // lower limits.
    if (FHasWLSelector && !v.IsFullSpectrum()) {
        v.ulWaveLength = ClampU(v.ulWaveLength, R.WLLower, R.WLUpper);
        v.ulBandWidth = ClampU(v.ulBandWidth, R.BWLower, R.BWUpper);
    } else {
        v.ulWaveLength = v.ulBandWidth = 0;
    }
}

TFrmBPX_Quenra::TBandRow::TBandRow(TFrmBPX_Quenra* frame, uint32_t P::*field, TParamEdit* TFrmBPX_Quenra::*edit,
                                   uint32_t TBPX_QuenraParamRanges::*lower, uint32_t TBPX_QuenraParamRanges::*upper,
                                   const char* verboseLabel, bool movesTrackBar)
    : TFieldRow(frame), F(frame), FField(field), FEdit(edit), FLower(lower), FUpper(upper),
      FLabel(QString::fromLatin1(verboseLabel)), FMovesTrackBar(movesTrackBar) {}

void TFrmBPX_Quenra::TBandRow::Set(uint32_t v) {
    // The member pointers let one class serve both band values: each row knows its field, its edit
    // and its limits.
    uint32_t& value = F->CurParams.*FField;
    if (v != 0 && F->FHasWLSelector) {
        // The parameter keeps the exact pm value while the edit shows whole nm: 635400 stays
        // stored and appears as 635. A value of 0 skips the limits, since it stands for full
        // spectrum.
        value = ClampU(v, F->FParamRanges.*FLower, F->FParamRanges.*FUpper);
        (F->*FEdit)->SetValue(RoundNm(value));
        if (FMovesTrackBar) F->MoveTrackBarToEdit();
    } else {
        value = 0;
    }
    F->CheckIfParamsChanged();
}

void TFrmBPX_Quenra::TBandRow::Applied() {
    // An edit that is applied while a pass holds the commands must not change the band under it.
    if (!F->FCommandsEnabled) return;
    const TParamEdit* edit = F->*FEdit;
    // The reverse way of Set, from the edit into the parameter. No limits are applied here;
    // ApplyRules.clamp does that before the write.
    F->CurParams.*FField = EditNmToPm(edit->Value());
    if (FMovesTrackBar) F->MoveTrackBarToEdit();
    F->ShowBandLimits(F->CurParams.ulWaveLength, F->CurParams.ulBandWidth);
    F->CheckIfParamsChanged();
    F->LogFieldVerbose(FField, FLabel + QString::asprintf("%6.1f nm", edit->Value()));
}

void TFrmBPX_Quenra::NearestCalPoint(int nWL, int nBW, int& wi, int& bi) const {
    // Starts from CurParams, so it finds the grid point nearest to the band being edited, even if
    // the module has not been given that band yet.
    const TBPX_QuenraParamRanges& R = FParamRanges;
    wi = NearestCalIndex(CurParams.ulWaveLength, R.WLLower, R.WLUpper, nWL);
    bi = NearestCalIndex(CurParams.ulBandWidth, R.BWLower, R.BWUpper, nBW);
}

void TFrmBPX_Quenra::SetCommandsEnabled(bool enabled) {
    // Passes nest (a table pass runs one search per point): the commands come back when the
    // last one ends.
    FCommandLocks = enabled ? std::max(0, FCommandLocks - 1) : FCommandLocks + 1;
    // From here on the parameter means the resulting state, not the request. Nested calls that do
    // not change that state leave the widgets alone.
    enabled = FCommandLocks == 0;
    if (enabled == FCommandsEnabled) return;
    // Set before the widgets are touched, because SetBandEditsUsable below reads it.
    FCommandsEnabled = enabled;
    for (QWidget* w : std::initializer_list<QWidget*>{btnByPassFilter, tbarCenterWL, imgSpectrum, shpLeft, shpRight,
                                                      Coupling->btnOptIntensity, btnReOptimizeCalTable,
                                                      btnSaveCurrentCalTableToFile, btnUpdateFW, pnlVMInternal,
                                                      btnUpdatePrimaryModuleData, btnUpdateSecondaryModuleData})
        w->setEnabled(enabled);
    // Unlocking is not the same as enabling everything. The load button, the module-data buttons,
    // the band edits and the beam steps each get back the state their own conditions allow, which
    // is why this follows the general loop.
    if (enabled) {
        btnLoadNewCalTableFromFile->setEnabled(FCalPage && FCalPage->LoadEnabled());
        EnableModuleDataButtons();
        SetBandEditsUsable(!CurParams.IsFullSpectrum());
        Coupling->UpdateBeamPosH(true);
        Coupling->UpdateBeamPosV(true);
    } else {
        btnLoadNewCalTableFromFile->setEnabled(false);
        SetBandEditsUsable(false);
        Coupling->DisableSteps();
    }
}

TModuleFirmwareTarget TFrmBPX_Quenra::FirmwareTarget() const {
    return {DevIdx(), SlotNr(), ModuleFirmwareKind::Selector, FHasWLSelector, Orvex2() ? Orvex2()->Appearance() : QString()};
}

void TFrmBPX_Quenra::UpdatePrimaryModuleDataUnprotected(const std::function<void()>& upload) {
    // The button calls this directly, so the lock is tested here and not in the connection.
    if (!FCommandsEnabled) return;
    // The selector sets its bit while its memory takes writes.
    RunUnprotectedModuleDataUpload(
        this, FirmwareTarget(),
        [this] {
            // The readiness check comes first and its answer is not used; what counts is the state
            // word afterwards. The result is true while the memory is still protected: state
            // 0x0040 gives false, 0x0000 gives true.
            ReadyForCommand();
            return (FReadiness.State() & bpx_state::kMemoryWritable) == 0;
        },
        upload, [this](const QString& line) { Log(line); });
}

void TFrmBPX_Quenra::btnUpdateFWClick() {
    // The order saves a wait: with the commands locked the module is not asked at all.
    if (!FCommandsEnabled || !ReadyForCommand()) return;
    RunModuleFirmwareUpdate(this, FirmwareTarget(), [this](const QString& line) { Log(line); });
}

// ---- state and readiness ---------------------------------------------------------------------

uint16_t TFrmBPX_Quenra::GetBPX_State() {
    // The values before the read serve twice: they show below what has changed, and they remain
    // the answer when the read fails. A caller therefore gets the last known state then, without a
    // sign of the failure.
    const uint16_t oldState = FReadiness.State();
    const int16_t oldError = FReadiness.LastError();
    uint16_t state = oldState;
    int16_t error = oldError;
    if (W::ORVEX2_BPX_GetStatusError(DevIdx(), SlotNr(), state, error) == 0) FReadiness.Store(state, error);
    state = FReadiness.State();
    error = FReadiness.LastError();
    if (HasProtocol()) {
        const QString arrow = QStringLiteral("       =>  ");
        // Only changes are logged, so repeated calls with a steady state stay silent.
        if (state != oldState) {
            QString text = QStringLiteral("Illegal status detected");
            // Values from 0x0200 on are not given to the library for decoding and keep the fixed
            // text.
            if (!bpx_state::IsIllegal(state)) W::ORVEX2_BPX_DecodeModuleState(state, text);
            LogLines({QStringLiteral("     State = $") + Hex4(state), arrow + Quoted(text)});
        }
        if (error != oldError)
            LogLines({QStringLiteral("     Error : ") + QString::number(error),
                      arrow + Quoted(error != 0 ? Decoded(error) : QStringLiteral("no error at all!"))});
    }
    return state;
}

bool TFrmBPX_Quenra::WaitUntilModuleReady(bool bWait, int iMaxTries) {
    const bool ready = FReadiness.WaitUntilModuleReady(bWait, iMaxTries);
    // A success clears the memory of the last logged reason, so if the same failure comes back
    // later it is logged again.
    if (ready)
        FLastLoggedFailure = TReadyFailure::None;
    else
        LogWaitFailure();
    return ready;
}

int TFrmBPX_Quenra::NotReadyCode() const {
    // The most telling code wins: the library's code when the state could not be read, else the
    // module's own error. kModuleBusy covers a module that is not ready but reports no error,
    // where passing on LastError would give 0.
    if (FReadiness.LastFailure() == TReadyFailure::ReadFailed) return FReadiness.LastReadCode();
    return LastError() != 0 ? LastError() : kModuleBusy;
}

void TFrmBPX_Quenra::LogWaitFailure() {
    // Waits that keep failing for the same reason (Init's repeated waits) log it once.
    if (FReadiness.LastFailure() == FLastLoggedFailure) return;
    FLastLoggedFailure = FReadiness.LastFailure();
    const QString head = LogPrefix();
    switch (FReadiness.LastFailure()) {
    case TReadyFailure::ReadFailed: {
        const int code = FReadiness.LastReadCode();
        LogLines({head + QString::asprintf(" state read failed (%d)", code), kValueIndent + "  " + Quoted(Decoded(code))});
        break;
    }
    case TReadyFailure::IllegalState:
        Log(head + QStringLiteral(" Illegal status detected: State = $") + Hex4(FReadiness.State()));
        break;
    // TimeoutMs is divided as a whole number: 60000 prints as 60 s.
    case TReadyFailure::TimedOut:
        Log(head + QString::asprintf(" not ready within %d s: State = $", FReadiness.TimeoutMs / 1000) +
            Hex4(FReadiness.State()) + QString::asprintf(", Error : %d", LastError()));
        break;
    // Used-up tries get no line here, as they are normal in short waits. Init and GetOldParameters
    // write their own message when such a wait decides something.
    default: break;
    }
}

void TFrmBPX_Quenra::tmrOptimizationRunnigTimeTimer() {
    TBPXCalOptimize& c = *FCalOptimize;
    c.dtNow = QDateTime::currentDateTime();
    // Estimates the rest from the current grid indices at 23.8 s a point. With 10 points to go
    // that is 238000 ms, stored as 238 seconds and shown as 00:03:58.
    const int64_t toGo = RemainingCalTimeMs(RemainingCalPoints(c.OptWLIdxCnt, c.OptBWIdxCnt, c.iOptWL, c.iOptBW));
    c.dtToGoSeconds = toGo / 1000.0;
    // Before the pass has set its start time the running time shows as zero.
    FIntensityOpt->lblRunningVal->setText(
        QString::fromStdString(TimeText(c.dtStart.isValid() ? c.dtStart.msecsTo(c.dtNow) : 0)));
    FIntensityOpt->lblYetToGoVal->setText(QString::fromStdString(TimeText(toGo)));
}

// ---- band display ----------------------------------------------------------------------------

void TFrmBPX_Quenra::MoveTrackBarToEdit() {
    // The flag keeps tbarCenterWLChange from answering this move. Otherwise the slider's whole
    // nanometres would go back through the edit into CurParams, and a stored 635400 pm would be
    // lost just by being shown.
    bCallTBarOnChange = false;
    tbarCenterWL->setValue(static_cast<int>(std::lround(pedWaveLength->Value())));
    bCallTBarOnChange = true;
}

void TFrmBPX_Quenra::SetTrackBarSelection() {
    // Half the bandwidth goes to each side of the centre: 635 and 12 give 629 to 641. Halves round
    // away from zero.
    TrackBarSelStart = static_cast<int>(std::lround(pedWaveLength->Value() - pedBandWidth->Value() / 2));
    TrackBarSelEnd = static_cast<int>(std::lround(pedWaveLength->Value() + pedBandWidth->Value() / 2));
}

void TFrmBPX_Quenra::DrawSpectrum() {
    const TBPX_QuenraParamRanges& R = FParamRanges;
    const std::vector<TSpectrumColumn> columns = SpectrumColumns(imgSpectrum->width(), R.WLLower, R.WLUpper, R.WLPPMToggle);
    std::vector<uint32_t> colors;
    // The ticks are rebuilt with the columns, so the old ones must go first or they would pile up
    // with each drawing.
    TrackBarTicks.clear();
    for (const TSpectrumColumn& c : columns) {
        colors.push_back(c.Color);
        if (c.Tick) TrackBarTicks.push_back(c.TickNm);
    }
    imgSpectrum->SetColumns(std::move(colors));
    // Asks for a repaint, since changing the tick list alone does not redraw the slider.
    tbarCenterWL->update();
}

void TFrmBPX_Quenra::ShowBandLimits(uint32_t wl, uint32_t bw) {
    int left = 0, right = 0;
    const int width = imgSpectrum->width();
    // When no widths can be given for this band, the shapes stay where they are.
    if (!BandShapeWidths(wl, bw, width, FParamRanges.WLLower, FParamRanges.WLUpper, left, right)) return;
    shpLeft->setGeometry(imgSpectrum->x(), shpLeft->y(), left, shpLeft->height());
    // The right shape is anchored at the image's right edge: with x 16, width 370 and a shape of
    // 100 it starts at 286.
    shpRight->setGeometry(imgSpectrum->x() + width - right, shpRight->y(), right, shpRight->height());
}

void TFrmBPX_Quenra::SetBandEditsUsable(bool usable) {
    for (TParamEdit* e : {pedWaveLength, pedBandWidth}) {
        e->SetReadOnly(!usable);
        // The lock is tested here too, because a read during a pass comes through ShowFiltered and
        // would otherwise open the edits in the middle of it.
        e->setEnabled(usable && FCommandsEnabled);
    }
}

void TFrmBPX_Quenra::ShowFiltered(bool filtered) {
    // The caption names what a click will do, not the present mode: a filtered band offers the
    // full spectrum.
    btnByPassFilter->setText(filtered ? kFullSpectrumCaption : kWLSelectionCaption);
    SetBandEditsUsable(filtered);
    for (QWidget* w : std::initializer_list<QWidget*>{imgSpectrum, shpLeft, shpRight}) w->setVisible(filtered && FHasWLSelector);
}

void TFrmBPX_Quenra::ShowParkedBand() {
    // With nothing parked the edits keep what they show; the default band is used only by
    // ParkedBand.
    if (iDisabledWL != 0 && iDisabledBW != 0) ShowBandInEdits(iDisabledWL, iDisabledBW);
}

std::pair<uint32_t, uint32_t> TFrmBPX_Quenra::ParkedBand() const {
    // Both halves must be set, as 0 stands for nothing parked. The fallback converts the defaults
    // from nm to 635000 and 12000 pm.
    if (iDisabledWL != 0 && iDisabledBW != 0)
        return {static_cast<uint32_t>(iDisabledWL), static_cast<uint32_t>(iDisabledBW)};
    return {kDefaultWLNm * 1000u, kDefaultBWNm * 1000u};
}

void TFrmBPX_Quenra::ShowBandInEdits(uint32_t wl, uint32_t bw) {
    pedWaveLength->SetValue(RoundNm(wl));
    pedBandWidth->SetValue(RoundNm(bw));
    // The slider copies the edit, so it moves last.
    MoveTrackBarToEdit();
}

void TFrmBPX_Quenra::FitTrackBarToEdit() {
    // A narrower range can move the slider's value, which would emit valueChanged and pass for a
    // user's choice. Signals are blocked for that time only.
    tbarCenterWL->blockSignals(true);
    tbarCenterWL->setRange(static_cast<int>(std::lround(pedWaveLength->MinValue())),
                           static_cast<int>(std::lround(pedWaveLength->MaxValue())));
    tbarCenterWL->blockSignals(false);
}

void TFrmBPX_Quenra::tbarCenterWLChange() {
    // Only a move made by the user, the paging or the spectrum goes on to the edit; moves made by
    // MoveTrackBarToEdit stop here.
    if (!bCallTBarOnChange) return;
    pedWaveLength->SetValue(tbarCenterWL->value());
    pedWaveLengthApply();
}

void TFrmBPX_Quenra::PageTrackBar(int pages) {
    if (RunningOnWine() || !FCommandsEnabled) return;
    // One page is 25 nm. From 780 two pages up would be 830, which a maximum of 800 cuts to 800.
    // The new value reaches the edit through the slider's own change signal.
    tbarCenterWL->setValue(std::clamp(tbarCenterWL->value() + pages * tbarCenterWL->pageStep(), tbarCenterWL->minimum(),
                                      tbarCenterWL->maximum()));
}

void TFrmBPX_Quenra::imgSpectrumMouseDown() {
    if (RunningOnWine() || !FCommandsEnabled) return;
    // Move and release act only after a press that was accepted here, so a drag cannot begin while
    // the commands are locked.
    bSpectrumMouseMoving = true;
}

void TFrmBPX_Quenra::imgSpectrumMouseMove(int x) {
    if (RunningOnWine() || !bSpectrumMouseMoving) return;
    const TBPX_QuenraParamRanges& R = FParamRanges;
    // Qt keeps sending moves to the pressed widget when the mouse leaves it, so x can lie outside
    // the image. Clamping in pm also keeps a negative value from reaching the unsigned cast below.
    const double wl = std::clamp(std::nearbyint(SpectrumColumnWL(x, imgSpectrum->width(), R.WLLower, R.WLUpper)),
                                 static_cast<double>(R.WLLower), static_cast<double>(R.WLUpper));
    // Only a preview: the shapes follow the mouse while CurParams stays as it is until the button
    // is released.
    ShowBandLimits(static_cast<uint32_t>(wl), CurParams.ulBandWidth);
    imgSpectrum->setToolTip(QString::number(std::lround(wl / 1000.0)));
}

void TFrmBPX_Quenra::imgSpectrumMouseUp(int x) {
    if (RunningOnWine() || !bSpectrumMouseMoving) return;
    bSpectrumMouseMoving = false;
    QToolTip::hideText();
    const TBPX_QuenraParamRanges& R = FParamRanges;
    const double wl = std::nearbyint(SpectrumColumnWL(x, imgSpectrum->width(), R.WLLower, R.WLUpper));
    const long nm = std::lround(wl / 1000.0);
    // The slider does the rest: its change signal carries the wavelength into the edit and from
    // there into CurParams. The value is clamped to the slider's range, as the release may come
    // from outside the image.
    tbarCenterWL->setValue(static_cast<int>(std::clamp<long>(nm, tbarCenterWL->minimum(), tbarCenterWL->maximum())));
}

void TFrmBPX_Quenra::btnByPassFilterClick() {
    if (!FCommandsEnabled) return;
    // Switches between the modes in CurParams only; the module changes with the next Apply.
    if (!CurParams.IsFullSpectrum() && CurParams.ulWaveLength != 0 && CurParams.ulBandWidth != 0) {
        btnByPassFilter->setText(kWLSelectionCaption);
        SetBandEditsUsable(false);
        // The band is parked in pm from the edits, 635 as 635000, before CurParams is zeroed, so
        // the next click can bring it back.
        iDisabledWL = static_cast<int>(std::lround(pedWaveLength->Value() * 1000));
        iDisabledBW = static_cast<int>(std::lround(pedBandWidth->Value() * 1000));
        CurParams.ulWaveLength = 0;
        CurParams.ulBandWidth = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{shpLeft, shpRight, imgSpectrum, tbarCenterWL}) w->hide();
    } else {
        btnByPassFilter->setText(kFullSpectrumCaption);
        SetBandEditsUsable(true);
        // Sets both parameters at once from the parked band or the default; edits and shapes are
        // then drawn from them.
        std::tie(CurParams.ulWaveLength, CurParams.ulBandWidth) = ParkedBand();
        ShowBandInEdits(CurParams.ulWaveLength, CurParams.ulBandWidth);
        ShowBandLimits(CurParams.ulWaveLength, CurParams.ulBandWidth);
        for (QWidget* w : std::initializer_list<QWidget*>{imgSpectrum, shpLeft, shpRight, tbarCenterWL}) w->show();
    }
    // Needed after both branches, since the switch itself is a change that Apply has to offer.
    CheckIfParamsChanged();
}

TFrmTemplate* CreateFrmBPX_Quenra(QWidget* owner, int) { return new TFrmBPX_Quenra(owner); }
