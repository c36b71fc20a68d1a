/*
 * Paints the band display and passes mouse events to optional callbacks, which are tested first
 * because calling an empty std::function throws. SetColumns replaces the colours and requests the
 * repaint that shows them.
 */
#include "spectrum_view.h"

#include <QMouseEvent>
#include <QPainter>

void TSpectrumImage::SetColumns(std::vector<uint32_t> colors) {
    FColumns = std::move(colors);
    update();
}

void TSpectrumImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (size_t x = 0; x < FColumns.size(); ++x) {
        const uint32_t c = FColumns[x];
        // Red sits in the lowest byte, the reverse of Qt's own packed order.
        p.setPen(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        p.drawLine(static_cast<int>(x), 0, static_cast<int>(x), height());
    }
}

void TSpectrumImage::mousePressEvent(QMouseEvent* e) {
    if (OnMouseDown) OnMouseDown(e);
}
void TSpectrumImage::mouseMoveEvent(QMouseEvent* e) {
    if (OnMouseMove) OnMouseMove(e);
}
void TSpectrumImage::mouseReleaseEvent(QMouseEvent* e) {
    if (OnMouseUp) OnMouseUp(e);
}

void TBandShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Window).darker(150), 2));
    p.setBrush(QBrush(palette().color(QPalette::Window), FHatch));
    // Inset by one pixel so the 2-pixel outline is not clipped.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

void TBandShape::mousePressEvent(QMouseEvent*) {
    if (OnMouseDown) OnMouseDown();
}
