#include "fitted_font.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// The combo box draws its entry a few pixels in from the edit field's ends; a check box its
// caption a little in from its own end.
constexpr int kComboTextPadding = 4;
constexpr int kCheckBoxTextPadding = 2;

double SizeOf(const QFont& font) { return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize(); }

QFont Resized(QFont font, double size) {
    if (font.pointSizeF() > 0) font.setPointSizeF(size);
    else font.setPixelSize(std::max(1, int(size)));
    return font;
}

bool Fits(const QFont& font, const QString& text, int width) {
    return QFontMetricsF(font).horizontalAdvance(text) <= width;
}

// Keeps a control's text in a font that fits the room the control gives it, following the
// parent's font otherwise; refits on the control's size, style and the program's font.
class TTextFitter : public QObject {
public:
    using TRoom = std::function<int(const QWidget* control)>;
    TTextFitter(QWidget* control, std::function<QString()> text, TRoom room)
        : QObject(control), FControl(control), FText(std::move(text)), FRoom(std::move(room)) {
        control->installEventFilter(this);
    }

    void Fit() {
        const QFont base = FControl->parentWidget() ? FControl->parentWidget()->font() : QFont();
        const QFont fitted = FittedFont(base, FText(), FRoom(FControl));
        if (FControl->font() != fitted) FControl->setFont(fitted);
        // A combo box's open list has room enough: its entries keep the parent's font.
        if (auto* box = qobject_cast<QComboBox*>(FControl); box && box->view()->font() != base)
            box->view()->setFont(base);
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
    QWidget* FControl;
    std::function<QString()> FText;
    TRoom FRoom;
};

int ComboTextRoom(const QWidget* control) {
    const auto* box = static_cast<const QComboBox*>(control);
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    return box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width() -
           kComboTextPadding;
}

int CheckBoxTextRoom(const QWidget* box) {
    const QStyle* style = box->style();
    return box->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) -
           style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) - kCheckBoxTextPadding;
}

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

void KeepComboTextFitted(QComboBox* box) {
    auto* fitter = new TTextFitter(box, [box] { return box->currentText(); }, ComboTextRoom);
    QObject::connect(box, &QComboBox::currentTextChanged, fitter, [fitter] { fitter->Fit(); });
    fitter->Fit();
}

void KeepCheckBoxTextFitted(QCheckBox* box) {
    (new TTextFitter(box, [box] { return box->text(); }, CheckBoxTextRoom))->Fit();
}
