/*
 * Shows and edits the parameters of a Selvin-x laser module: operation mode, trigger, gating,
 * wavelength and one intensity per wavelength. Init takes the module's lists and limits from the
 * library, then a full reading goes into OldParams, and ShowReading puts CurParams into the
 * widgets and enables them. User input runs through handlers and setters into CurParams, each
 * change is checked against the reading, and the groups in ApplyRules write what differs.
 * Frequency and gate time are single integers shown as a number plus a unit list; TUnitEdit,
 * defined here too, converts between the two. FPrepared, FFullyRead, FShown and bInit decide when
 * input counts and when setters refresh widgets whose value is unchanged.
 */
#include "frm_selvin.h"

#include "core/fitted_font.h"
#include "binding/orvex2_wrappers.h"
#include "core/protocol_lines.h"

#include <QProxyStyle>
#include <QTabBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace W = Orvex2_ImportUnit;

namespace {

using P = TSelvinParams;
// A double, so that dividing an integer level by it keeps the fraction: 250 mV gives 0.25 V.
constexpr double kMilliVoltPerVolt = 1000;
// Intensities are stored in tenths of a percent; being a double, this turns 505 into 50.5 %.
constexpr double kPerMillePerPercent = 10;
// The full scale of a stored intensity, 100.0 %.
constexpr int kMaxIntensity = 1000;
const QString kZeroCaption = QStringLiteral("&Zero");
// A printf format: 50 becomes "50.0&%". The & is Qt's mark for the shortcut character, not part of
// the visible text.
constexpr const char* kParkedFormat = "%.1f&%%";
// The list index is also the power of 1000: entry k stands for 1000^k of the base unit, Hz here
// and ns below. Reordering either list would change the stored values.
const QStringList kFreqUnits{QStringLiteral("Hz"), QStringLiteral("kHz"), QStringLiteral("MHz")};
const QStringList kTimeUnits{QStringLiteral("ns"), QString::fromUtf8("\u00b5s"), QStringLiteral("ms")};
constexpr int kLastUnit = 2;
// The highest exponent Compose accepts, one above the last entry of the unit lists.
constexpr int kLargestUnit = 3;
// Frequencies are shown as whole numbers up to 999; anything above moves to the next unit.
const TUnitRules kFrequencyRules{.whole = true, .top = 999, .digits = 0};
// Gate times have one decimal, so the next unit begins above 999.9 rather than 999.
const TUnitRules kOnTimeRules{.whole = false, .top = 999.9, .digits = 1};
// An edit of this width ending 1 pixel left of the control, at its top and height.
QRect LeftOf(const QWidget* control, int width) {
    // For a control at x = 100 and a width of 42 the edit starts at 57 and covers pixels up to 98,
    // which leaves pixel 99 free.
    return QRect(control->x() - 1 - width, control->y(), width, control->height());
}
// 64 bits leave room for the product; exponent 0 gives 1 and exponent 2 gives 1000000.
int64_t PowerOf1000(int unit) {
    int64_t m = 1;
    for (int k = 0; k < unit; ++k) m *= 1000;
    return m;
}
// Limits the value before the cast, as a number outside int would otherwise be changed by the
// narrowing.
int ClampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
QString FixedText(double value, int decimals) { return QString::number(value, 'f', decimals); }
// A count the library hands over, kept to what the frame can hold.
int Bounded(int count, int maximum) { return std::clamp(count, 0, maximum); }

// A caption reaches up to the control beside it; one too wide for that is shown smaller.
void FitCaptionBefore(QLabel* label, const QWidget* control) {
    constexpr int kGap = 2;
    // The label gets its new width first, because the font below is fitted to label->width().
    label->resize(control->x() - kGap - label->x(), label->height());
    // Starts from the parent's font and not the label's own, so repeated calls don't build on an
    // already reduced size and a shorter caption can grow again.
    label->setFont(FittedFont(label->parentWidget()->font(), label->text(), label->width()));
}

// Tabs with little room beside their captions, so the frame's two tabs share its narrow width.
class TNarrowTabStyle : public QProxyStyle {
public:
    static constexpr int kTabSpace = 8;
    // Replaces one metric, the horizontal space around a tab's caption; all others come from the
    // base style.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        return metric == PM_TabBarTabHSpace ? kTabSpace : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The tab bar's captions, shown smaller if needed, so that all tabs fit beside each other
// without scroll arrows.
void FitTabCaptions(QTabWidget* tabs) {
    constexpr int kFrameRoom = 4;
    QString captions;
    // The & marks a shortcut and takes no width of its own, so it is left out of the text to be
    // measured.
    for (int i = 0; i < tabs->count(); ++i) captions += tabs->tabText(i).remove(QLatin1Char('&'));
    // The captions are measured as one string, so the space of every tab is taken off first: 150
    // pixels with two tabs leave 150 - 4 - 16 = 130.
    const int room = tabs->width() - kFrameRoom - tabs->count() * TNarrowTabStyle::kTabSpace;
    // Fitted from the tab widget's font, which this call doesn't change, so each new caption is
    // measured from the full size.
    tabs->tabBar()->setFont(FittedFont(tabs->font(), captions, room));
}

}  // namespace

// Builds the widgets, connects the handlers and sets up the write rules; the frame stays disabled
// until a reading is shown. Many initializers use the geometry or parent of an earlier widget,
// such as LeftOf(cbxFreqUnit, ...). C++ initializes members in the order of their declaration in
// the class, not of this list, so the declarations must keep controls before what is placed by
// them.
TFrmSelvin::TFrmSelvin(QWidget* owner)
    : TParamFrame(owner, 160, 470, QStringLiteral("Selvin-x")),
      lblOperMode(NewLabel("lblOperMode", QRect(8, 44, 70, 13), QStringLiteral("Oper. Mode"))),
      cbxOperMode(NewComboBox("cbxOperMode", QRect(8, 58, 140, 22))),
      pnlTrigSrc(new QWidget(SlotFrame)),
      lblTrigSrc(NewLabel("lblTrigSrc", QRect(4, 0, 70, 13), QStringLiteral("Trig. Source"), pnlTrigSrc)),
      cbxTrigSrc(NewComboBox("cbxTrigSrc", QRect(4, 14, 140, 22), {}, pnlTrigSrc)),
      pnlFrequency(new QWidget(pnlTrigSrc)),
      lblFrequency(NewLabel("lblFrequency", QRect(4, 4, 55, 13), QStringLiteral("Frequency"), pnlFrequency)),
      cbxFreqUnit(NewComboBox("cbxFreqUnit", QRect(100, 0, 44, 22), kFreqUnits, pnlFrequency)),
      pedFrequency(NewEdit(QStringLiteral("pedFrequency"), LeftOf(cbxFreqUnit, 42),
                           {.digits = 0, .value = 100, .increment = 1, .minimum = 1, .maximum = 999}, pnlFrequency)),
      pnlTrigLevel(new QWidget(pnlTrigSrc)),
      lblTrigLevel(NewLabel("lblTrigLevel", QRect(4, 4, 60, 13), QStringLiteral("Trig. Level"), pnlTrigLevel)),
      pedTrigLevel(NewEdit(QStringLiteral("pedTrigLevel"),
                           QRect(Right(cbxTrigSrc) - 65, lblTrigLevel->y(), 65, cbxTrigSrc->height()),
                           {.digits = 2, .value = 0, .increment = 0.05, .minimum = -1, .maximum = 1,
                            .unit = QStringLiteral("V"), .unitWidth = 14},
                           pnlTrigLevel)),
      pctrl(new QTabWidget(SlotFrame)),
      tshtGateTiming(new QWidget),
      lblGating(NewLabel("lblGating", QRect(4, 6, 40, 13), QStringLiteral("Gating"), tshtGateTiming)),
      cbxGatingEnabled(NewComboBox("cbxGatingEnabled", QRect(60, 2, 84, 22), {}, tshtGateTiming)),
      lblGateOnTime(NewLabel("lblGateOnTime", QRect(4, 32, 44, 13), QStringLiteral("On-Time"), tshtGateTiming)),
      cbxTimeUnit(NewComboBox("cbxTimeUnit", QRect(100, 28, 44, 22), kTimeUnits, tshtGateTiming)),
      pedGateOnTime(NewEdit(QStringLiteral("pedGateOnTime"), LeftOf(cbxTimeUnit, 48),
                            {.digits = 1, .value = 100, .increment = 1, .minimum = 1, .maximum = 999.9}, tshtGateTiming)),
      lblOffTimeFactor(
          NewLabel("lblOffTimeFactor", QRect(4, 58, 66, 13), QStringLiteral("Off-Timefactor"), tshtGateTiming)),
      pedGateOffFact(
          NewEdit(QStringLiteral("pedGateOffFct"),
                  QRect(Right(cbxTimeUnit) - 72, lblOffTimeFactor->y(), 72, cbxTimeUnit->height()),
                  {.digits = 0, .value = 1, .increment = 1, .minimum = 1, .maximum = 255,
                   .unit = QStringLiteral(" times"), .unitWidth = 30},
                  tshtGateTiming)),
      tshtGateImpedance(new QWidget),
      rbtnLoImp(new QRadioButton(QStringLiteral("  Lo&w   (  50  Ohm)"), tshtGateImpedance)),
      rbtnHiImp(new QRadioButton(QStringLiteral("  &High   (>=1k Ohm)"), tshtGateImpedance)),
      rgrpWL_List(new QGroupBox(QStringLiteral("  &Wavelength [nm]  "), SlotFrame)),
      lblIntensity(NewLabel("lblIntensity", QRect(8, 338, 60, 13), QStringLiteral("Intensity"))),
      btnZero(NewButton("btnZero", QRect(8, Bottom(lblIntensity) + 3, 41, cbxTrigSrc->height()), kZeroCaption)),
      pedIntensity(NewEdit(QStringLiteral("pedIntensity"), QRect(Right(btnZero), btnZero->y(), 65, btnZero->height()),
                           {.digits = 1, .value = 100, .increment = 1, .minimum = 0, .maximum = 100,
                            .unit = QStringLiteral("%"), .unitWidth = 14})),
      FrequencyEdit(pedFrequency, cbxFreqUnit, kFrequencyRules, FMinFreq, FMaxFreq, CurParams.iFrequency,
                    UnitEditHooks([this] {
                        LogFieldVerbose(&P::iFrequency,
                                        QString::asprintf(" Frequency      : %d %s", RoundHalfEven(pedFrequency->Value()),
                                                          qPrintable(kFreqUnits[FrequencyEdit.Unit()])));
                    })),
      GateOnTimeEdit(pedGateOnTime, cbxTimeUnit, kOnTimeRules, FGateMinOnTime, FGateMaxOnTime, CurParams.iGateOnTime,
                     UnitEditHooks(
                         [this] {
                             // With gating inverted (2) the same field and edit hold the off-time,
                             // so the log line changes its label too.
                             LogFieldVerbose(&P::iGateOnTime,
                                             QString::asprintf(" Gate %s  : %5.1f %s",
                                                               CurParams.iGateEnable == 2 ? "Off-Time" : "On-Time ",
                                                               pedGateOnTime->Value(),
                                                               qPrintable(kTimeUnits[GateOnTimeEdit.Unit()])));
                         },
                         [this](bool unitChosen) {
                             // The footer's period and duty cycle depend on the on-time, so they
                             // follow each edit; the labels are set again when a unit was chosen.
                             ShowGateTiming();
                             if (unitChosen) SetGateLabels(CurParams.iGateEnable);
                         })),
      FWLGroup(new QButtonGroup(this)),
      FParks{{{btnZero, pedIntensity, kZeroCaption, kParkedFormat},
              {btnZero, pedIntensity, kZeroCaption, kParkedFormat},
              {btnZero, pedIntensity, kZeroCaption, kParkedFormat}}} {
    pnlFooter->SetCaption(QStringLiteral(" "));
    pnlFooter->move(pnlFooter->x(), 392);

    pnlTrigSrc->setObjectName(QStringLiteral("pnlTrigSrc"));
    pnlTrigSrc->setGeometry(4, 84, 150, 70);
    // Both panels lie in the same rectangle of pnlTrigSrc; ShowTrigSrcPanels shows what the chosen
    // trigger source uses.
    for (QWidget* panel : {pnlFrequency, pnlTrigLevel}) panel->setGeometry(0, 40, 150, 26);
    pnlFrequency->setObjectName(QStringLiteral("pnlFrequency"));
    pnlTrigLevel->setObjectName(QStringLiteral("pnlTrigLevel"));
    cbxFreqUnit->setCurrentIndex(2);
    KeepComboTextFitted(cbxFreqUnit);
    pedFrequency->setTabOrder(pedFrequency, cbxFreqUnit);
    cbxTrigSrc->setMaxVisibleItems(8);

    pctrl->setObjectName(QStringLiteral("pctrl"));
    pctrl->setGeometry(4, 158, 150, 124);
    tshtGateTiming->setObjectName(QStringLiteral("tshtGateTiming"));
    tshtGateImpedance->setObjectName(QStringLiteral("tshtGateImpedance"));
    // The two pages were made without a parent; addTab hands them to the tab widget, which then
    // owns them.
    pctrl->addTab(tshtGateTiming, QStringLiteral("Gate Ti&ming"));
    pctrl->addTab(tshtGateImpedance, QStringLiteral("&Impedance"));
    auto* tabStyle = new TNarrowTabStyle;
    // setStyle takes no ownership, so the tab bar is made the style's parent and deletes it with
    // itself.
    tabStyle->setParent(pctrl->tabBar());
    pctrl->tabBar()->setStyle(tabStyle);
    // Comes after the narrow style is set and both tabs exist, since the fitting counts the tabs
    // and reckons with that style's spacing.
    FitTabCaptions(pctrl);
    cbxTimeUnit->setCurrentIndex(0);
    FitGateCaptions();
    FitCaptionBefore(lblFrequency, pedFrequency);
    rbtnLoImp->setObjectName(QStringLiteral("rbtnLoImp"));
    rbtnLoImp->setGeometry(4, 8, 140, 20);
    rbtnLoImp->setChecked(true);
    rbtnHiImp->setObjectName(QStringLiteral("rbtnHiImp"));
    rbtnHiImp->setGeometry(4, 32, 140, 20);

    rgrpWL_List->setObjectName(QStringLiteral("rgrpWL_List"));
    rgrpWL_List->setGeometry(4, 286, 150, 46);
    FWLGroup->setExclusive(true);

    // These three edits report to the frame itself. The OnApply of pedFrequency and pedGateOnTime
    // belongs to their TUnitEdit and must not be assigned here.
    pedGateOffFact->OnApply = [this] { pedGateOffFactApply(); };
    pedIntensity->OnApply = [this] { pedIntensityApply(); };
    pedTrigLevel->OnApply = [this] { pedTrigLevelApply(); };
    // The user's choices only: choosing from code raises no handler.
    connect(cbxOperMode, &QComboBox::activated, this, [this] { cbxOperModeClick(); });
    connect(cbxTrigSrc, &QComboBox::activated, this, [this] { cbxTrigSrcClick(); });
    connect(cbxGatingEnabled, &QComboBox::activated, this, [this] { cbxGatingEnabledClick(); });
    connect(FWLGroup, &QButtonGroup::idClicked, this, [this] { rgrpWL_ListClick(); });
    connect(rbtnLoImp, &QRadioButton::clicked, this, [this] { rbtnGateImpClick(); });
    connect(rbtnHiImp, &QRadioButton::clicked, this, [this] { rbtnGateImpClick(); });
    connect(btnZero, &QPushButton::clicked, this, [this] { btnZeroClick(); });
    // Started when Init ends; its handler stops it, so it fires once per Init.
    tmrInputPending->setInterval(250);
    connect(tmrInputPending, &QTimer::timeout, this, [this] { tmrInputPendingTimer(); });
    // The laser's own module-data button has no action here.
    disconnect(btnUpdatePrimaryModuleData, &QPushButton::clicked, this, &TFrmTemplate::btnUpdatePrimaryModuleDataClick);
    // Nothing can be edited before ShowReading enables the same list of controls.
    for (QWidget* control : EditControls()) control->setEnabled(false);

    // Every changed group is written whatever the earlier ones gave; gating goes off before
    // and on after new gate timing. One block after all groups.
    ApplyRules.groups = {
        {Fields(&P::iOperMode),
         [this](const P& v) { return W::ORVEX2_SLV_SetOperationMode(DevIdx(), SlotNr(), v.iOperMode); }},
        {Fields(&P::iTrigSrc),
         [this](const P& v) { return W::ORVEX2_SLV_SetTriggerSource(DevIdx(), SlotNr(), v.iTrigSrc); }},
        {Fields(&P::iTrigLvl),
         [this](const P& v) { return W::ORVEX2_SLV_SetTriggerLevel(DevIdx(), SlotNr(), v.iTrigLvl); }},
        {Fields(&P::bGateHiImp),
         [this](const P& v) { return W::ORVEX2_SLV_SetGateHighImpedance(DevIdx(), SlotNr(), v.bGateHiImp); }},
        {[](const P& a, const P& b) { return a.iGateEnable == 0 && b.iGateEnable != 0; },
         [this](const P&) { return W::ORVEX2_SLV_SetGatingEnabled(DevIdx(), SlotNr(), 0); }},
        {Fields(&P::iGateOnTime, &P::iGateOffFact),
         [this](const P& v) {
             // One library call takes both values, so a change of either sends the pair.
             return W::ORVEX2_SLV_SetGatingData(DevIdx(), SlotNr(), v.iGateOnTime, v.iGateOffFact);
         }},
        {[](const P& a, const P& b) { return a.iGateEnable != 0 && a.iGateEnable != b.iGateEnable; },
         [this](const P& v) { return W::ORVEX2_SLV_SetGatingEnabled(DevIdx(), SlotNr(), v.iGateEnable); }},
    };
    // One group per possible wavelength, so that only changed intensities are sent. The index is
    // captured by value, as the lambdas outlive the loop. A reading holds 0 for wavelengths the
    // module doesn't have.
    for (int i = 0; i < kMaxWavelengths; ++i)
        ApplyRules.groups.push_back(
            {[i](const P& a, const P& b) { return a.wIntensity[i] != b.wIntensity[i]; },
             [this, i](const P& v) {
                 // Values of 0 to 1000 fit 16 bits, so the cast loses nothing.
                 return W::ORVEX2_SLV_SetIntensity(DevIdx(), SlotNr(), i, static_cast<uint16_t>(v.wIntensity[i]));
             }});
    // Follows the intensity groups, so the intensities come before the switch to another
    // wavelength.
    ApplyRules.groups.push_back(
        {Fields(&P::iWLIdx), [this](const P& v) { return W::ORVEX2_SLV_SetWavelengthIdx(DevIdx(), SlotNr(), v.iWLIdx); }});
    ApplyRules.groups.push_back(
        {Fields(&P::iFrequency), [this](const P& v) { return W::ORVEX2_SLV_SetFrequency(DevIdx(), SlotNr(), v.iFrequency); }});
    // Bounds all entries, including those of wavelengths not shown at the moment.
    ApplyRules.clamp = [](P& v) {
        for (int& intensity : v.wIntensity) intensity = std::clamp(intensity, 0, kMaxIntensity);
    };
    ApplyRules.keepEditsWhenReReadFails = true;
    // Ties the write rules to the same flag that the setters and handlers check.
    ApplyRules.readingComplete = [this] { return FFullyRead; };
    ApplyRules.successLines = [this](const P& v) {
        return QStringList{LogPrefix() + QStringLiteral(" SetParameters succeeded")} + ValueLines(v, true);
    };
}

// Builds what a TUnitEdit needs from the frame: whether input counts yet, where to report a change
// and how to log it. `follow` may be empty; TUnitEdit tests it before the call.
TUnitEdit::THooks TFrmSelvin::UnitEditHooks(std::function<void()> logLine, std::function<void(bool)> follow) {
    return {.ready = [this] { return FFullyRead; },
            .follow = std::move(follow),
            .changed = [this] { CheckIfParamsChanged(); },
            .logLine = std::move(logLine)};
}

// Gives the parameters as log lines in two layouts: after a write with " = " and some closing
// semicolons, after a reading with " : ". Frequency and gate time pass through Split, so the log
// shows the rounded number and unit of the edits, not the raw integer.
QStringList TFrmSelvin::ValueLines(const P& v, bool written) const {
    const QString lead = written ? kValueIndent : QStringLiteral("     ");
    const QString sign = written ? QStringLiteral(" = ") : QStringLiteral(" : ");
    const auto line = [&](const char* label, const QString& value) { return lead + label + sign + value; };
    const TUnitValue f = FrequencyEdit.Split(v.iFrequency);
    const TUnitValue t = GateOnTimeEdit.Split(v.iGateOnTime);
    // In inverted mode the time is the off-time and the factor counts on-times, so both labels are
    // exchanged below.
    const bool inverted = v.iGateEnable == 2;
    QStringList lines{
        line("OperMode    ", written ? QString::number(v.iOperMode) + QStringLiteral(", ") + Quoted(v.strOperMode) +
                                           QStringLiteral(";")
                                     : v.strOperMode),
        line("TrigSource  ", v.strTrigSrc),
        line("TrigLevel   ", FixedText(v.iTrigLvl / kMilliVoltPerVolt, 2) + QStringLiteral(" V")),
        line("Frequency   ", QString::number(f.value) + QStringLiteral(" ") + kFreqUnits[f.unit]),
        line("Gate Enable ", QString::number(v.iGateEnable)),
        line(inverted ? "Gate OffTime" : "Gate OnTime ", FixedText(t.value, 1) + QStringLiteral(" ") + kTimeUnits[t.unit]),
        line(inverted ? "Gate OnFkt  " : "Gate OffFkt ", QString::number(v.iGateOffFact) + QStringLiteral(" times")),
        line("Gate HiImp  ", BoolText(v.bGateHiImp)),
        line("WL_Index    ", QString::number(v.iWLIdx) + QStringLiteral(",   i.e. ") + QString::number(v.iWL) +
                                 (written ? QStringLiteral(" nm;") : QStringLiteral(" nm")))};
    // Apply logs all three intensities, the reading those of the module's wavelengths.
    const QString first = QStringLiteral("Intensity    ") + sign.trimmed();
    // The label stands on the first line; later lines get blanks padded to the same 14 columns,
    // which keeps the values aligned.
    for (int i = 0; i < (written ? kMaxWavelengths : WL_Count()); ++i)
        lines << lead + QString::asprintf(written ? "%14s %1d: %5.1f%%;" : "%14s WLIdx = %d: %5.1f%%",
                                          i == 0 ? qPrintable(first) : " ", i, v.wIntensity[i] / kPerMillePerPercent);
    return lines;
}

// The controls locked until the first shown reading. pnlTrigSrc, pctrl and rgrpWL_List are
// containers, and in Qt disabling a parent disables its children, so the inner edits need no
// entry.
QList<QWidget*> TFrmSelvin::EditControls() const {
    return {cbxOperMode, pnlTrigSrc, pctrl, rgrpWL_List, btnZero, pedIntensity};
}

// Loops over wavelengths use this and not the library's raw count, which keeps their index inside
// wIntensity.
int TFrmSelvin::WL_Count() const { return Bounded(FSLV_Consts.SelvinWLCount, kMaxWavelengths); }

// Takes constants, lists and limits from the library, then reads and shows the parameters. The
// early returns come before FPrepared is set, so after such a failure no reading can make the
// frame editable. A failure of the gating limits alone falls back to defaults and goes on.
void TFrmSelvin::Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                      int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                      bool bRunningOnWine) {
    TModuleFrame::Init(ParentOrvex2, iModuleType, ParentCtrl, ParentAlign, iDevIdx, iSlotNr, iMapIdx, bImmediate,
                       bFWUpdatesEnabled, bRunningOnWine);
    // While set, Stores accepts values equal to the stored ones, so the setters fill their widgets
    // even where nothing changed.
    bInit = true;
    // However Init ends: the setters check again, and the footer is refreshed once.
    struct TEndOfInit {
        TFrmSelvin* frame;
        // As a destructor it covers every return below. The timer it starts puts the gate timing
        // into the footer 250 ms later.
        ~TEndOfInit() {
            frame->bInit = false;
            frame->tmrInputPending->start();
        }
    } endOfInit{this};

    if (W::ORVEX2_SLV_GetConstants(DevIdx(), SlotNr(), &FSLV_Consts) != 0) return;
    // The length is bounded by the array, because a name that fills it would have no terminating
    // zero.
    const QString model = QString::fromLatin1(FSLV_Consts.SelvinModuleType,
                                              qstrnlen(FSLV_Consts.SelvinModuleType, sizeof FSLV_Consts.SelvinModuleType))
                              .trimmed();
    SetTypeCaption(model);

    cbxOperMode->clear();
    const int modeCount = Bounded(FSLV_Consts.SelvinOpModCount, kMaxListEntries);
    for (int i = 0; i < modeCount; ++i) {
        QString text;
        // Stops rather than skips: the position in the list is used as the mode number, and a gap
        // would shift all later entries.
        if (W::ORVEX2_SLV_DecodeOperationMode(DevIdx(), SlotNr(), i, text) != 0) break;
        cbxOperMode->addItem(text);
    }
    // At least 1 row, for a module that reports no modes.
    cbxOperMode->setMaxVisibleItems(std::max(1, modeCount));

    // Only the sources read: an index past them names none.
    TrgSrcData.clear();
    cbxTrigSrc->clear();
    const int sourceCount = Bounded(FSLV_Consts.SelvinTrSrcCount, kMaxListEntries);
    for (int i = 0; i < sourceCount; ++i) {
        QString text;
        bool frequency = false, level = false;
        // As with the modes, the list ends at the first entry that can't be decoded, so that
        // position and source number stay equal.
        if (W::ORVEX2_SLV_DecodeTriggerSource(DevIdx(), SlotNr(), i, text, frequency, level) != 0) break;
        cbxTrigSrc->addItem(text);
        // Kept in step with the combo box: the same index finds the caption there and the panel
        // flags here.
        TrgSrcData.push_back({ShortString(text, kTrigSrcCapacity), frequency, level});
    }
    cbxTrigSrc->setMaxVisibleItems(std::max(1, sourceCount));

    // Levels are in mV. The fallback of -1000 to 1000 in steps of 50 equals the edit's initial
    // range of -1 to 1 V with 0.05 V per step; Init ends here in that case.
    if (W::ORVEX2_SLV_GetTriggerLevelLimits(DevIdx(), SlotNr(), FTrgMinLvl, FTrgMaxLvl, FTrgLvlRes) != 0) {
        FTrgMinLvl = -1000;
        FTrgMaxLvl = 1000;
        FTrgLvlRes = 50;
        return;
    }
    cbxGatingEnabled->clear();
    cbxGatingEnabled->addItems({QStringLiteral("Off"), QStringLiteral("On")});
    // Added last so that its index is 2, the value the rest of the frame tests for inverted
    // gating.
    if (FSLV_Consts.SelvinWithGateInverse) cbxGatingEnabled->addItem(QStringLiteral("Inv."));
    // The fallback allows 10 ns to 1 ms and factors of 1 to 255. Unlike the other limits, a
    // failure here doesn't end Init.
    if (W::ORVEX2_SLV_GetGatingLimits(DevIdx(), SlotNr(), FGateMinOnTime, FGateMaxOnTime, FGateMinOffFact,
                                      FGateMaxOffFact) != 0) {
        FGateMinOnTime = 10;
        FGateMaxOnTime = 1000000;
        FGateMinOffFact = 1;
        FGateMaxOffFact = 255;
    }
    QStringList wavelengths;
    // The button captions are the plain numbers in nm; SetWLIdx later turns the caption back into
    // iWL.
    for (int i = 0; i < WL_Count(); ++i) wavelengths << QString::number(FSLV_Consts.SelvinWLs[i]);
    SetWLItems(wavelengths);
    if (W::ORVEX2_SLV_GetFrequencyLimits(DevIdx(), SlotNr(), FMinFreq, FMaxFreq) != 0) {
        // Fallback of 100 Hz to 10 MHz; the return leaves FPrepared unset.
        FMinFreq = 100;
        FMaxFreq = 10000000;
        return;
    }

    // Has to be set before the reading, since GetOldParameters copies it into FFullyRead.
    FPrepared = true;
    // On failure the controls stay disabled; if a later reading succeeds, Discard shows it.
    if (!ReadAndTakeOver()) return;
    ShowReading();
    MoveModuleDataButtons();
}

// Puts CurParams into every widget and unlocks them. The callers, Init and Discard, hold bInit
// set: without it Stores would refuse the values, which are already in CurParams, and the widgets
// would keep their old contents.
void TFrmSelvin::ShowReading() {
    SetWLItemIndex(CurParams.iWLIdx);
    // A mode beyond the list selects nothing instead of a wrong entry.
    cbxOperMode->setCurrentIndex(CurParams.iOperMode < cbxOperMode->count() ? CurParams.iOperMode : -1);
    // A mode whose name contains "CW" has no use for the trigger controls, so the whole panel
    // disappears; SetOperMode applies the same test.
    pnlTrigSrc->setVisible(!CurParams.strOperMode.contains(QStringLiteral("CW")));
    pedTrigLevel->SetMaxValue(FTrgMaxLvl / kMilliVoltPerVolt);
    pedTrigLevel->SetMinValue(FTrgMinLvl / kMilliVoltPerVolt);
    pedTrigLevel->SetValue(CurParams.iTrigLvl / kMilliVoltPerVolt);

    // Also chooses the unit and sets the range from the limits Init took.
    SetGateOnTime(CurParams.iGateOnTime);
    SetGateOffFact(CurParams.iGateOffFact);
    SetGateEnable(CurParams.iGateEnable);
    SetGateHiImp(CurParams.bGateHiImp);
    // SetGateOffFact above filled the edit while it still had its earlier range, so the value is
    // set once more after the module's limits are in place.
    pedGateOffFact->SetMaxValue(FGateMaxOffFact);
    pedGateOffFact->SetMinValue(FGateMinOffFact);
    pedGateOffFact->SetValue(CurParams.iGateOffFact);
    ShowGateTiming();
    SetFrequency(CurParams.iFrequency);
    // Writes the stored value back onto itself; the purpose is the display in pedIntensity.
    SetIntensity(CurParams.iWLIdx, GetIntensity(CurParams.iWLIdx));
    SetTrigSrc(CurParams.iTrigSrc);
    for (QWidget* control : EditControls()) control->setEnabled(true);
    // From here on Discard leaves the work to the base class.
    FShown = true;
}

// Reads all parameters into a local copy and takes it over only when every read succeeded, so
// OldParams never holds a mixture of old and new values. CurParams is left alone.
bool TFrmSelvin::GetOldParameters() {
    P read = OldParams;
    int gateEnable = 0;
    int code = RunReads(
        {[&] { return W::ORVEX2_SLV_GetOperationMode(DevIdx(), SlotNr(), read.iOperMode); },
         [&] { return W::ORVEX2_SLV_GetTriggerSource(DevIdx(), SlotNr(), read.iTrigSrc); },
         [&] { return W::ORVEX2_SLV_GetTriggerLevel(DevIdx(), SlotNr(), read.iTrigLvl); },
         [&] { return W::ORVEX2_SLV_GetFrequency(DevIdx(), SlotNr(), read.iFrequency); },
         [&] { return W::ORVEX2_SLV_GetGatingEnabled(DevIdx(), SlotNr(), gateEnable); },
         [&] { return W::ORVEX2_SLV_GetGatingData(DevIdx(), SlotNr(), read.iGateOnTime, read.iGateOffFact); },
         [&] { return W::ORVEX2_SLV_GetGateHighImpedance(DevIdx(), SlotNr(), read.bGateHiImp); },
         [&] { return W::ORVEX2_SLV_GetWavelengthIdx(DevIdx(), SlotNr(), read.iWLIdx); }},
        TReads::MakeEvery);
    read.iGateEnable = gateEnable;
    // Only the wavelengths the module has, and only while every read went through.
    read.wIntensity = {};
    // Ends at the first failing read; the check below then rejects the whole reading.
    for (int i = 0; i < WL_Count() && code == 0; ++i) {
        uint16_t intensity = 0;
        code = W::ORVEX2_SLV_GetIntensity(DevIdx(), SlotNr(), i, intensity);
        // A value above full scale is cut to 1000 so that it fits the edit's 0 to 100 %.
        if (code == 0) read.wIntensity[i] = std::min<int>(intensity, kMaxIntensity);
    }
    if (code != 0) {
        // A reading in part is none: the last full one stays, and without one nothing is edited.
        LogReadFailed(code);
        return false;
    }
    QString text;
    // A mode that can't be named doesn't spoil the reading; its number is kept and the name stays
    // empty.
    if (W::ORVEX2_SLV_DecodeOperationMode(DevIdx(), SlotNr(), read.iOperMode, text) != 0) text.clear();
    read.strOperMode = ShortString(text, kOperModeCapacity);
    read.strTrigSrc = TrigSrcText(read.iTrigSrc);
    // Follows the module's source at once; a later change by the user switches the panels through
    // SetTrigSrc.
    ShowTrigSrcPanels(read.iTrigSrc);
    int nm = 0;
    // The wavelength in nm, or 0 if the index is outside the module's list or can't be decoded.
    // The range is tested first, so such an index isn't passed to the library.
    read.iWL = read.iWLIdx >= 0 && read.iWLIdx < WL_Count() &&
                       W::ORVEX2_SLV_DecodeWavelength(DevIdx(), SlotNr(), read.iWLIdx, nm) == 0
                   ? nm
                   : 0;
    OldParams = read;
    // Only after Init took the module's lists and limits does a reading make the frame editable.
    FFullyRead = FPrepared;

    LogReadDevice(ValueLines(read, false));
    return true;
}

// The base class handles the usual case. The rest serves a frame whose first complete reading came
// after Init: its widgets were never filled, so the reading is shown in full and the controls are
// unlocked.
void TFrmSelvin::Discard() {
    if (!FFullyRead || FShown) return TParamFrame::Discard();
    CurParams = OldParams;
    // CurParams now equals the reading, so without this flag the setters in ShowReading would see
    // no change and skip their widgets.
    bInit = true;
    ShowReading();
    bInit = false;
    CheckIfParamsChanged();
}

// Returns the level to the last reading, in the field and in the edit. It doesn't call
// CheckIfParamsChanged itself.
void TFrmSelvin::SetTrigLvlBack() {
    CurParams.iTrigLvl = OldParams.iTrigLvl;
    pedTrigLevel->SetValue(OldParams.iTrigLvl / kMilliVoltPerVolt);
}

// ---- lists ------------------------------------------------------------------------------------

void TFrmSelvin::SetWLItems(const QStringList& items) {
    // Init may run again with another list. Deleting a button also takes it out of its group box
    // and its button group.
    for (QRadioButton* button : FWLButtons) delete button;
    FWLButtons.clear();
    // Three columns.
    const int width = (rgrpWL_List->width() - 8) / 3;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], rgrpWL_List);
        button->setObjectName(QStringLiteral("rbtnWL%1").arg(i));
        // With a group box 150 wide a column is (150 - 8) / 3 = 47 pixels. Item 4 would go to
        // column 1, row 1, at x = 51 and y = 38.
        button->setGeometry(4 + (i % 3) * width, 18 + (i / 3) * 20, width, 20);
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
        // The id is the wavelength index, which is what WLItemIndex gets back from checkedId.
        FWLGroup->addButton(button, i);
        FWLButtons.push_back(button);
    }
}

// -1 when no button is checked.
int TFrmSelvin::WLItemIndex() const { return FWLGroup->checkedId(); }

// Checks the button of that index; an index outside the list clears the selection.
void TFrmSelvin::SetWLItemIndex(int index) {
    if (index >= 0 && index < WLItemCount()) {
        FWLButtons[static_cast<size_t>(index)]->setChecked(true);
        return;
    }
    // An exclusive group doesn't let its checked button be unchecked, so exclusivity is lifted
    // while all are cleared.
    FWLGroup->setExclusive(false);
    for (QRadioButton* button : FWLButtons) button->setChecked(false);
    FWLGroup->setExclusive(true);
}

// The list may be shorter than the module's count if decoding stopped early, hence the check
// before the access.
QString TFrmSelvin::TrigSrcText(int index) const {
    if (index < 0 || index >= TrigSrc_Count()) return QStringLiteral("unknown");
    return TrgSrcData[static_cast<size_t>(index)].strTrigSrcTxt;
}

void TFrmSelvin::ShowTrigSrcPanels(int index) {
    // For a source outside the list nothing is known about its needs, so both panels are hidden.
    const bool known = index >= 0 && index < TrigSrc_Count();
    pnlFrequency->setVisible(known && TrgSrcData[static_cast<size_t>(index)].bFrequencyVis);
    pnlTrigLevel->setVisible(known && TrgSrcData[static_cast<size_t>(index)].bTrigLevelVis);
}

// ---- setters ----------------------------------------------------------------------------------

bool TFrmSelvin::Stores(int& field, int value) {
    // The common gate of the setters. Before a complete reading nothing is stored; afterwards an
    // unchanged value is refused, except during bInit. On false the caller skips the rest of its
    // work, such as widgets, change check and log.
    if (!FFullyRead || (!bInit && value == field)) return false;
    field = value;
    return true;
}

// Limits an index to the list but lets an unlisted one stand if it came from the module, so that
// merely showing it doesn't alter it. With 4 entries, 7 becomes 3 unless the reading was 7 too or
// bInit is set. An empty list gives 0.
int TFrmSelvin::KeptIndex(int value, int count, int read) const {
    const bool known = value >= 0 && value < count;
    return known || bInit || value == read ? value : std::clamp(value, 0, std::max(0, count - 1));
}

void TFrmSelvin::SetOperMode(int value) {
    value = KeptIndex(value, OpMode_Count(), OldParams.iOperMode);
    if (!Stores(CurParams.iOperMode, value)) return;
    // Must come before the next statement, which takes the mode's name from the combo box.
    cbxOperMode->setCurrentIndex(value < OpMode_Count() ? value : -1);
    CurParams.strOperMode =
        value < OpMode_Count() ? ShortString(cbxOperMode->currentText(), kOperModeCapacity) : OldParams.strOperMode;
    pnlTrigSrc->setVisible(!CurParams.strOperMode.contains(QStringLiteral("CW")));
    CheckIfParamsChanged();
    LogFieldVerbose(&P::iOperMode, QStringLiteral(" Operation Mode : ") + CurParams.strOperMode);
}

void TFrmSelvin::SetTrigSrc(int value) {
    value = KeptIndex(value, TrigSrc_Count(), OldParams.iTrigSrc);
    if (!Stores(CurParams.iTrigSrc, value)) return;
    // A source the module reported but the list lacks shows as an empty selection and gets the
    // text "unknown".
    cbxTrigSrc->setCurrentIndex(value >= 0 && value < TrigSrc_Count() ? value : -1);
    CurParams.strTrigSrc = TrigSrcText(value);
    ShowTrigSrcPanels(value);
    CheckIfParamsChanged();
    LogFieldVerbose(&P::iTrigSrc, QStringLiteral(" Trigger Source : ") + CurParams.strTrigSrc);
}

void TFrmSelvin::SetWLIdx(int value) {
    // Without wavelengths the upper bound would be -1; max keeps it at 0, as clamp needs ordered
    // bounds.
    value = std::clamp(value, 0, std::max(0, WL_Count() - 1));
    if (!Stores(CurParams.iWLIdx, value)) return;
    SetWLItemIndex(value);
    // A module without wavelengths has no item to take one from.
    CurParams.iWL = value < WLItemCount() ? FWLButtons[static_cast<size_t>(value)]->text().trimmed().toInt() : 0;
    // Each wavelength has its own intensity, so the edit changes to that of the new one.
    ShowIntensity();
    CheckIfParamsChanged();
    LogFieldVerbose(&P::iWLIdx, QStringLiteral(" WLIdx : ") + QString::number(value) + QStringLiteral(", i.e. ") +
                                    QString::number(CurParams.iWL) + QStringLiteral(" nm"));
}

void TFrmSelvin::ShowIntensity() {
    // The index can come from the module, so it is limited to the array before use.
    const size_t idx = static_cast<size_t>(std::clamp(CurParams.iWLIdx, 0, kMaxWavelengths - 1));
    FParks[idx].Show(CurParams.wIntensity[idx]);
}

// Unlike the other setters it sets the combo box before Stores, so the selection is corrected even
// if the value is unchanged. Labels and footer aren't touched here; cbxGatingEnabledClick does
// that.
void TFrmSelvin::SetGateEnable(int value) {
    if (!FFullyRead) return;
    cbxGatingEnabled->setCurrentIndex(value < cbxGatingEnabled->count() ? value : -1);
    if (!Stores(CurParams.iGateEnable, value)) return;
    CheckIfParamsChanged();
    LogFieldVerbose(&P::iGateEnable, QStringLiteral(" Gating enabled :   ") + QString::number(value));
}

void TFrmSelvin::SetGateHiImp(bool value) {
    if (!FFullyRead) return;
    const QString caption = pctrl->tabText(pctrl->indexOf(tshtGateImpedance));
    // The second character tells whether a value was shown before: " HI-" and " LO-" have H or L
    // there, the constructor's "&Impedance" has I. The first call therefore goes through even if
    // the value equals the stored one.
    const bool captionShowsOne = caption.size() > 1 && (caption[1] == 'H' || caption[1] == 'L');
    if (!bInit && value == CurParams.bGateHiImp && captionShowsOne) return;
    CurParams.bGateHiImp = value;
    (value ? rbtnHiImp : rbtnLoImp)->setChecked(true);
    pctrl->setTabText(pctrl->indexOf(tshtGateImpedance),
                      value ? QStringLiteral(" HI-&Impedance ") : QStringLiteral(" LO-&Impedance "));
    // The new caption is longer than the first one, so the font is fitted again.
    FitTabCaptions(pctrl);
    CheckIfParamsChanged();
    LogFieldVerbose(&P::bGateHiImp, QStringLiteral(" Gate High Imp  : ") + BoolText(value));
}

// Show sets unit, range and number from the field. UnitChosen is then called as if the user had
// picked that unit, because it updates the labels, checks for changes and logs; the number is set
// again afterwards in case that pass altered it.
void TFrmSelvin::SetGateOnTime(int value) {
    if (!Stores(CurParams.iGateOnTime, GateOnTimeEdit.Kept(value))) return;
    const TUnitValue shown = GateOnTimeEdit.Show();
    GateOnTimeEdit.UnitChosen();
    pedGateOnTime->SetValue(shown.value);
    ShowGateTiming();
}

void TFrmSelvin::SetGateOffFact(int value) {
    // clamp requires its lower bound not to exceed the upper one; max ensures this should the
    // limits arrive reversed.
    if (!Stores(CurParams.iGateOffFact, std::clamp(value, FGateMinOffFact, std::max(FGateMinOffFact, FGateMaxOffFact))))
        return;
    pedGateOffFact->SetValue(CurParams.iGateOffFact);
    ShowGateTiming();
    CheckIfParamsChanged();
}

// FrequencyEdit refers to the same field, so Show takes the value just stored.
void TFrmSelvin::SetFrequency(int value) {
    if (!Stores(CurParams.iFrequency, FrequencyEdit.Kept(value))) return;
    FrequencyEdit.Show();
    CheckIfParamsChanged();
}

// An index of -1 means the current wavelength; one outside the array gives 0.
int TFrmSelvin::GetIntensity(int iWLIdx) const {
    const int idx = iWLIdx == -1 ? CurParams.iWLIdx : iWLIdx;
    return idx >= 0 && idx < kMaxWavelengths ? CurParams.wIntensity[static_cast<size_t>(idx)] : 0;
}

// Takes tenths of a percent, with -1 for the current wavelength. An index outside the array is
// ignored.
void TFrmSelvin::SetIntensity(int iWLIdx, int value) {
    const int idx = iWLIdx == -1 ? CurParams.iWLIdx : iWLIdx;
    if (idx < 0 || idx >= kMaxWavelengths) return;
    value = std::clamp(value, 0, kMaxIntensity);
    if (!Stores(CurParams.wIntensity[static_cast<size_t>(idx)], value)) return;
    // The single edit shows the current wavelength; a value for another one is stored without
    // being displayed.
    if (idx == CurParams.iWLIdx) pedIntensity->SetValue(value / kPerMillePerPercent);
    CheckIfParamsChanged();
}

// ---- handlers ---------------------------------------------------------------------------------

void TFrmSelvin::cbxOperModeClick() {
    ComboChanged(&P::iOperMode, cbxOperMode, [this](int index) { SetOperMode(index); });
}

void TFrmSelvin::cbxTrigSrcClick() {
    ComboChanged(&P::iTrigSrc, cbxTrigSrc, [this](int index) { SetTrigSrc(index); });
}

void TFrmSelvin::rgrpWL_ListClick() {
    // Nothing is done without a selection or on another click on the chosen wavelength.
    if (WLItemIndex() < 0 || WLItemIndex() == CurParams.iWLIdx) return;
    SetWLIdx(WLItemIndex());
    CheckIfParamsChanged();
}

void TFrmSelvin::rbtnGateImpClick() {
    // Both buttons lead here, and a click on the one already checked changes nothing.
    if (rbtnHiImp->isChecked() == CurParams.bGateHiImp) return;
    SetGateHiImp(rbtnHiImp->isChecked());
    CheckIfParamsChanged();
}

void TFrmSelvin::cbxGatingEnabledClick() {
    ComboChanged(&P::iGateEnable, cbxGatingEnabled, [this](int index) {
        SetGateEnable(index);
        // The duty cycle and the meaning of time and factor depend on the mode, so footer and
        // labels follow after the new value is stored.
        ShowGateTiming();
        SetGateLabels(CurParams.iGateEnable);
    });
}

void TFrmSelvin::btnZeroClick() {
    // Each wavelength has its own entry in FParks, so a click affects the one shown.
    if (FFullyRead) FParks[static_cast<size_t>(std::clamp(CurParams.iWLIdx, 0, kMaxWavelengths - 1))].Click();
}

void TFrmSelvin::tmrInputPendingTimer() {
    // A QTimer repeats by default; stopping it makes this a single delayed refresh.
    tmrInputPending->stop();
    ShowGateTiming();
}

void TFrmSelvin::pedIntensityApply() {
    if (!FFullyRead) return;
    const double shown = pedIntensity->Value();
    const size_t idx = static_cast<size_t>(std::clamp(CurParams.iWLIdx, 0, kMaxWavelengths - 1));
    // The edit holds no number, so the stored intensity is put back.
    if (std::isnan(shown)) {
        pedIntensity->SetValue(CurParams.wIntensity[idx] / kPerMillePerPercent);
        return;
    }
    // 50.5 % becomes 505.
    CurParams.wIntensity[idx] = std::clamp(RoundHalfEven(shown * kPerMillePerPercent), 0, kMaxIntensity);
    CheckIfParamsChanged();
    LogVerbose(CurParams.wIntensity[idx] == OldParams.wIntensity[idx],
               QString::asprintf(" Intensity [%d] : %5.1f%%", int(idx), shown));
}

void TFrmSelvin::pedTrigLevelApply() {
    if (!FFullyRead) return;
    const double shown = pedTrigLevel->Value();
    // Levels are kept in steps of 50 mV: 0.37 V times 20 is 7.4, rounded to 7, giving 350 mV.
    // Without a valid number the stored level stays.
    if (!std::isnan(shown)) CurParams.iTrigLvl = RoundHalfEven(shown * 20) * 50;
    // Shows the level actually stored, 0.35 V in that case, or restores it after invalid input.
    pedTrigLevel->SetValue(CurParams.iTrigLvl / kMilliVoltPerVolt);
    CheckIfParamsChanged();
    LogFieldVerbose(&P::iTrigLvl, QString::asprintf(" Trigger Level : %5.2f V", pedTrigLevel->Value()));
}

void TFrmSelvin::pedGateOffFactApply() {
    if (!FFullyRead) return;
    const double shown = pedGateOffFact->Value();
    if (!std::isnan(shown)) {
        const int v = std::clamp(RoundHalfEven(shown), FGateMinOffFact, std::max(FGateMinOffFact, FGateMaxOffFact));
        // Footer and log are updated only on a real change of the factor.
        if (v != CurParams.iGateOffFact) {
            CurParams.iGateOffFact = v;
            ShowGateTiming();
            // With inverted gating the factor is the on-factor and counts off-times, so both words
            // in the log line change.
            const bool inverted = CurParams.iGateEnable == 2;
            LogFieldVerbose(&P::iGateOffFact,
                            QString::asprintf(" Gate O%s : %3d times O%s-Time", inverted ? "n-Fact. " : "ff-Fact.", v,
                                              inverted ? "ff" : "n"));
        }
    }
    CheckIfParamsChanged();
}

// ---- values with a unit list -------------------------------------------------------------------

TUnitEdit::TUnitEdit(TParamEdit* edit, QComboBox* list, TUnitRules rules, const int& minimum, const int& maximum,
                     int& field, THooks hooks)
    : FEdit(edit), FList(list), FRules(rules), FMin(minimum), FMax(maximum), FField(field), FHooks(std::move(hooks)) {
    // Minimum, maximum and field are held as references to the frame's members, so limits taken
    // later by Init apply without another setup. The handlers capture this object's address, so it
    // must stay where it was constructed.
    FEdit->OnApply = [this] { EditApplied(); };
    // The user's choices only: choosing from code raises no handler.
    FListChoice = QObject::connect(FList, &QComboBox::activated, FList, [this] { UnitChosen(); });
}

// The widgets outlive us (the frame's children go after its members): no handler reaches back.
TUnitEdit::~TUnitEdit() {
    FEdit->OnApply = nullptr;
    QObject::disconnect(FListChoice);
}

// An empty selection (-1) counts as the base unit.
int TUnitEdit::Unit() const { return std::clamp(FList->currentIndex(), 0, kLastUnit); }

double TUnitEdit::Rounded(double number) const {
    // Either a whole number or one decimal: 12.34 becomes 12.3.
    return FRules.whole ? RoundHalfEven(number) : std::nearbyint(number * 10) / 10;
}

double TUnitEdit::Scaled(int value, int multiplier) const {
    // For whole numbers this is an integer division that drops the rest: 1500 Hz in kHz is 1,
    // while 1500 ns in µs is 1.5.
    return FRules.whole ? value / multiplier : double(value) / multiplier;
}

// Turns a stored value into number and unit, dividing by 1000 until the number fits. 80000000 Hz
// becomes 80000 kHz and then 80 MHz; 1500 ns becomes 1.5 µs.
TUnitValue TUnitEdit::Split(int value) const {
    double v = Kept(value);
    int unit = 0;
    // Compares the rounded number, as that is what would be shown. 999960 ns is 999.96 µs, which
    // rounds to 1000.0 and so moves on to 1.0 ms. The last unit ends the loop whatever the size.
    while (Rounded(v) > FRules.top && unit < kLastUnit) {
        v = FRules.whole ? RoundHalfEven(v / 1000) : v * 0.001;
        ++unit;
    }
    return {Rounded(v), unit};
}

// The reverse of Split apart from rounding: 1.5 with unit 1 gives 1500.
int TUnitEdit::Compose(double number, int unit) {
    return RoundHalfEven(number * double(PowerOf1000(std::clamp(unit, 0, kLargestUnit))));
}

// The unit's range before the number: the range of the unit shown before would clip it.
TUnitValue TUnitEdit::Show() {
    const TUnitValue shown = Split(FField);
    FList->setCurrentIndex(shown.unit);
    SetRange();
    FEdit->SetValue(shown.value);
    return shown;
}

// Sets the edit's digits and range for the unit in the list and returns that unit's multiplier.
// With limits of 10 to 1000000 ns the range is 10 to 999 in ns, 1 to 999.9 in µs and 1 to 1 in ms.
// The base unit has no decimals and ends at 999.
int TUnitEdit::SetRange() {
    const int unit = Unit();
    const int multiplier = static_cast<int>(PowerOf1000(unit));
    const double top = unit == 0 ? 999 : FRules.top;
    FEdit->SetDigits(unit == 0 ? 0 : FRules.digits);
    const double maximum = std::clamp(Scaled(FMax, multiplier), 1.0, top);
    FEdit->SetMaxValue(maximum);
    FEdit->SetMinValue(std::clamp(Scaled(FMin, multiplier), 1.0, top));
    FEdit->SetMaxValue(maximum);
    FEdit->SetIncrement(1);
    return multiplier;
}

// Takes the edit's number into the field, but only if it differs from what the field already
// shows. A stored 12345 ns appears as 12.3 µs; applying that unchanged must not turn it into
// 12300.
void TUnitEdit::TakeShown(int multiplier, int unit) {
    const double v = Rounded(FEdit->Value());
    const TUnitValue shown = Split(FField);
    if (unit == shown.unit && std::fabs(v - shown.value) < Step() / 2) return;
    // Limited to int first, since the product is computed in 64 bits and Kept receives an int.
    FField = Kept(ClampToInt(std::llround(v * multiplier)));
}

// Handles a new number in the edit: it may pass to a neighbouring unit, then the field is stored,
// dependent displays follow, and the change is checked and logged.
void TUnitEdit::EditApplied() {
    if (!FHooks.ready() || std::isnan(FEdit->Value())) return;
    const int previous = FField;
    int unit = Unit();
    int multiplier = SetRange();
    // The stored value in the current unit. If the edit still shows about the same, the user may
    // have stepped against an end of the range.
    const double shown = Scaled(previous, multiplier);
    const double v = Rounded(FEdit->Value());
    // Stepping past either end of the edit's range moves to the neighbouring unit.
    if (std::fabs(shown - v) < Step() && !FEdit->FinishingEdit()) {
        // At 1 µs the edit can't go lower, so a step down continues at 999 ns, provided the
        // minimum allows 999 ns.
        if (FEdit->MinValue() >= shown && unit > 0 && Compose(999, unit - 1) >= FMin) {
            FList->setCurrentIndex(--unit);
            multiplier = SetRange();
            FEdit->SetValue(999);
        } else if (FEdit->MaxValue() <= shown && unit < kLastUnit && Compose(1, unit + 1) <= FMax) {
            // The opposite end: 999 kHz goes on to 1 MHz if the maximum allows that.
            FList->setCurrentIndex(++unit);
            multiplier = SetRange();
            FEdit->SetValue(1);
        }
    }
    // The field has to be stored before the follow hook runs, because the gate footer is computed
    // from it.
    TakeShown(multiplier, unit);
    if (FHooks.follow) FHooks.follow(false);
    FHooks.changed();
    if (FField != previous) FHooks.logLine();
}

// Keeps the number and changes its unit: 100 ns becomes 100 µs when µs is chosen, and the field
// goes from 100 to 100000.
void TUnitEdit::UnitChosen() {
    if (!FHooks.ready()) return;
    int unit = Unit();
    double v = Rounded(FEdit->Value());
    const int composed = Compose(v, unit);
    // A combination outside the limits is undone. With a maximum of 1000000 ns, choosing ms for
    // 100 would mean 100000000, so the unit and number of the stored value return.
    if (composed < FMin || composed > FMax) {
        const TUnitValue current = Split(FField);
        unit = current.unit;
        v = current.value;
        FList->setCurrentIndex(unit);
        FEdit->SetValue(v);
    }
    const int multiplier = SetRange();
    // The range has just changed with the unit, so the number is set again within it.
    FEdit->SetValue(std::clamp(v, FEdit->MinValue(), FEdit->MaxValue()));
    TakeShown(multiplier, unit);
    if (FHooks.follow) FHooks.follow(true);
    FHooks.changed();
    // Logged on each choice of a unit, while EditApplied logs only a changed field.
    FHooks.logLine();
}

// ---- gate display -----------------------------------------------------------------------------

QString TFrmSelvin::GateTimingText(int enable, int onTimeNs, int offFactor) {
    // Makes the footer text from period and duty cycle. An on-time of 100 ns with factor 3 gives a
    // period of 400 ns and reads "GatePeri.:400.0ns; DC:25.00%".
    if (enable == 0) return QStringLiteral("internal gating disabled");
    // A negative factor counts as 0, which also keeps the divisor factor + 1 from becoming 0.
    const int factor = std::max(offFactor, 0);
    // On-time plus factor times off-time; computed as a double because the product can exceed int.
    const double period = double(onTimeNs) * (factor + 1);
    static const char* const kUnits[] = {"ns", "\u00b5s", "ms", "s"};
    int steps = 0;
    double scale = 1;
    while (period / scale >= 1000) {
        scale *= 1000;
        ++steps;
    }
    const double value = period / scale;
    // Fewer decimals for larger numbers, so that about four significant digits appear: 400.0,
    // 12.34, 1.234.
    const int d1 = value > 100 ? 1 : value > 10 ? 2 : value > 1 ? 3 : 4;
    // Inverted gating is on for the rest of the period: factor 3 gives 75 % instead of 25 %.
    const double fraction = enable == 2 ? 1 - 1.0 / (factor + 1) : 1.0 / (factor + 1);
    const double p = fraction * 100;
    // Below 1 % the duty cycle is given per mille. Factor 255 is 0.390625 %, shown as 3.906 ‰.
    const int multiplier = p >= 1 ? 1 : 10;
    const int decimals = p >= 10 ? 2 : p >= 1 ? 3 : p >= 0.1 ? 4 : 5;
    // The per mille number is ten times larger, so one decimal less keeps the same precision.
    const int d2 = multiplier == 1 ? decimals : decimals - 1;
    // The unit table has four entries; a longer period gets no unit instead of an access past its
    // end.
    return QString::asprintf("GatePeri.:%.*f", d1, value) + QString::fromUtf8(steps < 4 ? kUnits[steps] : "") +
           QString::asprintf("; DC:%.*f", d2, p * multiplier) +
           (multiplier == 1 ? QStringLiteral("%") : QString(QChar(0x2030)));
}

void TFrmSelvin::ShowGateTiming() {
    // Works from CurParams, so callers store their new value first.
    pnlFooter->SetCaption(GateTimingText(CurParams.iGateEnable, CurParams.iGateOnTime, CurParams.iGateOffFact));
}

// Exchanges the captions for time and factor. With gating off (0) neither branch applies and the
// last captions stay.
void TFrmSelvin::SetGateLabels(int enable) {
    if (enable == 2) {
        lblGateOnTime->setText(QStringLiteral("Off-Time"));
        lblOffTimeFactor->setText(QStringLiteral("On-Timefactor"));
    } else if (enable == 1) {
        lblGateOnTime->setText(QStringLiteral("On-Time"));
        lblOffTimeFactor->setText(QStringLiteral("Off-Timefactor"));
    }
    // The captions differ in length, so their font sizes are chosen again.
    FitGateCaptions();
}

void TFrmSelvin::FitGateCaptions() {
    FitCaptionBefore(lblGateOnTime, pedGateOnTime);
    FitCaptionBefore(lblOffTimeFactor, pedGateOffFact);
}

// The module type isn't needed here; Init receives it.
TFrmTemplate* CreateFrmSelvin(QWidget* owner, int) { return new TFrmSelvin(owner); }
