/*
 * Edits the two curves and the attenuation of a pulse module, converting between the module's user
 * values and volts, V/µs and ns. Init reads the constants before the parameters, because every
 * conversion divides by the maximum user value, and editing stays closed until both have arrived.
 * An edit changes only CurParams; the module gets the values through the write groups in
 * ApplyRules. Live frames are kept in one list and share one drawing window, so a redraw started
 * by one frame gathers the curves of all of them.
 */
#include "frm_pfx614.h"

#include "binding/orvex2_wrappers.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace W = Orvex2_ImportUnit;

namespace {

using P = TPFXParams;

// The list is in creation order. A frame's position in it is also the position of its record in
// the shared curve state, so the two must grow and shrink together.
std::vector<TFrmPFX614*>& LiveFrames() {
    static std::vector<TFrmPFX614*> frames;
    return frames;
}

// The one pulse-shape window; the first frame makes and owns it, and it goes with the last
// frame at the latest.
QPointer<TFrmMiraxCurvesVis>& CurvesWindow() {
    // QPointer turns null when the window is destroyed, also when that happens through its parent,
    // so users test it before each use instead of keeping a plain pointer.
    static QPointer<TFrmMiraxCurvesVis> window;
    return window;
}

// A control's place below another one of its column: as wide and as high, `gap` pixels apart.
void PlaceBelow(QWidget* control, const QWidget* above, int gap) {
    control->setGeometry(above->x(), above->y() + above->height() + gap, above->width(), above->height());
}

bool AlwaysWritten(const P&, const P&) { return true; }

}  // namespace

const std::vector<TFrmPFX614*>& TFrmPFX614::Frames() { return LiveFrames(); }

// The lambdas handed to the three rows read OldParams when they are called, not now, so they put
// back whatever the old values are at that time. Button and rows use members of the base, which is
// built before them.
TFrmPFX614::TFrmPFX614(QWidget* owner)
    : TParamFrame(owner, 280, 325, QStringLiteral("PFX 614")),
      btnVisualiseCurves(NewButton("btnVisualiseCurves",
                                   QRect(pnlFooter->x() + pnlFooter->width() - 110,
                                         pnlFooter->y() + pnlFooter->height() + 24, 110, 22),
                                   QStringLiteral("Visualise Curve(s)"))),
      lblRampShape(nullptr),
      rowCurve1(this, [this] { SetCurve(0, OldParams.cp[0]); }),
      rowCurve2(this, [this] { SetCurve(1, OldParams.cp[1]); }),
      rowExtAtten(this, [this] { SetExtAtten(OldParams.fExtAtt); }) {
    // Taken before this frame enters the list, so the first frame gets 0. JoinPulseShapes has to
    // run before AddModuleRows at the end of the constructor, which enables the rows by the
    // module's choice.
    FPFX_ModuleIdx = int(LiveFrames().size());
    LiveFrames().push_back(this);
    const int m = FPFX_ModuleIdx;
    JoinPulseShapes(m);

    const int columnLeft[2] = {99, 188};
    for (int k = 0; k < 2; ++k) {
        const int q = k + 1;
        // Curve numbers run on across the modules: module index 0 shows Curve 1 and 2, index 1
        // shows Curve 3 and 4.
        lblCurveNr[k] = NewLabel(QStringLiteral("lblCurve%1").arg(q), QRect(columnLeft[k], 44, 85, 14),
                                 QStringLiteral("Curve %1").arg(2 * m + q), nullptr, Qt::AlignCenter);
        cbxTimeBase[k] = NewComboBox(QStringLiteral("cbxTimeBase%1").arg(q), QRect(columnLeft[k], 60, 85, 22));
        // Qt emits activated only for a choice the user makes, so filling the list or setting its
        // index from code does not come back as an edit.
        connect(cbxTimeBase[k], &QComboBox::activated, this, [this, q] { cbxTimeBaseClick(q); });

        // The five values of the curve, top to bottom, each below the control before it.
        const TEditDesign delay{
            .digits = 2, .value = 10, .increment = 0.1, .maximum = 100, .unit = QStringLiteral("ns "), .unitWidth = 25};
        // One row of the table below: the member to fill, the name suffix, the gap to the control
        // above, the look, and the curve field with its scale. Field and scale together let one
        // handler serve all five edits.
        struct TEditRow {
            TParamEdit** edit;
            const char* suffix;
            int gap;
            TEditDesign design;
            TCurveValue value_;
        };
        const TEditRow rows[] = {
            {&pedTPulseStart[k], "_PS", 6, delay, {&TPFXCurveParams::wPSPml, TScale::TimeBase}},
            {&pedPulseAmplit[k], "_PA", 0,
             {.digits = 3, .value = 0.1, .increment = 0.001, .maximum = 1, .unit = QStringLiteral("V  "), .unitWidth = 25},
             {&TPFXCurveParams::wPAPml, TScale::Amplitude}},
            {&pedTRampStart[k], "_RS", 6, delay, {&TPFXCurveParams::wRSPml, TScale::TimeBase}},
            {&pedRampSlwRate[k], "_RR", 0,
             {.digits = 3, .value = 0.1, .increment = 0.01, .maximum = 20, .unit = QStringLiteral("V/µs"), .unitWidth = 25},
             {&TPFXCurveParams::wRRPml, TScale::SlewRate}},
            {&pedTWavFrmStop[k], "_WS", 6, delay, {&TPFXCurveParams::wWSPml, TScale::TimeBase}},
        };
        // Moves down with each edit made, so the order of the table is the order on screen. With
        // the time-base box at 60 and 22 high, the tops come to 88, 110, 138, 160 and 188.
        QWidget* above = cbxTimeBase[k];
        for (const TEditRow& row : rows) {
            TParamEdit* edit =
                NewEdit(QStringLiteral("pedPFX%1%2%3").arg(m + 1).arg(QLatin1String(row.suffix)).arg(q), QRect(), row.design);
            PlaceBelow(edit, above, row.gap);
            // A copy for the handler to capture by value: the table ends with this pass of the
            // loop, while the handler lives as long as the edit.
            const TCurveValue value = row.value_;
            edit->OnApply = [this, q, edit, value] { CurveEditApplied(q, edit, value); };
            *row.edit = edit;
            above = edit;
        }
        stxtRampShape[k] = NewLabel(QStringLiteral("stxtRampShape%1").arg(q),
                                    QRect(columnLeft[k], pedRampSlwRate[k]->y() + pedRampSlwRate[k]->height() + 2, 85, 17),
                                    QStringLiteral("linear"), nullptr, Qt::AlignCenter);
        stxtRampShape[k]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        stxtRampShape[k]->hide();
    }

    const TParamEdit* stop1 = pedTWavFrmStop[0];
    const TParamEdit* stop2 = pedTWavFrmStop[1];
    // Centred under both columns, as the value belongs to both curves: (99 + 188 + 85 - 75) / 2
    // gives a left edge of 148.
    pedExtAtten = NewEdit(QStringLiteral("pedPFX%1_XAtt").arg(m + 1),
                          QRect((stop1->x() + stop2->x() + stop2->width() - 75) / 2, stop1->y() + stop1->height() + 6,
                                75, stop1->height()),
                          {.digits = 1, .value = 0, .increment = 3, .minimum = -24, .maximum = 0, .unit = QStringLiteral("dB "),
                           .unitWidth = 25});
    pedExtAtten->OnApply = [this] { ExtAttenApplied(); };

    // The row labels level with the first column.
    const std::pair<const char*, const char*> labels[] = {
        {"lblPulseAmplit", "Pulse Amplitude"}, {"lblRampSlwRate", "Ramp Slew Rate"}, {"lblTPulseStart", "Pulse Start"},
        {"lblTRampStart", "Ramp Start"},       {"lblTWavFrmStop", "Waveform Stop"},  {"lblExtAtten", "Ext. Attenuation"},
    };
    // Matched to the labels above by index alone, so an entry added or moved in one array must be
    // added or moved in the other.
    const QWidget* rowOf[] = {pedPulseAmplit[0], pedRampSlwRate[0], pedTPulseStart[0],
                              pedTRampStart[0],  pedTWavFrmStop[0], pedExtAtten};
    NewLabel("lblTimeBase", QRect(5, cbxTimeBase[0]->y() + 3, 90, 14), QStringLiteral("Time Base"));
    for (size_t i = 0; i < std::size(labels); ++i)
        NewLabel(QLatin1String(labels[i].first), QRect(5, rowOf[i]->y() + 3, 90, 14), QLatin1String(labels[i].second));
    lblRampShape = NewLabel("lblRampShape", QRect(5, stxtRampShape[0]->y() + 1, 90, 14), QStringLiteral("Ramp Shape is"));
    lblRampShape->hide();

    // Only the frame with index 0 shows the button; a click there draws the curves of every live
    // frame.
    btnVisualiseCurves->setVisible(m == 0);
    connect(btnVisualiseCurves, &QPushButton::clicked, this, [this] { btnVisualiseCurvesClick(); });

    // Both curves are written on every Apply, curve 1 first, then the attenuation; the first
    // failure ends the writing. The drawing follows what the module holds then, and what
    // Discard sets back.
    ApplyRules.groups = {
        {AlwaysWritten, [this](const P& v) { return WriteCurve(v, 1); }},
        {AlwaysWritten, [this](const P& v) { return WriteCurve(v, 2); }},
        {AlwaysWritten, [this](const P& v) { return W::ORVEX2_PFX_SetExtAtten(DevIdx(), SlotNr(), v.fExtAtt); }},
    };
    ApplyRules.skipAfterFailure = true;
    ApplyRules.keepEditsWhenReReadFails = true;
    ApplyRules.afterReRead = [this] { Redraw(); };
    AfterDiscard = [this] { Redraw(); };
    AllowEditing(false);

    if (!CurvesWindow()) {
        // A window of the first frame's: it never keeps the program running on its own.
        CurvesWindow() = new TFrmMiraxCurvesVis(this);
        // Any live frame draws for all of them.
        CurvesWindow()->OnUpdate = [](QObject*) {
            // Goes through the list instead of capturing a frame, so the callback holds no pointer
            // to a frame that may be gone. The test is needed because front() of an empty vector
            // is undefined.
            if (!LiveFrames().empty()) LiveFrames().front()->btnVisualiseCurvesClick();
        };
    }
    CurvesWindow()->AddModuleRows(m);
}

// The position is worked out before the erase, while the frame still has its place: the shared
// curve record is found by position, the saved choices by module index. The window may already be
// gone, in which case there are no rows to remove.
TFrmPFX614::~TFrmPFX614() {
    auto& frames = LiveFrames();
    const auto at = std::find(frames.begin(), frames.end(), this);
    LeavePulseShapes(size_t(at - frames.begin()), FPFX_ModuleIdx);
    if (at != frames.end()) frames.erase(at);
    if (!CurvesWindow()) return;
    CurvesWindow()->RemoveModuleRows(FPFX_ModuleIdx);
    if (frames.empty()) delete CurvesWindow().data();
}

TFrmMiraxCurvesVis* TFrmPFX614::MiraxCurvesVis() const { return CurvesWindow(); }

// The library counts curves from 1, the array from 0. All six values of a curve go out in a single
// call, and its code is handed back for the write group to judge.
int TFrmPFX614::WriteCurve(const P& v, int curve) {
    const TPFXCurveParams& c = v.cp[curve - 1];
    return W::ORVEX2_PFX_SetCurveParams(DevIdx(), SlotNr(), curve, c.byteTBIdx, c.wPAPml, c.wRRPml, c.wPSPml,
                                        c.wRSPml, c.wWSPml);
}

int TFrmPFX614::ReadCurve(P& read, int curve) {
    TPFXCurveParams& c = read.cp[curve - 1];
    return W::ORVEX2_PFX_GetCurveParams(DevIdx(), SlotNr(), curve, c.byteTBIdx, c.wPAPml, c.wRRPml, c.wPSPml, c.wRSPml,
                                        c.wWSPml);
}

void TFrmPFX614::Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                      int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                      bool bRunningOnWine) {
    // Has to come first: the library calls below address the module through DevIdx and SlotNr,
    // which belong to the base.
    TModuleFrame::Init(ParentOrvex2, iModuleType, ParentCtrl, ParentAlign, iDevIdx, iSlotNr, iMapIdx, bImmediate,
                       bFWUpdatesEnabled, bRunningOnWine);
    if (ReadUIConstants()) {
        FillTimeBases();
        for (int k = 0; k < 2; ++k) {
            const struct {
                TParamEdit* edit;
                TScale scale;
            } fullScaleEdits[] = {{pedPulseAmplit[k], TScale::Amplitude}, {pedRampSlwRate[k], TScale::SlewRate}};
            for (const auto& e : fullScaleEdits) {
                const double full = FullScale(k + 1, e.scale);
                e.edit->SetMaxValue(full);
                // One click moves the edit by the module's own resolution. With a full scale of 1
                // V, a resolution of 1 and a maximum user value of 1000, the step is 0.001 V.
                e.edit->SetIncrement(full * wUserResolution / wMaxUserValue);
            }
            stxtRampShape[k]->setText(wExpRampEffect != 0 ? QStringLiteral("exponential") : QStringLiteral("linear"));
        }
    }
    MoveModuleDataButtons();
    if (FConstsUsable) ReadAndTakeOver();
    // Runs on failure as well; EditingAllowed is then false and the controls stay closed.
    AllowEditing(EditingAllowed());
}

bool TFrmPFX614::ReadUIConstants() {
    const int code = W::ORVEX2_PFX_GetUIConstants(DevIdx(), SlotNr(), byteTBIdxCount, wMaxPulseAmplit, wMaxRampSlwRate,
                                                  wExpRampEffect, wMinUserValue, wMaxUserValue, wUserResolution);
    // A call that succeeds but delivers a maximum of 0 counts as failed too, since that value is
    // the divisor of the conversions.
    FConstsUsable = code == 0 && wMaxUserValue > 0;
    if (FConstsUsable) return true;
    // Every value is a share of the maximum user value: without it nothing can be shown,
    // edited or drawn.
    byteTBIdxCount = 0;
    Log(QString());
    if (code != 0)
        Log(CallFailedLine(QStringLiteral("GetUIConstants"), code));
    else
        Log(LogPrefix() + QStringLiteral("   GetUIConstants: no \"UI_Consts\" (maximum user value 0)"));
    Log(QStringLiteral("       the curves can be neither edited nor drawn"));
    Log(QString());
    return false;
}

// Builds two tables. iTimeBase is indexed as the module counts and keeps 0 for gaps;
// FTimeBaseOfItem leads from a list item to the module's index. If index 1 of four does not
// decode, items 0, 1, 2 stand for indices 0, 2, 3.
void TFrmPFX614::FillTimeBases() {
    iTimeBase.assign(byteTBIdxCount, 0);
    FTimeBaseOfItem.clear();
    QStringList items;
    for (int i = 0; i < byteTBIdxCount; ++i) {
        int upperNs = 0;
        // A time base that does not decode, or has no length, is not offered.
        if (W::ORVEX2_PFX_DecodeRangeIdx(DevIdx(), SlotNr(), i, upperNs) != 0 || upperNs <= 0) continue;
        iTimeBase[size_t(i)] = upperNs;
        FTimeBaseOfItem.push_back(i);
        items << QString::number(upperNs) + QStringLiteral(" ns");
    }
    for (QComboBox* box : cbxTimeBase) {
        box->clear();
        box->addItems(items);
        // Qt selects the first item when a list is filled from empty; -1 takes that back, so no
        // time base is shown before one has been read.
        box->setCurrentIndex(-1);
    }
}

// The index can come straight from the module, so it is checked against the table. The result 0
// doubles as "unknown", which callers test before they divide or enable delays.
int TFrmPFX614::TimeBaseNs(int index) const {
    return index >= 0 && size_t(index) < iTimeBase.size() ? iTimeBase[size_t(index)] : 0;
}

// The -1 for an index not in the list goes straight to setCurrentIndex, which then shows an empty
// box.
int TFrmPFX614::ItemOfTimeBase(int index) const {
    const auto it = std::find(FTimeBaseOfItem.begin(), FTimeBaseOfItem.end(), index);
    return it == FTimeBaseOfItem.end() ? -1 : int(it - FTimeBaseOfItem.begin());
}

// Amplitude and slew rate are held in thousandths, so 1000 mV gives 1.0. The time base is looked
// up in CurParams, so a new index must be stored there before this is asked for its scale.
double TFrmPFX614::FullScale(int curve, TScale scale) const {
    switch (scale) {
        case TScale::Amplitude: return wMaxPulseAmplit / 1000.0;
        case TScale::SlewRate: return wMaxRampSlwRate / 1000.0;
        case TScale::TimeBase: return TimeBaseNs(CurParams.cp[curve - 1].byteTBIdx);
    }
    return 0;
}

// A user value of 250 out of 1000 on a 1 V scale is shown as 0.25 V.
double TFrmPFX614::Shown(int curve, const TCurveValue& value, uint16_t user) const {
    return wMaxUserValue > 0 ? FullScale(curve, value.scale) * user / wMaxUserValue : 0.0;
}

// The time base is an argument and not taken from CurParams, because GetOldParameters shows a
// reading that it has not put there itself. With 50 ns and a maximum user value of 1000, the user
// value 200 becomes 10 ns.
void TFrmPFX614::SetCurveTimeData(int iCrvIdx, int iTimeBaseIdx, uint16_t wPSPml, uint16_t wRSPml, uint16_t wWSPml) {
    if (iCrvIdx != 1 && iCrvIdx != 2) return;
    const int k = iCrvIdx - 1;
    // A time base the module does not have, or of 0 ns, gives no delay in ns: the delays show
    // 0 and cannot be edited until a known time base is chosen.
    const int tb = wMaxUserValue > 0 ? TimeBaseNs(iTimeBaseIdx) : 0;
    const std::pair<TParamEdit*, uint16_t> delays[] = {
        {pedTPulseStart[k], wPSPml}, {pedTRampStart[k], wRSPml}, {pedTWavFrmStop[k], wWSPml}};
    for (const auto& [edit, user] : delays) {
        edit->SetMaxValue(tb);
        // tb is above 0 only when wMaxUserValue is too, so neither division here can meet a zero.
        if (tb > 0) edit->SetIncrement(double(tb) * wUserResolution / wMaxUserValue);
        edit->SetValue(tb > 0 ? double(tb) * user / wMaxUserValue : 0.0);
        edit->setEnabled(EditingAllowed() && tb > 0);
    }
}

void TFrmPFX614::ShowCurve(int k, const TPFXCurveParams& c) {
    // The floor of 1 keeps the division defined while the maximum user value is still 0.
    pedPulseAmplit[k]->SetValue(FullScale(k + 1, TScale::Amplitude) * c.wPAPml / std::max<int>(1, wMaxUserValue));
    pedRampSlwRate[k]->SetValue(FullScale(k + 1, TScale::SlewRate) * c.wRRPml / std::max<int>(1, wMaxUserValue));
    cbxTimeBase[k]->setCurrentIndex(ItemOfTimeBase(c.byteTBIdx));
    SetCurveTimeData(k + 1, c.byteTBIdx, c.wPSPml, c.wRSPml, c.wWSPml);
}

void TFrmPFX614::ShowParams(const TPFXParams& params) {
    for (int k = 0; k < 2; ++k) ShowCurve(k, params.cp[k]);
    pedExtAtten->SetValue(params.fExtAtt);
}

// Called by the Discard rows. It does not redraw; AfterDiscard takes care of that.
void TFrmPFX614::SetCurve(int k, const TPFXCurveParams& c) {
    if (!EditingAllowed()) return;
    CurParams.cp[k] = c;
    ShowCurve(k, c);
}

void TFrmPFX614::SetExtAtten(float dB) {
    if (!EditingAllowed()) return;
    CurParams.fExtAtt = dB;
    pedExtAtten->SetValue(dB);
}

void TFrmPFX614::AllowEditing(bool allowed) {
    for (int k = 0; k < 2; ++k) {
        cbxTimeBase[k]->setEnabled(allowed);
        pedPulseAmplit[k]->setEnabled(allowed);
        pedRampSlwRate[k]->setEnabled(allowed);
        // Delays are shares of the time base, so an unknown one closes only these three edits;
        // amplitude and slew rate do not depend on it.
        const bool delays = allowed && TimeBaseNs(CurParams.cp[k].byteTBIdx) > 0;
        for (TParamEdit* edit : {pedTPulseStart[k], pedTRampStart[k], pedTWavFrmStop[k]}) edit->setEnabled(delays);
    }
    pedExtAtten->setEnabled(allowed);
}

// A full reading is what opens editing. A later failed one returns false but leaves FFullyRead
// set, so editing goes on with the values already held.
bool TFrmPFX614::GetOldParameters() {
    // Without the constants nothing read could be shown (Init logged why).
    if (!FConstsUsable) return false;
    TPFXParams read;
    const int code = RunReads({[&] { return ReadCurve(read, 1); }, [&] { return ReadCurve(read, 2); },
                               [&] { return W::ORVEX2_PFX_GetExtAtten(DevIdx(), SlotNr(), read.fExtAtt.value); }},
                              TReads::StopAtFirstFailure);
    if (code != 0) {
        // A part of a reading is no reading: the last one stays, and so do the controls.
        LogReadFailed(code);
        return false;
    }
    // Adding +0 turns -0 into +0 and leaves other numbers as they are.
    read.fExtAtt.value += 0.0f;  // no attenuation reads as -0 dB; shown and logged as 0
    OldParams = read;
    // Must be set before ShowParams: SetCurveTimeData enables the delay edits by EditingAllowed,
    // which needs this flag.
    FFullyRead = true;
    ShowParams(read);
    AllowEditing(EditingAllowed());
    LogReadDevice(ReadDeviceLines(read));
    return true;
}

QStringList TFrmPFX614::ReadDeviceLines(const TPFXParams& read) const {
    QStringList lines;
    for (int k = 0; k < 2; ++k) {
        const TPFXCurveParams& c = read.cp[k];
        const int tb = TimeBaseNs(c.byteTBIdx);
        lines << QStringLiteral("     Curve %1:").arg(k + 1)
              << QString::asprintf("        Time Base Index  : %4d, i.e. %3d ns", c.byteTBIdx, tb)
              << QString::asprintf("        Pulse Amplitude  : %4d‰  =    %6.3f V", c.wPAPml, c.wPAPml * 0.001)
              << QString::asprintf("        Ramp Slew Rate   : %4d‰  =    %6.3f V/µs", c.wRRPml, c.wRRPml * 0.02)
              << QString::asprintf("        Pulse Start      : %4d‰  =   %7.3f ns", c.wPSPml, tb * 0.001 * c.wPSPml)
              << QString::asprintf("        Ramp Start       : %4d‰  =   %7.3f ns", c.wRSPml, tb * 0.001 * c.wRSPml)
              << QString::asprintf("        Waveform Stop    : %4d‰  =   %7.3f ns", c.wWSPml, tb * 0.001 * c.wWSPml)
              << QString();
    }
    // Voltage ratio from decibels, 10^(dB / 20): -6 dB is logged as V * 0.501.
    lines << QString::asprintf("     ext. Attenuation    :  %5.1f dB, i.e. V * %5.3f", double(read.fExtAtt),
                               std::pow(10.0, read.fExtAtt * 0.05));
    return lines;
}

// Turns what the edit shows back into a user value. The reference points into CurParams, so the
// assignment near the end is what stores it; a refused entry puts the stored value back into the
// edit.
void TFrmPFX614::CurveEditApplied(int curve, TParamEdit* edit, const TCurveValue& value) {
    uint16_t& user = CurParams.cp[curve - 1].*value.field;
    const double full = FullScale(curve, value.scale);
    const double shown = edit->Value();
    if (!EditingAllowed() || full <= 0 || std::isnan(shown)) {
        edit->SetValue(Shown(curve, value, user));
        return;
    }
    // A value that stands for the stored user value within half a step is that value.
    if (std::fabs(shown - Shown(curve, value, user)) <= full / wMaxUserValue / 2) return;
    // On the same scale, 8.40 ns becomes 336. The clamp keeps the number within the user range,
    // and so within 16 bits.
    user = uint16_t(std::clamp(RoundHalfEven(shown * wMaxUserValue / full), 0, int(wMaxUserValue)));
    CheckIfParamsChanged();
    Redraw();
}

// The attenuation is stored in dB as entered, with no user-value scaling, so only a closed frame
// or a NaN is turned away.
void TFrmPFX614::ExtAttenApplied() {
    const double shown = pedExtAtten->Value();
    if (!EditingAllowed() || std::isnan(shown)) {
        pedExtAtten->SetValue(CurParams.fExtAtt);
        return;
    }
    CurParams.fExtAtt = float(shown);
    CheckIfParamsChanged();
    Redraw();
}

void TFrmPFX614::cbxTimeBaseClick(int curve) {
    if (curve != 1 && curve != 2) return;
    TPFXCurveParams& c = CurParams.cp[curve - 1];
    const int item = cbxTimeBase[curve - 1]->currentIndex();
    if (!EditingAllowed() || item < 0 || size_t(item) >= FTimeBaseOfItem.size()) return;
    const int index = FTimeBaseOfItem[size_t(item)];
    // Picking the current time base again is no change and causes neither a check nor a redraw.
    if (index == c.byteTBIdx) return;
    // The delays keep their shares of the range: their values in ns scale with the time base.
    c.byteTBIdx = uint8_t(index);
    // Sets the new maximum and step as well: a share of 200 out of 1000 goes from 10 ns to 20 ns
    // when the base changes from 50 to 100 ns.
    SetCurveTimeData(curve, index, c.wPSPml, c.wRSPml, c.wWSPml);
    CheckIfParamsChanged();
    Redraw();
}

TPFXCurveInput TFrmPFX614::CurveInput() const {
    TPFXCurveInput in;
    in.cp[0] = CurParams.cp[0];
    in.cp[1] = CurParams.cp[1];
    in.fExtAtt = CurParams.fExtAtt;
    if (!FConstsUsable) return in;  // maximum user value 0: the model leaves the module out
    in.iTimeBase = iTimeBase;
    in.wMaxUserValue = wMaxUserValue;
    in.wMaxPulseAmplit = wMaxPulseAmplit;
    in.wMaxRampSlwRate = wMaxRampSlwRate;
    in.wExpRampEffect = wExpRampEffect;
    return in;
}

// Inputs are collected in list order, which ties each result in state.Curves to its frame. The
// results are stored even when there is no window to draw in.
void TFrmPFX614::btnVisualiseCurvesClick() {
    TPFXCurvesState& state = PFXCurvesState();
    std::vector<TPFXCurveInput> modules;
    for (const TFrmPFX614* frame : LiveFrames()) modules.push_back(frame->CurveInput());
    CalculateCurves(modules, state.Shared.bShowAttenuated, state.Curves, state.AllSum);
    if (CurvesWindow()) CurvesWindow()->DrawCurves(PlotStyle());
}

// The test for an index of at least 0 matters: without it, a style index of -1 would equal a
// missing dark theme's -1 and count as dark.
TPlotStyle TFrmPFX614::PlotStyle() const {
    const QPalette palette = QApplication::palette();
    const TOrvex2_MainObj* obj = Orvex2();
    return {palette.color(QPalette::Window), palette.color(QPalette::WindowText),
            obj && obj->DarkThemeIndex >= 0 && obj->StyleIdx == obj->DarkThemeIndex};
}

// Drawing also shows the window, so without the visibility test every edit would bring up a window
// the user has closed.
void TFrmPFX614::Redraw() {
    if (CurvesWindow() && CurvesWindow()->isVisible()) btnVisualiseCurvesClick();
}

TFrmTemplate* CreateFrmPFX614(QWidget* owner, int) { return new TFrmPFX614(owner); }
