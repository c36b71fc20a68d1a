/*
 * Tries out two kinds of meter modules and writes each result to the protocol. Init first hands
 * the address to the base, then talks to the device if there is a protocol, and sets the frame's
 * visibility last. Library calls that report their result pass through CalledWithoutErrors, which
 * logs a failure and tells the caller whether the output values may be used. The single meter
 * measures on a click, the eightfold one also on a timer that its own handler stops and restarts.
 */
#include "frm_rdx_test.h"

#include "binding/orvex2_wrappers.h"
#include "core/protocol_lines.h"

namespace W = Orvex2_ImportUnit;

namespace {

constexpr Qt::Alignment kBottomLeft = Qt::AlignLeft | Qt::AlignBottom;
constexpr Qt::Alignment kBottomCentre = Qt::AlignHCenter | Qt::AlignBottom;
constexpr int kReadingsPerSensor = 4;
constexpr int kInitialSetPoint = 25;
const QString kDegrees = QStringLiteral("°C");

QString SetPointLine(int degrees) {
    return QString::asprintf("     TempCtrl set to      : %d", degrees) + kDegrees;
}

}  // namespace

// ---- what both meter frames share ---------------------------------------------------------------

TMeterTestFrame::TMeterTestFrame(QWidget* owner, int width, const QString& typeCaption)
    : TModuleFrame(owner, width, 325, typeCaption, false) {
    // Starting at 5 and 12 narrower than the frame, the footer leaves 7 pixels on the right: 108
    // wide in a frame of 120.
    pnlFooter->setGeometry(5, 280, width - 12, 20);
}

// The library call stands in the argument list, so it has finished, and filled its output
// variables, before this body runs. strName is only the text for the log: the RDX1 frame passes
// names with ORVEX2_RDX1_ while the functions it calls begin with ORVEX2_RDX_.
bool TMeterTestFrame::CalledWithoutErrors(const QString& strName, int iRet) const {
    if (iRet == 0) return true;
    if (HasProtocol()) {
        Log(QStringLiteral("     ") + strName + QString::asprintf(" -> %5d", iRet));
        Log(QStringLiteral("       i.e.: \"") + Decoded(iRet) + QStringLiteral("\""));
    }
    return false;
}

// Kept apart from FinishInit so that a frame's Init can talk to the device in between: the address
// must be known before, and the visibility is settled after.
void TMeterTestFrame::InitMeterFrame(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl,
                                     Qt::Alignment ParentAlign, int iDevIdx, int iSlotNr, int iMapIdx,
                                     bool bImmediate, bool bFWUpdatesEnabled, bool bRunningOnWine) {
    TModuleFrame::Init(ParentOrvex2, iModuleType, ParentCtrl, ParentAlign, iDevIdx, iSlotNr, iMapIdx, bImmediate,
                       bFWUpdatesEnabled, bRunningOnWine);
}

void TMeterTestFrame::FinishInit() {
    // Decides only whether the frame is seen. The device calls made earlier in Init do not depend
    // on it.
    setVisible(Orvex2() && Orvex2()->DebugVis());
    MoveModuleDataButtons();
}

void TMeterTestFrame::LogEmptyLines(int count) const {
    for (int k = 0; k < count; ++k) Log(QString());
}

// ---- the single meter with shutter and temperature control --------------------------------------

TFrmRDX1Test::TFrmRDX1Test(QWidget* owner)
    : TMeterTestFrame(owner, 120, QStringLiteral("RDX 614")),
      lblTemperature(NewLabel("lblTemperature", QRect(8, 80, 67, 21), QStringLiteral("Temperature:"), nullptr,
                              kBottomLeft)),
      btnMeasure(NewButton("btnMeasure", QRect(14, 136, 87, 25), QStringLiteral("&Measure"))),
      btnShutterReset(NewButton("btnShutterReset", QRect(14, 234, 87, 25), QStringLiteral("Shutter Reset"))) {
    // Made without the internal library too, so that Init and Measure always have it to read.
    pedTemperature = NewEdit(
        QStringLiteral("pedTemperature"),
        QRect(30, lblTemperature->y() + lblTemperature->height() + 3, 55, lblTemperature->height()),
        {.digits = 0, .value = 21, .increment = 1, .minimum = 0, .maximum = 40, .unit = kDegrees, .unitWidth = 17});
    pedTemperature->setVisible(W::bInternalLibrary);
    connect(btnMeasure, &QPushButton::clicked, this, [this] { btnMeasureClick(); });
    connect(btnShutterReset, &QPushButton::clicked, this, [this] { btnShutterResetClick(); });
}

void TFrmRDX1Test::Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                        int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                        bool bRunningOnWine) {
    InitMeterFrame(ParentOrvex2, iModuleType, ParentCtrl, ParentAlign, iDevIdx, iSlotNr, iMapIdx, bImmediate,
                   bFWUpdatesEnabled, bRunningOnWine);
    // The device calls are inside this test, so without a protocol the set point is not sent and
    // the shutter is not opened.
    if (HasProtocol()) {
        LogHeader(InitializingTitle(QStringLiteral("RDX1")));
        SetTempCtrl(kInitialSetPoint);
        // Brings the edit, made with 21, in line with the set point just sent; otherwise the next
        // Measure would send 21.
        pedTemperature->SetValue(kInitialSetPoint);
        LogTempCtrlOK();
        // The state is logged once before and twice after the opening call, so the log shows both
        // sides of it.
        LogShutterState();
        CalledWithoutErrors(QStringLiteral("ORVEX2_RDX1_OpenShutter"), W::ORVEX2_RDX_OpenShutter(DevIdx(), SlotNr()));
        LogShutterState();
        LogShutterState();
        LogTempCtrlOK();
        Log(QString());
        LogSensorReadings();
        LogEmptyLines(2);
    }
    FinishInit();
}

// The set point is sent again from the edit before measuring, rounded because the call takes whole
// degrees. The tolerance is logged before and after the readings, as it can change while they run.
void TFrmRDX1Test::btnMeasureClick() {
    if (!HasProtocol()) return;
    LogHeader(QStringLiteral("   Re-Measuring RDX1 Device"));
    SetTempCtrl(RoundHalfEven(pedTemperature->Value()));
    LogTempCtrlOK();
    LogTempCtrlOK();
    Log(QString());
    LogSensorReadings();
    Log(QString());
    LogTempCtrlOK();
    LogEmptyLines(2);
}

// The reset consists of the opening call alone; nothing here closes the shutter first.
void TFrmRDX1Test::btnShutterResetClick() {
    if (!HasProtocol()) return;
    LogHeader(QStringLiteral("   Reset RDX1-Shutter"));
    LogShutterState();
    CalledWithoutErrors(QStringLiteral("ORVEX2_RDX1_OpenShutter"), W::ORVEX2_RDX_OpenShutter(DevIdx(), SlotNr()));
    LogShutterState();
    LogShutterState();
    LogEmptyLines(2);
}

// The line is logged before the call, so a refused set point still appears, followed by the error
// lines.
void TFrmRDX1Test::SetTempCtrl(int degrees) {
    Log(SetPointLine(degrees));
    CalledWithoutErrors(QStringLiteral("ORVEX2_RDX1_SetTempCtrl"), W::ORVEX2_RDX_SetTempCtrl(DevIdx(), SlotNr(), degrees));
}

// Two answers are in play: the return code says whether the query worked, ok what it found. A
// failed query logs no state, so the initial false is never mistaken for a reading.
void TFrmRDX1Test::LogTempCtrlOK() {
    bool ok = false;
    if (CalledWithoutErrors(QStringLiteral("ORVEX2_RDX1_GetTempCtrlOK"), W::ORVEX2_RDX_GetTempCtrlOK(DevIdx(), SlotNr(), ok)))
        Log(QStringLiteral("     TempCtrl within tol. : ") + BoolText(ok));
}

void TFrmRDX1Test::LogShutterState() {
    bool open = false;
    if (CalledWithoutErrors(QStringLiteral("ORVEX2_RDX1_GetShutterState"),
                            W::ORVEX2_RDX_GetShutterState(DevIdx(), SlotNr(), open)))
        Log(QStringLiteral("     Shutter State        : ") + BoolText(open));
}

// The casts are for %X, which expects unsigned values. The precision is a minimum width, so a
// negative raw value takes eight digits: -1 is printed as 0xFFFFFFFF.
void TFrmRDX1Test::LogPowerDiode() {
    int32_t raw = 0, converted = 0;
    float value = 0;
    if (CalledWithoutErrors(QStringLiteral("ORVEX2_RDX1_GetPowerDiodeCurrent"),
                            W::ORVEX2_RDX_GetPowerDiodeCurrent(DevIdx(), SlotNr(), raw, converted, value)))
        Log(QString::asprintf("     PowerDiode : 0x%6.6X => 0x%4.4X = %10.3e", static_cast<unsigned>(raw),
                              static_cast<unsigned>(converted), static_cast<double>(value)));
}

void TFrmRDX1Test::LogExternalTemp() {
    int32_t raw = 0, converted = 0;
    float temperature = 0;
    if (CalledWithoutErrors(QStringLiteral("ORVEX2_RDX1_GetExternalTemp"),
                            W::ORVEX2_RDX_GetExternalTemp(DevIdx(), SlotNr(), raw, converted, temperature)))
        Log(QString::asprintf("     Ext. Temp. : 0x%6.6X => 0x%4.4X = %6.2f ", static_cast<unsigned>(raw),
                              static_cast<unsigned>(converted), static_cast<double>(temperature)) +
            kDegrees);
}

// This call delivers no raw values. The blanks fill the place of the two hex numbers in the
// external line, so the equals signs stay in one column as long as those keep to six and four
// digits.
void TFrmRDX1Test::LogInternalTemp() {
    float temperature = 0;
    if (CalledWithoutErrors(QStringLiteral("ORVEX2_RDX1_GetInternalTemp"),
                            W::ORVEX2_RDX_GetInternalTemp(DevIdx(), SlotNr(), temperature)))
        Log(QString::asprintf("     Int. Temp. :                    = %6.2f ", static_cast<double>(temperature)) +
            kDegrees);
}

// Each reading is a device call of its own, four per sensor and twelve in all. A failure is logged
// for that call and does not stop the rest.
void TFrmRDX1Test::LogSensorReadings() {
    for (int k = 0; k < kReadingsPerSensor; ++k) LogPowerDiode();
    Log(QString());
    for (int k = 0; k < kReadingsPerSensor; ++k) LogExternalTemp();
    Log(QString());
    for (int k = 0; k < kReadingsPerSensor; ++k) LogInternalTemp();
}

// ---- the eightfold meter ------------------------------------------------------------------------

TFrmRDX8Test::TFrmRDX8Test(QWidget* owner)
    : TMeterTestFrame(owner, 184, QStringLiteral("RDX8 614")),
      btnMeasure(NewButton("btnMeasure", QRect(14, 45, 80, 23), QStringLiteral("&Measure"))),
      chkContinuous(NewCheckBox("chkContinuous", QRect(100, 48, 77, 17), QStringLiteral("Continuous"), true)),
      lblPower(NewLabel("lblPower", QRect(4, 68, 124, 21), QStringLiteral("Power"), nullptr, kBottomCentre)),
      lblTemperature(NewLabel("lblTemperature", QRect(129, 68, 48, 21), QStringLiteral("Temp."), nullptr,
                              kBottomCentre)),
      tmrContMeas(new QTimer(this)) {
    // The channel rows are made without the internal library too (hidden then), so that no
    // reading meets a missing row.
    const int rowHeight = lblPower->height();
    // Carried from row to row and never reduced, so a wider box also widens the ones after it.
    int boxWidth = 26;
    for (int i = 0; i < kChannels; ++i) {
        // With a row height of 21 the first row starts at 92 and each further one 23 pixels lower.
        const int top = lblPower->y() + rowHeight + 3 + i * (rowHeight + 2);
        const QString number = QString::number(i + 1);
        QCheckBox* box = NewCheckBox(QStringLiteral("chkIndex") + number, QRect(lblPower->x(), top, boxWidth, rowHeight),
                                     number + QStringLiteral(":"), true);
        // Wide enough for its number: the caption sits left of the box and was cut at the edge.
        boxWidth = std::max(boxWidth, box->sizeHint().width());
        box->resize(boxWidth, rowHeight);
        box->setProperty("tag", i + 1);
        connect(box, &QCheckBox::clicked, this, [this, i] { chkIndexClick(i + 1); });
        chkIndex[i] = box;
        // The width gives up what the box takes, so the right edge stays at 127 for any box width,
        // just left of the temperature column at 129.
        pedPowerValue[i] = NewEdit(
            QStringLiteral("pedPowerValue") + number,
            QRect(box->x() + box->width() + 2, top, lblPower->width() - boxWidth - 3, rowHeight),
            {.digits = 1, .unit = QStringLiteral("a.u."), .unitWidth = 20, .useMax = false, .readOnly = true});
        pedTemperature[i] = NewEdit(QStringLiteral("pedTemperature") + number,
                                    QRect(lblTemperature->x(), top, lblTemperature->width(), rowHeight),
                                    {.digits = 1, .minimum = -60, .maximum = 150, .unit = kDegrees, .unitWidth = 12,
                                     .readOnly = true});
        box->setVisible(W::bInternalLibrary);
        box->setChecked(true);
        // setChecked does not emit clicked, so the edits' visibility has to be set by a direct
        // call.
        chkIndexClick(i + 1);
    }
    connect(btnMeasure, &QPushButton::clicked, this, [this] { btnMeasureClick(); });
    tmrContMeas->setObjectName(QStringLiteral("tmrContMeas"));
    tmrContMeas->setInterval(1000);
    connect(tmrContMeas, &QTimer::timeout, this, [this] { tmrContMeasTimer(); });
    // Runs from construction on, not from Init. A tick that finds no protocol reads nothing and
    // only starts the timer again.
    tmrContMeas->start();
}

void TFrmRDX8Test::Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                        int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                        bool bRunningOnWine) {
    InitMeterFrame(ParentOrvex2, iModuleType, ParentCtrl, ParentAlign, iDevIdx, iSlotNr, iMapIdx, bImmediate,
                   bFWUpdatesEnabled, bRunningOnWine);
    if (HasProtocol()) {
        LogHeader(InitializingTitle(QStringLiteral("RDX8")));
        Log(QStringLiteral("     Init Measurement     : continuously"));
        // Measuring is set up first, then triggered, then read; the later steps run even if an
        // earlier one reports an error.
        CalledWithoutErrors(QStringLiteral("ORVEX2_RDX8_InitMeasurement"),
                            W::ORVEX2_RDX8_InitMeasurement(DevIdx(), SlotNr(), true));
        Log(QStringLiteral("     Send Trigger;"));
        CalledWithoutErrors(QStringLiteral("ORVEX2_RDX8_SendTrigger"), W::ORVEX2_RDX8_SendTrigger(DevIdx(), SlotNr()));
        // The first reading takes every channel, whatever the boxes say.
        ReadMeasurementData([](int) { return true; });
        LogEmptyLines(2);
    }
    FinishInit();
}

// Only this click and Init send a trigger; the timer's own ticks just read. Going through the
// timer's handler also sets the timer running again when Continuous is ticked.
void TFrmRDX8Test::btnMeasureClick() {
    W::ORVEX2_RDX8_SendTrigger(DevIdx(), SlotNr());  // a failed trigger shows in the reading
    tmrContMeasTimer();
}

// Stopping first and starting again at the end puts a full second between the end of one reading
// and the next tick, however long the reading takes. The button is enabled again only here, so
// after Continuous is unticked it comes back with the next tick.
void TFrmRDX8Test::tmrContMeasTimer() {
    tmrContMeas->stop();
    btnMeasure->setEnabled(false);
    if (HasProtocol()) {
        LogHeader(QStringLiteral("   Re-Measuring RDX8 Device"));
        // The boxes are looked at while the data is handed out, so a change takes effect with the
        // next reading.
        ReadMeasurementData([this](int channel) { return chkIndex[channel - 1]->isChecked(); });
        LogEmptyLines(2);
    }
    if (chkContinuous->isChecked())
        tmrContMeas->start();
    else
        btnMeasure->setEnabled(true);
}

// Without the internal library the edits stay hidden although the boxes are ticked; those channels
// are still read and logged.
void TFrmRDX8Test::chkIndexClick(int channel) {
    if (channel < 1 || channel > kChannels) return;
    const bool shown = W::bInternalLibrary && chkIndex[channel - 1]->isChecked();
    pedPowerValue[channel - 1]->setVisible(shown);
    pedTemperature[channel - 1]->setVisible(shown);
}

// One call fetches all channels, so the filter saves no device traffic; it only picks what is
// shown and logged. Channels left out, and all of them after a failed call, keep the values their
// edits already show.
void TFrmRDX8Test::ReadMeasurementData(const std::function<bool(int channel)>& wanted) {
    Log(QStringLiteral("     Get Measurement Data :"));
    float powers[kChannels] = {}, temperatures[kChannels] = {};
    if (!CalledWithoutErrors(QStringLiteral("ORVEX2_RDX8_GetAllMeasurementData"),
                             W::ORVEX2_RDX8_GetMeasurementData(DevIdx(), SlotNr(), powers, temperatures)))
        return;
    for (int channel = 1; channel <= kChannels; ++channel) {
        if (!wanted(channel)) continue;
        const int i = channel - 1;
        pedPowerValue[i]->SetValue(powers[i]);
        pedTemperature[i]->SetValue(temperatures[i]);
        Log(QString::asprintf("       P[%d] = %11.1f a.u.  T[%d] = %5.1f ", channel, static_cast<double>(powers[i]),
                              channel, static_cast<double>(temperatures[i])) +
            kDegrees);
    }
}

TFrmTemplate* CreateFrmRDX1Test(QWidget* owner, int) { return new TFrmRDX1Test(owner); }
TFrmTemplate* CreateFrmRDX8Test(QWidget* owner, int) { return new TFrmRDX8Test(owner); }
