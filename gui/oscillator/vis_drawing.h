// Drawing of a trace array onto an image, as data first (segments and texts with their
// coordinates) and then onto a QPainter; the two oscillator diagrams built from it.
#pragma once

#include "vis_pattern.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <functional>
#include <vector>

class QPainter;

// The active style's real colours for the system colours, and whether it is the dark one.
struct TVisStyle {
    bool Dark = false;
    QColor Window = Qt::white;
    QColor WindowText = Qt::black;
};

QColor PlainColor(TColor c);                         // $00BBGGRR as it stands
QColor StyleColor(TColor c, const TVisStyle& style); // system colours through the style

struct TVisSegment {
    QPoint from, to;
};
struct TVisText {
    QPoint topLeft;
    QString text;
};

// One trace laid out: its two texts, the segments of its line (with the break strokes) and of
// its mask, and the skip labels of the top trace.
struct TTraceLayout {
    std::vector<TVisText> texts;
    std::vector<TVisSegment> line;
    std::vector<TVisSegment> mask;
};

struct TTraceGrid {
    int W = 0;             // label column width
    int H = 0;             // row height
    int T = 0;             // text height
    double labelLine = 0.8; // skip labels at Round((t + labelLine) x H)
};

int SampleX(const TTraceGrid& g, int i);
TTraceLayout LayoutTrace(const TVisPattern& vp, int t, const TTraceGrid& g,
                         const std::function<int(const QString&)>& textWidth);
// Line through the style, mask unchanged; texts in the painter's font on the window colour.
void PaintTrace(QPainter& painter, const TTraceLayout& layout, const TVisPattern& vp,
                const TVisStyle& style);

// A drawn diagram and the size limits its window takes.
struct TVisDiagram {
    QImage image;
    int W = 0, H = 0, T = 0, N = 0;
    int minWidth = 0, maxWidth = 0;
    int heightLow = 0, heightHigh = 0; // the window's present height is limited to these
    bool heightLimitsToo = false;      // and they become its minimum and maximum height
    TVisPatternArray traces;
};

// The main-clock diagram of the edited record.
TVisDiagram DrawMainClockDiagram(const TCKG614Params& p, const TOscFrameState& f,
                                 const TVisStyle& style, const QFont& font);
// The output-burst diagram of the edited record.
TVisDiagram DrawOutputBurstsDiagram(const TCKG614Params& p, const TOscFrameState& f,
                                    const TVisStyle& style, const QFont& font);

extern const char* const MainClockCaption;
// Shown in the output-burst window in place of the sequence when no burst has a length.
extern const char* const NoBurstsNotice;
