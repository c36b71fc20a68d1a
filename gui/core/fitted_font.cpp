#include "fitted_font.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace {

// The combo box draws its entry a few pixels in from the edit field's ends.
constexpr int kComboTextPadding = 4;

double SizeOf(const QFont& font) { return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize(); }

QFont Resized(QFont font, double size) {
    if (font.pointSizeF() > 0) font.setPointSizeF(size);
    else font.setPixelSize(std::max(1, int(size)));
    return font;
}

bool Fits(const QFont& font, const QString& text, int width) {
    return QFontMetricsF(font).horizontalAdvance(text) <= width;
}

class TComboFitter : public QObject {
public:
    explicit TComboFitter(QComboBox* box) : QObject(box), FBox(box) {
        box->installEventFilter(this);
        connect(box, &QComboBox::currentTextChanged, this, [this] { Fit(); });
        Fit();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::StyleChange:
        case QEvent::ApplicationFontChange:
        case QEvent::ParentChange:
            Fit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Fit() {
        const QFont base = FBox->parentWidget() ? FBox->parentWidget()->font() : QFont();
        QStyleOptionComboBox option;
        option.initFrom(FBox);
        option.editable = FBox->isEditable();
        const QRect field =
            FBox->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, FBox);
        const QFont fitted = FittedFont(base, FBox->currentText(), field.width() - kComboTextPadding);
        if (FBox->font() != fitted) FBox->setFont(fitted);
        // The open list has room enough: its entries keep the parent's font.
        if (FBox->view()->font() != base) FBox->view()->setFont(base);
    }

    QComboBox* FBox;
};

}  // namespace

QFont FittedFont(const QFont& base, const QString& text, int width) {
    const double full = SizeOf(base);
    if (full <= 0 || Fits(base, text, width)) return base;
    const double smallest = full * kSmallestFittedFont;
    double size = full;
    QFont font = base;
    while (size - 0.5 >= smallest) {
        size -= 0.5;
        font = Resized(base, size);
        if (Fits(font, text, width)) return font;
    }
    return Resized(base, smallest);
}

void KeepComboTextFitted(QComboBox* box) { new TComboFitter(box); }
