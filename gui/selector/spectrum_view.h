// The selector frame's band display: the spectrum image and the hatched shapes that cover it
// outside the band; the frame handles their mouse events.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QMouseEvent;

// The spectrum image: one column per wavelength, the pump's toggle wavelength in fuchsia.
class TSpectrumImage : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;
    void SetColumns(std::vector<uint32_t> colors);
    const std::vector<uint32_t>& Columns() const { return FColumns; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    std::vector<uint32_t> FColumns;
};

// A hatched shape over the spectrum outside the band.
class TBandShape : public QWidget {
public:
    TBandShape(QWidget* parent, Qt::BrushStyle hatch) : QWidget(parent), FHatch(hatch) {}
    std::function<void()> OnMouseDown;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    Qt::BrushStyle FHatch;
};
