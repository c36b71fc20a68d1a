/*
 * Shows and changes a pump module in one of two layouts, picked in Init by the module's
 * description: pump mode and state with toggles, or an output stage in percent. GetOldParameters
 * reads the module into OldParams, from which the lamps and pump captions are drawn; CurParams
 * holds the edits, written through the rules set up in the constructor. The toggles bypass those
 * rules, write at once and read back. Status polling through GetAGX_State guards the module-data
 * upload, and a timer keeps the failure caption in the footer current.
 */
#include "frm_agx_quenra.h"

#include "core/message_boxes.h"
#include "binding/orvex2_wrappers.h"
#include "core/protocol_lines.h"
#include "core/version_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace W = Orvex2_ImportUnit;

namespace {

using P = TAGX_QuenraParams;
constexpr double kPerMillePerPercent = 10;
constexpr TValueRange kOutStageRange{0, 1000};
constexpr int clRed = 0x000000FF;

QString ModeText(bool automatic) { return automatic ? QStringLiteral("Automatic") : QStringLiteral("Manual"); }
QString StateText(bool eco) { return eco ? QStringLiteral("ECO Mode") : QStringLiteral("BOOST Mode"); }
// Takes per mille as the record holds it: 755 gives " 75.5%;" and 1000 gives "100.0%;", the width
// of five keeping the figures aligned.
QString OutStageText(int perMille) { return QString::asprintf("%5.1f%%;", perMille / 10.0); }

}  // namespace

// The initialisers run in the order the members are declared, so each may use only controls
// declared before it: the edit takes its top from lblOutStageCtrl, and FPark and rowOutStage take
// the finished edit. btnZero precedes the edit, so it starts with an empty rectangle and gets its
// place further down.
TFrmAGX_Quenra::TFrmAGX_Quenra(QWidget* owner)
    : TParamFrame(owner, 130, 400, QStringLiteral("Quenra - AGX"), false),
      pnlPumpMode(NewPanel("pnlPumpMode", QRect(5, 45, 118, 62), QString())),
      pnlPumpModeLed(new TColorPanel(pnlPumpMode)),
      ledPumpMode(new TBiColorLED(pnlPumpModeLed)),
      lblPumpMode(NewLabel("lblPumpMode", QRect(30, 1, 86, 34), QStringLiteral("Pump Mode: static"), pnlPumpMode)),
      btnTogglePumpMode(
          NewButton("btnTogglePumpMode", QRect(4, 36, 110, 24), QStringLiteral("Toggle Pump Mode"), pnlPumpMode)),
      pnlPumpState(NewPanel("pnlPumpState", QRect(5, 112, 118, 62), QString())),
      pnlPumpStateLED(new TColorPanel(pnlPumpState)),
      ledPumpState(new TBiColorLED(pnlPumpStateLED)),
      lblPumpState(NewLabel("lblPumpState", QRect(30, 1, 86, 34), QStringLiteral("Pump State: BOOST Mode"),
                            pnlPumpState)),
      btnTogglePumpState(
          NewButton("btnTogglePumpState", QRect(4, 36, 110, 24), QStringLiteral("Toggle Pump State"), pnlPumpState)),
      pnlWarning(new TColorPanel(SlotFrame)),
      lblBoostModeNoticeText(NewLabel(
          "lblBoostModeNoticeText", QRect(5, 180, 118, 90),
          QStringLiteral("        Note:          Running the laser in BOOST mode will accelerate the fiber degradation!"),
          nullptr, Qt::AlignCenter)),
      lblOutStageCtrl(NewLabel("lblOutStageCtrl", QRect(5, 52, 60, 13), QStringLiteral("Intensity"))),
      btnZero(NewButton("btnZero", QRect(), QStringLiteral("Zero"))),
      pedOutStageCtrl(NewEdit("pedOutStageCtrl", QRect(46, Bottom(lblOutStageCtrl) + 3, 65, 22),
                              {.digits = 1, .value = 100, .increment = 1, .minimum = 0, .maximum = 100,
                               .unit = QStringLiteral("%"), .unitWidth = 14})),
      btnResetFiberCheck(NewButton("btnResetFiberCheck", QRect(pnlFooter->x() + pnlFooter->width() - 100, 0, 100, 15),
                                   QStringLiteral("Reset Fiber Check"))),
      btnUpdateFW(NewButton("btnUpdateFW", QRect(pnlFooter->x() + pnlFooter->width() - 57, 0, 57, 15),
                            QStringLiteral("FW Upd."))),
      tmrAmplifierCheck(new QTimer(this)),
      FPark(btnZero, pedOutStageCtrl),
      rowPump(this,
              [this] {
                  CurParams = OldParams;
                  ShowPumpState();
                  LogPumpState();
              }),
      rowOutStage(this, &P::wAGXOutStageCtrl, pedOutStageCtrl, kPerMillePerPercent, kOutStageRange,
                  [](double shown) { return QString::asprintf(" OutStage : %5.1f%%", shown); }) {
    pnlFooter->SetCaption(QString());

    // The notice sits in a panel whose border turns red in BOOST mode.
    pnlWarning->setObjectName(QStringLiteral("pnlWarning"));
    // The panel takes over the label's place before the label becomes its child, because from then
    // on the label's coordinates count from the panel's corner. The inset of 3 on each side keeps
    // the text off the border of 2: 118 x 90 leaves 112 x 84.
    pnlWarning->setGeometry(lblBoostModeNoticeText->geometry());
    pnlWarning->SetBorderWidth(2);
    pnlWarning->SetBorderColor(clNone);
    lblBoostModeNoticeText->setParent(pnlWarning);
    lblBoostModeNoticeText->setGeometry(pnlWarning->rect().adjusted(3, 3, -3, -3));
    lblBoostModeNoticeText->setWordWrap(true);
    QFont bold = lblBoostModeNoticeText->font();
    bold.setBold(true);
    lblBoostModeNoticeText->setFont(bold);

    const auto placeLed = [](TColorPanel* panel, TBiColorLED* led, const QString& panelName, const QString& ledName) {
        panel->setObjectName(panelName);
        panel->setGeometry(4, 4, 24, 24);
        led->setObjectName(ledName);
        led->move(1, 1);  // the lamp keeps its own size
    };
    placeLed(pnlPumpModeLed, ledPumpMode, QStringLiteral("pnlPumpModeLed"), QStringLiteral("ledPumpMode"));
    placeLed(pnlPumpStateLED, ledPumpState, QStringLiteral("pnlPumpStateLED"), QStringLiteral("ledPumpState"));
    // Name and value are too wide for one line beside the lamp: the value goes on a second one.
    for (QLabel* label : {lblPumpMode, lblPumpState}) label->setWordWrap(true);
    // ShowPumpState chooses between the two colours of a lamp: the first stands for manual or
    // BOOST, the second for automatic or ECO. Swapping a pair here would turn the lamp's meaning
    // round while its caption stayed the same.
    ledPumpMode->SetLED_Color(ledGreen);
    ledPumpMode->SetLED_Color2(ledOrange);
    ledPumpMode->SetLED_State(ledOn);
    ledPumpState->SetLED_Color(ledRed);
    ledPumpState->SetLED_Color2(ledGreen);

    btnZero->setGeometry(5, pedOutStageCtrl->y(), 41, pedOutStageCtrl->height());

    connect(btnTogglePumpMode, &QPushButton::clicked, this, [this] { btnTogglePumpModeClick(); });
    connect(btnTogglePumpState, &QPushButton::clicked, this, [this] { btnTogglePumpStateClick(); });
    connect(btnResetFiberCheck, &QPushButton::clicked, this, [this] { btnResetFiberCheckClick(); });
    connect(btnZero, &QPushButton::clicked, this, [this] { btnZeroClick(); });
    connect(btnUpdateFW, &QPushButton::clicked, this, [this] { btnUpdateFWClick(); });
    // The module-data button lifts the write protection around the base frame's upload.
    disconnect(btnUpdatePrimaryModuleData, &QPushButton::clicked, this, &TFrmTemplate::btnUpdatePrimaryModuleDataClick);
    // The base slot had to be taken off first: were it still connected, one click would also run
    // the upload with no wait for the module and no lifting of the protection.
    connect(btnUpdatePrimaryModuleData, &QPushButton::clicked, this, [this] { btnUpdatePrimaryModuleDataClick(); });

    // The amplifier is watched for the frame's whole life.
    tmrAmplifierCheck->setObjectName(QStringLiteral("tmrAmplifierCheck"));
    tmrAmplifierCheck->setInterval(1000);
    connect(tmrAmplifierCheck, &QTimer::timeout, this, [this] { tmrAmplifierCheckTimer(); });
    tmrAmplifierCheck->start();

    // The QUENRA pump writes its pump state, every other pump its output stage; the first
    // failure ends Apply. One block after the write, naming the call made.
    ApplyRules.groups = {
        {.covers = [this](const P& a, const P& b) {
             // Mode and state go to the module in one call, so a change of either sends both. The
             // pump kind is tested when the lambda runs, since Init settles it only after this
             // constructor.
             return FIsQuenraAGX && (a.bAGXPumpState != b.bAGXPumpState || a.bAGXPumpMode != b.bAGXPumpMode);
         },
         .write = [this](const P& v) {
             return W::ORVEX2_AGX_SetPumpPowerState(DevIdx(), SlotNr(), v.bAGXPumpState, v.bAGXPumpMode);
         },
         .call = QStringLiteral("ORVEX2_AGX_SetPumpPowerState")},
        {.covers = [this](const P& a, const P& b) { return !FIsQuenraAGX && a.wAGXOutStageCtrl != b.wAGXOutStageCtrl; },
         .write = [this](const P& v) {
             return W::ORVEX2_AGX_SetOutputStageControl(DevIdx(), SlotNr(), static_cast<uint16_t>(v.wAGXOutStageCtrl));
         },
         .call = QStringLiteral("ORVEX2_AGX_SetOutputStageControl")},
    };
    // The pump's values live on the module: what it holds now replaces any edit of them, and
    // after a write the lamps and captions show what it holds then.
    ApplyRules.beforeWrites = [this] {
        // RefreshPumpState copies its reading into CurParams too, which is how a pump edit gets
        // replaced; a failed read leaves both records alone. Nothing has been written yet, so no
        // delay is asked for.
        if (FIsQuenraAGX) RefreshPumpState(0);
    };
    ApplyRules.afterReRead = [this] {
        if (FIsQuenraAGX) ShowPumpState();
    };
    ApplyRules.skipAfterFailure = true;
    ApplyRules.clamp = [](P& v) {
        v.wAGXOutStageCtrl = std::clamp(v.wAGXOutStageCtrl, kOutStageRange.minimum, kOutStageRange.maximum);
    };
    ApplyRules.readBlockBeforeSuccessLines = true;
    ApplyRules.keepEditsWhenReReadFails = true;
    ApplyRules.linesShowReadBack = true;
    ApplyRules.successLines = [this](const P& v) {
        QStringList lines{LogPrefix() + QStringLiteral("   ") + LastCall() + QStringLiteral(" succeeded")};
        if (FIsQuenraAGX)
            lines << kValueIndent + QStringLiteral("PumpMode  = ") + ModeText(v.bAGXPumpMode) + QStringLiteral(";")
                  << kValueIndent + QStringLiteral("PumpState = ") + StateText(v.bAGXPumpState) + QStringLiteral(";");
        else
            lines << kValueIndent + QStringLiteral("OutStage  = ") + OutStageText(v.wAGXOutStageCtrl);
        return lines;
    };
}

void TFrmAGX_Quenra::Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                          int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                          bool bRunningOnWine) {
    TModuleFrame::Init(ParentOrvex2, iModuleType, ParentCtrl, ParentAlign, iDevIdx, iSlotNr, iMapIdx, bImmediate,
                       bFWUpdatesEnabled, bRunningOnWine);
    QString description;
    W::ORVEX2_AGX_GetDeviceDescription(DevIdx(), SlotNr(), description);
    // The comparison is exact: a description that differs in case or by one space selects the
    // output-stage layout. The flag must be settled before RefreshPumpState below, because
    // GetOldParameters picks its second library call by it.
    FIsQuenraAGX = description == QLatin1String(kQuenraIdentity);
    for (QWidget* w : {static_cast<QWidget*>(pnlPumpMode), static_cast<QWidget*>(pnlPumpState),
                       static_cast<QWidget*>(pnlWarning)})
        w->setVisible(FIsQuenraAGX);
    for (QWidget* w : {static_cast<QWidget*>(lblOutStageCtrl), static_cast<QWidget*>(btnZero),
                       static_cast<QWidget*>(pedOutStageCtrl)})
        w->setVisible(!FIsQuenraAGX);
    if (FIsQuenraAGX) FindCompanionSelectorModule();

    // Shown in the initialisation block only; a value whose read failed stays 0.
    uint32_t firmware = 0;
    T_AGX_SensorData sensors{};
    T_AGX_TemperatureAdjust adjust{};
    bool failed = false;
    W::ORVEX2_AGX_GetFWVersion(DevIdx(), SlotNr(), firmware);
    W::ORVEX2_AGX_GetSensorData(DevIdx(), SlotNr(), sensors);
    W::ORVEX2_AGX_GetTemperatureAdjust(DevIdx(), SlotNr(), adjust);
    W::ORVEX2_AGX_GetFiberAmplifierFail(DevIdx(), SlotNr(), failed);

    RefreshPumpState(0);
    pedOutStageCtrl->SetValue(CurParams.wAGXOutStageCtrl * 0.1);
    LogInitialisation(firmware, sensors, adjust);
    MoveModuleDataButtons();

    // Whether the module takes module data is asked with the protection lifted, if updates are on.
    W::ORVEX2_AGX_SetFRAMWriteProtect(DevIdx(), SlotNr(), !bFWUpdatesEnabled);
    bool writable = false;
    if (W::ORVEX2_COM_IsWritableModule(DevIdx(), SlotNr(), true, writable) != 0) writable = false;
    SetIs1stWritable(writable);
    // The protection goes back on unconditionally, before the upload button is enabled; an upload
    // lifts it again for itself in UploadWithWriteProtectionLifted.
    W::ORVEX2_AGX_SetFRAMWriteProtect(DevIdx(), SlotNr(), true);
    btnUpdatePrimaryModuleData->setEnabled(bFWUpdatesEnabled && Is1stWritable());
    if (Has2ndModule()) {
        bool writable2 = false;
        if (W::ORVEX2_COM_IsWritableModule(DevIdx(), SlotNr(), false, writable2) != 0) writable2 = false;
        SetIs2ndWritable(writable2);
    }
    btnUpdateSecondaryModuleData->setEnabled(bFWUpdatesEnabled && Has2ndModule() && Is2ndWritable());

    btnUpdateFW->move(btnUpdateFW->x(), Bottom(pnlFooter) + 24);
    btnResetFiberCheck->move(btnResetFiberCheck->x(), Bottom(btnUpdateFW));
    btnResetFiberCheck->setEnabled(bFWUpdatesEnabled);
}

// Draws on two sources: firmware, sensors and adjustment as Init read them, and the pump or
// output-stage values and failure flag from CurParams. It must therefore run after
// RefreshPumpState has had its chance to fill that record.
void TFrmAGX_Quenra::LogInitialisation(uint32_t firmware, const T_AGX_SensorData& sensors,
                                       const T_AGX_TemperatureAdjust& adjust) {
    if (!HasProtocol()) return;
    LogHeader(InitializingTitle(Orvex2()->Appearance() + QStringLiteral(" AGX")));
    QStringList lines{QStringLiteral("     Firmware Version         : ") + FirmwareVersionText(firmware)};
    if (FIsQuenraAGX)
        lines << QStringLiteral("     Pump Mode                : ") + ModeText(CurParams.bAGXPumpMode)
              << QStringLiteral("     Pump State               : ") + StateText(CurParams.bAGXPumpState);
    else
        lines << kValueIndent + QStringLiteral("OutStage  = ") + OutStageText(CurParams.wAGXOutStageCtrl);
    lines << QString()
          << QString::asprintf("     Fiber Amplifier Fail     : %8s", qPrintable(BoolText(CurParams.bAGXFiberAmpFail)));
    for (int i = 0; i < 6; ++i) lines << QString::asprintf("     Sensors:    Temp [%1d]     : %8d", i + 1, sensors.SensTemp[i]);
    lines << QString::asprintf("     Sensors:  Total Cur.     : %8d", sensors.SensTotCur)
          << QString::asprintf("     Sensors:  opt. Sensor1   : %8d", sensors.SensOpt1)
          << QString::asprintf("     Sensors:  opt. Sensor2   : %8d", sensors.SensOpt2);
    for (int i = 0; i < 6; ++i) lines << QString::asprintf("     Adjust.:    Temp [%1d]     : %8d", i + 1, adjust.AdjTemp[i]);
    lines << QString();
    LogLines(lines);
}

// Starts from a copy of OldParams, so the fields of the other pump kind, which are not read, keep
// their values. The record is replaced in one go, and only once RunReads gives 0. CurParams is not
// touched: a caller that wants the edits dropped copies OldParams over it, as RefreshPumpState and
// TogglePump do.
bool TFrmAGX_Quenra::GetOldParameters() {
    P read = OldParams;
    const int code = RunReads(
        {[&] { return W::ORVEX2_AGX_GetFiberAmplifierFail(DevIdx(), SlotNr(), read.bAGXFiberAmpFail); },
         [&] {
             if (FIsQuenraAGX)
                 return W::ORVEX2_AGX_GetPumpPowerState(DevIdx(), SlotNr(), read.bAGXPumpState, read.bAGXPumpMode);
             uint16_t stage = 0;
             const int r = W::ORVEX2_AGX_GetOutputStageControl(DevIdx(), SlotNr(), stage);
             // A uint16_t can hold up to 65535, so the reading is capped: 1200 would be stored as
             // 1000 and shown as 100.0 %. A value that came with an error code is not copied.
             if (r == 0) read.wAGXOutStageCtrl = std::min<int>(stage, kOutStageRange.maximum);
             return r;
         }},
        TReads::StopAtFirstFailure);
    if (code != 0) {
        // What a failed call hands back means nothing: the last reading stays.
        LogReadFailed(code);
        return false;
    }
    OldParams = read;
    QStringList lines;
    if (FIsQuenraAGX)
        lines << QStringLiteral("     PumpMode     : ") + ModeText(read.bAGXPumpMode) + QStringLiteral(";")
              << QStringLiteral("     PumpState    : ") + StateText(read.bAGXPumpState) + QStringLiteral(";");
    else
        lines << QStringLiteral("     OutStage     : ") + OutStageText(read.wAGXOutStageCtrl);
    lines << QStringLiteral("     FiberAmpFail : ") + BoolText(read.bAGXFiberAmpFail) + QStringLiteral(";");
    LogReadDevice(lines);
    return true;
}

// The sleep blocks the calling thread, so the window stands still for iDelay ms; zero or less
// skips it. The lamps are redrawn even when the read fails, then from the values last read, and
// CurParams keeps its edits in that case.
void TFrmAGX_Quenra::RefreshPumpState(int iDelay) {
    if (iDelay > 0) QThread::msleep(static_cast<unsigned long>(iDelay));
    if (GetOldParameters()) CurParams = OldParams;
    ShowPumpState();
    LogPumpState();
}

void TFrmAGX_Quenra::LogPumpState() {
    if (!HasProtocol()) return;
    Log(QString());
    if (!FIsQuenraAGX) return;
    Log(LogPrefix() + QStringLiteral(" Pump Power Mode  : ") + ModeText(OldParams.bAGXPumpMode));
    // The frame's name as blanks.
    Log(QString(LogPrefix().size(), QLatin1Char(' ')) + QStringLiteral("            State : ") +
        StateText(OldParams.bAGXPumpState));
}

// The labels name the present setting, the buttons the one a click leads to. In automatic mode the
// state button is disabled. Until a first read succeeds OldParams holds its defaults, both false,
// which shows as manual and BOOST with the red border.
void TFrmAGX_Quenra::ShowPumpState() {
    const bool automatic = OldParams.bAGXPumpMode;
    const bool eco = OldParams.bAGXPumpState;
    ledPumpMode->SetShowMode(automatic ? csmColor2 : csmColor1);
    ledPumpMode->SetLED_State(ledOn);
    lblPumpMode->setText(QStringLiteral("Pump Mode: ") + ModeText(automatic));
    btnTogglePumpMode->setText(QStringLiteral("Set to ") + ModeText(!automatic));
    btnTogglePumpState->setEnabled(!automatic);
    ledPumpState->SetShowMode(eco ? csmColor2 : csmColor1);
    ledPumpState->SetLED_State(ledOn);
    lblPumpState->setText(QStringLiteral("Pump State: ") + StateText(eco));
    btnTogglePumpState->setText(QStringLiteral("Set to ") + StateText(!eco));
    pnlWarning->SetBorderColor(eco ? clNone : clRed);
    lblBoostModeNoticeText->setEnabled(!eco);
}

void TFrmAGX_Quenra::TogglePump(bool toggleMode) {
    // Writing from a stale or never-read record could switch the pump to BOOST.
    if (!GetOldParameters()) {
        Log(LogPrefix() + (toggleMode ? QStringLiteral("   Toggle Pump Mode") : QStringLiteral("   Toggle Pump State")) +
            QStringLiteral(" refused: the pump state could not be read"));
        ShowPumpState();
        return;
    }
    CurParams = OldParams;
    // The call takes both values, so the one not toggled is sent back as just read. With ECO and
    // manual on the module, toggling the mode sends true and true; toggling the state sends false
    // and false, which is BOOST and still manual.
    const bool eco = toggleMode ? OldParams.bAGXPumpState : !OldParams.bAGXPumpState;
    const bool automatic = toggleMode ? !OldParams.bAGXPumpMode : OldParams.bAGXPumpMode;
    const int code = W::ORVEX2_AGX_SetPumpPowerState(DevIdx(), SlotNr(), eco, automatic);
    if (code != 0)
        Log(CallFailedLine(QStringLiteral("ORVEX2_AGX_SetPumpPowerState"), code));
    // Runs after a failed write too, so the lamps follow what the module reports and not what was
    // asked of it. The 3 ms lie between the write and the read-back.
    RefreshPumpState(3);
}

// The read afterwards renews the failure flag in OldParams and logs the reading, while the edits
// in CurParams stay. The footer caption is not set here; it follows at the next tick of
// tmrAmplifierCheck.
void TFrmAGX_Quenra::btnResetFiberCheckClick() {
    W::ORVEX2_AGX_ResetFiberAmplifierFail(DevIdx(), SlotNr(), false);
    GetOldParameters();
}

void TFrmAGX_Quenra::tmrAmplifierCheckTimer() {
    bool failed = false;
    if (W::ORVEX2_AGX_GetFiberAmplifierFail(DevIdx(), SlotNr(), failed) != 0) failed = false;
    pnlFooter->SetCaption(failed ? QStringLiteral("Amplifier failure!") : QString());
}

// State and error stay in members, where the next call finds them as the previous values. Each is
// logged only when it changed, so polling every 10 ms adds no lines while the module stays the
// same. The members are renewed even without a protocol, because the upload check reads FAGXState
// afterwards.
uint16_t TFrmAGX_Quenra::GetAGX_State() {
    const uint16_t previousState = FAGXState;
    const int16_t previousError = FLastError;
    W::ORVEX2_AGX_GetStatusError(DevIdx(), SlotNr(), FAGXState, FLastError);
    if (!HasProtocol()) return FAGXState;
    if (FAGXState != previousState) {
        Log(QString::asprintf("     State = $%04X", FAGXState));
        QString text = QStringLiteral("Illegal status detected");
        // The library is asked for a text only when no illegal bit is set: $0041 is decoded, while
        // $0004 meets the mask $FF8C and keeps the fixed text.
        if (!(FAGXState & kIllegalBits)) W::ORVEX2_AGX_DecodeModuleState(FAGXState, text);
        Log(QStringLiteral("       =>  ") + Quoted(text));
    }
    if (FLastError != previousError) {
        Log(QStringLiteral("     Error : ") + QString::number(FLastError));
        Log(QStringLiteral("       =>  ") + Quoted(FLastError != 0 ? Decoded(FLastError) : QStringLiteral("no error at all!")));
    }
    return FAGXState;
}

bool TFrmAGX_Quenra::WaitUntilModuleReady(bool bWait, int iMaxTries) {
    QElapsedTimer clock;
    clock.start();
    // Ready needs both masks clear. $0040, write-protected, passes; $0010, an error code pending,
    // fails through kNotReady; $0080 fails through kIllegalBits.
    const auto isReady = [](uint16_t s) { return !(s & kNotReady) && !(s & kIllegalBits); };
    for (int tries = 1;; ++tries) {
        uint16_t state = GetAGX_State();
        // A pending error whose code reads 0 may have been cleared meanwhile: ask once more.
        if (!isReady(state) && !(state & kIllegalBits) && (state & kErrorPending) && FLastError == 0)
            state = GetAGX_State();
        if (isReady(state)) return true;
        // Readiness is tested before either limit, so a module that gets ready on the last try
        // still counts. Without bWait one pass decides; an iMaxTries of 0 or less leaves the clock
        // as the only limit. This exit is silent, while the time limit below logs and opens a box.
        if (!bWait || (iMaxTries > 0 && tries >= iMaxTries)) return false;
        if (clock.elapsed() >= ReadyTimeoutMs) {
            ReadyTimedOut(state);
            return false;
        }
        // Also an illegal state is waited out, never spun on.
        QThread::msleep((state & kInitialising) ? 100 : 10);
        // Besides repainting, this lets the frame's timer and click handlers run inside the loop,
        // and they may read or write the module. Each pass therefore asks for the state afresh and
        // carries over nothing but the clock and the count.
        QApplication::processEvents();
    }
}

void TFrmAGX_Quenra::ReadyTimedOut(uint16_t state) {
    const QString why = (state & kIllegalBits) ? QStringLiteral("reports an illegal status")
                                               : QStringLiteral("stays busy");
    // Adding 999 rounds up to whole seconds: 15000 gives 15, and a limit of 1500 is reported as 2,
    // not 1.
    const QString text = QString::asprintf("The AGX module in slot %s %s (state $%04X) and did not get ready within %d s!",
                                           qPrintable(SlotStr()), qPrintable(why), state, (ReadyTimeoutMs + 999) / 1000);
    Log(LogPrefix() + QStringLiteral("   ") + text);
    ShowMessageBox(TMsgKind::Error, text);
}

TModuleFirmwareTarget TFrmAGX_Quenra::FirmwareTarget() const {
    return {DevIdx(), SlotNr(), ModuleFirmwareKind::Pump, true, Orvex2() ? Orvex2()->Appearance() : QString()};
}

bool TFrmAGX_Quenra::UploadWithWriteProtectionLifted(const std::function<void()>& upload) {
    // A module that does not get ready is neither unprotected nor given module data.
    if (!WaitUntilModuleReady(true, 0)) {
        W::ORVEX2_AGX_SetFRAMWriteProtect(DevIdx(), SlotNr(), true);
        return false;
    }
    // The first lambda answers true when the module is not ready or still has its write-protect
    // bit set. The order matters: WaitUntilModuleReady goes through GetAGX_State, which renews
    // FAGXState, so the bit is tested on a state read just now and not on one from before the
    // lifting.
    return RunUnprotectedModuleDataUpload(
        this, FirmwareTarget(),
        [this] { return !WaitUntilModuleReady(true, 0) || (FAGXState & kWriteProtected) != 0; }, upload,
        [this](const QString& line) { Log(line); });
}

void TFrmAGX_Quenra::btnUpdatePrimaryModuleDataClick() {
    // The upload is named with its class, since the plain name would call this very method again
    // and never reach the base frame's upload.
    UploadWithWriteProtectionLifted([this] { TFrmTemplate::btnUpdatePrimaryModuleDataClick(); });
}

void TFrmAGX_Quenra::btnUpdateFWClick() {
    RunModuleFirmwareUpdate(this, FirmwareTarget(), [this](const QString& line) { Log(line); });
}

// Gives nine slots spaced by 100, 10 or 1, depending on the trailing zeros of s. 300 gives 200,
// 300 and so on up to 1000; 320 has the base 310 and gives 320, 330 up to 400; 321 has the base
// 321 and gives 322 up to 330. As the first two show, s itself can be among them.
QList<int> TFrmAGX_Quenra::CompanionCandidateSlots(int s) {
    int base = 0, step = 0;
    if (s % 100 == 0) {
        base = 100;
        step = 100;
    } else if (s % 10 == 0) {
        base = s + 10 - s % 100;
        step = 10;
    } else {
        base = s + 1 - s % 10;
        step = 1;
    }
    QList<int> candidates;
    for (int j = 1; j <= 9; ++j) candidates << base + step * j;
    return candidates;
}

// With a device at hand both fields are cleared first, so a search without a match leaves -1 and
// nothing from an earlier search. The walk over the map indices has no early exit: if several
// modules match, the last one stays.
void TFrmAGX_Quenra::FindCompanionSelectorModule() {
    if (!Orvex2()) return;
    Corresp_BPX_SlotId = -1;
    Corresp_BPX_MapIdx = -1;
    if (Orvex2()->FamilyMember() != ofmQuenra) return;
    const QList<int> candidates = CompanionCandidateSlots(SlotNr());
    for (int i = 0; i < Orvex2()->ModuleCount(); ++i) {
        // This pump's own slot can be in the candidate list, so its map index is left out.
        if (i == MapIdx()) continue;
        int slot = -1;
        bool primary = false, backplane = false, uptime = false;
        if (W::ORVEX2_FWR_GetModuleInfoByMapIdx(DevIdx(), i, slot, primary, backplane, uptime) != 0) continue;
        // Only primary modules with a real slot number go on to the type check. A module whose
        // data cannot be read is passed over, so one failing call does not end the search.
        if (!primary || backplane || slot < 0) continue;
        int type = 0;
        if (W::ORVEX2_COM_GetModuleType(DevIdx(), slot, true, type) != 0) continue;
        if ((type == 0x44 || type == 0x41) && candidates.contains(slot)) {
            Corresp_BPX_MapIdx = i;
            Corresp_BPX_SlotId = slot;
        }
    }
}

TFrmTemplate* CreateFrmAGX_Quenra(QWidget* owner, int) { return new TFrmAGX_Quenra(owner); }
