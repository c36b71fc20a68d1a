/*
 * Builds the common controls of a module frame and gives derived frames their log lines, change
 * highlight and parked intensity. The constructor creates SlotFrame before anything else, because
 * the builders fall back to it as parent and the size code places it. The class's log text goes
 * through Log, which drops it when there is no main object or protocol. TIntensityPark stands
 * apart from the frame: its state is the button's caption together with one stored per mille
 * value, so the two must change together.
 */
#include "param_frame.h"

#include "core/fitted_font.h"
#include "core/orvex2_main_obj.h"
#include "binding/orvex2_wrappers.h"
#include "core/protocol_lines.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace W = Orvex2_ImportUnit;

// A design with readOnly false leaves the edit's read-only state as it is; it does not switch it
// off.
void SetUpParamEdit(TParamEdit* edit, const QString& name, const TEditDesign& d) {
    edit->setObjectName(name);
    edit->SetDigits(d.digits);
    edit->SetMaxValue(d.maximum);
    edit->SetMinValue(d.minimum);
    edit->SetUseMin(d.useMin);
    edit->SetUseMax(d.useMax);
    edit->SetValue(d.value);
    edit->SetIncrement(d.increment);
    edit->SetUnitWidth(d.unitWidth);
    edit->SetParamUnit(d.unit);
    if (d.readOnly) edit->SetReadOnly(true);
}

QString BoolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// Label and unit are captured by value, so the returned function may outlive both arguments. A
// shown 12.50 is written as 12.5.
std::function<QString(double shown)> TypedText(const QString& label, const QString& unit) {
    return [=](double shown) { return label + QString::number(shown, 'g', QLocale::FloatingPointShortest) + unit; };
}

// Text shorter than the capacity comes back whole. The count is in QString's UTF-16 units, not in
// bytes of an encoded text.
QString ShortString(const QString& text, int capacity) { return text.left(capacity); }

TModuleFrame::TModuleFrame(QWidget* owner, int width, int height, const QString& typeCaption, bool withTypePanel)
    : TFrmTemplate(owner), FDesignHeight(height) {
    setFixedWidth(width);
    setMinimumHeight(230);
    resize(width, height);
    SlotFrame = new QGroupBox(QStringLiteral("   Slot <nnn>   "), this);
    SlotFrame->setObjectName(QStringLiteral("SlotFrame"));
    // The slot box is sized by hand here, since Qt holds back a hidden widget's resize event until
    // the widget is shown.
    FillWithSlotFrame();
    // The width leaves 5 pixels free on both sides: in a frame 200 wide the slot box is 198 wide
    // and the panel runs from 5 to 193.
    pnlTypeFrame = NewPanel("pnlTypeFrame", QRect(5, 19, width - 12, 20), typeCaption);
    if (withTypePanel) {
        pnlType = new TColorPanel(pnlTypeFrame);
        pnlType->setObjectName(QStringLiteral("pnlType"));
        // Opaque over the type frame's face: the type frame keeps the same caption (the central
        // object's caption pass writes both), and it must not show through a second time.
        pnlType->setAutoFillBackground(true);
        pnlType->setGeometry(pnlTypeFrame->contentsRect());
        pnlType->SetBorderWidth(2);
        QFont f = pnlType->font();
        f.setFamily(QStringLiteral("MS Sans Serif"));
        pnlType->setFont(f);
        pnlType->SetCaption(typeCaption);
    }
    pnlFooter = NewPanel("pnlFooter", QRect(5, 280, width - 12, 20), QStringLiteral("none"));
    // The module-data buttons live in the slot box, where Init moves them below the footer.
    for (QPushButton* button : {btnUpdatePrimaryModuleData, btnUpdateSecondaryModuleData}) {
        // The place is read first because setParent moves a widget to (0, 0) of its new parent.
        const QRect place = button->geometry();
        button->setParent(SlotFrame);
        button->setGeometry(place);
        // An explicit hide keeps the button hidden when the frame is shown; without it the button
        // would appear along with its parent.
        button->hide();
    }
}

QLabel* TModuleFrame::NewLabel(const QString& name, const QRect& bounds, const QString& text, QWidget* parent,
                               Qt::Alignment align) {
    auto* label = new QLabel(text, parent ? parent : SlotFrame);
    label->setObjectName(name);
    label->setGeometry(bounds);
    label->setAlignment(align);
    return label;
}

QCheckBox* TModuleFrame::NewCheckBox(const QString& name, const QRect& bounds, const QString& caption, bool captionLeft,
                                     QWidget* parent) {
    auto* box = new QCheckBox(caption, parent ? parent : SlotFrame);
    box->setObjectName(name);
    box->setGeometry(bounds);
    if (captionLeft) box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

QComboBox* TModuleFrame::NewComboBox(const QString& name, const QRect& bounds, const QStringList& items,
                                     QWidget* parent) {
    auto* box = new QComboBox(parent ? parent : SlotFrame);
    box->setObjectName(name);
    box->setGeometry(bounds);
    box->addItems(items);
    // Qt selects the first entry when items are added to an empty box, so the selection has to be
    // cleared after addItems.
    box->setCurrentIndex(-1);
    KeepComboTextFitted(box);
    return box;
}

TParamEdit* NewParamEdit(QWidget* parent, const QString& name, const QRect& bounds, const TEditDesign& design) {
    auto* edit = new TParamEdit(parent);
    // QRect() is null; applying it would shrink the edit to no size at all.
    if (!bounds.isNull()) edit->setGeometry(bounds);
    SetUpParamEdit(edit, name, design);
    return edit;
}

TParamEdit* TModuleFrame::NewEdit(const QString& name, const QRect& bounds, const TEditDesign& design,
                                  QWidget* parent) {
    return NewParamEdit(parent ? parent : SlotFrame, name, bounds, design);
}

QPushButton* TModuleFrame::NewButton(const QString& name, const QRect& bounds, const QString& caption,
                                     QWidget* parent) {
    auto* button = new QPushButton(caption, parent ? parent : SlotFrame);
    button->setObjectName(name);
    if (!bounds.isNull()) button->setGeometry(bounds);
    return button;
}

TColorPanel* TModuleFrame::NewPanel(const QString& name, const QRect& bounds, const QString& caption) {
    auto* panel = new TColorPanel(SlotFrame);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(bounds);
    panel->SetCaption(caption);
    return panel;
}

TModuleFrame::~TModuleFrame() {
    // The search is recursive, so edits inside nested widgets are found too. It works here because
    // Qt deletes the child widgets only after this body has run.
    for (TParamEdit* edit : findChildren<TParamEdit*>()) edit->OnApply = nullptr;
}

void TModuleFrame::ShowDeviceInWindowTitle() {
    if (Orvex2()) Orvex2()->ShowDeviceInTitle();
}

void TModuleFrame::Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                        int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                        bool bRunningOnWine) {
    TFrmTemplate::Init(ParentOrvex2, iModuleType, ParentCtrl, ParentAlign, iDevIdx, iSlotNr, iMapIdx, bImmediate,
                       bFWUpdatesEnabled, bRunningOnWine);
    SlotFrame->setTitle(QStringLiteral("   Slot ") + SlotStr() + QStringLiteral("   "));
}

// The change in width is taken before setFixedWidth alters width(). Going from 200 to 260 gives
// 60, so a panel of 188 becomes 248 and keeps its margins.
void TModuleFrame::SetFrameWidth(int width) {
    // The slot box fills the frame; type panel and footer are anchored on both sides.
    const int delta = width - this->width();
    setFixedWidth(width);
    FillWithSlotFrame();
    for (QWidget* panel : {static_cast<QWidget*>(pnlTypeFrame), static_cast<QWidget*>(pnlFooter)})
        panel->resize(panel->width() + delta, panel->height());
    // No layout manages the inner panel, so it has to be fitted again after the type frame has its
    // new width.
    if (pnlType) pnlType->setGeometry(pnlTypeFrame->contentsRect());
}

QSize TModuleFrame::sizeHint() const { return QSize(width(), FDesignHeight); }

void TModuleFrame::resizeEvent(QResizeEvent* event) {
    TFrmTemplate::resizeEvent(event);
    FillWithSlotFrame();
}

void TModuleFrame::FillWithSlotFrame() { SlotFrame->setGeometry(1, 5, width() - 2, height() - 5); }

void TModuleFrame::SetTypeCaption(const QString& caption) {
    pnlTypeFrame->SetCaption(caption);
    if (pnlType) pnlType->SetCaption(caption);
}

QString TModuleFrame::LogPrefix() const { return FrameLogPrefix(Name()); }

bool TModuleFrame::HasProtocol() const { return Orvex2() && Orvex2()->Protocol(); }

void TModuleFrame::Log(const QString& line) const {
    if (HasProtocol()) Orvex2()->Protocol()->Add(line);
}

void TModuleFrame::LogLines(const QStringList& lines) const {
    for (const QString& line : lines) Log(line);
}

// For results 0, 7, 0, 9 MakeEvery returns 9, while StopAtFirstFailure returns 7 and makes neither
// of the last two reads. An empty list returns 0.
int TModuleFrame::RunReads(std::initializer_list<std::function<int()>> reads, TReads rule) {
    int code = 0;
    for (const auto& read : reads) {
        const int r = read();
        if (r == 0) continue;
        code = r;
        if (rule == TReads::StopAtFirstFailure) break;
    }
    return code;
}

QString TModuleFrame::Decoded(int code) { return W::DecodedError(code); }

void TModuleFrame::LogHeader(const QString& title) const {
    LogLines({QString(), ProtocolRuleLine(), LogPrefix() + title, ProtocolRuleLine(), QString()});
}

QString TModuleFrame::InitializingTitle(const QString& device) {
    return QStringLiteral("   Initializing ") + device + QStringLiteral(" Device");
}

void TModuleFrame::LogReadDevice(const QStringList& valueLines) const {
    LogHeader(QStringLiteral("   Read Device : "));
    LogLines(valueLines);
    Log(QString());
}

void TModuleFrame::LogReadFailed(int code) const {
    const QString text = Decoded(code);
    Log(QString());
    Log(ProtocolRuleLine());
    Log(LogPrefix() + QStringLiteral("   Read Device failed (") + QString::number(code) +
        QStringLiteral(")"));
    Log(QStringLiteral("       i.e. \"") + text + QStringLiteral("\""));
    Log(ProtocolRuleLine());
    Log(QString());
}

QString TModuleFrame::SetFailedLine(int code) const { return CallFailedLine(QStringLiteral("SetParameters"), code); }

// Only composes the line; the caller logs it, which lets Apply place it within its own block.
QString TModuleFrame::CallFailedLine(const QString& call, int code) const {
    return LogPrefix() + QStringLiteral("   ") + call + QStringLiteral(" failed (") +
           QString::number(code) + QStringLiteral(") : ") + Quoted(Decoded(code));
}

// The text is appended directly after the word, so it must bring its own leading space. " Old"
// from a field row means that the edit is back at the value last read.
void TModuleFrame::LogVerbose(bool equalsOld, const QString& text) const {
    if (!Orvex2() || !Orvex2()->Verbose()) return;
    Log(LogPrefix() + (equalsOld ? QStringLiteral(" Old") : QStringLiteral(" New")) + text);
}

// The argument is returned so that CheckIfParamsChanged can pass it straight on. The flag is
// stored before CheckApplyHot runs, and false also clears the highlight.
bool TModuleFrame::MarkChanged(bool changed) {
    SetParamsChanged(changed);
    if (pnlType) pnlType->SetBorderColor(changed ? clChanged : clNone);
    if (Orvex2()) Orvex2()->CheckApplyHot();
    return changed;
}

// Needs the footer in its final place. With the footer at y 280 and 20 high, the first button goes
// to 324; the second is placed from the first one's new position, so the order matters.
void TModuleFrame::MoveModuleDataButtons() {
    btnUpdatePrimaryModuleData->move(pnlFooter->x(), pnlFooter->y() + pnlFooter->height() + 24);
    btnUpdateSecondaryModuleData->move(pnlFooter->x(),
                                       btnUpdatePrimaryModuleData->y() + btnUpdatePrimaryModuleData->height() + 1);
}

void TModuleFrame::EnableModuleDataButtons() {
    btnUpdatePrimaryModuleData->setEnabled(FWUpdatesEnabled() && Is1stWritable());
    // Has2ndModule is tested first, so Is2ndWritable is not asked about an absent module. Neither
    // line shows a hidden button.
    btnUpdateSecondaryModuleData->setEnabled(FWUpdatesEnabled() && Has2ndModule() && Is2ndWritable());
}

void TIntensityPark::Click() {
    if (!Parked()) {
        // Up to 0.05 the value would round to 0 per mille, leaving nothing to restore, so the
        // click is ignored.
        if (std::fabs(FEdit->Value()) <= 0.05) return;
        // 42.5 is kept as 425; the edit then shows 0 and is locked, and the default format gives
        // the caption "42.5%". That caption differs from the zero caption, which is what Parked()
        // tests.
        iDisabledIntensity = RoundHalfEven(FEdit->Value() * 10);
        FEdit->SetValue(0);
        FEdit->SetReadOnly(true);
        FButton->setText(QString::asprintf(FParkedFormat, iDisabledIntensity * 0.1));
    } else {
        // The edit must get the stored value before it is cleared on the next line, or it would be
        // restored to 0.
        FEdit->SetValue(iDisabledIntensity * 0.1);
        iDisabledIntensity = 0;
        FEdit->SetReadOnly(false);
        FButton->setText(FZeroCaption);
    }
    FEdit->DoApply();
}

// Changes only the edit and the caption and applies nothing. The caption is written in both cases
// because parks sharing the button also read their state from it.
void TIntensityPark::Show(int intensity) {
    const bool showsParked = iDisabledIntensity != 0 && intensity == 0;
    FEdit->SetValue(intensity / 10.0);
    FEdit->SetReadOnly(showsParked);
    FButton->setText(showsParked ? QString::asprintf(FParkedFormat, iDisabledIntensity * 0.1) : FZeroCaption);
}

// With 425 parked, an edited 0 and an old 300, Click unlocks the edit and restores 42.5, and
// Discard then sets 300. With an edited 425 and an old 0 it parks the 425, so the button can bring
// it back. In other cases the state stays. It has to run before the field is set back, since Click
// parks the value it finds in the edit.
void TIntensityPark::BeforeDiscard(int editedIntensity, int oldIntensity) {
    if ((Parked() && editedIntensity == 0 && oldIntensity > 0) || (!Parked() && editedIntensity > 0 && oldIntensity == 0))
        Click();
}
