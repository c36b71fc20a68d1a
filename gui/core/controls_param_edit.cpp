#include "controls_param_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include <cmath>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TParamEdit::TParamEdit(QWidget* owner) : QWidget(owner) {
    FPanel = new TColorPanel(this);
    FEditor = new QLineEdit(FPanel);
    FEditor->setFrame(false);
    FEditor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FEditor->installEventFilter(this);
    FUnitLabel = new QLabel(FPanel);
    FUnitLabel->installEventFilter(this);
    FUp = new QToolButton(this);
    FUp->setArrowType(Qt::UpArrow);
    FDown = new QToolButton(this);
    FDown->setArrowType(Qt::DownArrow);
    connect(FUp, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(FDown, &QToolButton::clicked, this, [this] { Step(-1); });
    connect(FEditor, &QLineEdit::textChanged, this, [this] { Evaluate(); });
    resize(150, FEditor->sizeHint().height());
    UpdateText();
}

// The editor loses its focus while its parents go away: no OnApply then.
TParamEdit::~TParamEdit() {
    OnApply = nullptr;
    FEditor->removeEventFilter(this);
    FUnitLabel->removeEventFilter(this);
}

bool TParamEdit::UseMin() const { return !std::isnan(FMinValue); }
bool TParamEdit::UseMax() const { return !std::isnan(FMaxValue); }

double TParamEdit::Clipped(double v) const {
    if (std::isnan(v)) return v;
    if (UseMin() && v < FMinValue) v = FMinValue;
    if (UseMax() && v > FMaxValue) v = FMaxValue;
    return v;
}

double TParamEdit::Value() const { return Clipped(FValue); }

void TParamEdit::SetValue(double value) {
    FEditBlocked = true;
    FValue = Clipped(value);
    UpdateText();
    FEditBlocked = false;
    Evaluate();
}

void TParamEdit::UpdateText() {
    FDoChange = false;
    FEditor->setText(std::isnan(FValue) ? QStringLiteral("-") : QString::number(FValue, 'f', FDigits));
    FDoChange = true;
}

// Text that is no number keeps the last value; "-" alone means no value.
double TParamEdit::UnclippedValue() const {
    const QString text = FEditor->text().trimmed();
    if (text == QStringLiteral("-")) return kNaN;
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : FValue;
}

void TParamEdit::Evaluate() {
    const double v = UnclippedValue();
    if (!std::isnan(v)) {
        FRangeState = (UseMin() && v < FMinValue) ? -1 : (UseMax() && v > FMaxValue) ? 1 : 0;
        FPanel->SetBorderColor(FRangeState < 0 ? clBelowMin : FRangeState > 0 ? clAboveMax : clNone);
    }
    // Reading the text back stores the value as shown.
    if (!FEditBlocked && FDoChange) FValue = v;
}

void TParamEdit::SetDigits(int digits) {
    FDigits = digits < 0 ? 0 : digits;
    UpdateText();
}

void TParamEdit::SetIncrement(double increment) { FIncrement = increment == 0 ? 1 : increment; }

void TParamEdit::SetMinValue(double value) {
    FMinValue = value;
    Evaluate();
}

void TParamEdit::SetMaxValue(double value) {
    FMaxValue = value;
    Evaluate();
}

void TParamEdit::SetUseMin(bool use) {
    if (!use) FMinValue = kNaN;
    else if (std::isnan(FMinValue)) FMinValue = 0;
    Evaluate();
}

void TParamEdit::SetUseMax(bool use) {
    if (!use) FMaxValue = kNaN;
    else if (std::isnan(FMaxValue)) FMaxValue = 0;
    Evaluate();
}

void TParamEdit::SetUnitWidth(int width) {
    FUnitWidth = width < 0 ? 0 : width;
    Layout();
}

void TParamEdit::SetParamUnit(const QString& unit) { FUnitLabel->setText(QStringLiteral(" ") + unit.trimmed()); }

void TParamEdit::SetReadOnly(bool readOnly) {
    FReadOnly = readOnly;
    FEditor->setReadOnly(readOnly);
    FUp->setVisible(!readOnly);
    FDown->setVisible(!readOnly);
    Layout();
}

void TParamEdit::DoApply(bool finishing) {
    FFinishingEdit = finishing;
    if (OnApply) OnApply();
    FFinishingEdit = false;
}

// The value again from the text (clipped and re-formatted), then OnApply.
void TParamEdit::Reapply(bool finishing) {
    SetValue(Value());
    DoApply(finishing);
}

void TParamEdit::Step(double direction) {
    if (FReadOnly || FBlockKey) return;
    FBlockKey = true;
    SetValue(Value() + direction * FIncrement);
    DoApply();
    FBlockKey = false;
}

bool TParamEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FUnitLabel && event->type() == QEvent::MouseButtonPress) {
        FEditor->setFocus();
        FEditor->end(false);
        return true;
    }
    if (watched != FEditor) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        Reapply(true);
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        Reapply(false);
        return true;
    }
    if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && !FReadOnly) {
        Step(key->key() == Qt::Key_Up ? +1 : -1);
        return true;
    }
    const bool ctrlOnly = key->modifiers() == Qt::ControlModifier;
    if (ctrlOnly && (key->key() == Qt::Key_V || key->key() == Qt::Key_X) && !FReadOnly) {
        if (FBlockKey) return true;
        FBlockKey = true;
        if (key->key() == Qt::Key_V) {
            FEditor->paste();
        } else {
            FEditor->cut();
            if (FEditor->text().isEmpty()) SetValue(0);
        }
        Reapply(false);
        FBlockKey = false;
        return true;
    }
    // Digits, signs and the decimal point only; a sign only in front.
    const QString text = key->text();
    if (text.size() == 1 && text[0].isPrint() && !(key->modifiers() & Qt::ControlModifier)) {
        const QChar c = text[0];
        if (c.isDigit()) return false;
        if ((c == '+' || c == '-') && FEditor->cursorPosition() == 0) return false;
        if (c == '.' && FEditor->cursorPosition() > 0) {
            // At most one decimal point: a new one replaces the old.
            QString t = FEditor->text();
            int caret = FEditor->cursorPosition();
            const int old = t.indexOf('.');
            if (old >= 0) {
                t.remove(old, 1);
                if (old < caret) --caret;
            }
            t.insert(caret, '.');
            FEditor->setText(t);
            FEditor->setCursorPosition(caret + 1);
        }
        return true;
    }
    return false;
}

void TParamEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void TParamEdit::Layout() {
    const int h = height();
    const int arrows = FReadOnly || !isEnabled() ? 0 : h * 4 / 5;
    FPanel->setGeometry(0, 0, width() - arrows, h);
    FUnitLabel->setGeometry(FPanel->width() - FUnitWidth - 1, 1, FUnitWidth, h - 2);
    FEditor->setGeometry(1, 1, FPanel->width() - FUnitWidth - 2, h - 2);
    FUp->setGeometry(width() - arrows, 0, arrows, h / 2);
    FDown->setGeometry(width() - arrows, h / 2, arrows, h - h / 2);
}
