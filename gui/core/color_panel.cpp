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

void TColorPanel::SetCaption(const QString& caption) {
    FCaption = caption;
    update();
}

void TColorPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    const QColor border = FBorderColor == clNone ? palette().color(backgroundRole()) : ColorFromBGR(FBorderColor);
    for (int k = 0; k < FBorderWidth; ++k) {
        p.setPen(border);
        p.drawRect(rect().adjusted(k, k, -k - 1, -k - 1));
    }
    if (!FCaption.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, FCaption);
    }
}
