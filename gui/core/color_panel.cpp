/*
 * Paints a panel with a coloured border and a caption that stays readable on whatever lies under
 * it. The setters store a value and call update(), so drawing happens later, in paintEvent, from
 * the stored fields. There the caption goes from fitted font to rectangle to colour, each step
 * needing the one before. Style colours are looked up in the palette at each paint, not stored.
 */
#include "color_panel.h"

#include "fitted_font.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

// Red is the lowest byte: 0x008CFF gives red 255, green 140, blue 0.
QColor ColorFromBGR(int color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }
int BGRFromColor(const QColor& color) { return color.red() | (color.green() << 8) | (color.blue() << 16); }

namespace {

// Relative luminance as the contrast rules for text define it.
double Luminance(const QColor& c) {
    // Undoes the sRGB gamma, because the weights below apply to linear light.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    // Black on white gives 1.05 / 0.05 = 21, equal colours give 1; the order of the two does not
    // matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TextColorOn(const QColor& background) {
    const QColor black(Qt::black), white(Qt::white);
    return ContrastRatio(background, black) >= ContrastRatio(background, white) ? black : white;
}

TColorPanel::TColorPanel(QWidget* owner) : QFrame(owner) {}

void TColorPanel::SetBorderColor(int color) {
    FBorderColor = color;
    update();
}

void TColorPanel::SetBorderWidth(int width) {
    // A negative width would make InnerRect larger than the panel's contents.
    FBorderWidth = width < 0 ? 0 : width;
    update();
}

void TColorPanel::SetColor(int color) {
    FColor = color;
    update();
}

void TColorPanel::SetCaption(const QString& caption) {
    FCaption = caption;
    update();
}

void TColorPanel::SetAlignment(Qt::Alignment alignment) {
    // Vertical flags are dropped; if no horizontal one is left, CaptionRect centres the text.
    FAlignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

QColor TColorPanel::FaceColor() const {
    // The codes must be caught before the conversion, which would turn -1 into plain white.
    if (FColor == clWindow) return palette().color(QPalette::Base);
    if (FColor == clBtnFace) return palette().color(QPalette::Button);
    return ColorFromBGR(FColor);
}

QColor TColorPanel::EdgeColor() const { return FBorderColor == clNone ? FaceColor() : ColorFromBGR(FBorderColor); }

QRect TColorPanel::InnerRect() const {
    return contentsRect().adjusted(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
}

QFont TColorPanel::CaptionFont() const { return FittedFont(font(), FCaption, contentsRect().width() - 2); }

QRect TColorPanel::CaptionRect() const { return CaptionRect(CaptionFont()); }

QRect TColorPanel::CaptionRect(const QFont& captionFont) const {
    const QRect area = contentsRect();
    const QFontMetrics metrics(captionFont);
    const int textWidth = metrics.horizontalAdvance(FCaption);
    const int top = area.top() + (area.height() - metrics.height()) / 2 - 1;
    // QRect::right() is left + width - 1. In an area 0..99 a text 40 wide starts at 29 when
    // centred and at 58 when right-aligned.
    int left = (area.left() + area.right() - textWidth) / 2;
    if (FAlignment & Qt::AlignLeft) left = area.left();
    else if (FAlignment & Qt::AlignRight) left = area.right() - textWidth - 1;
    return QRect(left, top, textWidth + 1, metrics.height());
}

QColor TColorPanel::CaptionColor() const { return CaptionColor(CaptionRect()); }

QColor TColorPanel::CaptionColor(const QRect& caption) const {
    // A caption reaching into a thick border may stand mostly on the border's colour.
    const QRect onInner = caption & InnerRect();
    // Areas are compared doubled to stay in whole numbers, in 64 bits against overflow. A caption
    // of 40 x 16 with 40 x 8 on the inside gives 640 >= 640 and still counts as on the face.
    const bool onFace = FBorderColor == clNone ||
                        2 * qint64(onInner.width()) * onInner.height() >= qint64(caption.width()) * caption.height();
    if (onFace && (FColor == clWindow || FColor == clBtnFace)) return palette().color(QPalette::WindowText);
    return TextColorOn(onFace ? FaceColor() : EdgeColor());
}

void TColorPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The edge colour fills everything first; the face then covers the inside and leaves the
    // border showing.
    p.fillRect(contentsRect(), EdgeColor());
    p.fillRect(InnerRect(), FaceColor());
    drawFrame(&p);
    if (FCaption.isEmpty()) return;
    // Fitting the font measures the caption: once per paint.
    const QFont captionFont = CaptionFont();
    const QRect caption = CaptionRect(captionFont);
    p.setPen(CaptionColor(caption));
    p.setFont(captionFont);
    p.drawText(caption, Qt::AlignLeft | Qt::AlignTop, FCaption);
}
