/*
 * Runs the settings page of the CKG 614 oscillator in its plain and its delay variant: it reads
 * the module, lets the user edit a copy and writes the differences back. OldParams holds the last
 * reading and CurParams the edits; the rows tie controls to CurParams, and the Apply groups
 * compare both records and write in a fixed order. Init has to follow construction, since it sets
 * type, ranges and limits. With an external trigger a timer polls the trigger frequency, and while
 * the module is not locked a notice covers the burst rows.
 */
#include "frm_ckg614.h"

#include "ckg_visualise_windows.h"
#include "core/frm_signal_visualisation.h"
#include "core/modal_dialogs.h"
#include "binding/orvex2_wrappers.h"
#include "osc_text.h"
#include "osc_widgets.h"
#include "core/program_settings.h"
#include "core/protocol_log.h"
#include "core/protocol_lines.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <QLocale>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace W = Orvex2_ImportUnit;

namespace {

using P = TCKG614Params;

constexpr int kDesignWidth = 336;
constexpr int kDesignHeight = 597;
constexpr int kDelayVariantExtraWidth = 224;
// The sum of kDesignWidth and kDelayVariantExtraWidth, 336 + 224, so the constructor and Init
// arrive at the same width; change the three together.
constexpr int kDelayVariantWidth = 560;
constexpr int kRowHeight = 22;
// With an external trigger the main-clock labels move down to make room for the trigger level and
// the Synchronize line, which lie between these two heights.
constexpr int kMainClockTopExternal = 148;
constexpr int kMainClockTopInternal = 86;
constexpr int kRed = 0x000000FF;
constexpr int kGreen = 0x00008000;
// Bit of the state word from ORVEX2_CKGX_GetStatusError; the closing lines of Apply report an
// error code only while it is set.
constexpr int kStateErrorBit = 0x10;
// The mode is set, but the module has not locked to the external trigger yet.
constexpr int kPllNotLocked = -5077;
// Upper bound for the search for AUX-In texts, enough for each value of a byte. The list ends
// earlier when the decoder refuses a value.
constexpr int kMaxAuxInControls = 256;


// An internal oscillator's mode text begins with its frequency in MHz ("80.00 MHz (int. A)").
float FrequencyOfModeText(const QString& text) {
    // Only the first five characters are parsed, and in the C locale, so that the decimal point is
    // understood under any system language. "80.00 MHz (int. A)" gives 80000000; a text that does
    // not begin with a number gives -1, which ActualizeFrequencies treats as no internal clock.
    bool converted = false;
    const double mhz = QLocale::c().toDouble(text.left(5).trimmed(), &converted);
    return converted ? float(mhz * 1000000.0) : -1.0f;
}

}  // namespace

// Pages receives its hooks before any control exists. The hooks only keep `this` and reach for the
// label and the grid when called, so no service function may run until the controls and CalGrid
// have been created.
TFrmCKG614::TFrmCKG614(QWidget* owner, int iModTyp)
    : TParamFrame(owner, kDesignWidth, kDesignHeight, QStringLiteral("CKG 614")), Pages(ServiceHooks()),
      FModTyp(iModTyp) {
    if (iModTyp == kTypeCKGX) SetFrameWidth(kDesignWidth + kDelayVariantExtraWidth);
    // Set from construction on; the guard object in Init clears it when the first Init ends.
    FRunningInit = true;
    // A provisional step of 0.7 ns until the module reports its own. Both records are given the
    // address of this member, not its value, so SetCoarseDelayStepWidth reaches their bursts
    // without a new Init.
    FCoarseDelayStepWidth = 7e-10;
    CurParams.Init(&FCoarseDelayStepWidth);
    OldParams.Init(&FCoarseDelayStepWidth);
    BuildControls();
    // Below the footer and the two rows of buttons under it; the window grows to show it.
    CalGrid = std::make_unique<TCkgCalGrid>(*this, Bottom(pnlFooter) + 62);
    // The rows are handed the control pointers, so BuildControls has to come first.
    BuildRows();
    BuildApplyRules();
    // The diagram windows: hidden until a Visualise button is pressed; their Update redraws.
    FMainClockVis = new TFrmSignalVisualisation(this);
    FMainClockVis->OnUpdate = [this](QObject*) { btnVisualiseMainClockClick(); };
    FOutputBurstsVis = new TFrmSignalVisualisation(this);
    FOutputBurstsVis->OnUpdate = [this](QObject*) { btnVisualiseOutputBurstsClick(); };
}

TCkgServiceHooks TFrmCKG614::ServiceHooks() {
    TCkgServiceHooks hooks;
    hooks.Log = [this](const QString& line) { Log(line); };
    hooks.Marker = [this](bool lineBefore) {
        // Orvex2() can be null, and the marker is then dropped.
        if (Orvex2()) Orvex2()->ProtocolAddMarker(QChar('~'), true, lineBefore);
    };
    hooks.Progress = [this](const QString& text) { lblFWReadOut->setText(text); };
    hooks.EnableControls = [this](bool enable) {
        if (Orvex2()) Orvex2()->EnableMainControls(enable);
    };
    // Waiting events are dispatched in the middle of a long page operation, so handlers of this
    // frame, the timer's among them, can run before a service function has returned.
    hooks.ProcessMessages = [] { QCoreApplication::processEvents(); };
    hooks.CalTableChanged = [this] { CalGrid->ShowCalTable(); };
    return hooks;
}

TFrmCKG614::~TFrmCKG614() {
    // Stopped before anything is destroyed, so that no timeout reaches controls on their way out.
    tmrCheckTrigExtSync->stop();
    // The cells go first; then the diagram windows.
    CalGrid.reset();
    // The loop walks the addresses of the members, so each member is null before its window is
    // deleted. RedrawVisibleDiagrams and the Visualise handlers test these members and so skip a
    // window that is being torn down.
    for (TFrmSignalVisualisation** window : {&FMainClockVis, &FOutputBurstsVis}) {
        TFrmSignalVisualisation* gone = *window;
        *window = nullptr;
        delete gone;
    }
}

// Creates the controls, many of them placed from a neighbour's edge with Right and Bottom. A
// control must therefore exist before the next one is positioned from it, and moving one shifts
// those behind it. Several positions, limits and texts are provisional: Init and PlaceButtons set
// the final ones once the variant is known.
void TFrmCKG614::BuildControls() {
    lblTrigSrcTitles = NewLabel("lblTrigSrcTitles", QRect(8, 44, 320, 13),
                                QStringLiteral("Base Osc. / Trigger       Divider       PreSync   Sync Mask"));
    cbxTrigSrc = NewComboBox("cbxTrigSrc", QRect(5, 59, 126, 21));
    // The combo box's real height serves all edits, so the fields stay level with it.
    const int editHeight = cbxTrigSrc->height();
    pedOscDivider = NewEdit("pedOscDivider", QRect(Right(cbxTrigSrc), cbxTrigSrc->y(), 54, editHeight),
                            {.value = 1, .minimum = 1, .maximum = 65535});
    // 254 is the widest limit pre-sync can have; ApplyPreSyncRule narrows it to one less than the
    // divider.
    pedPreSync = NewEdit("pedPreSync", QRect(Right(pedOscDivider) + 14, cbxTrigSrc->y(), 43, editHeight),
                         {.maximum = 254});
    pedSyncMask = NewEdit("pedSyncMask", QRect(Right(pedPreSync) + 5, cbxTrigSrc->y(), 43, editHeight),
                          {.maximum = 255});
    chkInvert = NewCheckBox("chkInvert", QRect(pedSyncMask->x(), Bottom(pedSyncMask) + 2, 60, 17),
                            QStringLiteral("Invert"));
    lblTrigLvl = NewLabel("lblTrigLvl", QRect(8, 90, 70, 13), QStringLiteral("Trigger Level"));
    pedTriggerLevel = NewEdit("pedTriggerLevel", QRect(Right(lblTrigLvl) + 5, lblTrigLvl->y() - 3, 65, editHeight),
                              {.value = 100, .maximum = 1000, .unit = QStringLiteral("mV"), .unitWidth = 16});
    pedTriggerLevel->OnApply = [this] { pedTriggerLevelApply(); };
    chkSynchronize = NewCheckBox("chkSynchronize", QRect(8, 114, 86, 17), QStringLiteral("Synchronize"));
    btnSyncNow = NewButton("btnSyncNow", QRect(Right(chkSynchronize) + 4, 111, 40, 22), QStringLiteral("Now"));
    btnSyncNow->setEnabled(false);
    pnlSynchronLed = new QWidget(SlotFrame);
    pnlSynchronLed->setObjectName(QStringLiteral("pnlSynchronLed"));
    pnlSynchronLed->setGeometry(Right(btnSyncNow) + 6, 110, 24, 24);
    ledSynchron = new TBiColorLED(pnlSynchronLed);
    ledSynchron->move(1, 1);
    ledSynchron->SetLED_Color(ledGreen);
    ledSynchron->SetLED_Color2(ledRed);
    ledSynchron->SetLED_State(ledOff);
    ledSynchron->SetShowMode(csmColorBoth);
    lblTrigFreq = NewLabel("lblTrigFreq", QRect(Right(pnlSynchronLed) + 8, 116, 62, 13), QStringLiteral("Trig.-Freq.:"));
    stxtTrigFreq = NewLabel("stxtTrigFreq", QRect(Right(lblTrigFreq) + 2, 116, 90, 13), QStringLiteral("???"));
    lblTrigFreq->hide();
    stxtTrigFreq->hide();
    lblMainClock = NewLabel("lblMainClock", QRect(8, kMainClockTopInternal, 64, 13), QStringLiteral("Main Clock:"));
    stxtMainClock = NewLabel("stxtMainClock", QRect(Right(lblMainClock) + 4, kMainClockTopInternal, 110, 13),
                             QStringLiteral("???"));
    lblAUXIn = NewLabel("lblAUXIn", QRect(8, 175, 70, 13), QStringLiteral("Sequencer is"));
    cbxAUXIn = NewComboBox("cbxAUXIn", QRect(Right(lblAUXIn) + 4, 171, 160, 21));
    lblAUXOut = NewLabel("lblAUXOut", QRect(8, 200, 60, 13), QStringLiteral("AUX Out: "));
    chkAUXOutEnable = NewCheckBox("chkAUXOutEnable", QRect(Right(lblAUXOut) + 4, 198, 70, 17), QStringLiteral("Enable"));
    btnVisualiseMainClock =
        NewButton("btnVisualiseMainClock", QRect(5, 222, 158, 22), QStringLiteral("Visualise Main Clock"));
    btnVisualiseOutputBursts = NewButton("btnVisualiseOutputBursts", QRect(Right(btnVisualiseMainClock) + 4, 222, 158, 22),
                                         QStringLiteral("Visualise Output Bursts"));
    lblBurstTitles = NewLabel("lblBurstTitles", QRect(8, 250, 420, 13), QString());

    shpGreenVertSepararor = new QFrame(SlotFrame);
    shpGreenVertSepararor->setObjectName(QStringLiteral("shpGreenVertSepararor"));
    shpGreenVertSepararor->setGeometry(4, 266, 2, BurstCount * kRowHeight + 4);
    shpGreenVertSepararor->setAutoFillBackground(true);
    QPalette green = shpGreenVertSepararor->palette();
    green.setColor(QPalette::Window, ColorFromBGR(kGreen));
    shpGreenVertSepararor->setPalette(green);

    pnlOutputDefs = new QWidget(SlotFrame);
    pnlOutputDefs->setObjectName(QStringLiteral("pnlOutputDefs"));
    pnlOutputDefs->setGeometry(7, 266, kDelayVariantWidth - 20, BurstCount * kRowHeight + 4);
    // The footer follows the height of the burst rows, and the constructor then places the
    // calibration grid from the footer's lower edge.
    pnlFooter->move(pnlFooter->x(), Bottom(pnlOutputDefs) + 4);

    // The notice over the rows while the module is not synchronised to its external trigger.
    pnlNotSynchronized = new TColorPanel(pnlOutputDefs);
    pnlNotSynchronized->setObjectName(QStringLiteral("pnlNotSynchronized"));
    pnlNotSynchronized->setGeometry(0, 0, pnlOutputDefs->width(), pnlOutputDefs->height());
    pnlNotSynchronized->SetBorderWidth(6);
    pnlNotSynchronized->SetBorderColor(kRed);
    QFont sans = pnlNotSynchronized->font();
    sans.setFamily(QStringLiteral("MS Sans Serif"));
    pnlNotSynchronized->setFont(sans);
    pnlNotSynchronized->hide();
    stxtNotSynchronized = NewLabel("stxtNotSynchronized", QRect(16, 20, 380, 80),
                                   QStringLiteral("Not synchronized to external trigger signal yet!\n \nSet trigger "
                                                  "level to an appropriate value.\nPress  \"Now\"  as soon as "
                                                  "frequency is stable."),
                                   pnlNotSynchronized);
    stxtNotAppliedYet = NewLabel("stxtNotAppliedYet", QRect(16, 110, 380, 40),
                                 QStringLiteral("Previous changes to the output configuration\nhave to be applied "
                                                "separately after synchronization."),
                                 pnlNotSynchronized);

    for (TBurstIndex i = 1; i <= BurstCount; ++i) {
        // Each row is handed the addresses of its burst in both records, so it works on CurParams
        // directly and can compare with OldParams. Burst numbers start at 1, places in
        // FBurstElement at 0: burst 1 sits at entry 0 and at y = 1, burst 2 at entry 1 and y = 23.
        auto* row = new TBurstElement(pnlOutputDefs, i, FRowHost, &CurParams.Burst(i), &OldParams.Burst(i));
        row->setObjectName(QStringLiteral("BE_%1").arg(i));
        row->move(3, (i - 1) * kRowHeight + 1);
        FBurstElement[size_t(i - 1)] = row;
    }
    // A loop of its own, so that the whole of FBurstElement is filled before any row's setter
    // runs; ActualizeBurstData walks all entries without testing for null.
    for (TBurstElement* row : FBurstElement) row->SetBurstLen(0);
    // In Qt a sibling created later lies on top, so without this the rows would cover the notice.
    pnlNotSynchronized->raise();

    // The delay variant's service functions, placed by Init.
    btnUpdateFW = NewButton("btnUpdateFW", QRect(0, 0, 110, 15), QStringLiteral("Update FW"));
    btnBackUpFW = NewButton("btnBackUpFW", QRect(0, 0, 110, 15), QStringLiteral("Create FW Back-Up"));
    btnRepairCRCs = NewButton("btnRepairCRCs", QRect(0, 0, 110, 15), QStringLiteral("Repair CRCs"));
    btnResetHWDescr = NewButton("btnResetHWDescr", QRect(0, 0, 110, 15), QStringLiteral("Delete HW Descr."));
    // Hidden until PlaceButtons has the variant, the library and the page checks to decide by.
    for (QPushButton* button : {btnUpdateFW, btnBackUpFW, btnRepairCRCs, btnResetHWDescr}) button->hide();
    lblFWReadOut = NewLabel("lblFWReadOut", QRect(0, 0, 200, 15), QString());
    tmrCheckTrigExtSync = new QTimer(this);
    tmrCheckTrigExtSync->setObjectName(QStringLiteral("tmrCheckTrigExtSync"));
    // The handler stops the timer on entry and starts it again at its end, so the 1250 ms run from
    // the end of one query to the next.
    tmrCheckTrigExtSync->setInterval(1250);
    connect(tmrCheckTrigExtSync, &QTimer::timeout, this, [this] { tmrCheckTrigExtSyncTimer(); });

    for (auto [button, click] : std::initializer_list<std::pair<QPushButton*, void (TFrmCKG614::*)()>>{
             {btnSyncNow, &TFrmCKG614::btnSyncNowClick},
             {btnVisualiseMainClock, &TFrmCKG614::btnVisualiseMainClockClick},
             {btnVisualiseOutputBursts, &TFrmCKG614::btnVisualiseOutputBurstsClick},
             {btnUpdateFW, &TFrmCKG614::btnUpdateFWClick},
             {btnBackUpFW, &TFrmCKG614::btnBackUpFWClick},
             {btnRepairCRCs, &TFrmCKG614::btnRepairCRCsClick},
             {btnResetHWDescr, &TFrmCKG614::btnResetHWDescrClick}})
        connect(button, &QPushButton::clicked, this, click);
}

// ---- the field rows and Apply's groups -------------------------------------------------------

void TFrmCKG614::BuildRows() {
    // The lambda at the end of a row is its follow-up. Here it takes the chosen mode's text into
    // the record and recomputes the clocks, because the base clock depends on the mode.
    rowTrigSrc.emplace(this, &P::iTrigSrc, cbxTrigSrc, QStringLiteral(" Trigger Source : "), [this] {
        CurParams.SetTrigSrcText(ShortString(cbxTrigSrc->currentText(), TrigModeStrCapacity).toStdString());
        ActualizeBurstData();
    });
    // This row gets nothing but the way back to the last reading. It goes through SetTrigLvl,
    // which clamps the value, updates the control and writes a difference at once.
    rowTrigLvl.emplace(this, [this] { SetTrigLvl(OldParams.iTrigLvl); });
    rowTrigExtSync.emplace(this, &P::bTrigExtSync, chkSynchronize, QStringLiteral(" Trig.Ext.Sync : "));
    // The range is asked for when needed rather than fixed here, since Init sets the edit's
    // maximum to 255 or 65535 by variant.
    rowOscDiv.emplace(
        this, &P::wOscDiv, pedOscDivider, [this] { return TValueRange{1, int(pedOscDivider->MaxValue())}; },
        QStringLiteral(" Osc.Divider : "), [this] {
            ApplyPreSyncRule(CurParams.wOscDiv);
            ActualizeBurstData();
        });
    rowPreSync.emplace(
        this, &P::bytePreSync, pedPreSync, [this] { return TValueRange{0, std::min<int>(CurParams.wOscDiv, 255)}; },
        QStringLiteral(" Pre-Sync : "));
    rowSyncMask.emplace(
        this, &P::byteSyncMask, pedSyncMask, [] { return TValueRange{0, 255}; }, QStringLiteral(" Sync Mask : "));
    rowInvertSyncMask.emplace(this, &P::bInvertSyncMask, chkInvert, QStringLiteral(" Invert Sync Mask : "));
    rowAUXOutEnable.emplace(this, &P::bAUXOutEnable, chkAUXOutEnable, QStringLiteral(" AUX Out Enable : "));
    rowAUXInSeqCtrl.emplace(this, [this] { SetAUXInSeqCtrl(OldParams.byteAUXInSeqCtrl); });
    // Takes the whole burst table back from the last reading. FillRows is told to leave the
    // forced-undelayed flags alone: for the delay variant, ShowTriggerState has just set them from
    // the trigger mode. The frequencies come before the diagrams, which are drawn from them.
    rowBursts.emplace(this, [this] {
        ShowTriggerState();
        FillRows(OldParams, false);
        ActualizeBurstData();
        RedrawVisibleDiagrams();
    });
    // Beside what the rows do: a user's choice only (choosing from code raises no handler); a
    // box set from code acts as a click.
    pedOscDivider->OnApply = [this] { pedOscDividerApply(); };
    connect(cbxTrigSrc, &QComboBox::activated, this, &TFrmCKG614::TrigModeChosen);
    connect(chkSynchronize, &QCheckBox::toggled, this, &TFrmCKG614::SynchronizeFollows);
    connect(cbxAUXIn, &QComboBox::activated, this, &TFrmCKG614::cbxAUXInClick);
}

// Describes Apply as an ordered list of groups. Each group names the fields it covers, the driver
// call that writes them and the protocol lines for success or failure. The order of the list
// matters: the trigger mode decides whether the groups behind it are held back, and the AUX
// settings go last.
void TFrmCKG614::BuildApplyRules() {
    // A group logged by its own result: "<function> Succeeded" with the values written, or its
    // failure line with its own code; blankFirst: an empty line before either.
    const auto group = [this](const QString& function, bool blankFirst, TFieldsDiffer<P> covers,
                              std::function<int(const P&)> write,
                              std::function<QStringList(const P&)> written = nullptr) {
        const QStringList lead = blankFirst ? QStringList{QString()} : QStringList{};
        TParamGroup<P> g{.covers = std::move(covers), .write = std::move(write)};
        // Without a `written` function successLines stays unset, which suits a group that has no
        // success line of its own.
        if (written)
            g.successLines = [this, function, lead, written](const P& v) {
                QStringList lines = lead;
                lines << LogPrefix() + QStringLiteral(" ") + function + QStringLiteral(" Succeeded");
                for (const QString& value : written(v)) lines << kValueIndent + value;
                return lines;
            };
        // Captured by value, because the parameters of `group` are gone by the time Apply calls
        // these lambdas.
        g.failureLines = [this, function, lead](const P&, int code) {
            return lead + QStringList{CallFailedLine(function, code)};
        };
        return g;
    };
    // The trigger mode, after which the delay variant may be left synchronising, and the level.
    TParamGroup<P> trigMode = group(
        QStringLiteral("SetFreqTrigMode"), true, Fields(&P::iTrigSrc, &P::bTrigExtSync),
        [this](const P&) { return WriteTrigMode(); },
        [this](const P& v) {
            const QString mode = QStringLiteral("TrigSrc   = ") + QString::number(v.iTrigSrc);
            return QStringList{IsDelayVariant() ? mode + QStringLiteral(", TrigExtSync   = ") + BoolText(v.bTrigExtSync)
                                                : mode + QStringLiteral(";")};
        });
    TParamGroup<P> trigLvl = group(
        QStringLiteral("SetTriggerLevel"), true, Fields(&P::iTrigLvl),
        [this](const P& v) { return W::ORVEX2_CKG_SetTriggerLevel(DevIdx(), SlotNr(), v.iTrigLvl); },
        [](const P& v) { return QStringList{QStringLiteral("TrigLvl   = ") + QString::number(v.iTrigLvl) + ';'}; });
    // These two still go out while the rest is held, since they are what leads the module to a
    // lock. WriteTrigMode may set the hold, and the trigger level behind it must nevertheless be
    // written in the same Apply.
    trigMode.writtenWhileHeld = trigLvl.writtenWhileHeld = true;
    // While the module synchronises to a new external trigger the groups below wait for the
    // next Apply.
    TParamGroup<P> outputs = group(
        QStringLiteral("SetOutNSyncEnable"), false, Fields(&P::byteBurstOut, &P::byteSyncEnable, &P::bInvertSyncMask),
        [this](const P& v) {
            return W::ORVEX2_CKG_SetOutNSyncEnable(DevIdx(), SlotNr(), v.byteBurstOut, v.byteSyncEnable,
                                                   v.bInvertSyncMask);
        },
        [](const P& v) {
            return QStringList{QStringLiteral("BurstOut    = $") + Hex2(v.byteBurstOut) + ',',
                               QStringLiteral("SyncEnable  = $") + Hex2(v.byteSyncEnable) + ',',
                               QStringLiteral("SyncInverse = ") + BoolText(v.bInvertSyncMask) + ';'};
        });
    // The bytes as the bursts say, sync enable only for bursts that run.
    outputs.before = [](P& v) {
        v.BurstData2byteBurstOut();
        v.BurstData2byteSyncEnable();
    };
    // Turns a comparison of two bursts into one of two whole records, true at the first burst that
    // differs. It takes a plain function pointer, so the lambdas passed in cannot capture
    // anything.
    const auto anyBurst = [](bool (*differs)(const TBurstData&, const TBurstData&)) {
        return [differs](const P& a, const P& b) {
            for (TBurstIndex j = 1; j <= BurstCount; ++j)
                if (differs(a.Burst(j), b.Burst(j))) return true;
            return false;
        };
    };
    // Keep the trigger mode first: its write sets FApplyNotSynchronised, which the groups behind
    // it depend on.
    ApplyRules.groups = {
        trigMode,
        trigLvl,
        group(QStringLiteral("SetBurstValues"), true, Fields(&P::wOscDiv, &P::bytePreSync, &P::byteSyncMask),
              [this](const P& v) {
                  return W::ORVEX2_CKG_SetBurstValues(DevIdx(), SlotNr(), v.wOscDiv, v.bytePreSync, v.byteSyncMask);
              },
              [](const P& v) {
                  return QStringList{QStringLiteral("OscDiv    = ") + QString::number(v.wOscDiv) + ',',
                                     QStringLiteral("PreSync   = ") + QString::number(v.bytePreSync) + ',',
                                     QStringLiteral("SyncMask  = ") + QString::number(v.byteSyncMask) + ';'};
              }),
        // All eight lengths in one write; no line of its own on success.
        group(QStringLiteral("SetBurstLengthArray"), false,
              anyBurst([](const TBurstData& a, const TBurstData& b) { return a.BurstLen != b.BurstLen; }),
              [this](const P& v) {
                  int lengths[ORVEX2_CKG_BURSTS] = {};
                  // Burst 1 goes to lengths[0]. The driver takes the complete array, so lengths
                  // that did not change are sent along.
                  for (TBurstIndex j = 1; j <= BurstCount; ++j) lengths[j - 1] = v.Burst(j).BurstLen;
                  return W::ORVEX2_CKG_SetBurstLengthArray(DevIdx(), SlotNr(), lengths);
              }),
        outputs,
        // The delay variant's outputs whose settings changed, stopping at the first failure.
        group(QStringLiteral("SetSeqOutputInfos"), false,
              [this, seqOut = anyBurst([](const TBurstData& a, const TBurstData& b) { return !a.SeqOutIsEqual(b); })](
                  const P& a, const P& b) { return IsDelayVariant() && seqOut(a, b); },
              [this](const P& v) {
                  for (TBurstIndex j = 1; j <= BurstCount; ++j) {
                      const TBurstData& b = v.Burst(j);
                      // The group runs as soon as one burst differs, so unchanged bursts are
                      // passed over here: with changes in bursts 2 and 5 only two calls go out. If
                      // the second fails, the first has already taken effect in the module, which
                      // is why a reading has to follow.
                      if (b.SeqOutIsEqual(OldParams.Burst(j))) continue;
                      const int r = W::ORVEX2_CKGX_SetSeqOutputInfos(DevIdx(), SlotNr(), j, b.Delayed, b.OutCombi,
                                                                     b.MaskedCombi, b.CoarseDelay, b.FineDelay);
                      if (r != 0) return r;
                  }
                  return 0;
              }),
        // Last, and only after every write before it went through.
        group(QStringLiteral("SetAUXIOSequencerCtrl"), false, Fields(&P::bAUXOutEnable, &P::byteAUXInSeqCtrl),
              [this](const P& v) {
                  return W::ORVEX2_CKG_SetAUXIOSequencerCtrl(DevIdx(), SlotNr(), v.bAUXOutEnable, v.byteAUXInSeqCtrl);
              },
              [this](const P& v) {
                  return QStringList{QStringLiteral("AUX-Out Enable    = ") + BoolText(v.bAUXOutEnable) + ';',
                                     QStringLiteral("AUX-In  Seq.Ctrl. = ") + QString::number(v.byteAUXInSeqCtrl) +
                                         QStringLiteral(", e.g. ") + Quoted(AUXInSeqCtrlText(v.byteAUXInSeqCtrl)) +
                                         ';'};
              }),
    };
    // After a failure nothing more is written; the module is read back whatever the writes did,
    // and the edits not written stay.
    ApplyRules.skipAfterFailure = true;
    ApplyRules.writeEdits = true;
    ApplyRules.reReadAfterFailure = true;
    // A function rather than a value, because WriteTrigMode can set the flag in the middle of the
    // Apply that asks for it.
    ApplyRules.held = [this] { return FApplyNotSynchronised; };
    ApplyRules.closingLines = [this](int) {
        QStringList lines{QString()};
        uint16_t state = 0;
        int error = 0;
        // The order of the tests matters: the plain oscillator is not asked at all, and the state
        // word is looked at only after a successful call.
        if (IsDelayVariant() && W::ORVEX2_CKGX_GetStatusError(DevIdx(), SlotNr(), state, error) == 0 &&
            (state & kStateErrorBit))
            lines << LogPrefix() + QStringLiteral(" Errorcode found: ") + QString::number(error);
        return lines;
    };
    ApplyRules.afterReReadKeepingEdits = [this](int code, bool readBack) {
        // The trigger-level converter has a coarser grid than 1 mV: after a complete write the
        // level the module took is the edit, else it would stay highlighted and be written
        // again by every Apply.
        if (code == 0 && readBack && !FApplyNotSynchronised) SetTrigLvl(OldParams.iTrigLvl);
        // The hold lasts for one Apply. The next one tries the waiting groups again, unless
        // WriteTrigMode sets the flag anew.
        FApplyNotSynchronised = false;
        ActualizeBurstData();
        CheckIfParamsChanged();
        ShowTriggerState();
        RedrawVisibleDiagrams();
    };
}

// Works on CurParams rather than on the record Apply passes, because it may first have to correct
// the synchronise setting there. On the delay variant a module that has taken the mode but is not
// locked raises the notice and holds the later groups, and its code is returned unchanged. Without
// synchronising, the delay units are read again and the code of that query becomes the result, so
// a failed query counts as a failure of this group.
int TFrmCKG614::WriteTrigMode() {
    P& v = CurParams;
    if (!IsDelayVariant()) return W::ORVEX2_CKG_SetFreqTrigMode(DevIdx(), SlotNr(), v.iTrigSrc);
    // An internal oscillator leaves nothing to synchronise to.
    if (v.bTrigExtSync && v.iTrigSrc >= 2) {
        v.bTrigExtSync = false;
        {
            const QSignalBlocker quiet(chkSynchronize);  // the field holds it already: no verbose line
            chkSynchronize->setChecked(false);
        }
        // The blocked signal would have called this; without the direct call the rows and the
        // notice would keep the old state.
        SynchronizeFollows();
    }
    int r = W::ORVEX2_CKGX_SetFreqTrigMode(DevIdx(), SlotNr(), v.iTrigSrc, v.bTrigExtSync);
    // kPllNotLocked is accepted only when synchronising was asked for; otherwise it is handled
    // like any other failure.
    if (r == 0 || (r == kPllNotLocked && v.bTrigExtSync)) {
        if (v.bTrigExtSync) {
            ShowNotSynchronized(true);
            FApplyNotSynchronised = true;
        } else {
            pnlNotSynchronized->hide();
            double w = 0;
            r = W::ORVEX2_CKGX_GetDelayUnits(DevIdx(), SlotNr(), w, FFineDelayStepCount);
            // 0 lies outside the accepted range, so after a failed query the step falls back to
            // 0.7 ns.
            SetCoarseDelayStepWidth(r == 0 ? w : 0);
        }
    }
    // The frequencies shown belong to the mode before the write. The main clock is blanked only
    // for an external trigger, since for an internal one it follows from the mode's text and the
    // divider.
    stxtTrigFreq->setText(QStringLiteral("???"));
    if (v.iTrigSrc < 2) stxtMainClock->setText(QStringLiteral("???"));
    return r;
}

// Tests for visibility because the click handlers would otherwise open a window the user has not
// asked for.
void TFrmCKG614::RedrawVisibleDiagrams() {
    if (FMainClockVis && FMainClockVis->isVisible()) btnVisualiseMainClockClick();
    if (FOutputBurstsVis && FOutputBurstsVis->isVisible()) btnVisualiseOutputBurstsClick();
}

// Takes a snapshot of what the diagrams need beside CurParams. The clocks are those of the last
// ActualizeFrequencies, so code that changes the source or the divider has to run that before it
// redraws.
TOscFrameState TFrmCKG614::DiagramState() const {
    TOscFrameState f;
    f.ModuleType = FModTyp == kTypeCKGX ? 81 : 80;
    f.MainClock = FMainClock;
    f.BaseClock = FBaseClock;
    f.TrigSyncFreq = FTrigSyncFreq;
    f.Dark = Orvex2() && Orvex2()->StyleIdx == Orvex2()->DarkThemeIndex;
    f.AUXOutEnable = chkAUXOutEnable->isChecked();
    f.AUXInIndex = cbxAUXIn->currentIndex();
    return f;
}

void TFrmCKG614::btnVisualiseMainClockClick() {
    if (FMainClockVis) ShowMainClockWindow(*FMainClockVis, CurParams, DiagramState());
}

void TFrmCKG614::btnVisualiseOutputBurstsClick() {
    if (FOutputBurstsVis) ShowOutputBurstWindow(*FOutputBurstsVis, CurParams, DiagramState());
}

// ---- the delay variant's service functions --------------------------------------------------

void TFrmCKG614::btnUpdateFWClick() {
    QFileDialog* dialog = dlgOpenFWFile();
    if (ShowModal(*dialog) != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
    Pages.UpdateFW(DevIdx(), SlotNr(), dialog->selectedFiles().first());
}

// Creates the dialog on first use and keeps it. The frame is its Qt parent and deletes it, so
// callers must not.
QFileDialog* TFrmCKG614::dlgOpenFWFile() {
    if (!FDlgOpenFWFile) {
        FDlgOpenFWFile =
            new QFileDialog(this, QStringLiteral("Open CKGX Firmware File..."), QStringLiteral("."),
                            QStringLiteral("Module Data Files (ckg614d_pcb????_fw????*.bit);;All Files (*.*)"));
        FDlgOpenFWFile->setObjectName(QStringLiteral("dlgOpenFWFile"));
        FDlgOpenFWFile->setDefaultSuffix(QStringLiteral("bin"));
        FDlgOpenFWFile->setFileMode(QFileDialog::ExistingFile);
        FDlgOpenFWFile->setOption(QFileDialog::ReadOnly);
    }
    return FDlgOpenFWFile;
}

void TFrmCKG614::btnBackUpFWClick() { Pages.BackUpFW(DevIdx(), SlotNr()); }

void TFrmCKG614::btnResetHWDescrClick() {
    if (!Pages.ResetHWDescr(DevIdx(), SlotNr())) return;
    btnResetHWDescr->hide();
    // The progress label moves into the place the hidden button leaves, by the same rule
    // PlaceButtons follows.
    lblFWReadOut->move(btnResetHWDescr->x(), lblFWReadOut->y());
    // Without a descriptor the update offers to build a new one from the chosen file.
    btnUpdateFWClick();
}

void TFrmCKG614::btnRepairCRCsClick() {
    // The button stays in place when the repair did not go through, so that it can be started
    // again.
    if (Pages.RepairCRCs(DevIdx(), SlotNr())) btnRepairCRCs->hide();
}

// ---- Init and reading -----------------------------------------------------------------------

float TFrmCKG614::BaseFrequency(int mode) const {
    // A mode outside the table gives -1, the same value a mode without a frequency in its text
    // has, so callers need one test only.
    return mode >= 0 && mode < kTrigModes ? FBaseFrequencies[size_t(mode)] : -1.0f;
}

QString TFrmCKG614::AUXInSeqCtrlText(int value) const {
    QString text;
    W::ORVEX2_CKG_DecodeAUXINSequencerCtrl(DevIdx(), SlotNr(), value, text);
    return text;
}

TStrings* TFrmCKG614::VerboseProtocol() const {
    return Orvex2() && Orvex2()->Verbose() ? Orvex2()->Protocol() : nullptr;
}

// Prepares the frame for one slot in a fixed order: variant and widths, AUX-In list, burst rows,
// flash pages and delay step, trigger modes, trigger range, then the first reading and the filling
// of the controls. Lists and ranges come before the reading because the controls need them to show
// it. When the reading fails Init ends early, with the controls not filled and the buttons not
// placed. The lists are cleared first, so Init can run again for another module.
void TFrmCKG614::Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                      int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                      bool bRunningOnWine) {
    TModuleFrame::Init(ParentOrvex2, iModuleType, ParentCtrl, ParentAlign, iDevIdx, iSlotNr, iMapIdx, bImmediate,
                       bFWUpdatesEnabled, bRunningOnWine);
    FRunningInit = true;
    // Clears the flag on every way out, including the early return after a failed reading.
    struct TEndInit {
        bool& running;
        ~TEndInit() { running = false; }
    } endInit{FRunningInit};
    // Any type other than kTypeCKGX is treated as the plain oscillator.
    FModTyp = iModuleType == kTypeCKGX ? kTypeCKGX : kTypeCKG;

    // The grid needs both the delay variant and the internal library; PlaceButtons ties the
    // service buttons to the same pair.
    const bool calibration = IsDelayVariant() && W::bInternalLibrary;
    if (IsDelayVariant()) {
        uint16_t state = 0;
        int error = 0;
        W::ORVEX2_CKGX_GetStatusError(DevIdx(), SlotNr(), state, error);
        SetFrameWidth(kDelayVariantWidth);
        SetTypeCaption(QStringLiteral("CKG 614 D"));
    } else {
        SetFrameWidth(kDesignWidth);
        SetTypeCaption(QStringLiteral("CKG 614"));
    }
    // The rows' panel, its notice and the titles span the slot box.
    pnlOutputDefs->resize(SlotFrame->width() - pnlOutputDefs->x() - 4, pnlOutputDefs->height());
    pnlNotSynchronized->resize(pnlOutputDefs->size());
    lblBurstTitles->resize(SlotFrame->width() - lblBurstTitles->x() - 4, lblBurstTitles->height());
    CalGrid->SetVisible(calibration);

    cbxAUXIn->clear();
    for (int v = 0; v < kMaxAuxInControls; ++v) {
        QString text;
        // The decoder itself says where the list ends. As it stops at the first refusal there are
        // no gaps, and an item's index equals its control value, which cbxAUXInClick and
        // SetAUXInSeqCtrl rely on.
        if (W::ORVEX2_CKG_DecodeAUXINSequencerCtrl(DevIdx(), SlotNr(), v, text) != 0) break;
        cbxAUXIn->addItem(text);
    }

    for (TBurstIndex i = 1; i <= BurstCount; ++i) {
        BurstElement(i)->setObjectName(Name() + QStringLiteral("_BE_") + QString::number(i));
        BurstElement(i)->Init(FModTyp);
    }

    if (IsDelayVariant()) {
        Pages.MakerNetworkFolder = ProgramSettings().value(QStringLiteral("MakerNetworkFolder")).toString();
        Pages.UserName = qEnvironmentVariable("USERNAME", qEnvironmentVariable("USER"));
        Pages.BackUpFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                 .filePath(QStringLiteral("Velmora/Beamdesk"));
        // Has to run before the grid shows the table copy and before PlaceButtons asks which pages
        // were valid.
        Pages.ReadAll(DevIdx(), SlotNr());
        CalGrid->ShowCalTable();
        double w = 0;
        // The call also fills FFineDelayStepCount, which SetCoarseDelayStepWidth passes on to the
        // rows, so the query has to come first. On failure a width of 0 selects the fallback step.
        if (W::ORVEX2_CKGX_GetDelayUnits(DevIdx(), SlotNr(), w, FFineDelayStepCount) != 0) w = 0;
        SetCoarseDelayStepWidth(w);
    }

    cbxTrigSrc->clear();
    for (int v = 0; v < kTrigModes; ++v) {
        QString text;
        W::ORVEX2_CKG_DecodeFreqTrigMode(DevIdx(), SlotNr(), v, text);
        cbxTrigSrc->addItem(text);
        // The frequency is kept per mode, so BaseFrequency can answer without another call to the
        // module. The index in the box equals the mode number.
        FBaseFrequencies[size_t(v)] = FrequencyOfModeText(text);
    }
    cbxTrigSrc->setMaxVisibleItems(kTrigModes);

    FTrigMin = FTrigMax = 0;
    int lowest = 0, highest = 0;
    // A failed query or reversed limits leave the range at 0 to 0. SetTrigLvl hands both values to
    // std::clamp, which requires the lower one not to exceed the upper.
    if (W::ORVEX2_CKG_GetTriggerRange(DevIdx(), SlotNr(), lowest, highest) == 0 && lowest <= highest) {
        FTrigMin = lowest;
        FTrigMax = highest;
    }
    pedTriggerLevel->SetMinValue(FTrigMin);
    pedTriggerLevel->SetMaxValue(FTrigMax);

    if (!ReadAndTakeOver()) return;

    // The controls and rows are filled quietly: their verbose lines would only repeat the reading.
    const bool verbose = Orvex2() && Orvex2()->Verbose();
    // Switched back after FillRows below. A return added in between would leave the main form's
    // verbose protocol off.
    if (Orvex2()) Orvex2()->SetVerbose(false);
    cbxTrigSrc->setCurrentIndex(CurParams.iTrigSrc);
    pedTriggerLevel->SetValue(CurParams.iTrigLvl);
    chkSynchronize->setChecked(CurParams.bTrigExtSync);
    ShowTriggerGUI(CurParams.iTrigSrc < 2);
    // The limit goes in before the value, so that a divider such as 1000 on the delay variant fits
    // the edit.
    pedOscDivider->SetMaxValue(IsDelayVariant() ? 65535 : 255);
    pedOscDivider->SetValue(CurParams.wOscDiv);
    // Zero first, so that the new maximum does not meet a larger value left from an earlier
    // module. A divider of 10 gives a maximum of 9, a divider of 1 only 0.
    pedPreSync->SetValue(0);
    pedPreSync->SetMaxValue(std::clamp(int(CurParams.wOscDiv) - 1, 0, 254));
    pedPreSync->SetValue(CurParams.bytePreSync);
    pedPreSync->SetReadOnly(PreSyncReadOnly());
    pedSyncMask->SetValue(CurParams.byteSyncMask);
    chkInvert->setChecked(CurParams.bInvertSyncMask);
    chkAUXOutEnable->setChecked(CurParams.bAUXOutEnable);
    // A control value beyond the decoded list leaves the box without a selection, while CurParams
    // keeps the value.
    cbxAUXIn->setCurrentIndex(CurParams.byteAUXInSeqCtrl < cbxAUXIn->count() ? CurParams.byteAUXInSeqCtrl : -1);
    if (IsDelayVariant()) {
        lblBurstTitles->setText(QStringLiteral("     Pulses / Burst  Sync  Delayed") + QString(68, QChar(' ')) +
                                QStringLiteral("OutEna"));
        lblTrigSrcTitles->setText(QStringLiteral("Base Osc. / Trigger       Divider           PreSync   Sync Mask"));
    } else {
        lblBurstTitles->setText(QStringLiteral("     Pulses / Burst   Sync       OutEna"));
        lblTrigSrcTitles->setText(QStringLiteral("Base Osc. / Trigger       Divider       PreSync   Sync Mask"));
    }
    // Here the forced-undelayed flags come from the reading as well, since no trigger rule has
    // been applied to these rows as last read.
    FillRows(CurParams, true);
    if (Orvex2()) Orvex2()->SetVerbose(verbose);

    // The module is read once more after the controls are filled, so that CheckIfParamsChanged
    // compares the edits with its present state.
    GetOldParameters();
    ActualizeBurstData();
    CheckIfParamsChanged();
    ShowTriggerState();
    PlaceButtons();
}

// Lines the buttons up from left to right, each starting at the edge of the one before.
// MoveModuleDataButtons therefore has to run first, and Init calls this only after Pages.ReadAll,
// because the page checks decide which service buttons appear.
void TFrmCKG614::PlaceButtons() {
    MoveModuleDataButtons();
    const int top = btnUpdatePrimaryModuleData->y();
    btnUpdateFW->move(Right(btnUpdatePrimaryModuleData) + 2, top);
    btnUpdateFW->setVisible(IsDelayVariant());
    btnBackUpFW->move(btnUpdateFW->x(), Bottom(btnUpdateFW) + 2);
    btnBackUpFW->hide();
    const bool service = IsDelayVariant() && W::bInternalLibrary;
    btnResetHWDescr->move(Right(btnUpdateFW) + 2, top);
    btnResetHWDescr->setVisible(service && Pages.DescriptorValid());
    btnRepairCRCs->move(btnResetHWDescr->x(), Bottom(btnResetHWDescr) + 2);
    btnRepairCRCs->setVisible(service && Pages.NeedsCrcRepair());
    // isVisibleTo is used because isVisible would be false as long as the frame itself is not on
    // screen, and the label would then land on the button.
    lblFWReadOut->move(btnResetHWDescr->x() + (btnResetHWDescr->isVisibleTo(this) ? btnResetHWDescr->width() + 2 : 0),
                       top);
    lblFWReadOut->resize(SlotFrame->width() - lblFWReadOut->x() - 4, lblFWReadOut->height());
    lblFWReadOut->setVisible(IsDelayVariant());
}

// Shows a record through the rows' setters, which also change CurParams. `from` may be CurParams
// itself, as in Init. The plain oscillator's rows stop after length, output enable and sync
// enable.
void TFrmCKG614::FillRows(const TCKG614Params& from, bool withForcedUndelayed) {
    // A copy: the rows' setters change the edited record while they run.
    const P src = from;
    for (TBurstIndex i = 1; i <= BurstCount; ++i) {
        TBurstElement* row = BurstElement(i);
        const TBurstData& b = src.Burst(i);
        row->SetBurstLen(b.BurstLen);
        row->SetOutEnable(b.OutEnable);
        row->SetSyncEnable(b.SyncEnable);
        if (!IsDelayVariant()) continue;
        row->SetDelayed(b.Delayed);
        row->SetOutMUX(b.OutCombi);
        row->SetMaskedCombi(b.MaskedCombi);
        row->SetCoarseDelay(b.CoarseDelay);
        row->SetFineDelay(b.FineDelay);
        if (withForcedUndelayed) row->SetForcedUndelayed(b.ForcedUndelayed);
    }
}

QStringList TFrmCKG614::ReadOutLines(const TCKG614Params& p) const {
    QStringList lines{QStringLiteral("     Base Osc. / Trigger  : ") + QString::fromStdString(p.strTrigSrc)};
    if (p.iTrigSrc > 1) {
        // An 80 MHz oscillator with a divider of 4 is logged as 20.000 MHz. The divider is taken
        // as at least 1 so that a reading of 0 does not divide by zero.
        lines << QString::asprintf("     Main Clock           :  Base Osc. div. by %d,", p.wOscDiv)
              << QString::asprintf("                          :    i.e. %6.3f MHz",
                                   BaseFrequency(p.iTrigSrc) / std::max<int>(1, p.wOscDiv) / 1000000.0);
    } else {
        lines << QStringLiteral("           Trigger Level  : ") + QString::number(p.iTrigLvl) + QStringLiteral(" mV [") +
                     QString::number(FTrigMin) + QStringLiteral("mV;") + QString::number(FTrigMax) +
                     QStringLiteral("mV]");
        if (IsDelayVariant()) lines << QStringLiteral("           Trig.Ext.Sync  : ") + BoolText(p.bTrigExtSync);
    }
    lines << QStringLiteral("     Sync Generation      : ")
          << QStringLiteral("           Pre-Sync       : ") + QString::number(p.bytePreSync)
          << QStringLiteral("           Sync Mask      : ") + QString::number(p.byteSyncMask)
          << QStringLiteral("           Inv. Sync Mask : ") + BoolText(p.bInvertSyncMask) << QString()
          << QStringLiteral("     AUX-IO Sequence Ctrl : ")
          << QStringLiteral("           Output Seq-Idx : ") + BoolText(p.bAUXOutEnable)
          << QStringLiteral("           Input Seq-Ctrl : ") + QString::number(p.byteAUXInSeqCtrl) +
                 QStringLiteral(" = ") + AUXInSeqCtrlText(p.byteAUXInSeqCtrl)
          << QString() << QStringLiteral("     Burst Sequencer Ctrl : ");
    for (TBurstIndex n = 1; n <= BurstCount; ++n) {
        const TBurstData& b = p.Burst(n);
        if (!IsDelayVariant()) {
            lines << QString::asprintf("      %1d: %9d  SEna=%d  OEna=%d", n, b.BurstLen, int(b.SyncEnable),
                                       int(b.OutEnable));
        } else if (b.Delayed && !b.ForcedUndelayed) {
            lines << QString::asprintf("      %1d: %9d  SEna=%d CDly:%7.1f FDly:%4d OEna=%d", n, b.BurstLen,
                                       int(b.SyncEnable), b.CoarseDelay, b.FineDelay, int(b.OutEnable));
        } else {
            // This branch is reached with Delayed set only when the burst is forced undelayed as
            // well, so Delayed alone is enough to choose between the two words.
            lines << QString::asprintf("      %1d: %9d  SEna=%d %s  MUX=%8s%2s OEna=%d", n, b.BurstLen,
                                       int(b.SyncEnable), b.Delayed ? "Forced" : "Undlyd",
                                       qPrintable(BitsToStr(b.OutCombi, 8, true)), b.MaskedCombi ? "!M" : "  ",
                                       int(b.OutEnable));
        }
    }
    return lines;
}

// Reads into a local copy and hands it to OldParams only when every checked call succeeded, so a
// failure leaves the previous reading whole. The common settings come first and stop at the first
// error. The delay variant then adds one call per output, after the lengths, because the
// correction of the combinations needs them.
bool TFrmCKG614::GetOldParameters() {
    const int dev = DevIdx(), slot = SlotNr();
    P read = OldParams;  // keeps the bursts' link to the step width
    int lengths[ORVEX2_CKG_BURSTS] = {};
    int code = RunReads(
        {[&] {
             const int r = IsDelayVariant() ? W::ORVEX2_CKGX_GetFreqTrigMode(dev, slot, read.iTrigSrc, read.bTrigExtSync)
                                            : W::ORVEX2_CKG_GetFreqTrigMode(dev, slot, read.iTrigSrc);
             // The plain oscillator has no such setting; clearing it keeps a value copied from
             // OldParams from surviving.
             if (!IsDelayVariant()) read.bTrigExtSync = false;
             QString text;
             W::ORVEX2_CKG_DecodeFreqTrigMode(dev, slot, read.iTrigSrc, text);
             read.SetTrigSrcText(ShortString(text, TrigModeStrCapacity).toStdString());
             return r;
         },
         [&] { return W::ORVEX2_CKG_GetTriggerLevel(dev, slot, read.iTrigLvl); },
         [&] { return W::ORVEX2_CKG_GetBurstValues(dev, slot, read.wOscDiv, read.bytePreSync, read.byteSyncMask); },
         [&] {
             const int r =
                 W::ORVEX2_CKG_GetOutNSyncEnable(dev, slot, read.byteBurstOut, read.byteSyncEnable, read.bInvertSyncMask);
             // The record holds these settings twice, as a byte and as a flag in each burst; both
             // forms have to agree before the record is compared or shown.
             read.byteBurstOut2BurstData();
             read.byteSyncEnable2BurstData();
             return r;
         },
         [&] {
             const int r = W::ORVEX2_CKG_GetBurstLengthArray(dev, slot, lengths);
             // A length from the module beyond the 24 bits of a burst is kept to them.
             for (TBurstIndex j = 1; j <= BurstCount; ++j)
                 read.Burst(j).BurstLen = std::clamp<TBurstLength>(lengths[j - 1], 0, MaxBurstLength);
             return r;
         },
         [&] { return W::ORVEX2_CKG_GetAUXIOSequencerCtrl(dev, slot, read.bAUXOutEnable, read.byteAUXInSeqCtrl); }},
        TReads::StopAtFirstFailure);
    for (TBurstIndex i = 1; IsDelayVariant() && code == 0 && i <= BurstCount; ++i) {
        TBurstData& b = read.Burst(i);
        uint8_t fine = 0;
        code = W::ORVEX2_CKGX_GetSeqOutputInfos(dev, slot, uint8_t(i), b.Delayed, b.ForcedUndelayed, b.OutCombi,
                                                b.MaskedCombi, b.CoarseDelay, fine);
        b.FineDelay = fine;
        if (code != 0) break;
        // A burst of length 0 is no part of a combination: its bit moves down to the next one.
        for (TBurstIndex l = BurstCount; l >= 1; --l) {
            // The loop runs downwards so that a moved bit is looked at again in its new place.
            // With the bit of burst 4 set and bursts 4 and 3 empty, it moves to 3 and then to 2,
            // where it stays if burst 2 has pulses. If burst 2 was in the set already, the two
            // merge. At an empty burst 1 the bit is dropped.
            if (!BurstInSet(b.OutCombi, l) || read.Burst(l).BurstLen != 0) continue;
            b.OutCombi &= uint8_t(~BurstBit(l));
            if (l > 1) b.OutCombi |= BurstBit(l - 1);
        }
    }
    if (code != 0) {
        // What a failed call hands back means nothing: the last reading stays.
        LogReadFailed(code);
        return false;
    }
    OldParams = read;
    LogReadDevice(ReadOutLines(read));
    return true;
}

// ---- trigger and synchronisation state ------------------------------------------------------

bool TFrmCKG614::PreSyncReadOnly() const {
    // Pre-sync has to stay below the divider, so with a divider under 2 only 0 is left and there
    // is nothing to edit. The delay variant locks it for an external trigger too.
    return CurParams.wOscDiv < 2 || (IsDelayVariant() && CurParams.iTrigSrc < 2);
}

// An external trigger without synchronising rules out delayed outputs. The flag goes into the row
// and into CurParams so that both agree; run this again whenever the trigger source or the
// synchronise setting changes.
void TFrmCKG614::ForceUndelayedRows() {
    const bool forced = CurParams.iTrigSrc < 2 && !CurParams.bTrigExtSync;
    for (TBurstIndex i = 1; i <= BurstCount; ++i) {
        BurstElement(i)->SetForcedUndelayed(forced);
        CurParams.Burst(i).ForcedUndelayed = forced;
    }
}

void TFrmCKG614::ShowNotSynchronized(bool show) {
    pnlNotSynchronized->setVisible(show);
    if (!show) return;
    pnlNotSynchronized->raise();
    // The second text appears only while edits are waiting to be written.
    stxtNotAppliedYet->setVisible(CheckIfParamsChanged());
}

// Arranges the controls for an external trigger when bShow is true, otherwise for an internal
// oscillator. For the delay variant it also changes edits: an external trigger sets pre-sync to 0
// and locks it, and the forced-undelayed flags are renewed. For the plain oscillator it only moves
// and hides controls.
void TFrmCKG614::ShowTriggerGUI(bool bShow) {
    const bool delay = IsDelayVariant();
    pedTriggerLevel->setVisible(bShow);
    lblTrigLvl->setVisible(bShow);
    for (QWidget* w : std::initializer_list<QWidget*>{chkSynchronize, pnlSynchronLed, lblTrigFreq, stxtTrigFreq})
        w->setVisible(bShow && delay);
    // "Now" needs the setting in the edit and in the last reading, so it is not offered before
    // Apply has brought it to the module.
    btnSyncNow->setVisible(bShow && delay && CurParams.bTrigExtSync && OldParams.bTrigExtSync);
    const int top = bShow ? kMainClockTopExternal : kMainClockTopInternal;
    for (QLabel* label : {lblMainClock, stxtMainClock}) {
        // With an external trigger the plain oscillator cannot report the frequency, so it has no
        // main clock to show.
        label->setVisible(!bShow || delay);
        label->move(label->x(), top);
    }
    if (!delay) return;
    if (CurParams.iTrigSrc > 1) {
        // A locked pre-sync takes back the value of the last reading, as the external trigger may
        // have set it to 0. One that is already editable keeps what the user entered.
        if (pedPreSync->ReadOnly()) {
            pedPreSync->SetReadOnly(CurParams.wOscDiv < 2);
            CurParams.bytePreSync = OldParams.bytePreSync;
            pedPreSync->SetValue(OldParams.bytePreSync);
        }
    } else {
        // The delay variant takes no pre-sync with an external trigger.
        pedPreSync->SetReadOnly(true);
        CurParams.bytePreSync = 0;
        pedPreSync->SetValue(0);
    }
    ForceUndelayedRows();
}

// Goes by OldParams, the mode last read from the module, whereas TrigModeChosen goes by the mode
// being edited. The frequency is polled only while the module uses an external trigger.
void TFrmCKG614::ShowTriggerState() {
    if (OldParams.iTrigSrc > 1) {
        tmrCheckTrigExtSync->stop();
        ledSynchron->SetLED_State(ledOff);
        ShowTriggerGUI(false);
    } else {
        ShowTriggerGUI(true);
        ledSynchron->SetShowMode(csmColorBoth);
        ledSynchron->SetLED_State(ledOn);
        tmrCheckTrigExtSync->start();
    }
}

// Polls the trigger frequency and brings the LED, both frequency labels, the notice and the "Now"
// button into line with it. The timer is stopped during the query and started again at the end, so
// a slow call cannot be overtaken by the next tick.
void TFrmCKG614::tmrCheckTrigExtSyncTimer() {
    tmrCheckTrigExtSync->stop();
    bool stable = false;
    int frequency = 0;
    // The plain oscillator refuses the query: it never shows a stable frequency.
    if (W::ORVEX2_CKGX_GetTrigSyncFreq(DevIdx(), SlotNr(), stable, frequency) == 0) {
        FFreqStable = stable;
        FTrigSyncFreq = frequency;
    } else {
        // FTrigSyncFreq keeps its last value here. The clock calculation ignores it as long as
        // FFreqStable is false.
        FFreqStable = false;
    }
    ledSynchron->SetShowMode(FFreqStable ? csmColor1 : csmColor2);
    ledSynchron->update();
    stxtTrigFreq->setText(FormatSIValue(FTrigSyncFreq, 5, QStringLiteral("Hz ")));
    const bool synchronising = OldParams.bTrigExtSync && CurParams.bTrigExtSync;
    if (FFreqStable) {
        // A stable 100 MHz trigger with a divider of 4 shows 25 MHz.
        stxtMainClock->setText(
            FormatSIValue(double(FTrigSyncFreq) / std::max<int>(1, CurParams.wOscDiv), 5, QStringLiteral("Hz ")));
    } else {
        stxtMainClock->setText(QStringLiteral("???"));
        // The notice comes back when the frequency becomes unstable during synchronising and goes
        // when synchronising is off. A stable frequency alone does not remove it; btnSyncNowClick
        // does that after a successful synchronisation.
        ShowNotSynchronized(synchronising);
    }
    ActualizeFrequencies();
    btnSyncNow->setEnabled(synchronising && FFreqStable);
    tmrCheckTrigExtSync->start();
}

// ---- frequencies ----------------------------------------------------------------------------

void TFrmCKG614::ActualizeBurstData() {
    // Adds up the lengths the rows show. The sum is kept in 64 bits and capped before it is
    // narrowed, so it cannot wrap around in FPulsesPerPeriod.
    int64_t sum = 0;
    for (TBurstElement* row : FBurstElement) sum += row->BurstLen();
    FPulsesPerPeriod = int(std::min<int64_t>(sum, std::numeric_limits<int>::max()));
    ActualizeFrequencies();
}

// Derives both clocks and the footer text from the chosen source, the edited divider and the last
// measurement. An internal frequency comes first, then a stable trigger above 1000 Hz; otherwise
// the main clock is 0 and the footer names only the pulses. At 80 MHz, divider 4 and 100 pulses
// the main clock is 20 MHz, the period 5 microseconds and its rate 200 kHz.
void TFrmCKG614::ActualizeFrequencies() {
    const int p = FPulsesPerPeriod;
    const char* plural = p > 1 ? "s" : " ";
    const int divider = std::max<int>(1, CurParams.wOscDiv);
    // Reads FMainClock when it is called, so the clock must be assigned first. Both callers use it
    // only when p is not 0, which keeps the division by p valid.
    const auto longForm = [&] {
        return QString::asprintf("Sequencer period:  %d pulse%1.1s, i.e.  %s  =  %s", p, plural,
                                 qPrintable(FormatSIValue(p / double(FMainClock), 4, QStringLiteral("s"))),
                                 qPrintable(FormatSIValue(double(FMainClock) / p, 4, QStringLiteral("Hz"))));
    };
    const QString shortForm = QString::asprintf("Sequencer period:  %d pulses", p);
    FBaseClock = cbxTrigSrc->currentIndex() >= 0 ? BaseFrequency(cbxTrigSrc->currentIndex()) : -1.0f;
    if (FBaseClock > 0) {
        FMainClock = FBaseClock / float(divider);
        stxtMainClock->setText(FormatSIValue(FMainClock > 0 ? FMainClock : 0, 5, QStringLiteral("Hz ")));
        pnlFooter->SetCaption(p == 0 ? shortForm : longForm());
    } else if (FFreqStable && FTrigSyncFreq > 1000) {
        FMainClock = float(FTrigSyncFreq) / float(divider);
        pnlFooter->SetCaption(p == 0 ? shortForm : longForm());
    } else {
        FMainClock = 0;
        pnlFooter->SetCaption(QString::asprintf("Sequencer period:  %d pulse%1.1s", p, plural));
    }
}

void TFrmCKG614::SetCoarseDelayStepWidth(double seconds) {
    // Accepts steps from 50 ps to 5 ns. Anything else, including the 0 passed after a failed
    // query, becomes 0.7 ns, so the division below never meets zero.
    FCoarseDelayStepWidth = seconds >= 5e-11 && seconds <= 5e-9 ? seconds : 7e-10;
    const double w = FCoarseDelayStepWidth;
    // The coarse limits are the largest whole number of steps within one millisecond. A step of
    // 0.7 ns gives 1428571 steps, or 999999.7 ns either way; the factor 1e9 turns seconds into
    // nanoseconds.
    const double n = std::floor(0.001 / w);
    for (TBurstElement* row : FBurstElement)
        row->SetDelayLimits(w * n * 1e9, -w * n * 1e9, w * 1e9, FFineDelayStepCount, 0, 1);
}

// ---- setters and handlers beside the rows --------------------------------------------------

void TFrmCKG614::WriteTrigLvlNow() {
    // The trigger level does not wait for Apply. A successful write makes both records equal, so
    // the SetTriggerLevel group has nothing left to send.
    if (CurParams.iTrigLvl == OldParams.iTrigLvl) return;
    // Written at once; a failed write leaves the level an edit for Apply.
    if (W::ORVEX2_CKG_SetTriggerLevel(DevIdx(), SlotNr(), CurParams.iTrigLvl) == 0)
        OldParams.iTrigLvl = CurParams.iTrigLvl;
}

// Sets the level from code: it clamps to the module's range, updates record and control, and tries
// the write at once.
void TFrmCKG614::SetTrigLvl(int value) {
    value = std::clamp(value, FTrigMin, FTrigMax);
    // Both are compared, so a control that shows something else than the record is still put
    // right.
    if (value == CurParams.iTrigLvl && pedTriggerLevel->Value() == value) return;
    CurParams.iTrigLvl = value;
    pedTriggerLevel->SetValue(value);
    LogFieldVerbose(&P::iTrigLvl, QStringLiteral(" Trigger Level : ") + QString::number(value) + QStringLiteral(" mV"));
    WriteTrigLvlNow();
    CheckIfParamsChanged();
}

void TFrmCKG614::pedTriggerLevelApply() {
    const double shown = pedTriggerLevel->Value();
    // NaN cannot become a level, so the edit returns to the one in the record and nothing is
    // written.
    if (std::isnan(shown)) {
        pedTriggerLevel->SetValue(CurParams.iTrigLvl);
        return;
    }
    CurParams.iTrigLvl = RoundHalfEven(shown);
    LogFieldVerbose(&P::iTrigLvl,
                    QStringLiteral(" Trigger Level : ") + QLocale::c().toString(shown) + QStringLiteral(" mV"));
    WriteTrigLvlNow();
    CheckIfParamsChanged();
}

// Keeps pre-sync below the divider, which must be at least 1. Lowering the divider from 10 to 4
// with a pre-sync of 7 sets pre-sync to 3 and makes 3 the edit's maximum. The value is lowered
// before the limit, so the edit does not hold a number above its own maximum.
void TFrmCKG614::ApplyPreSyncRule(int divider) {
    if (CurParams.bytePreSync >= divider) rowPreSync->Set(divider - 1);
    pedPreSync->SetMaxValue(std::clamp(divider - 1, 0, 254));
    pedPreSync->SetReadOnly(PreSyncReadOnly());
}

void TFrmCKG614::pedOscDividerApply() {
    // Comes first because the pre-sync check and the frequencies below have to see the new
    // divider.
    rowOscDiv->Applied();
    if (CurParams.bytePreSync >= CurParams.wOscDiv) rowPreSync->Set(std::clamp(CurParams.wOscDiv - 1, 0, 254));
    // Pre-sync is a byte, so a divider of 1000 still gives a maximum of 254.
    pedPreSync->SetMaxValue(std::clamp(CurParams.wOscDiv - 1, 0, 254));
    ActualizeBurstData();
    CheckIfParamsChanged();
    LogFieldVerbose(&P::wOscDiv, QStringLiteral(" Osc.Divider : ") + QLocale::c().toString(pedOscDivider->Value()));
}

void TFrmCKG614::SetAUXInSeqCtrl(int value) {
    value = std::clamp(value, 0, 255);
    // The box is compared too, because it can be out of step with a record that already holds the
    // value.
    if (value == CurParams.byteAUXInSeqCtrl && cbxAUXIn->currentIndex() == value) return;
    CurParams.byteAUXInSeqCtrl = uint8_t(value);
    cbxAUXIn->setCurrentIndex(value < cbxAUXIn->count() ? value : -1);
    CheckIfParamsChanged();
    LogFieldVerbose(&P::byteAUXInSeqCtrl, QStringLiteral(" AUX IN value : ") + QString::number(value) +
                                              QStringLiteral(" = ") + AUXInSeqCtrlText(value));
}

void TFrmCKG614::cbxAUXInClick() {
    // No selection, index -1, is taken as control value 0.
    const int v = std::max(0, cbxAUXIn->currentIndex());
    if (v == CurParams.byteAUXInSeqCtrl) return;
    SetAUXInSeqCtrl(v);
    CheckIfParamsChanged();
}

// Takes the sync enables of all bursts as one byte. The byte and the flags in the record are set
// before the rows, and only rows that show another state are touched. SetBurstOut works the same
// way for the output enables.
void TFrmCKG614::SetSyncEnable(uint8_t value) {
    if (value == CurParams.byteSyncEnable) return;
    CurParams.byteSyncEnable = value;
    CurParams.byteSyncEnable2BurstData();
    for (TBurstIndex i = 1; i <= BurstCount; ++i)
        if (BurstElement(i)->SyncEnable() != BurstInSet(value, i)) BurstElement(i)->SetSyncEnable(BurstInSet(value, i));
}

void TFrmCKG614::SetBurstOut(uint8_t value) {
    if (value == CurParams.byteBurstOut) return;
    CurParams.byteBurstOut = value;
    CurParams.byteBurstOut2BurstData();
    for (TBurstIndex i = 1; i <= BurstCount; ++i)
        if (BurstElement(i)->OutEnable() != BurstInSet(value, i)) BurstElement(i)->SetOutEnable(BurstInSet(value, i));
}

void TFrmCKG614::TrigModeChosen() { ShowTriggerGUI(CurParams.iTrigSrc < 2); }

// ForceUndelayedRows reads the synchronise setting from CurParams, while the notice follows the
// box, so the field has to be set before this runs. Clearing the box hides the notice.
void TFrmCKG614::SynchronizeFollows() {
    ForceUndelayedRows();
    ShowNotSynchronized(chkSynchronize->isChecked());
}

void TFrmCKG614::btnSyncNowClick() {

    const int dev = DevIdx(), slot = SlotNr();
    // Any failed call ends the handler with the notice still up. Only when the trigger frequency
    // is stable after synchronising are the delay units read again, the clocks recomputed and the
    // rows uncovered.
    if (W::ORVEX2_CKGX_SynchronizeNow(dev, slot) != 0) return;
    bool stable = false;
    int frequency = 0;
    if (W::ORVEX2_CKGX_GetTrigSyncFreq(dev, slot, stable, frequency) != 0) return;
    FFreqStable = stable;
    // Stored before the stability test, so the frame keeps the newest measurement even when the
    // handler stops here.
    FTrigSyncFreq = frequency;
    if (!stable) return;
    double w = 0;
    if (W::ORVEX2_CKGX_GetDelayUnits(dev, slot, w, FFineDelayStepCount) != 0) w = 0;
    SetCoarseDelayStepWidth(w);
    ActualizeFrequencies();
    pnlNotSynchronized->hide();
}

// The frame returned is built but not yet bound to a module; Init does that.
TFrmTemplate* CreateFrmCKG614(QWidget* owner, int moduleType) { return new TFrmCKG614(owner, moduleType); }
