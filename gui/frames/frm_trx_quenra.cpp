/*
 * Shows the seed laser module's trigger settings and, with the internal library, three
 * corrections, and writes edited values back. Init runs in a fixed order: trigger sources, value
 * ranges, then the module's reading, because showing and logging a reading looks its source up in
 * the loaded list. Readings land in OldParams, edits in CurParams, and the groups in ApplyRules
 * carry the edits to the library. The level controls follow the selected source throughout. A
 * separate button lifts the memory's write protection and locks the trigger controls while it is
 * lifted.
 */
#include "frm_trx_quenra.h"

#include "binding/orvex2_wrappers.h"
#include "core/protocol_lines.h"

#include <algorithm>

namespace W = Orvex2_ImportUnit;

namespace {

using P = TTRX_QuenraParams;
// The edit shows volts, the record holds whole millivolts: 250 in the record shows as 0.25, and
// one edit step of 0.001 V is 1 mV.
constexpr double kMilliVoltPerVolt = 1000;
const QString kPerMille = QString(QChar(0x2030));
// These two captions also serve as the button's state: btnUpdateEnableClick compares the shown
// text with kDisableUpdates, so they must stay different from each other.
const QString kEnableUpdates = QStringLiteral("Ena. Upd.");
const QString kDisableUpdates = QStringLiteral("Dis. Upd.");

// Decides in one place whether the corrections exist for this frame: their panel, their ranges,
// their read and their lines in the log.
bool InternalLibrary() { return W::bInternalLibrary; }
// The corrections' edits, each below its label on the internal panel.
QRect BelowOf(const QWidget* label, int height) { return QRect(33, Bottom(label) + 3, 65, height); }
const TEditDesign kCorrDesign{.digits = 0, .value = 0, .increment = 1, .minimum = 0, .maximum = 1000,
                              .unit = kPerMille, .unitWidth = 18};

}  // namespace

// Members are initialised in the order the class declares them, not in the order written here. The
// combo box must be declared before the edits that take its height, each label before the edit
// placed below it, pnlVMInternal before its children, and the edits before the rows that hold
// them.
TFrmTRX_Quenra::TFrmTRX_Quenra(QWidget* owner)
    : TParamFrame(owner, 120, 489, QStringLiteral("Quenra - TRX")),
      lblTrigSrc(NewLabel("lblTrigSrc", QRect(11, 52, 76, 13), QStringLiteral("Trigger Source"))),
      // The module names its trigger sources: the list takes the slot's whole width.
      cbxTrigSrc(NewComboBox("cbxTrigSrc", QRect(5, 70, 108, 22))),
      lblTrigLvl(NewLabel("lblTrigLvl", QRect(11, 99, 76, 13), QStringLiteral("Trigger Level"))),
      pedTrigLevel(NewEdit("pedTrigLevel", QRect(33, Bottom(lblTrigLvl) + 5, 65, cbxTrigSrc->height()),
                           {.digits = 3, .value = 0, .increment = 0.001, .minimum = 0, .maximum = 1,
                            .unit = QStringLiteral("V"), .unitWidth = 12})),
      btnUpdateEnable(NewButton("btnUpdateEnable", QRect(57, 195, 57, 15), kEnableUpdates, this)),
      pnlVMInternal(new QWidget(SlotFrame)),
      lblCorrection(NewLabel("lblCorrection", QRect(4, 6, 100, 13), QStringLiteral("Corrections:"), pnlVMInternal)),
      lblPreAmp(NewLabel("lblPreAmp", QRect(4, 28, 100, 13), QStringLiteral("Pre-Amp. Level"), pnlVMInternal)),
      lblPwrAmp(NewLabel("lblPwrAmp", QRect(4, 68, 100, 13), QStringLiteral("Power-Amp. Level"), pnlVMInternal)),
      lblT_Ctrl(NewLabel("lblT_Ctrl", QRect(4, 110, 100, 13), QStringLiteral("T-Control Level"), pnlVMInternal)),
      pedPreAmpCorr(NewEdit("pedPreAmpCorr", BelowOf(lblPreAmp, cbxTrigSrc->height()), kCorrDesign, pnlVMInternal)),
      pedPwrAmpCorr(NewEdit("pedPwrAmpCorr", BelowOf(lblPwrAmp, cbxTrigSrc->height()), kCorrDesign, pnlVMInternal)),
      pedT_CtrlCorr(NewEdit("pedT_CtrlCorr", BelowOf(lblT_Ctrl, cbxTrigSrc->height()), kCorrDesign, pnlVMInternal)),
      rowTrigSrc(this, [this] { SetTrigSrcBack(); }),
      rowTrigLvl(this, &P::iTrigLvl, pedTrigLevel, kMilliVoltPerVolt, {0, 0, 0},
                 TypedText(QStringLiteral(" Trigger Level      : "), QStringLiteral("V")), TTyped::ThroughSetter),
      FCorrRows{{{this, &P::iPreAmpCorr, pedPreAmpCorr, 1, {0, 0, 0},
                  TypedText(QStringLiteral(" PreAmp. Level : "), kPerMille), TTyped::ThroughSetter},
                 {this, &P::iPwrAmpCorr, pedPwrAmpCorr, 1, {0, 0, 0},
                  TypedText(QStringLiteral(" PwrAmp. Level : "), kPerMille), TTyped::ThroughSetter},
                 {this, &P::iT_CtrlCorr, pedT_CtrlCorr, 1, {0, 0, 0},
                  TypedText(QStringLiteral(" T-Ctrl. Level : "), kPerMille), TTyped::ThroughSetter}}} {
    pnlFooter->SetCaption(QStringLiteral("Seed Laser"));
    btnUpdateEnable->hide();

    pnlVMInternal->setObjectName(QStringLiteral("pnlVMInternal"));
    pnlVMInternal->setGeometry(4, 307, 111, 150);
    QFont bold = lblCorrection->font();
    bold.setBold(true);
    lblCorrection->setFont(bold);
    pnlVMInternal->setVisible(InternalLibrary());

    // A user's choice only: choosing from code raises no handler.
    connect(cbxTrigSrc, &QComboBox::activated, this, [this] { cbxTrigSrcClick(); });
    connect(btnUpdateEnable, &QPushButton::clicked, this, [this] { btnUpdateEnableClick(); });

    // The corrections are written only after the trigger data went through; one block after both.
    ApplyRules.groups = {
        {Fields(&P::iTrigSrc, &P::iTrigLvl),
         [this](const P& v) { return W::ORVEX2_TRX_SetTriggerData(DevIdx(), SlotNr(), v.iTrigSrc, v.iTrigLvl); }},
        {Fields(&P::iPreAmpCorr, &P::iPwrAmpCorr, &P::iT_CtrlCorr),
         [this](const P& v) {
             // One call carries all three corrections, so changing one also sends the other two as
             // they stand in the record.
             return W::ORVEX2_TRX_SetCorrParams(DevIdx(), SlotNr(), v.iPreAmpCorr, v.iPwrAmpCorr, v.iT_CtrlCorr);
         }},
    };
    ApplyRules.skipAfterFailure = true;
    ApplyRules.readBlockBeforeSuccessLines = true;
    ApplyRules.keepEditsWhenReReadFails = true;
    // What the module holds after the write: the record read back, or the values written when
    // the re-read failed.
    ApplyRules.successLines = [this](const P&) {
        const P& v = CurParams;
        QStringList lines{LogPrefix() + QStringLiteral(" SetParameters Succeeded"),
                          kValueIndent + QStringLiteral("TrigSrc   = ") + QString::number(v.iTrigSrc) + QStringLiteral(";"),
                          kValueIndent + QStringLiteral("Level     = ") + QString::number(v.iTrigLvl) + QStringLiteral("mV")};
        // Without the internal library the corrections are not read and GetOldParameters leaves
        // them at 0, so printing them would report values the module never gave.
        if (InternalLibrary())
            lines << kValueIndent + QStringLiteral("PreAmpLvl = ") + QString::number(v.iPreAmpCorr) + kPerMille
                  << kValueIndent + QStringLiteral("PwrAmpLvl = ") + QString::number(v.iPwrAmpCorr) + kPerMille
                  << kValueIndent + QStringLiteral("T_CtrlLvl = ") + QString::number(v.iT_CtrlCorr) + kPerMille;
        return lines;
    };
}


// Binds the frame to a module. What follows the read depends on its success, and the positions
// below the footer are set last, once the module-data buttons have been moved.
void TFrmTRX_Quenra::Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                          int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                          bool bRunningOnWine) {
    TModuleFrame::Init(ParentOrvex2, iModuleType, ParentCtrl, ParentAlign, iDevIdx, iSlotNr, iMapIdx, bImmediate,
                       bFWUpdatesEnabled, bRunningOnWine);
    ShowDeviceInWindowTitle();
    // Must come before the first read: with an empty list GetOldParameters would select nothing,
    // hide the level controls and log the source as "unknown".
    LoadTrigSources();

    int highest = 0, lowest = 0, step = 0;
    // Reset first, so that a failed call leaves an empty range instead of one from an earlier
    // Init. The call hands back the highest value first, while the range takes the lowest first.
    rowTrigLvl.range = {0, 0, 0};
    if (W::ORVEX2_TRX_GetTrigLevelRange(DevIdx(), SlotNr(), highest, lowest, step) == 0)
        rowTrigLvl.TakeRange({lowest, highest, step});
    const bool internal = InternalLibrary();
    if (internal) {
        int32_t r[9] = {};
        if (W::ORVEX2_TRX_GetCorrRanges(DevIdx(), SlotNr(), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]) ==
            0) {
            // The nine values are three triples of highest, lowest and step, swapped here into
            // lowest, highest, step. For k = 1, the power amplifier, that is r[4], r[3], r[5]. The
            // triples follow the order of FCorrRows.
            for (int k = 0; k < 3; ++k) FCorrRows[k].TakeRange({r[3 * k + 1], r[3 * k], r[3 * k + 2]});
        }
    }

    // Without a reading there are no values to show; the update button then stays as it was, which
    // is hidden after construction.
    if (!ReadAndTakeOver()) return;
    pedTrigLevel->SetValue(CurParams.iTrigLvl / kMilliVoltPerVolt);
    ShowTrigSrc(CurParams.iTrigSrc);

    MoveModuleDataButtons();
    // Qt hides a widget when its parent changes, so the visibility has to be set after this call.
    btnUpdateEnable->setParent(SlotFrame);
    // Right-aligned with the footer: for a footer at x = 4 that is 111 wide, the 57 wide button
    // starts at x = 58.
    btnUpdateEnable->move(pnlFooter->x() + pnlFooter->width() - btnUpdateEnable->width(), Bottom(pnlFooter) + 24);
    // The owning Orvex2 object decides when there is one; otherwise the flag of the frame itself
    // counts.
    btnUpdateEnable->setVisible(Orvex2() ? Orvex2()->FWUpdatesEnabled() : FWUpdatesEnabled());
    // Starts from the protected state, so that the button's caption, the source list and the level
    // edit agree from the beginning.
    SetWriteProtection(true);

    if (internal) {
        pedPreAmpCorr->SetValue(CurParams.iPreAmpCorr);
        pedPwrAmpCorr->SetValue(CurParams.iPwrAmpCorr);
        pedT_CtrlCorr->SetValue(CurParams.iT_CtrlCorr);
    }
    pnlVMInternal->setVisible(internal);
    // The update button takes the space from 24 to 39 pixels below the footer, so the panel starts
    // clear of it at 60.
    pnlVMInternal->move(pnlVMInternal->x(), Bottom(pnlFooter) + 60);
}

// Asks the library for source 0, 1, 2 and so on until a call fails, which marks the end of the
// list: if index 4 is the first to fail, there are four sources. TrigSrcData and the combo box
// grow together, so a position in the box is also the module's source index.
void TFrmTRX_Quenra::LoadTrigSources() {
    cbxTrigSrc->clear();
    TrigSrcData.clear();
    for (int i = 0; i < kMaxTrigSources; ++i) {
        QString text;
        uint32_t frequency = 0;  // not shown
        bool levelUsed = false;
        if (W::ORVEX2_TRX_DecodeFreqTrigMode(DevIdx(), SlotNr(), static_cast<uint8_t>(i), text, frequency,
                                             levelUsed) != 0)
            break;
        TrigSrcData.push_back({ShortString(text, kTrigTextCapacity), levelUsed});
        cbxTrigSrc->addItem(TrigSrcData.back().strTrigText);
        // Lets the opened list show every source without scrolling.
        cbxTrigSrc->setMaxVisibleItems(i + 1);
    }
    // Until a read succeeds: a list without sources shows no level controls.
    ShowTrigSrc(CurParams.iTrigSrc);
}

QString TFrmTRX_Quenra::TrigSrcText(int index) const {
    if (index < 0 || index >= TrigCount()) return QStringLiteral("unknown");
    return TrigSrcData[index].strTrigText;
}

// An index outside the list counts as using no level. This only hides the controls: iTrigLvl keeps
// its value and is still written together with the source.
bool TFrmTRX_Quenra::TrigLvlUsed(int index) const {
    return index >= 0 && index < TrigCount() && TrigSrcData[index].bTrigLvlVis;
}

void TFrmTRX_Quenra::ShowTrigSrc(int index) {
    // -1 is Qt's "nothing selected": a reading of 7 from a module with four sources leaves the box
    // blank instead of showing a wrong source.
    cbxTrigSrc->setCurrentIndex(index >= 0 && index < TrigCount() ? index : -1);
    lblTrigLvl->setVisible(TrigLvlUsed(index));
    pedTrigLevel->setVisible(TrigLvlUsed(index));
}

// Reads into a local record and copies it to OldParams only when the combined code is 0, so
// OldParams never mixes new and old values.
bool TFrmTRX_Quenra::GetOldParameters() {
    const bool internal = InternalLibrary();
    P read;
    const int code = RunReads(
        {[&] { return W::ORVEX2_TRX_GetTriggerData(DevIdx(), SlotNr(), read.iTrigSrc, read.iTrigLvl); },
         [&] {
             // The customer library skips this read; its 0 counts as success, so the missing
             // corrections do not fail the whole reading.
             return internal ? W::ORVEX2_TRX_GetCorrParams(DevIdx(), SlotNr(), read.iPreAmpCorr, read.iPwrAmpCorr,
                                                           read.iT_CtrlCorr)
                             : 0;
         }},
        TReads::MakeEvery);
    if (code != 0) {
        // What a failed call hands back means nothing: the last reading stays.
        LogReadFailed(code);
        return false;
    }
    OldParams = read;
    ShowTrigSrc(read.iTrigSrc);
    QStringList lines{QStringLiteral("     Triggered : Idx = ") + QString::number(read.iTrigSrc) + QStringLiteral(" : ") +
                      Quoted(TrigSrcText(read.iTrigSrc))};
    if (TrigLvlUsed(read.iTrigSrc)) lines << QString::asprintf("     Level     :%4dmV", read.iTrigLvl);
    if (internal)
        lines << QString::asprintf("     PreAmpLvl :%4d", read.iPreAmpCorr) + kPerMille
              << QString::asprintf("     PwrAmpLvl :%4d", read.iPwrAmpCorr) + kPerMille
              << QString::asprintf("     T_CtrlLvl :%4d", read.iT_CtrlCorr) + kPerMille;
    LogReadDevice(lines);
    return true;
}

void TFrmTRX_Quenra::SetTrigSrc(int value) {
    // The inner max keeps the upper bound from falling below 0: an empty list would give -1, and
    // std::clamp is undefined when the bounds are reversed. With four sources, 9 becomes 3; with
    // none, any value becomes 0.
    value = std::clamp(value, 0, std::max(0, TrigCount() - 1));
    // Choosing the current source again changes nothing and adds no log line.
    if (value == CurParams.iTrigSrc) return;
    CurParams.iTrigSrc = value;
    ShowTrigSrc(value);
    CheckIfParamsChanged();
    LogFieldVerbose(&P::iTrigSrc, QStringLiteral(" Trigger Source = ") + QString::number(value) +
                                      QStringLiteral(" : ") + Quoted(TrigSrcText(value)));
}

void TFrmTRX_Quenra::cbxTrigSrcClick() {
    ComboChanged(&P::iTrigSrc, cbxTrigSrc, [this](int index) { SetTrigSrc(index); });
}

// The caption names what the next click does, not the present state: with the protection on it
// offers "Ena. Upd.".
void TFrmTRX_Quenra::SetWriteProtection(bool protect) {
    W::ORVEX2_TRX_SetFRAMWriteProtect(DevIdx(), SlotNr(), protect);
    btnUpdateEnable->setText(protect ? kEnableUpdates : kDisableUpdates);
    cbxTrigSrc->setEnabled(protect);
    pedTrigLevel->SetReadOnly(!protect);
}

void TFrmTRX_Quenra::btnUpdateEnableClick() {
    // "Dis. Upd." is shown while the protection is off, so a click then turns it on. After Init
    // the first click gives false, the second true.
    const bool protect = btnUpdateEnable->text() == kDisableUpdates;
    SetWriteProtection(protect);
    // The protection has been switched by now; only the log lines depend on the verbose setting.
    if (!Orvex2() || !Orvex2()->Verbose()) return;
    Log(LogPrefix() + QStringLiteral(" FRAM Write-Prot. : ") + BoolText(protect));
    Log(QString());
}

// With four sources and a reading of 7, SetTrigSrc would store 3 and the record would differ from
// the module's reading after a Discard; the second branch keeps the 7 and shows no selection.
void TFrmTRX_Quenra::SetTrigSrcBack() {
    if (OldParams.iTrigSrc >= 0 && OldParams.iTrigSrc < TrigCount()) {
        SetTrigSrc(OldParams.iTrigSrc);
    } else {
        CurParams.iTrigSrc = OldParams.iTrigSrc;
        ShowTrigSrc(OldParams.iTrigSrc);
    }
}

TFrmTemplate* CreateFrmTRX_Quenra(QWidget* owner, int) { return new TFrmTRX_Quenra(owner); }
