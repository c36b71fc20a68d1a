/*
 * Builds one frame for two module types and keeps it current from a one-second timer. The
 * constructor creates the panels of both types; Init shows the ones that fit and loads the first
 * readings. Each tick then polls the lamps and the lock into FLocked, hands that to the central
 * object and, in voltage mode, measures as well. Measuring and showing are separate steps: the raw
 * values go into fields, and the Show methods turn them into text with the scales and limits in
 * FVoltageRanges, which Init reads beforehand.
 */
#include "frm_kgd614.h"

#include "binding/lib_text.h"
#include "core/orvex2_main_obj.h"

#include <QRadioButton>
#include <QThread>

namespace W = Orvex2_ImportUnit;

namespace {

constexpr int kController = 0x40;
constexpr int kTester = 0x42;
// The row each supply input is shown in, from the top.
constexpr std::array<int, 8> kRowOfInput = {0, 1, 4, 5, 2, 6, 3, 7};
// An item's position is its value in bits 0 to 2 of the tester's control byte, so the order is
// fixed. Init looks up a button for any value from 0 to 7 and needs all eight.
constexpr std::array<const char*, 8> kFrequencyItems = {"80 MHz", "40 MHz", "20 MHz", "10 MHz",
                                                        "  5 MHz", "  2.5 MHz", "diff pulse SYNC", "78 kHz     SYNC"};
// The tester's check boxes: bit of the control byte, and whether a checked box clears it.
struct TesterBit {
    const char* name;
    const char* caption;
    int bit;
    bool activeLow;
};
// The order must match the local boxes arrays in BuildTesterPanel, Init and btnSendCtrlModeClick,
// which are paired with these entries by index.
constexpr std::array<TesterBit, 5> kTesterBits = {{
    {"chkLEDHead", "LED - Head", 7, true},
    {"chkFastGate", "Fast Gate", 6, false},
    {"chkSlowGate", "Slow Gate", 5, false},
    {"chkI2CLoad", "I\u00B2C - Load", 4, false},
    {"chkMinus5VLoad", "-5V - Load", 3, true},
}};

bool InternalLibrary() { return W::bInternalLibrary; }

}  // namespace

// A bipolar word 0xFFF8 is -8, and -8 / 16 gives 0 where a shift would give -1; 0xFFE0 is -32 and
// gives -2. Read as unipolar, 0xFFE0 gives 4094.
float KGDVoltageOf(const T_KGD_VoltageRanges& r, int i, uint16_t w) {
    if (i < 0 || i > 7) return 0;
    // Integer division truncates toward zero, as the bipolar reading wants.
    const int x = r.bIsBipolar[i] ? static_cast<int16_t>(w) / 16 : w >> 4;
    return static_cast<float>(static_cast<double>(r.fADCScale[i]) * x + static_cast<double>(r.fADCOffset[i]));
}

// A value equal to a limit counts as inside. With a lower limit of 4.75, a reading of 2.50 is
// marked "_" on input 4 but gets a blank on input 5, while 3.50 on input 5 is marked low again.
QString KGDReadingText(int input, float v, float lower, float upper) {
    if (v < lower) return QString::asprintf(input == 5 && v <= 2.97f ? " %5.2f" : "_%5.2f", v);
    if (v > upper) return QStringLiteral("\u00AF") + QString::asprintf("%5.2f", v);
    return QString::asprintf(" %5.2f", v);
}

// The builders run before the timer starts, because its handler uses the lamps, the warning panel
// and the labels they create.
TFrmKGD614::TFrmKGD614(QWidget* owner) : TModuleFrame(owner, 244, 588, QStringLiteral("KGD 614")) {
    pnlFooter->setGeometry(5, 280, 232, 20);
    BuildControllerPanel();
    BuildTesterPanel();
    BuildVoltagePanel();
    tmrPollKGDState = new QTimer(this);
    tmrPollKGDState->setObjectName(QStringLiteral("tmrPollKGDState"));
    tmrPollKGDState->setInterval(1000);
    connect(tmrPollKGDState, &QTimer::timeout, this, [this] { tmrPollKGDStateTimer(); });
    tmrPollKGDState->start();
}

void TFrmKGD614::BuildControllerPanel() {
    pnlKGDGUI = new QWidget(SlotFrame);
    pnlKGDGUI->setObjectName(QStringLiteral("pnlKGDGUI"));
    pnlKGDGUI->setGeometry(5, 40, 143, 240);
    // Power and laser-active rows, each a label beside its lamp.
    const auto lampRow = [this](const char* name, const QString& caption, int top, TLEDColors color) {
        auto* row = new QWidget(pnlKGDGUI);
        row->setObjectName(QString::fromLatin1(name));
        row->setGeometry(3, top, 137, 26);
        auto* host = new QWidget(row);
        host->setGeometry(6, 1, 24, 24);
        auto* led = new TLED(host);
        led->move(1, 1);
        led->SetLED_Color(color);
        NewLabel(QString::fromLatin1(name) + QStringLiteral("Label"), QRect(36, 1, 100, 24), caption, row);
        return led;
    };
    ledPower = lampRow("pnlPower", QStringLiteral("Power"), 2, ledGreen);
    ledLaserActive = lampRow("pnlLaserActive", QStringLiteral("Laser Active"), 30, ledYellow);

    pnlLocking = new QWidget(pnlKGDGUI);
    pnlLocking->setObjectName(QStringLiteral("pnlLocking"));
    pnlLocking->setGeometry(3, 58, 137, 113);
    const QRect warnBounds(0, 4, 135, 49);
    pnlWarning = new TColorPanel(pnlLocking);
    pnlWarning->setObjectName(QStringLiteral("pnlWarning"));
    pnlWarning->setGeometry(warnBounds);
    pnlWarning->SetBorderWidth(2);
    pnlWarning->SetBorderColor(0x000000FF);
    lblConnectionLost =
        NewLabel(QStringLiteral("lblConnectionLost"), QRect(QPoint(0, 0), warnBounds.size()),
                 QStringLiteral("  USB connection lost?       Restart software or    select another device."),
                 pnlWarning, Qt::AlignCenter);
    lblConnectionLost->setWordWrap(true);
    pnlWarning->hide();
    btnSoftLock = NewButton(QStringLiteral("btnSoftLock"), QRect(6, 60, 121, 23), QStringLiteral("&Laser Soft Unlock"),
                            pnlLocking);
    connect(btnSoftLock, &QPushButton::clicked, this, [this] { btnSoftLockClick(); });
    auto* lockHost = new QWidget(pnlLocking);
    lockHost->setObjectName(QStringLiteral("pnlLockedLED"));
    lockHost->setGeometry(6, 90, 24, 24);
    ledLaserLocked = new TLED(lockHost);
    ledLaserLocked->move(1, 1);
    ledLaserLocked->SetLED_Color(ledRed);
    NewLabel(QStringLiteral("lblLaserLocked"), QRect(36, 90, 100, 24), QStringLiteral("Laser Locked"), pnlLocking);
    auto* note = NewLabel(QStringLiteral("lblSoftLockText"), QRect(3, 175, 137, 60),
                          QStringLiteral("Locked if either physical key switched or soft lock active!"), pnlKGDGUI);
    note->setWordWrap(true);
}

void TFrmKGD614::BuildTesterPanel() {
    pnlHDTGUI = new QWidget(SlotFrame);
    pnlHDTGUI->setObjectName(QStringLiteral("pnlHDTGUI"));
    pnlHDTGUI->setGeometry(5, 40, 232, 240);
    QCheckBox** boxes[] = {&chkLEDHead, &chkFastGate, &chkSlowGate, &chkI2CLoad, &chkMinus5VLoad};
    for (size_t k = 0; k < kTesterBits.size(); ++k)
        *boxes[k] = NewCheckBox(QString::fromLatin1(kTesterBits[k].name),
                                QRect(78, 1 + 14 * static_cast<int>(k), 97, 14),
                                QString::fromUtf8(kTesterBits[k].caption), true, pnlHDTGUI);
    auto* group = new QGroupBox(QStringLiteral("   Ref. Freq.   "), pnlHDTGUI);
    group->setObjectName(QStringLiteral("rgrpFrequencies"));
    group->setGeometry(59, 74, 114, 139);
    rgrpFrequencies = new QButtonGroup(group);
    for (size_t k = 0; k < kFrequencyItems.size(); ++k) {
        auto* item = new QRadioButton(QString::fromLatin1(kFrequencyItems[k]), group);
        item->setGeometry(6, 16 + 15 * static_cast<int>(k), 104, 15);
        // The id is the item's index, which checkedId() returns on sending and button() expects on
        // reading.
        rgrpFrequencies->addButton(item, static_cast<int>(k));
    }
    btnSendCtrlMode = NewButton(QStringLiteral("btnSendCtrlMode"), QRect(61, 213, 110, 24),
                                QStringLiteral("Send Ctrl - Mode"), pnlHDTGUI);
    connect(btnSendCtrlMode, &QPushButton::clicked, this, [this] { btnSendCtrlModeClick(); });
    pnlHDTGUI->hide();
}

void TFrmKGD614::BuildVoltagePanel() {
    pnlVMInternal = new QWidget(SlotFrame);
    pnlVMInternal->setObjectName(QStringLiteral("pnlVMInternal"));
    pnlVMInternal->setGeometry(2, 325, 237, 217);
    btnKGDMeas = NewButton(QStringLiteral("btnKGDMeas"), QRect(66, 4, 108, 18), QStringLiteral("Measure KGD"),
                           pnlVMInternal);
    connect(btnKGDMeas, &QPushButton::clicked, this, [this] { btnKGDMeasClick(); });
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    stxt_Temp_Name = NewLabel(QStringLiteral("stxt_Temp_Name"), QRect(1, 28, 95, 19), QStringLiteral("Temperature"),
                              pnlVMInternal, right);
    stxt_Temp_C = NewLabel(QStringLiteral("stxt_Temp_C"), QRect(99, 26, 52, 19), QString(), pnlVMInternal, right);
    stxt_Temp_F = NewLabel(QStringLiteral("stxt_Temp_F"), QRect(155, 26, 52, 19), QString(), pnlVMInternal, right);
    QFont fixed = font();
    fixed.setFamily(QStringLiteral("Courier New"));
    // Indexed by row on the screen, with the columns name, low, current and high. Object names
    // carry the row, not the input: stxt_V2_Low belongs to input 4.
    std::array<std::array<QLabel*, 4>, 8> rows{};
    for (int r = 0; r < 8; ++r) {
        const int top = 50 + 21 * r;
        const QString stem = QStringLiteral("stxt_V%1_").arg(r);
        rows[r][0] =
            NewLabel(stem + QStringLiteral("Name"), QRect(1, top + 2, 95, 19), QString(), pnlVMInternal, right);
        rows[r][1] = NewLabel(stem + QStringLiteral("Low"), QRect(99, top, 40, 19), QString(), pnlVMInternal, right);
        rows[r][2] =
            NewLabel(stem + QStringLiteral("Current"), QRect(141, top, 53, 19), QString(), pnlVMInternal, right);
        rows[r][2]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        rows[r][3] = NewLabel(stem + QStringLiteral("High"), QRect(196, top, 40, 19), QString(), pnlVMInternal, right);
        for (int c = 1; c < 4; ++c) rows[r][c]->setFont(fixed);
    }
    for (int i = 0; i < 8; ++i) {
        // kRowOfInput must stay a permutation of 0 to 7. A repeated row would make two inputs
        // write the same labels and leave another row blank.
        const auto& row = rows[kRowOfInput[i]];
        stxts_Name[i] = row[0];
        stxts_Low[i] = row[1];
        stxts_Current[i] = row[2];
        stxts_High[i] = row[3];
    }
    pnlVMInternal->setVisible(InternalLibrary());
}

void TFrmKGD614::Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                      int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                      bool bRunningOnWine) {
    TModuleFrame::Init(ParentOrvex2, iModuleType, ParentCtrl, ParentAlign, iDevIdx, iSlotNr, iMapIdx, bImmediate,
                       bFWUpdatesEnabled, bRunningOnWine);
    const bool internal = InternalLibrary();
    SetTypeCaption(iModuleType == kTester ? QStringLiteral("HDT 614  HDX-Tester") : QStringLiteral("KGD 614"));
    SetFrameWidth(internal ? 244 : 155);
    // With the internal library the panel is centred on the footer: with the constructor's sizes,
    // 5 + (232 - 143) / 2 = 49. Otherwise it starts at the footer's left edge.
    pnlKGDGUI->move(pnlFooter->x() + (internal ? (pnlFooter->width() - pnlKGDGUI->width()) / 2 : 0), pnlKGDGUI->y());

    if (internal) {
        // Results are not checked: a failed read leaves its values at zero.
        W::ORVEX2_KGD_GetVoltageRanges(DevIdx(), SlotNr(), FVoltageRanges);
        MeasureVoltages();
        if (iModuleType == kController) {
            MeasureTemperature();
            ShowTemperature();
        }
        ShowVoltages();
    }

    const bool tester = iModuleType == kTester;
    pnlKGDGUI->setVisible(!tester);
    pnlHDTGUI->setVisible(tester && internal);
    btnKGDMeas->setText(tester ? QStringLiteral("Measure DUT") : QStringLiteral("Measure KGD"));
    for (QLabel* text : {stxt_Temp_Name, stxt_Temp_C, stxt_Temp_F}) text->setVisible(!tester);
    if (!tester) {
        bool power = false, laser = false;
        if (W::ORVEX2_KGD_GetPowerAndLaserLEDS(DevIdx(), SlotNr(), power, laser) == 0) {
            ledPower->SetLED_State(power ? ledOn : ledOff);
            ledLaserActive->SetLED_State(laser ? ledOn : ledOff);
        }
        bool soft = false;
        if (W::ORVEX2_KGD_GetLaserSoftLock(DevIdx(), SlotNr(), soft) == 0) {
            // Besides writing the state just read back to the device, this sets the button's
            // caption and, with a central object, refreshes FLocked.
            SetSoftLocked(soft);
            if (Orvex2()) Orvex2()->SetLocked(FSoftLocked);
        }
    } else {
        // A failed read hands back no control byte: the boxes keep what they show.
        uint8_t c = 0;
        if (W::ORVEX2_HDT_GetControlValue(DevIdx(), SlotNr(), c) == 0) {
            QCheckBox* boxes[] = {chkLEDHead, chkFastGate, chkSlowGate, chkI2CLoad, chkMinus5VLoad};
            // Example: 0x4A is 0100 1010. Bit 7 is 0 and active low, so LED - Head is checked; bit
            // 6 checks Fast Gate; bits 5 and 4 leave their boxes clear; bit 3 is 1 and active low,
            // so -5V - Load is clear. The low bits give 2, the 20 MHz button.
            for (size_t k = 0; k < kTesterBits.size(); ++k) {
                const bool set = (c >> kTesterBits[k].bit) & 1;
                boxes[k]->setChecked(kTesterBits[k].activeLow ? !set : set);
            }
            rgrpFrequencies->button(c & 7)->setChecked(true);
        }
    }
    // Taken over here alone, so a later change of the central object's mode takes effect at the
    // next Init. In voltage mode the timer measures by itself, so the Measure button is hidden.
    FVoltageMode = Orvex2() && Orvex2()->VoltageMode();
    MoveModuleDataButtons();
    btnKGDMeas->setVisible(!FVoltageMode);
    pnlVMInternal->setVisible(internal);
    pnlVMInternal->move(pnlVMInternal->x(), pnlFooter->y() + pnlFooter->height() + 60);
}

// A physical key can keep the laser locked after the soft lock is released, so the lock state is
// read back and not derived from the value. A failed read keeps the last FLocked.
void TFrmKGD614::SetSoftLocked(bool value) {
    FSoftLocked = value;
    W::ORVEX2_KGD_SetLaserSoftLock(DevIdx(), SlotNr(), value);
    if (Orvex2()) {
        bool locked = FLocked;
        if (W::ORVEX2_KGD_GetLaserLocked(DevIdx(), SlotNr(), locked) == 0) FLocked = locked;
        Orvex2()->SetLocked(FLocked);
    }
    // The caption names what the next click does, not the present state.
    btnSoftLock->setText(FSoftLocked ? QStringLiteral("&Laser Soft Unlock") : QStringLiteral("&Laser Soft Lock"));
}

// The lamp read doubles as the connection test. If it fails, both lamps go dark and the lock is
// not asked for, so FLocked and its lamp keep their last state. The next good read takes the
// warning back without a new Init.
void TFrmKGD614::PollLaserState() {
    bool power = false, laser = false;
    if (W::ORVEX2_KGD_GetPowerAndLaserLEDS(DevIdx(), SlotNr(), power, laser) != 0) {
        pnlWarning->show();
        if (Orvex2()) Orvex2()->SetUSBConnectionLost(true);
        ledPower->SetLED_State(ledOff);
        ledLaserActive->SetLED_State(ledOff);
        return;
    }
    pnlWarning->hide();
    if (Orvex2()) Orvex2()->SetUSBConnectionLost(false);
    ledPower->SetLED_State(power ? ledOn : ledOff);
    ledLaserActive->SetLED_State(laser ? ledOn : ledOff);

    bool locked = false;
    // A good read does not clear the remembered error code: 7, 0, 7 gives one line. While
    // HasProtocol() is false no code is stored, so one first met then can still be logged later.
    const int r = W::ORVEX2_KGD_GetLaserLocked(DevIdx(), SlotNr(), locked);
    if (r == 0) {
        FLocked = locked;
        const TLEDState state = locked ? ledOn : ledOff;
        // The lamp serves as memory of the last state, so it has to be compared before it is set.
        // That way a line appears on a change and not on every tick.
        const bool changed = ledLaserLocked->LED_State() != state;
        ledLaserLocked->SetLED_State(state);
        if (changed) Log(LogPrefix() + QStringLiteral(" Locked      : ") + BoolText(locked));
    } else if (HasProtocol() && r != GetLaserLockedError) {
        // One line per distinct code until another code or a toggle comes between.
        GetLaserLockedError = r;
        Log(LogPrefix() + QStringLiteral(" GetLaserLocked Error ") + QString::number(r) +
            QStringLiteral(": ") + Decoded(r));
    }
}

// After a failed poll this passes on the last known state again.
void TFrmKGD614::ReportLocked() {
    if (Orvex2()) Orvex2()->SetLocked(FLocked);
}

void TFrmKGD614::tmrPollKGDStateTimer() {
    // Stopped while it works, so a slow device never queues ticks.
    tmrPollKGDState->stop();
    PollLaserState();
    ReportLocked();
    if (InternalLibrary() && FVoltageMode) {
        MeasureTemperature();
        MeasureVoltages();
        ShowTemperature();
        ShowVoltages();
    }
    // The interval counts from the end of the work: if a poll takes 200 ms, polls come about 1200
    // ms apart.
    tmrPollKGDState->start();
}

void TFrmKGD614::ToggleSoftLock() {
    // The device is asked first. On a failure nothing else has changed yet: field, caption and
    // running timer stay as they were.
    if (W::ORVEX2_KGD_SetLaserSoftLock(DevIdx(), SlotNr(), !FSoftLocked) != 0) return;
    tmrPollKGDState->stop();
    FSoftLocked = !FSoftLocked;
    btnSoftLock->setText(FSoftLocked ? QStringLiteral("&Laser Soft Unlock") : QStringLiteral("&Laser Soft Lock"));
    Log(LogPrefix() + QStringLiteral(" Soft-Locked : ") + BoolText(FSoftLocked));
    // The lock needs a moment to take the laser supply off.
    if (FSoftLocked) QThread::msleep(15);
    // Forgets the last logged code, so an error that persists after the toggle gets a new line.
    GetLaserLockedError = 0;
    PollLaserState();
    ReportLocked();
    // In voltage mode the next tick measures anyway. Outside it the display would keep the values
    // from before the toggle, so they are read once here, after the wait above.
    if (InternalLibrary() && !FVoltageMode) {
        MeasureTemperature();
        MeasureVoltages();
        ShowTemperature();
        ShowVoltages();
    }
    tmrPollKGDState->start();
}

void TFrmKGD614::btnKGDMeasClick() {
    if (!InternalLibrary()) return;
    // The tester is not asked for a temperature; Init hides those labels for it.
    if (ModuleType() == kController) {
        MeasureTemperature();
        ShowTemperature();
    }
    MeasureVoltages();
    ShowVoltages();
}

// Bits 3 to 7 come from the check boxes and bits 0 to 2 from the frequency, so the controls alone
// settle the byte sent. With no box checked and 80 MHz chosen, the active-low bits 7 and 3 are set
// and the result is 0x88.
void TFrmKGD614::btnSendCtrlModeClick() {
    uint8_t c = 0;
    W::ORVEX2_HDT_GetControlValue(DevIdx(), SlotNr(), c);
    QCheckBox* boxes[] = {chkLEDHead, chkFastGate, chkSlowGate, chkI2CLoad, chkMinus5VLoad};
    for (size_t k = 0; k < kTesterBits.size(); ++k) {
        const bool set = kTesterBits[k].activeLow ? !boxes[k]->isChecked() : boxes[k]->isChecked();
        c = static_cast<uint8_t>((c & ~(1u << kTesterBits[k].bit)) | (set ? 1u << kTesterBits[k].bit : 0u));
    }
    const int item = rgrpFrequencies->checkedId();
    // checkedId() is -1 while no button is chosen; that is sent as 0, the 80 MHz item.
    c = static_cast<uint8_t>((c & ~7u) | static_cast<unsigned>(item < 0 ? 0 : item));
    W::ORVEX2_HDT_SetControlValue(DevIdx(), SlotNr(), c);
}

void TFrmKGD614::MeasureTemperature() { W::ORVEX2_KGD_GetTemperature(DevIdx(), SlotNr(), FTemperature); }

// Keeps the raw words and drops the volts handed back, because Cur_Voltage converts the words with
// the same scale and offset as the limits, which keeps them comparable.
void TFrmKGD614::MeasureVoltages() {
    for (int i = 0; i < 8; ++i) {
        float volts = 0;
        W::ORVEX2_KGD_GetVoltage(DevIdx(), SlotNr(), static_cast<uint8_t>(i), FVoltageRaw[i], volts);
    }
}

void TFrmKGD614::ShowTemperature() {
    stxt_Temp_C->setText(QString::asprintf("%4.1f\u00B0C", FTemperature));
    stxt_Temp_F->setText(QString::asprintf("%4.1f\u00B0F", FTemperature * 1.8 + 32));
}

// The loop runs by input; the label arrays filled in BuildVoltagePanel lead to the right row.
void TFrmKGD614::ShowVoltages() {
    for (int i = 0; i < 8; ++i) {
        stxts_Name[i]->setText(Voltage_Name(i));
        stxts_Low[i]->setText(QString::asprintf("%5.2f", Min_Voltage(i)));
        stxts_Current[i]->setText(KGDReadingText(i, Cur_Voltage(i), Min_Voltage(i), Max_Voltage(i)));
        stxts_High[i]->setText(QString::asprintf("%5.2f", Max_Voltage(i)));
    }
}

QString TFrmKGD614::Voltage_Name(T_KGD_VoltageIdx i) const {
    // The name may fill its 20 characters without an ending zero.
    if (i < 0 || i > 7) return QString();
    return W::FromLibText(FVoltageRanges.cADCInpNam[i], sizeof FVoltageRanges.cADCInpNam[i]);
}

// The limits are raw ADC words too. The check is needed here although KGDVoltageOf has its own,
// because the array is indexed before that function is entered.
float TFrmKGD614::Min_Voltage(T_KGD_VoltageIdx i) const {
    return i < 0 || i > 7 ? 0 : KGDVoltageOf(FVoltageRanges, i, FVoltageRanges.wMinVoltage[i]);
}
float TFrmKGD614::Max_Voltage(T_KGD_VoltageIdx i) const {
    return i < 0 || i > 7 ? 0 : KGDVoltageOf(FVoltageRanges, i, FVoltageRanges.wMaxVoltage[i]);
}
// Before the first measurement the raw word is 0, which gives the input's offset and not
// necessarily 0 V.
float TFrmKGD614::Cur_Voltage(T_KGD_VoltageIdx i) const {
    return i < 0 || i > 7 ? 0 : KGDVoltageOf(FVoltageRanges, i, FVoltageRaw[static_cast<size_t>(i)]);
}

// Both module types get the same class, so the type is ignored here; Init receives it and tells
// them apart.
TFrmTemplate* CreateFrmKGD614(QWidget* owner, int) { return new TFrmKGD614(owner); }
