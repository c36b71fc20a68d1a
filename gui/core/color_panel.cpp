#include "color_panel.h"

#include <QPainter>

QColor ColorFromBGR(int color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

TColorPanel::TColorPanel(QWidget* owner) : QFrame(owner) {}

void TColorPanel::SetBorderColor(int color) {
    FBorderColor = color;
    update();
}

void TColorPanel::SetBorderWidth(int width) {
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
    FAlignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

QColor TColorPanel::FaceColor() const {
    if (FColor == clWindow) return palette().color(QPalette::Base);
    if (FColor == clBtnFace) return palette().color(QPalette::Button);
    return ColorFromBGR(FColor);
}

QColor TColorPanel::EdgeColor() const { return FBorderColor == clNone ? FaceColor() : ColorFromBGR(FBorderColor); }

QRect TColorPanel::InnerRect() const {
    return contentsRect().adjusted(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
}

void TColorPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect area = contentsRect();
    p.fillRect(area, EdgeColor());
    p.fillRect(InnerRect(), FaceColor());
    drawFrame(&p);
    if (FCaption.isEmpty()) return;
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(FCaption);
    const int top = area.top() + (area.height() - metrics.height()) / 2 - 1;
    int left = (area.left() + area.right() - textWidth) / 2;
    if (FAlignment & Qt::AlignLeft) left = area.left();
    else if (FAlignment & Qt::AlignRight) left = area.right() - textWidth - 1;
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(left, top, textWidth + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop, FCaption);
}
