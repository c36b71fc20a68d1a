#include "controls_param_edit.h"

#include "fitted_font.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kIntLimit = 2147483647.0;
constexpr int kSystemBorderHeight = 1;
// A line edit draws its text this far in from either end.
constexpr int kLineEditTextMargin = 2;

// Typed input follows the user's own number settings; shown values always use a point.
QChar UserDecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QChar('.') : point[0];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TNumEdit

TNumEdit::TNumEdit(QWidget* owner, bool isInteger)
    : QLineEdit(owner), FMinValue(kNaN), FMaxValue(kNaN), FIsInteger(isInteger) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FDigits = isInteger ? 0 : 3;
    FROPanel = new TColorPanel(this);
    FROPanel->SetColor(clBtnFace);
    FROPanel->SetBorderWidth(0);
    FROPanel->SetAlignment(Qt::AlignRight);
    FROPanel->hide();
    connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    SetValue(0);
    FRangeState = 0;
}

bool TNumEdit::UseMin() const { return !std::isnan(FMinValue); }
bool TNumEdit::UseMax() const { return !std::isnan(FMaxValue); }

double TNumEdit::Clipped(double v) const {
    if (std::isnan(v)) return v;
    if (UseMin() && v < FMinValue) v = FMinValue;
    if (UseMax() && v > FMaxValue) v = FMaxValue;
    return v;
}

double TNumEdit::Value() const {
    const double v = Clipped(FValue);
    if (!FIsInteger || std::isnan(v)) return v;
    return std::nearbyint(std::clamp(v, -kIntLimit, kIntLimit));  // halves to the even neighbour
}

void TNumEdit::SetValue(double value) {
    FEditBlocked = true;
    FValue = Clipped(value);
    UpdateText();
    FEditBlocked = false;
    UpdateState();  // reads the text back: the value is stored as shown
}

void TNumEdit::SetUnclippedValue(double value) {
    FValue = value;
    UpdateText();
}

// "-" alone means no value; text that is no number keeps the last value.
double TNumEdit::UnclippedValue() const {
    QString t = text().trimmed();
    if (t == QStringLiteral("-")) return kNaN;
    const qsizetype separator = t.indexOf(UserDecimalSeparator());
    if (separator >= 0) t[separator] = QChar('.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : FValue;
}

void TNumEdit::UpdateText() {
    FDoChange = false;
    setText(std::isnan(FValue) ? QStringLiteral("-") : QString::number(FValue, 'f', FDigits));
    FDoChange = true;
}

void TNumEdit::UpdateState() {
    const int old = FRangeState;
    FOnChangeSender = this;
    const double v = UnclippedValue();
    if (!std::isnan(v)) FRangeState = (UseMin() && v < FMinValue) ? -1 : (UseMax() && v > FMaxValue) ? 1 : 0;
    if (FRangeState != old && OnStateChange) OnStateChange(this);
    if (!FEditBlocked && FDoChange) FValue = v;
}

void TNumEdit::TextChanged() {
    FROPanel->SetCaption(text());
    UpdateState();
    if (!FEditBlocked && OnValue) OnValue(FOnChangeSender, Value());
}

void TNumEdit::SetDigits(int digits) {
    if (FIsInteger) return;
    FDigits = std::max(digits, 0);
    UpdateText();
}

void TNumEdit::SetMinValue(double value) {
    FMinValue = value;
    UpdateState();
}

void TNumEdit::SetMaxValue(double value) {
    FMaxValue = value;
    UpdateState();
}

void TNumEdit::SetUseMin(bool use) {
    if (!use) FMinValue = kNaN;
    else if (std::isnan(FMinValue)) FMinValue = 0;
    UpdateState();
}

void TNumEdit::SetUseMax(bool use) {
    if (!use) FMaxValue = kNaN;
    else if (std::isnan(FMaxValue)) FMaxValue = 0;
    UpdateState();
}

// The overlay hides the field; the field itself takes no input either, so a read-only value
// cannot change behind it.
void TNumEdit::SetReadOnly(bool readOnly) {
    FReadOnly = readOnly;
    setReadOnly(readOnly);
    FROPanel->setGeometry(rect());
    FROPanel->setVisible(readOnly);
}

void TNumEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    FROPanel->setGeometry(rect());
}

// Where a typed character lands: over a selection that is its start, while Qt's cursor
// position is the selection's end (a select-all then "-6" must give -6).
int TNumEdit::Caret() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

bool TNumEdit::Refuses(QChar c) {
    if (c >= QChar('0') && c <= QChar('9')) return false;
    if (c == QChar('+') || c == QChar('-')) return Caret() != 0;
    // The point, and the characters 37 to 40 that the field has always let through.
    return !(c == QChar('.') || (c.unicode() >= 37 && c.unicode() <= 40));
}

// At most one decimal separator: a new one replaces the old (and, like any typed character,
// the selection).
void TNumEdit::MoveDecimalSeparator(QChar separator) {
    if (hasSelectedText()) del();
    QString t = text();
    int caret = cursorPosition();
    const qsizetype old = t.indexOf(separator);
    if (old >= 0) {
        t.remove(old, 1);
        if (old < caret) --caret;
    }
    t.insert(caret, separator);
    setText(t);
    setCursorPosition(caret + 1);
}

void TNumEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool plainCharacter = typed.size() == 1 && typed[0].isPrint() &&
                                !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (plainCharacter && !isReadOnly()) {
        const QChar c = typed[0];
        if (c == UserDecimalSeparator()) {
            if (!FIsInteger && Caret() > 0) MoveDecimalSeparator(c);
            event->accept();
            return;
        }
        if (Refuses(c)) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// TParamEdit

TParamEdit::TParamEdit(QWidget* owner) : QWidget(owner) {
    FPanel = new TColorPanel(this);
    FPanel->setFrameShape(QFrame::Box);
    FPanel->SetColor(clWindow);
    FPanel->SetBorderWidth((4 * kSystemBorderHeight + 1) / 2);
    FEditor = new TFloatEdit(FPanel);
    FEditor->setFrame(false);
    FEditor->installEventFilter(this);
    connect(FEditor, &QLineEdit::textChanged, this, [this] { FitTextFonts(); });
    FEditor->OnStateChange = [this](QObject*) {
        const int state = FEditor->RangeState();
        FPanel->SetBorderColor(state < 0 ? clBelowMin : state > 0 ? clAboveMax : clNone);
    };
    FUnitLabel = new TColorPanel(FPanel);
    FUnitLabel->SetColor(clWindow);
    FUnitLabel->SetBorderWidth(0);
    FUnitLabel->setCursor(Qt::IBeamCursor);
    FUnitLabel->installEventFilter(this);
    FUp = new QToolButton(this);
    FUp->setArrowType(Qt::UpArrow);
    FDown = new QToolButton(this);
    FDown->setArrowType(Qt::DownArrow);
    // The arrows step at once; releasing the button over them reports the value and applies.
    for (QToolButton* arrow : {FUp, FDown}) {
        arrow->setFocusPolicy(Qt::NoFocus);
        const double direction = arrow == FUp ? +1 : -1;
        connect(arrow, &QToolButton::pressed, this, [this, direction] {
            if (!FReadOnly) FEditor->SetValue(FEditor->Value() + direction * FIncrement);
        });
        connect(arrow, &QToolButton::clicked, this, [this] {
            if (FReadOnly) return;
            ReportValue();
            DoApply(false);
        });
    }
    FEditor->SetMinValue(0);
    FEditor->SetMaxValue(1);
    const QFont f = font();
    FUnitWidth = 2 * std::abs(f.pointSize() > 0 ? f.pointSize() : f.pixelSize());
    resize(150, height());
    Layout();
}

// The editor loses its focus while its parents go away: no OnApply then.
TParamEdit::~TParamEdit() {
    OnApply = nullptr;
    FEditor->OnValue = nullptr;
    FEditor->OnStateChange = nullptr;
    FEditor->removeEventFilter(this);
    FUnitLabel->removeEventFilter(this);
}

void TParamEdit::SetIncrement(double increment) { FIncrement = increment == 0 ? 1 : increment; }

void TParamEdit::SetUnitWidth(int width) {
    FUnitWidth = std::max(width, 0);
    Layout();
}

void TParamEdit::SetParamUnit(const QString& unit) {
    FUnitLabel->SetCaption(QStringLiteral(" ") + unit.trimmed());
    FitTextFonts();
}

void TParamEdit::SetReadOnly(bool readOnly) {
    FReadOnly = readOnly;
    FEditor->SetReadOnly(readOnly);
    const int face = readOnly ? clBtnFace : clWindow;
    FPanel->SetColor(face);
    FUnitLabel->SetColor(face);
    Layout();
}

void TParamEdit::DoApply(bool finishing) {
    FFinishingEdit = finishing;
    if (OnApply) OnApply();
    FFinishingEdit = false;
}

void TParamEdit::Reapply(bool finishing) {
    FEditor->SetValue(FEditor->Value());
    DoApply(finishing);
}

void TParamEdit::ReportValue() {
    if (FEditor->OnValue) FEditor->OnValue(FEditor, FEditor->Value());
}

void TParamEdit::KeyAction(const std::function<void()>& work) {
    if (FBlockKey) return;  // an OnApply that processes messages must not start another
    FBlockKey = true;
    work();
    ReportValue();
    DoApply(false);
    FBlockKey = false;
}

bool TParamEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FUnitLabel && event->type() == QEvent::MouseButtonPress) {
        FEditor->end(false);
        FEditor->setFocus();
        return true;
    }
    if (watched != FEditor) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        // A context menu or another window taking the focus does not leave the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) Reapply(true);
        return false;
    }
    if (event->type() == QEvent::KeyPress) return EditorKey(static_cast<QKeyEvent*>(event));
    return false;
}

// True when the key was consumed.
bool TParamEdit::EditorKey(QKeyEvent* key) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        Reapply(true);
        return true;
    }
    if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && !FReadOnly) {
        const double step = key->key() == Qt::Key_Up ? FIncrement : -FIncrement;
        KeyAction([&] { FEditor->SetValue(FEditor->Value() + step); });
        return true;
    }
    if (key->modifiers() != Qt::ControlModifier) return false;
    switch (key->key()) {
    case Qt::Key_C:
        if (!FBlockKey) FEditor->copy();
        return true;
    case Qt::Key_V:
        // A read-only value takes no paste or cut.
        if (!FReadOnly)
            KeyAction([&] {
                FEditor->paste();
                FEditor->SetValue(FEditor->Value());
            });
        return true;
    case Qt::Key_X:
        if (!FReadOnly)
            KeyAction([&] {
                FEditor->cut();
                if (FEditor->text().isEmpty()) FEditor->SetValue(0);
                FEditor->SetValue(FEditor->Value());
            });
        return true;
    default:
        return false;
    }
}

void TParamEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void TParamEdit::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) Layout();
}

void TParamEdit::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Layout();
}

// The height follows the font; the arrows take the right end unless read-only or disabled.
void TParamEdit::Layout() {
    const int own = fontMetrics().height();
    const int system = QFontMetrics(QApplication::font()).height();
    const int h = own + std::min(own, system) / 4 + 1 + 4 * kSystemBorderHeight;
    if (height() != h) setFixedHeight(h);
    const int arrows = FReadOnly || !isEnabled() ? 0 : h * 4 / 5;
    FUp->setVisible(arrows > 0);
    FDown->setVisible(arrows > 0);
    FPanel->setGeometry(0, 0, std::max(width() - arrows, 0), h);
    const QRect inner = FPanel->InnerRect();
    const int unitWidth = std::min(FUnitWidth, std::max(inner.width(), 0));
    FUnitLabel->setGeometry(inner.right() + 1 - unitWidth, inner.top(), unitWidth, inner.height());
    FEditor->setGeometry(inner.left(), inner.top(), inner.width() - unitWidth, inner.height());
    FUp->setGeometry(width() - arrows, 0, arrows, h / 2);
    FDown->setGeometry(width() - arrows, h / 2, arrows, h - h / 2);
    FitTextFonts();
}

// Value and unit are shown in the edit's font, or a slightly smaller one where they would be cut off.
void TParamEdit::FitTextFonts() {
    const QMargins margins = FEditor->textMargins();
    const int room = FEditor->width() - margins.left() - margins.right() - 2 * kLineEditTextMargin;
    const QFont value = FittedFont(font(), FEditor->text(), room);
    if (FEditor->font() != value) FEditor->setFont(value);
    const QFont unit = FittedFont(font(), FUnitLabel->Caption(), FUnitLabel->contentsRect().width() - 1);
    if (FUnitLabel->font() != unit) FUnitLabel->setFont(unit);
}
