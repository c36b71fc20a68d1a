/*
 * Builds the two service pages and carries values between their controls, the frame's parameter
 * records and the motor calls of the library. The chosen module and motor select one record; a
 * grid edit goes into CurParams, and ApplyMotorValues later sends the records that differ from
 * OldParams. Moves and re-initialisation act at once and then read the position back, while the
 * dumps write to the frame's protocol. Calls to a motor come after a readiness check, made by
 * MotorCommandAllowed or WaitUntilModuleReady.
 */
#include "bpx_motors_page.h"

#include "core/fitted_font.h"
#include "frm_bpx_quenra.h"
#include "core/protocol_lines.h"

#include <cmath>

namespace W = Orvex2_ImportUnit;

namespace {

using W::T_BPX_MotorData;

// Cell k (1..10) shows field k - 1 of the record.
constexpr int16_t T_BPX_MotorData::* kFields[10] = {
    &T_BPX_MotorData::iStepMode,   &T_BPX_MotorData::iPosCount,    &T_BPX_MotorData::iIndexSearchDir,
    &T_BPX_MotorData::iLowerPos,   &T_BPX_MotorData::iUpperPos,    &T_BPX_MotorData::iDefaultPos,
    &T_BPX_MotorData::iActiveCur,  &T_BPX_MotorData::iStandByCur,  &T_BPX_MotorData::iMinVelocity,
    &T_BPX_MotorData::iMaxVelocity};
// Indexed by cell, so it runs one ahead of kFields: label 0 is the position, which is no field of
// the record, and label k belongs to kFields[k - 1].
const char* const kCellLabels[TBPXMotorsPage::kCells] = {"Cur.Pos", "\u00B5Steps", "PosCnt",   "IdxSrch", "LowPos", "UpPos",
                                                         "DfltPos", "ActCur",      "StdByCur", "MinVel",  "MaxVel"};
// The data dump's lines: field name and what follows the decimal value.
struct TDumpRow {
    // Padded to 16 characters in the dump, which leaves one blank after the longest name,
    // iIndexSearchDir.
    const char* name;
    // Null for the search direction, whose line ends in a word instead of a unit.
    const char* unit;
};
// Must keep the order of kFields, because the dump reads both arrays with the same index.
const TDumpRow kDumpRows[10] = {{"iStepMode", " [\u00B5steps/step]"}, {"iPosCount", " [\u00B5steps]"},
                                {"iIndexSearchDir", nullptr},         {"iLowerPos", " [\u00B5steps]"},
                                {"iUpperPos", " [\u00B5steps]"},      {"iDefaultPos", " [\u00B5steps]"},
                                {"iActiveCur", " [mA]"},              {"iStandByCur", " [mA]"},
                                {"iMinVelocity", " [\u00B5steps/s]"}, {"iMaxVelocity", " [\u00B5steps/s]"}};
// Marks a position that was not read. It lies outside what the grid shows as a value: ShowPosition
// turns it into 0.
constexpr int kUnknownPosition = -32768;

bool InternalLibrary() { return W::bInternalLibrary; }
// The mask keeps the low 16 bits, so a negative value shows as its two's complement: -1 gives
// FFFF, not FFFFFFFF.
QString Hex4(int value) { return QString::asprintf("%04X", static_cast<unsigned>(value) & 0xFFFFu); }
QString Decoded(int code) { return W::DecodedError(code); }
// A record counts as known once one of its ten fields differs from 0; an all-zero record is
// treated as a motor without data.
bool Known(const T_BPX_MotorData& d) {
    for (auto field : kFields)
        if (d.*field != 0) return true;
    return false;
}
// The grid fills column by column: cells 0 to 3, then 4 to 6, then 7 to 10. Cell 8 therefore lands
// in column 2, row 1.
int Column(int cell) { return cell < 4 ? 0 : cell < 7 ? 1 : 2; }
int Row(int cell) { return cell < 4 ? cell : cell < 7 ? cell - 4 : cell - 7; }

}  // namespace

TBPXMotorsPage::TBPXMotorsPage(TFrmBPX_Quenra& frame, QWidget* motors, QWidget* filters) : F(frame) {
    lblModuleIDMotorNr =
        F.NewLabel("lblModuleIDMotorNr", QRect(6, 6, 100, 13), QStringLiteral("ModID    /    MotNr"), motors);
    pedModulID = F.NewEdit("pedModulID", QRect(6, 22, 32, 20), {.minimum = 0, .maximum = 2}, motors);
    pedMotorNr = F.NewEdit("pedMotorNr", QRect(74, 22, 32, 20), {.value = 1, .minimum = 1, .maximum = 3}, motors);
    // Choosing another module or motor refills the grid from that motor's record; edits already
    // made to the previous one stay in CurParams.
    for (TParamEdit* e : {pedModulID, pedMotorNr}) e->OnApply = [this] { ShowSelectedMotorData(); };
    btnReInitMotor = F.NewButton("btnReInitMotor", QRect(116, 20, 100, 23), QStringLiteral("Re-Init Motor"), motors);
    lblMotName = F.NewLabel("lblMotName", QRect(6, 48, 200, 16), QStringLiteral("\"<name>\""), motors);
    QFont bold = lblMotName->font();
    bold.setBold(true);
    lblMotName->setFont(bold);
    const int h = lblMotName->height();
    // The range of int16_t, the type of the record's fields and of the step count handed to
    // MoveMotor.
    const TEditDesign kStepsDesign{.minimum = -32768, .maximum = 32767};
    pedMotorSteps = F.NewEdit("pedMotorSteps", QRect(3, lblMotName->y() + h + 2, 55, 20), kStepsDesign, motors);
    pedMotorSteps->OnApply = [this] { F.CheckIfParamsChanged(); };
    // The move button fills the gap between the step edit and the right end of the heading label,
    // at the height of the edit.
    const int moveLeft = pedMotorSteps->x() + pedMotorSteps->width() + 3;
    const int moveWidth = lblModuleIDMotorNr->x() + lblModuleIDMotorNr->width() - moveLeft;
    btnMoveMotor = F.NewButton("btnMoveMotor", QRect(moveLeft, pedMotorSteps->y(), moveWidth, pedMotorSteps->height()),
                               QStringLiteral("Move"), motors);
    btnGetMotorPos = F.NewButton("btnGetMotorPos", QRect(250, 6, 130, 23), QStringLiteral("Get Motors Pos"), motors);
    btnGetAllMotorData =
        F.NewButton("btnGetAllMotorData", QRect(250, 32, 130, 23), QStringLiteral("Get Motors Data"), motors);

    for (int cell = 0; cell < kCells; ++cell) {
        const int left = 3 + 120 * Column(cell);
        // Two rows are left free below the motor name for the step edit and its button. With a
        // name label at y 48 and 16 high, row 0 starts at 48 + 2 * 17 + 10 = 92.
        const int top = lblMotName->y() + (Row(cell) + 2) * (h + 1) + 10;
        // The label takes the room up to its edit, in a smaller font where its text needs it.
        const QString caption = QString::fromUtf8(kCellLabels[cell]);
        QLabel* l = F.NewLabel(QStringLiteral("lblCell%1").arg(cell), QRect(left, top, 49, h), caption, motors);
        l->setFont(FittedFont(l->font(), caption, l->width()));
        lblCell[static_cast<size_t>(cell)] = l;
        // These two cells get list boxes further down. Their pedCell entries stay null, which is
        // why loops over pedCell test the pointer first.
        if (cell == kStepModeCell || cell == kIndexSearchCell) continue;
        TParamEdit* e = F.NewEdit(QStringLiteral("pedCell%1").arg(cell), QRect(left + 50, top, 55, h + 4), kStepsDesign, motors);
        e->setProperty("tag", cell);
        // The position is only shown; it changes through a move or a re-initialisation, not by
        // typing.
        if (cell == 0)
            e->SetReadOnly(true);
        else
            e->OnApply = [this, cell] { MotorDataCellChanged(cell); };
        pedCell[static_cast<size_t>(cell)] = e;
    }
    const auto list = [&](int cell, const QStringList& items, const QString& name) {
        auto* box = new QComboBox(motors);
        box->setObjectName(name);
        // Both list cells lie in column 0, so the fixed left edge of 53 equals the 3 + 50 that the
        // edits of that column use.
        box->setGeometry(53, lblMotName->y() + (Row(cell) + 2) * (h + 1) + 10, 56, h + 4);
        box->addItems(items);
        // Nothing is selected until a record is shown, so an empty list is not mistaken for a
        // setting of the motor.
        box->setCurrentIndex(-1);
        box->setProperty("tag", cell);
        // activated is emitted only when the user picks an entry, so filling the list from a
        // record does not write back into CurParams.
        QObject::connect(box, &QComboBox::activated, &F, [this, cell] { MotorDataCellChanged(cell); });
        return box;
    };
    cbxStepMode = list(kStepModeCell, {"1", "2", "4", "8"}, QStringLiteral("cbxStepMode"));
    cbxIndexSearch = list(kIndexSearchCell, {"forew.", "backw."}, QStringLiteral("cbxIndexSearch"));

    QObject::connect(btnMoveMotor, &QPushButton::clicked, &F, [this] { btnMoveMotorClick(); });
    QObject::connect(btnReInitMotor, &QPushButton::clicked, &F, [this] { btnReInitMotorClick(); });
    QObject::connect(btnGetMotorPos, &QPushButton::clicked, &F, [this] { btnGetMotorPosClick(); });
    QObject::connect(btnGetAllMotorData, &QPushButton::clicked, &F, [this] { btnGetAllMotorDataClick(); });
    for (QWidget* w : std::initializer_list<QWidget*>{btnGetAllMotorData, btnGetMotorPos, btnMoveMotor, lblModuleIDMotorNr})
        w->setVisible(InternalLibrary());

    lblFilterSledge = F.NewLabel("lblFilterSledge", QRect(6, 6, 100, 13), QStringLiteral("Filter Sledge"), filters);
    lblSledgeModuleIDMotorNr =
        F.NewLabel("lblSledgeModuleIDMotorNr", QRect(6, 22, 100, 13), QStringLiteral("ModID    /    MotNr"), filters);
    pedSledgeModulID = F.NewEdit("pedSledgeModulID", QRect(6, 38, 32, 20), {.minimum = 0, .maximum = 2}, filters);
    pedSledgeMotorNr =
        F.NewEdit("pedSledgeMotorNr", QRect(74, 38, 32, 20), {.value = 1, .minimum = 1, .maximum = 3}, filters);
    btnGetFilterDscr =
        F.NewButton("btnGetFilterDscr", QRect(150, 20, 160, 23), QStringLiteral("Get Filterdescriptions"), filters);
    QObject::connect(btnGetFilterDscr, &QPushButton::clicked, &F, [this] { btnGetFilterDscrClick(); });
}

// The clamps here and in ChosenMotor keep the results valid as indexes into MotorData, where the
// motor number is used less one.
int TBPXMotorsPage::ChosenModule() const { return std::clamp(static_cast<int>(std::lround(pedModulID->Value())), 0, 2); }
int TBPXMotorsPage::ChosenMotor() const { return std::clamp(static_cast<int>(std::lround(pedMotorNr->Value())), 1, 3); }

// Rounded the same way as the step count that is sent, so an entry that rounds to 0 is no pending
// move.
bool TBPXMotorsPage::StepsPending() const { return std::lround(pedMotorSteps->Value()) != 0; }

// An unknown position and a real 0 look the same in the cell.
void TBPXMotorsPage::ShowPosition(int32_t position) {
    pedCell[0]->SetValue(position == kUnknownPosition ? 0 : position);
    pedCell[0]->update();
}

void TBPXMotorsPage::ReadPosition() {
    int32_t position = kUnknownPosition;
    F.WaitUntilModuleReady(true, 0);
    // The result code decides: on failure, whatever the call left in position is replaced by the
    // unknown mark.
    if (W::ORVEX2_BPX_GetAbsMotorPos(F.DevIdx(), F.SlotNr(), static_cast<uint8_t>(ChosenModule()),
                                     static_cast<uint8_t>(ChosenMotor()), position) != 0)
        position = kUnknownPosition;
    ShowPosition(position);
}

void TBPXMotorsPage::ShowCells(const T_BPX_MotorData& d) {
    // The list holds powers of two, so the index is the logarithm: 1 gives 0 and 8 gives 3. Larger
    // modes stay at the last entry, and 0 or a negative mode selects nothing, as it has no
    // logarithm.
    cbxStepMode->setCurrentIndex(d.iStepMode > 0 ? std::min(3, static_cast<int>(std::lround(std::log2(d.iStepMode)))) : -1);
    // Every value other than 0 counts as backwards here, although the page itself stores -1 for
    // it.
    cbxIndexSearch->setCurrentIndex(d.iIndexSearchDir != 0 ? 1 : 0);
    // Starts at 1 because cell 0 holds the position, which does not come from the record.
    for (int cell = 1; cell < kCells; ++cell)
        if (TParamEdit* e = pedCell[static_cast<size_t>(cell)]) e->SetValue(d.*kFields[cell - 1]);
}

// Shows the chosen motor from CurParams, so edits not yet applied reappear when the user returns
// to a motor. Only the position is read from the module.
void TBPXMotorsPage::ShowSelectedMotorData() {
    const T_BPX_RichMotorData& motor =
        F.CurParams.MotorData[static_cast<size_t>(ChosenModule())][static_cast<size_t>(ChosenMotor() - 1)];
    const bool known = Known(motor.mdMotData);
    cbxStepMode->setEnabled(known);
    cbxIndexSearch->setEnabled(known);
    for (int cell = 2; cell < kCells; ++cell)
        if (TParamEdit* e = pedCell[static_cast<size_t>(cell)]) e->setEnabled(known);
    // A motor without data is shown blank and its position is not asked for; the cleared edits
    // include cell 0.
    if (!known) {
        lblMotName->setText(QStringLiteral("<unknown>"));
        cbxStepMode->setCurrentIndex(-1);
        cbxIndexSearch->setCurrentIndex(-1);
        for (TParamEdit* e : pedCell)
            if (e) e->SetValue(0);
        return;
    }
    lblMotName->setText(motor.strMotName);
    ReadPosition();
    ShowCells(motor.mdMotData);
}

// Takes the same fields from OldParams instead of CurParams, without a call to the module.
void TBPXMotorsPage::ShowOldMotorData() {
    ShowCells(F.OldParams.MotorData[static_cast<size_t>(ChosenModule())][static_cast<size_t>(ChosenMotor() - 1)].mdMotData);
}

// Moves one edited cell into the chosen motor's CurParams record and lets the frame check for
// changes. Nothing is sent to the module here; that is left to ApplyMotorValues.
void TBPXMotorsPage::MotorDataCellChanged(int cell) {
    T_BPX_MotorData& d =
        F.CurParams.MotorData[static_cast<size_t>(ChosenModule())][static_cast<size_t>(ChosenMotor() - 1)].mdMotData;
    if (cell == kStepModeCell) {
        // The inverse of the logarithm in ShowCells: index 3 stores 1 << 3 = 8. Without a
        // selection the index is -1, which must not be used as a shift count, so the field keeps
        // its value.
        if (cbxStepMode->currentIndex() >= 0) d.iStepMode = static_cast<int16_t>(1 << cbxStepMode->currentIndex());
    } else if (cell == kIndexSearchCell) {
        d.iIndexSearchDir = static_cast<int16_t>(cbxIndexSearch->currentIndex() == 1 ? -1 : 0);
    } else if (cell >= 1 && cell < kCells) {
        // Clamped before the cast, since a value beyond int16_t would otherwise change its sign or
        // size: 40000 is stored as 32767.
        d.*kFields[cell - 1] = static_cast<int16_t>(std::clamp<long>(std::lround(pedCell[static_cast<size_t>(cell)]->Value()), -32768, 32767));
    }
    F.CheckIfParamsChanged();
}

bool TBPXMotorsPage::MotorCommandAllowed() {
    // The order matters: the module is asked for its state only when the first two conditions
    // hold, and the false argument asks for a single check without waiting.
    return F.CommandsEnabled() && InternalLibrary() && F.WaitUntilModuleReady(false, 0);
}

void TBPXMotorsPage::LogFailure(const QString& what, int code, const QString& indent) {
    // Without a protocol the failure is dropped silently.
    if (!F.HasProtocol()) return;
    F.Log(QString());
    F.Log(F.LogPrefix() + QStringLiteral(" ") + what + QString::asprintf(" failed (%d)", code));
    F.Log(indent + Quoted(Decoded(code)));
}

// Runs the pending move first and then writes the changed records. All nine motors are compared,
// not just the chosen one, because edits to motors chosen earlier are still waiting in CurParams.
void TBPXMotorsPage::ApplyMotorValues() {
    if (!InternalLibrary()) return;
    const uint8_t m = static_cast<uint8_t>(ChosenModule()), n = static_cast<uint8_t>(ChosenMotor());
    if (StepsPending()) {
        F.WaitUntilModuleReady(true, 0);
        const auto steps = static_cast<int16_t>(std::lround(pedMotorSteps->Value()));
        if (W::ORVEX2_BPX_MoveMotor(F.DevIdx(), F.SlotNr(), m, n, steps) == 0) {
            // Cleared only after a successful move, so the same steps are not run again by the
            // next Apply; after a failure they stay pending.
            pedMotorSteps->SetValue(0);
            pedMotorSteps->update();
            ReadPosition();
        }
    }
    for (uint8_t module = 0; module < 3; ++module)
        for (uint8_t motor = 1; motor <= 3; ++motor) {
            const T_BPX_MotorData& edited = F.CurParams.MotorData[module][motor - 1].mdMotData;
            // Unchanged records cause no traffic. The loop itself alters neither CurParams nor
            // OldParams, so a record that was written still counts as different until one of them
            // is updated elsewhere.
            if (MotorDataEqual(edited, F.OldParams.MotorData[module][motor - 1].mdMotData)) continue;
            F.WaitUntilModuleReady(true, 0);
            const int r = W::ORVEX2_BPX_SetMotorData(F.DevIdx(), F.SlotNr(), module, motor, edited);
            const QString what = QString::asprintf("SetMotorData Modul%1d, Motor%1d", module, motor);
            if (r != 0) {
                LogFailure(what, r, QString(17, QLatin1Char(' ')));
                F.Log(QString());
            } else if (F.HasProtocol()) {
                F.LogLines({QString(), F.LogPrefix() + QStringLiteral(" ") + what + QStringLiteral(" Succeeded"),
                            QString()});
            }
        }
}

void TBPXMotorsPage::btnMoveMotorClick() {
    if (!MotorCommandAllowed()) return;
    const int m = ChosenModule(), n = ChosenMotor();
    const auto steps = static_cast<int16_t>(std::lround(pedMotorSteps->Value()));
    const int r = W::ORVEX2_BPX_MoveMotor(F.DevIdx(), F.SlotNr(), static_cast<uint8_t>(m), static_cast<uint8_t>(n), steps);
    // Waits whether or not the move was accepted, before the position is read or the failure is
    // logged.
    F.WaitUntilModuleReady(true, 0);
    if (r == 0) {
        // The steps are cleared before the change check, so that the check no longer meets a
        // pending move. After a failure they remain in the edit for another try.
        pedMotorSteps->SetValue(0);
        pedMotorSteps->update();
        F.CheckIfParamsChanged();
        ReadPosition();
        F.WaitUntilModuleReady(true, 0);
        return;
    }
    LogFailure(QString::asprintf("MoveMotor Modul%1d, Motor%1d by %d steps", m, n, steps), r, QString(17, QLatin1Char(' ')));
}

void TBPXMotorsPage::btnReInitMotorClick() {
    if (!MotorCommandAllowed()) return;
    const int m = ChosenModule(), n = ChosenMotor();
    const int r = W::ORVEX2_BPX_ReInitMotor(F.DevIdx(), F.SlotNr(), static_cast<uint8_t>(m), static_cast<uint8_t>(n));
    F.WaitUntilModuleReady(true, 0);
    if (r == 0) {
        // The re-initialisation can change the position, so cell 0 is read anew; the record's
        // fields are left alone.
        ReadPosition();
        F.WaitUntilModuleReady(true, 0);
        return;
    }
    LogFailure(QString::asprintf("ReInitMotor Modul%1d, Motor%1d", m, n), r, QString(17, QLatin1Char(' ')));
}

void TBPXMotorsPage::btnGetMotorPosClick() {
    // The result goes to the protocol, so without one the nine reads are not made at all.
    if (!MotorCommandAllowed() || !F.HasProtocol()) return;
    F.Log(QString());
    for (int module = 0; module < 3; ++module)
        for (int motor = 1; motor <= 3; ++motor) {
            F.WaitUntilModuleReady(true, 0);
            int32_t position = kUnknownPosition;
            const int r = W::ORVEX2_BPX_GetAbsMotorPos(F.DevIdx(), F.SlotNr(), static_cast<uint8_t>(module),
                                                       static_cast<uint8_t>(motor), position);
            const QString head = F.LogPrefix() + QString::asprintf("  Module%1.1d, Motor%1.1d : ", module, motor);
            if (r != 0) {
                F.LogLines({head + QString::asprintf("Error %d", r), QString(8, QLatin1Char(' ')) + Quoted(Decoded(r))});
                // One motor that cannot be read does not end the dump; the loop goes on with the
                // next.
                continue;
            }
            F.Log(head + QStringLiteral("$") + Hex4(position) + QString::asprintf(" = %6d", position));
            // The grid's position cell is brought up to date in passing when the dump reaches the
            // chosen motor.
            if (module == ChosenModule() && motor == ChosenMotor()) ShowPosition(position);
        }
}

// Reads data and name of all nine motors from the module and writes them to the protocol. The
// values go into a local record, so CurParams, OldParams and the grid are not changed.
void TBPXMotorsPage::btnGetAllMotorDataClick() {
    if (!MotorCommandAllowed() || !F.HasProtocol()) return;
    F.Log(QString());
    const QString indent(13, QLatin1Char(' '));
    for (int module = 0; module < 3; ++module)
        for (int motor = 1; motor <= 3; ++motor) {
            const auto mod = static_cast<uint8_t>(module), mot = static_cast<uint8_t>(motor);
            F.WaitUntilModuleReady(true, 0);
            T_BPX_MotorData d{};
            QString name;
            int r = W::ORVEX2_BPX_GetMotorData(F.DevIdx(), F.SlotNr(), mod, mot, d);
            if (r == 0) {
                F.WaitUntilModuleReady(true, 0);
                // The name is asked for only after the data was read, and r then carries the code
                // of whichever call failed, so one error branch serves both.
                r = W::ORVEX2_BPX_GetMotorName(F.DevIdx(), F.SlotNr(), mod, mot, name);
            }
            if (r != 0) {
                F.LogLines({F.LogPrefix() +
                                QString::asprintf("  Module%1.1d, Motor%1.1d : Error %d", module, motor, r),
                            QString(8, QLatin1Char(' ')) + Quoted(Decoded(r))});
                continue;
            }
            F.Log(F.LogPrefix() + QString::asprintf("  Motor Data   Module%1.1d, Motor%1.1d :", module, motor));
            F.Log(indent + QStringLiteral("Name            : ") + Quoted(name));
            for (int k = 0; k < 10; ++k) {
                const int v = d.*kFields[k];
                // A row without a unit is the search direction, written as a word: 0 is forwards,
                // anything else backwards.
                const QString unit = kDumpRows[k].unit ? QString::fromUtf8(kDumpRows[k].unit)
                                                       : QStringLiteral(" i.e.: ") +
                                                             (v != 0 ? QStringLiteral("backwards") : QStringLiteral("forwards"));
                F.Log(indent + QStringLiteral("%1: $").arg(QString::fromLatin1(kDumpRows[k].name), -16) + Hex4(v) +
                      QString::asprintf(" = %6d", v) + unit);
            }
        }
    F.Log(QString());
}

void TBPXMotorsPage::btnGetFilterDscrClick() {
    if (!F.HasProtocol()) return;
    // Shared by the description and the polynomial reads, so both failures look alike in the
    // protocol.
    const auto codeLines = [&](int r) {
        F.LogLines({QString::asprintf("         Returncode    : %6d", r), QString(23, QLatin1Char(' ')) + QStringLiteral("= ") + Quoted(Decoded(r))});
    };
    for (int f = 1; f <= 4; ++f) {
        W::T_BPX_FilterDscr d{};
        // A failure here does not skip the filter: its two edge polynomials are still read below.
        int r = W::ORVEX2_BPX_GetFilterDscr(F.DevIdx(), F.SlotNr(), static_cast<uint8_t>(f), d);
        F.Log(QString());
        // A description that could not be read names no sledge: module and motor show 0.
        if (r != 0) d = {};
        F.Log(QString::asprintf("     Filter Dscr. (%d)  Module%1.1d, Motor%1.1d :", f, d.bMotModule, d.bMotor));
        if (r != 0) {
            codeLines(r);
        } else {
            F.Log(QStringLiteral("         Position      : $") + Hex4(d.iPosition) + QString::asprintf(" = %6d [\u00B5steps]", d.iPosition));
            // The limits come in pm and are printed in nm with one decimal: 550000 shows as 550.0.
            F.LogLines({QString::asprintf("         MinLowerValue : %6.1f [nm]", d.iMinLower / 1000.0),
                        QString::asprintf("         MaxLowerValue : %6.1f [nm]", d.iMaxLower / 1000.0),
                        QString::asprintf("         MinUpperValue : %6.1f [nm]", d.iMinUpper / 1000.0),
                        QString::asprintf("         MaxUpperValue : %6.1f [nm]", d.iMaxUpper / 1000.0)});
        }
        F.Log(QString());
        // The lower edge comes first, then the upper; if one cannot be read, the other is still
        // tried.
        for (bool lower : {true, false}) {
            double a[7] = {};
            r = W::ORVEX2_BPX_GetFilterData(F.DevIdx(), F.SlotNr(), static_cast<uint8_t>(f), lower, a);
            F.Log(QString::asprintf(lower ? "       Lower Edge Filter (%d) Polynomial Parameters :"
                                          : "       Upper Edge Filter (%d) Polynomial Parameters :",
                                    f));
            if (r != 0) {
                codeLines(r);
                continue;
            }
            // The first coefficient is A[6].
            for (int k = 6; k >= 0; --k) F.Log(QString::asprintf("         A[%1.1d]          :   %22.15e", k, a[6 - k]));
        }
    }
}
