/*
 * Shows a module's trigger source, its frequency divider or trigger level, the intensity and the
 * fan, and lets the user edit them. Init fetches the device type, the lists of sources and
 * dividers and the value ranges before the first reading, because later steps look indices up in
 * those lists. GetOldParameters puts a complete reading into OldParams and the controls. Edits
 * reach CurParams through setters that keep the divider valid for its source and the level on the
 * module's grid. The rules set in the constructor tie groups of fields to the library call that
 * writes them.
 */
#include "frm_kyrel_dovan.h"

#include "binding/orvex2_wrappers.h"

#include <QSignalBlocker>

#include <algorithm>

namespace W = Orvex2_ImportUnit;

namespace {

using P = TKyrel_DovanParams;
// The module counts the level in mV and the box shows V, so 250 becomes 0.25. Being a double, the
// constant keeps the fraction when an int is divided by it.
constexpr double kMvPerVolt = 1000;
constexpr double kPerMillePerPercent = 10;
const QString kUnknown = QStringLiteral("unknown");

// A value line of the success block: "TrigSrcIdx     = 2;".
QString ValueLine(const char* name, const QString& value) {
    return QString::asprintf("                 %-15s= ", name) + value;
}

// A level the snapping put on the library's keep value takes the next grid point (towards 0
// when the range has it): sent as -1 it would leave the old level while Apply reports success.
int AvoidKeepLevel(int level, const TValueRange& range) {
    // With step 10, -1 moves to 9; in a range that ends at -1 with step 1 it moves to -2. The
    // range {-1, -1}, which RangeFor gives for a level last read as -1, has no other point, so -1
    // stays. A step of 0 counts as 1.
    if (level != TFrmKyrel_Dovan::kKeepLevel) return level;
    const int step = std::max(1, range.step);
    return level + step <= range.maximum ? level + step : std::max(range.minimum, level - step);
}

}  // namespace

// Members are initialised in the order the class declares them, not in the order written here.
// pedTrigLevel takes its place from lblTrigLvl and cbxTrigSrc, and pedIntensity from btnZero,
// lblIntensity and cbxTrigSrc, so those must be declared earlier.
TFrmKyrel_Dovan::TFrmKyrel_Dovan(QWidget* owner)
    : TParamFrame(owner, 140, 489, QStringLiteral("Kyrel/IR")),
      lblTrigSrc(NewLabel("lblTrigSrc", QRect(7, 42, 76, 13), QStringLiteral("Trigger Source"))),
      cbxTrigSrc(NewComboBox("cbxTrigSrc", QRect(18, 58, 104, 22))),
      lblTrigLvl(NewLabel("lblTrigLvl", QRect(7, 83, 76, 13), QStringLiteral("Trigger Level"))),
      lblFrequency(NewLabel("lblFrequency", QRect(7, 83, 76, 13), QStringLiteral("Frequency"))),
      cbxFrequency(NewComboBox("cbxFrequency", QRect(18, 99, 104, 22))),
      pedTrigLevel(NewEdit("pedTrigLevel", QRect(33, lblTrigLvl->y() + lblTrigLvl->height() + 5, 65, cbxTrigSrc->height()),
                           {.digits = 3, .value = 0, .increment = 0.001, .minimum = 0, .maximum = 1,
                            .unit = QStringLiteral("V"), .unitWidth = 12})),
      lblIntensity(NewLabel("lblIntensity", QRect(7, 125, 49, 13), QStringLiteral("Intensity"))),
      btnZero(NewButton("btnZero", QRect(17, 141, 41, 22), QStringLiteral("Zero"))),
      // Right of the Zero button, under its label, as high as the list.
      pedIntensity(NewEdit("pedIntensity",
                           QRect(btnZero->x() + btnZero->width(), lblIntensity->y() + lblIntensity->height() + 3, 65,
                                 cbxTrigSrc->height()),
                           {.digits = 1, .value = 100, .increment = 1, .minimum = 0, .maximum = 100,
                            .unit = QStringLiteral("%"), .unitWidth = 14})),
      chkFanSwitch(NewCheckBox("chkFanSwitch", QRect(7, 170, 101, 20), QStringLiteral("Fan Running"), true)),
      pnlVMInternal(new QWidget(SlotFrame)),
      FPark(btnZero, pedIntensity),
      rowSource(this, [this] { SetSourceBack(); }),
      rowTrigLvl(this, &P::iTrigLvl, pedTrigLevel, kMvPerVolt, {0, 0, 0},
                 TypedText(QStringLiteral(" Trigger Level  : "), QStringLiteral("V")), TTyped::ThroughSetter),
      rowIntensity(this, &P::iIntensity, pedIntensity, kPerMillePerPercent, {0, 0, 0},
                   TypedText(QStringLiteral(" Intensity      : "), QStringLiteral("%")), TTyped::ThroughSetter),
      rowFan(this, &P::bFanRunning, chkFanSwitch, QStringLiteral(" Fan Running    : ")) {
    // The frequency label and list occupy the place of the trigger level's controls; ShowSource
    // later shows what the source uses.
    lblFrequency->hide();
    cbxFrequency->hide();
    // Through this setter a typed level gets the same snapping as one set from code.
    rowTrigLvl.setter = [this](int value) { SetTrigLvl(value); };
    rowIntensity.setter = [this](int value) { SetIntensity(value); };
    rowIntensity.ParkedBy(FPark);
    // The edit box was placed from the button's position, so the button can take over the box's
    // top and height only after both exist.
    btnZero->setGeometry(btnZero->x(), pedIntensity->y(), btnZero->width(), pedIntensity->height());
    setTabOrder(btnZero, pedIntensity);
    {
        const QSignalBlocker quiet(chkFanSwitch);  // the design's state, no edit
        chkFanSwitch->setChecked(true);
    }
    pnlFooter->SetCaption(QString());
    pnlVMInternal->setObjectName(QStringLiteral("pnlVMInternal"));
    pnlVMInternal->setGeometry(4, 307, 111, 150);

    // A user's choice only: choosing from code raises no handler.
    connect(cbxTrigSrc, &QComboBox::activated, this, [this] { cbxTrigSrcClick(); });
    connect(cbxFrequency, &QComboBox::activated, this, [this] { cbxFrequencyClick(); });
    connect(btnZero, &QPushButton::clicked, this, [this] { btnZeroClick(); });

    // Every changed group is written, whatever happened before; one success block after the
    // re-read's, naming the groups written with the values read back.
    ApplyRules.groups = {
        {.covers = Fields(&P::iTrigSrc, &P::iFreqDiv, &P::iTrigLvl),
         .write = [this](const P& v) {
             // Source, divider and level travel in one call, so a change to one of them sends the
             // other two as well. SetTrigSrc therefore has to fit the divider to the new source
             // even if the user never touched it.
             return W::ORVEX2_KYR_DOV_SetTriggerData(DevIdx(), SlotNr(), v.iTrigSrc, v.iFreqDiv, v.iTrigLvl);
         },
         .writtenLines = [](const P& v) {
             return QStringList{ValueLine("TrigSrcIdx", QString::number(v.iTrigSrc) + QStringLiteral(";")),
                                ValueLine("FreqDivIdx", QString::number(v.iFreqDiv) + QStringLiteral(";")),
                                ValueLine("Level", QString::number(v.iTrigLvl) + QStringLiteral(" mV"))};
         }},
        {.covers = Fields(&P::iIntensity),
         .write = [this](const P& v) { return W::ORVEX2_KYR_DOV_SetIntensity(DevIdx(), SlotNr(), v.iIntensity); },
         .writtenLines = [](const P& v) {
             return QStringList{ValueLine("Intensity", QString::number(v.iIntensity) + QStringLiteral(" permille"))};
         }},
        {.covers = Fields(&P::bFanRunning),
         .write = [this](const P& v) { return W::ORVEX2_KYR_DOV_SetFan(DevIdx(), SlotNr(), v.bFanRunning); },
         .writtenLines = [](const P& v) { return QStringList{ValueLine("FanRunning", BoolText(v.bFanRunning))}; }},
    };
    ApplyRules.readBlockBeforeSuccessLines = true;
    ApplyRules.keepEditsWhenReReadFails = true;
    ApplyRules.linesShowReadBack = true;
    ApplyRules.successLines = [this](const P&) {
        return QStringList{LogPrefix() + QStringLiteral(" SetParameters succeeded")};
    };
    ApplyRules.failureLine = [this](int code) {
        return LogPrefix() + QStringLiteral(" SetParameters failed (") + QString::number(code) +
               QStringLiteral(") : \"") + Decoded(code) + QStringLiteral("\"");
    };
}


// The order of the calls matters: GetOldParameters asks for the fan only if ReadDeviceType found
// one, its log and ShowSource use the lists from EnumerateSources, and the rows have the range {0,
// 0, 0} until ReadRanges replaces it.
void TFrmKyrel_Dovan::Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                           int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                           bool bRunningOnWine) {
    TModuleFrame::Init(ParentOrvex2, iModuleType, ParentCtrl, ParentAlign, iDevIdx, iSlotNr, iMapIdx, bImmediate,
                       bFWUpdatesEnabled, bRunningOnWine);
    ShowDeviceInWindowTitle();
    ReadDeviceType();
    EnumerateSources();
    ReadRanges();
    // Without a reading the source list and the level box are not enabled here, and the panel
    // below is not placed.
    if (!ReadAndTakeOver()) return;
    pedTrigLevel->SetValue(CurParams.iTrigLvl / kMvPerVolt);
    ShowSource(CurParams.iTrigSrc, CurParams.iFreqDiv);
    MoveModuleDataButtons();
    cbxTrigSrc->setEnabled(true);
    pedTrigLevel->SetReadOnly(false);
    pnlVMInternal->setVisible(W::bInternalLibrary);
    pnlVMInternal->move(pnlVMInternal->x(), pnlFooter->y() + pnlFooter->height() + 60);
}

void TFrmKyrel_Dovan::ReadDeviceType() {
    QString text;
    bool continuousWave = false, fan = false;
    if (W::ORVEX2_KYR_DOV_GetDeviceType(DevIdx(), SlotNr(), text, continuousWave, fan) != 0) return;
    pnlFooter->SetCaption(text);
    // Decides whether GetOldParameters may ask for the fan. If the call above fails, the former
    // value stays.
    FHasFan = fan;
    // Without a fan the box shows it as always running; no click of the user's.
    const QSignalBlocker quiet(chkFanSwitch);
    if (!fan) chkFanSwitch->setChecked(true);
    chkFanSwitch->setEnabled(fan);
}

// Fills two tables indexed by the module's own source number, which is also the index in the list
// box.
void TFrmKyrel_Dovan::EnumerateSources() {
    cbxTrigSrc->clear();
    TrigSrcData.clear();
    FreqDivData.clear();
    // Entry `divider` of a source's list, or the source itself with -1; false past the list.
    const auto decode = [this](int source, int divider, QString& text, int& frequency, bool& dividers, bool& level) {
        return W::ORVEX2_KYR_DOV_DecodeFreqTrigMode(DevIdx(), SlotNr(), source, divider, text, frequency, dividers,
                                                    level) == 0;
    };
    QString text;
    int frequency = 0;
    bool dividers = false, level = false;
    // Ends at the first index the library refuses: with three sources, 0 to 2 succeed and 3 stops
    // the loop. kMaxListEntries bounds it if no call fails.
    for (int i = 0; i < kMaxListEntries && decode(i, -1, text, frequency, dividers, level); ++i) {
        TrigSrcData.push_back({ShortString(text, kTrigInfoCapacity), dividers, level});
        cbxTrigSrc->addItem(TrigSrcData.back().strTrigText);
    }
    cbxTrigSrc->setMaxVisibleItems(std::max(1, TrigCount()));
    // Gives each source a divider list, empty if it has none, so an index valid for TrigSrcData is
    // valid here too. DividerText, FreqCount and ShowSource rely on that.
    FreqDivData.resize(TrigSrcData.size());
    for (int i = 0; i < TrigCount(); ++i) {
        if (!TrigSrcData[i].bFreqDivVis) continue;
        for (int j = 0; j < kMaxListEntries && decode(i, j, text, frequency, dividers, level); ++j)
            FreqDivData[i].push_back({ShortString(text, kTrigInfoCapacity), frequency});
    }
}

void TFrmKyrel_Dovan::ReadRanges() {
    int maximum = 0, minimum = 0, step = 0;
    // The library hands back the maximum first, while TValueRange starts with the minimum. After a
    // failed call the row keeps the range it had.
    if (W::ORVEX2_KYR_DOV_GetTrigLevelRange(DevIdx(), SlotNr(), maximum, minimum, step) == 0)
        rowTrigLvl.TakeRange({minimum, maximum, step});
    if (W::ORVEX2_KYR_DOV_GetIntensityRange(DevIdx(), SlotNr(), maximum, minimum, step) == 0)
        rowIntensity.TakeRange({minimum, maximum, step});
}

// Collects into a local record and replaces OldParams only after the last call has succeeded, so a
// reading is taken whole or not at all. CurParams is not touched here.
bool TFrmKyrel_Dovan::GetOldParameters() {
    P read;
    int code = W::ORVEX2_KYR_DOV_GetTriggerData(DevIdx(), SlotNr(), read.iTrigSrc, read.iFreqDiv, read.iTrigLvl);
    // Once a call has failed the following ones are skipped, so the code logged is that of the
    // first failure.
    if (code == 0) code = W::ORVEX2_KYR_DOV_GetIntensity(DevIdx(), SlotNr(), read.iIntensity);
    // A module without fan refuses the question: its fan counts as running, as its box shows.
    read.bFanRunning = true;
    if (code == 0 && FHasFan) code = W::ORVEX2_KYR_DOV_GetFan(DevIdx(), SlotNr(), read.bFanRunning);
    if (code != 0) {
        // What a failed call hands back means nothing: the last reading stays.
        LogReadFailed(code);
        return false;
    }
    OldParams = read;
    {
        const QSignalBlocker quiet(chkFanSwitch);  // a reading, not an edit
        chkFanSwitch->setChecked(read.bFanRunning);
    }
    ShowSource(read.iTrigSrc, read.iFreqDiv);
    pedTrigLevel->SetValue(read.iTrigLvl / kMvPerVolt);
    pedIntensity->SetValue(read.iIntensity / kPerMillePerPercent);

    QStringList lines{QStringLiteral("     Triggered : ") + SourceText(read.iTrigSrc)};
    // The level is logged only for a source without dividers; an index outside the lists gets
    // neither line.
    if (const TKyrel_Dovan_TrigSrcData* source = Source(read.iTrigSrc)) {
        if (source->bFreqDivVis)
            lines << QStringLiteral("     Frequency : ") + DividerText(read.iTrigSrc, read.iFreqDiv);
        else if (source->bTrigLvlVis)
            lines << QString::asprintf("     Level     :%5d mV", read.iTrigLvl);
    }
    lines << QString::asprintf("     Intensity :%5.1f %%", read.iIntensity / kPerMillePerPercent)
          << QStringLiteral("     Fan       : ") + (read.bFanRunning ? QStringLiteral("is") : QStringLiteral("not")) +
                 QStringLiteral(" running");
    LogReadDevice(lines);
    return true;
}

// Null stands for an index outside the list. The pointer leads into TrigSrcData and must not be
// kept across EnumerateSources, which refills it.
const TKyrel_Dovan_TrigSrcData* TFrmKyrel_Dovan::Source(int source) const {
    return source >= 0 && source < TrigCount() ? &TrigSrcData[static_cast<size_t>(source)] : nullptr;
}

QString TFrmKyrel_Dovan::SourceText(int source) const {
    const TKyrel_Dovan_TrigSrcData* data = Source(source);
    return data ? data->strTrigText : kUnknown;
}

QString TFrmKyrel_Dovan::DividerText(int source, int divider) const {
    if (!Source(source)) return kUnknown;
    const auto& list = FreqDivData[static_cast<size_t>(source)];
    return divider >= 0 && divider < static_cast<int>(list.size()) ? list[static_cast<size_t>(divider)].strFreqText
                                                                   : kUnknown;
}

// Goes by the source in CurParams, not by what the box shows. The setters take 0 to mean that no
// divider applies, be it that the source is unknown, has none or has an empty list.
int TFrmKyrel_Dovan::FreqCount() const {
    const TKyrel_Dovan_TrigSrcData* source = Source(CurParams.iTrigSrc);
    return source && source->bFreqDivVis ? static_cast<int>(FreqDivData[static_cast<size_t>(CurParams.iTrigSrc)].size())
                                         : 0;
}

void TFrmKyrel_Dovan::ShowSource(int source, int divider) {
    const TKyrel_Dovan_TrigSrcData* data = Source(source);
    // A source the module's lists do not hold shows neither dividers nor level.
    const bool dividers = data && data->bFreqDivVis;
    const bool level = data && data->bTrigLvlVis;
    cbxTrigSrc->setCurrentIndex(data ? source : -1);
    lblFrequency->setVisible(dividers);
    cbxFrequency->setVisible(dividers);
    lblTrigLvl->setVisible(level);
    pedTrigLevel->setVisible(level);
    // Cleared before the early return, so no entries of the former source stay behind.
    cbxFrequency->clear();
    if (!dividers) return;
    const auto& list = FreqDivData[static_cast<size_t>(source)];
    for (const TKyrel_Dovan_FreqDivData& entry : list) cbxFrequency->addItem(entry.strFreqText);
    cbxFrequency->setMaxVisibleItems(std::max(1, cbxFrequency->count()));
    // The -1 must be set explicitly, since Qt selects the first entry when items are added to an
    // empty box.
    cbxFrequency->setCurrentIndex(divider >= 0 && divider < cbxFrequency->count() ? divider : -1);
}

// A new source can change the divider too: divider 5 becomes 3 if the new source has four entries.
// FreqCount() goes by CurParams.iTrigSrc, so the clamping sits in the callback, where the new
// source must already be stored.
void TFrmKyrel_Dovan::SetTrigSrc(int value) {
    if (TrigCount() == 0) return;  // nothing to choose from
    const int before = CurParams.iTrigSrc;
    SetIndexField(&P::iTrigSrc, value, cbxTrigSrc, QStringLiteral(" Trigger Source : "), [this] {
        // The divider must be one of the new source's own.
        if (FreqCount() > 0) CurParams.iFreqDiv = std::clamp(CurParams.iFreqDiv, 0, FreqCount() - 1);
        ShowSource(CurParams.iTrigSrc, CurParams.iFreqDiv);
    });
    // No frequency line if the source stayed the same or uses no divider.
    if (CurParams.iTrigSrc == before || FreqCount() == 0) return;
    LogFieldVerbose(&P::iTrigSrc, QStringLiteral(" Frequency      : ") +
                                      DividerText(CurParams.iTrigSrc, CurParams.iFreqDiv));
}

void TFrmKyrel_Dovan::SetFreqDiv(int value) {
    if (FreqCount() == 0) {
        // The source uses no divider: the module's index stays as it is given.
        CurParams.iFreqDiv = value;
        // This path bypasses SetIndexField, so the comparison with the last reading is started by
        // hand.
        CheckIfParamsChanged();
        return;
    }
    // The divider box holds the current source's list, so the index is clamped by it.
    SetIndexField(&P::iFreqDiv, value, cbxFrequency, QStringLiteral(" Frequency      : "));
}

// The value last read stands as the module holds it (Discard puts it back exactly); any other
// keeps to the module's range and grid.
TValueRange TFrmKyrel_Dovan::RangeFor(int P::*field, int value, const TValueRange& range) const {
    // A range of one value lets that value pass unchanged. With 0 to 1000 in steps of 10 and 123
    // last read, 123 stays 123, while 124 gets the normal range and grid.
    return value == OldParams.*field ? TValueRange{value, value} : range;
}

void TFrmKyrel_Dovan::SetTrigLvl(int value) {
    // The order is fixed: choose the range, snap to it, then move off the keep value. Snapping can
    // itself land on -1, so that check has to come after it.
    const TValueRange range = RangeFor(&P::iTrigLvl, value, rowTrigLvl.range);
    SetValueField(&P::iTrigLvl, AvoidKeepLevel(SnapToStep(value, range.minimum, range.maximum, range.step), range),
                  range, pedTrigLevel, kMvPerVolt);
}

void TFrmKyrel_Dovan::SetIntensity(int value) {
    // The intensity gets no keep-value check, unlike the level.
    SetValueField(&P::iIntensity, value, RangeFor(&P::iIntensity, value, rowIntensity.range), pedIntensity,
                  kPerMillePerPercent);
}

void TFrmKyrel_Dovan::cbxTrigSrcClick() {
    ComboChanged(&P::iTrigSrc, cbxTrigSrc, [this](int index) { SetTrigSrc(index); });
}

void TFrmKyrel_Dovan::cbxFrequencyClick() {
    ComboChanged(&P::iFreqDiv, cbxFrequency, [this](int index) { SetFreqDiv(index); });
}

void TFrmKyrel_Dovan::SetSourceBack() {
    // The source goes back first, because SetFreqDiv clamps by the current source's list. If
    // source 0 with divider 5 was read and source 1 with divider 1 is set now, SetTrigSrc(0)
    // leaves the divider at 1 and SetFreqDiv(5) then restores 5.
    if (Source(OldParams.iTrigSrc)) {
        SetTrigSrc(OldParams.iTrigSrc);
        SetFreqDiv(OldParams.iFreqDiv);
        return;
    }
    // The module's own index, outside the lists: no setter takes it, it is put back as read.
    CurParams.iTrigSrc = OldParams.iTrigSrc;
    CurParams.iFreqDiv = OldParams.iFreqDiv;
    // As the source is not in the lists, this clears the selection and hides both the frequency
    // and the level.
    ShowSource(CurParams.iTrigSrc, CurParams.iFreqDiv);
}

TFrmTemplate* CreateFrmKyrel_Dovan(QWidget* owner, int) { return new TFrmKyrel_Dovan(owner); }
