/*
 * Draws the main-clock and output-burst diagrams as images from calculated traces. A trace goes
 * through LayoutTrace, which turns its levels into line segments and placed texts without needing
 * a painter, and then through PaintTrace, which puts them on the image. The two diagram functions
 * depend on a fixed order: a text width sets the least sample count, the calculated names set the
 * label column, and both set the image size. A sample takes two pixels horizontally, so widths and
 * sample counts convert by that factor.
 */
#include "vis_drawing.h"

#include "core/number_rules.h"
#include "osc_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>

const char* const MainClockCaption = "   Main Clock Pattern";
const char* const NoBurstsNotice = "All burst lengths are 0: the sequencer sends no output pulses.";

namespace {

const char* const MainClockSampleText =
    "Active Slope :  on falling edge;   Base Clock Divider :  255;   Pre Sync :  255;";
const char* const MainClockColumnText = "Main Clock Composing:";
const char* const MainClockNotice =
    "(For more details refer to  chapter 4.3.3   of the  Orvex II  Manual.)";
const char* const OutputBurstsNotice =
    "(For more details refer to chapters  4.3.3, 4.3.4,  5.1.4 & 5.1.5  of the  Orvex II - Manual.)";
const char* const OutputBurstsColumnText = "Burst  1 = 1 pulse   (i.e. 123.45 ns)";

constexpr TColor Teal = 0x808000;
constexpr TColor GreyDark = 0x606060, GreyLight = 0xA0A0A0;

// The pen walk of one level sequence: moves and lines as segments.
class PenWalk {
public:
    explicit PenWalk(std::vector<TVisSegment>& out) : out_(out) {}
    void moveTo(QPoint p) { pos_ = p; }
    void lineTo(QPoint p) {
        out_.push_back({pos_, p});
        pos_ = p;
    }
    // Adds a segment without moving the pen, so a break stroke does not disturb the level line.
    void stroke(QPoint a, QPoint b) { out_.push_back({a, b}); }

private:
    std::vector<TVisSegment>& out_;
    QPoint pos_;
};

// Pixel rows of one trace. y grows downwards, so high is the smallest of the three levels; d is
// half the height of a break stroke.
struct RowY {
    int high, med, low, label, d;
};

void WalkLevels(const std::vector<TSignalLevel>& levels, bool startsLow, int t, const RowY& row,
                const TTraceGrid& g, const TVisPattern& vp,
                const std::function<int(const QString&)>& textWidth, std::vector<TVisSegment>& segs,
                std::vector<TVisText>& texts) {
    // The pen starts at the level given by startsLow, so a first sample at the other level draws
    // an edge at the left border.
    PenWalk pen(segs);
    int y = startsLow ? row.low : row.high;
    pen.moveTo({SampleX(g, 0), y});
    bool havePrev = false;
    int prevY = y;
    for (size_t i = 0; i < levels.size(); ++i) {
        const TSignalLevel lvl = levels[i];
        const int x = SampleX(g, int(i));
        switch (lvl) {
        case sigLow: y = row.low; break;
        case sigMed: y = row.med; break;
        case sigHigh: y = row.high; break;
        case sigBreak:
            if (havePrev && prevY > 0)
                y = prevY;
            break;
        default: break; // the level before stays
        }
        if (lvl != sigBreak) {
            // Runs level up to x first, so that the next line is a vertical edge. Changes into or
            // out of sigMed skip this and become slanted lines.
            if (i >= 1 && lvl != levels[i - 1] && lvl != sigMed && levels[i - 1] != sigMed)
                pen.lineTo({x, prevY});
            pen.lineTo({x, y});
        } else {
            const int py = havePrev ? prevY : y;
            const int xp = SampleX(g, int(i) - 1);
            // Two parallel strokes, on the sample before and on this one. The gap between them
            // stays open because the pen is moved to x, not drawn there.
            pen.stroke({xp - 2, py + 1 - row.d}, {xp + 2, py + 1 + row.d});
            pen.stroke({x - 2, py + 1 - row.d}, {x + 2, py + 1 + row.d});
            // Skip labels go to the top trace alone, centred on the break and found by its sample
            // index.
            if (t == 0) {
                QString label;
                for (const auto& e : vp.SkipLegend)
                    if (e.iPatternIdx == int(i)) {
                        label = QString::number(e.iValue) + QStringLiteral(" skipped");
                        break;
                    }
                if (!label.isEmpty())
                    texts.push_back({{x - textWidth(label) / 2, row.label}, label});
            }
            pen.moveTo({x, py});
        }
        prevY = y;
        havePrev = true;
    }
}

struct Measure {
    QFontMetrics fm;
    int width(const QString& s) const { return fm.horizontalAdvance(s); }
    int width(const char* s) const { return width(QString::fromUtf8(s)); }
    // The height of "WÄY|": the font's full line height, accents and descenders included.
    int textHeight() const { return fm.height(); }
    // Takes the widest of the sample text and both names of each trace, so short names do not
    // shrink the column below the sample.
    int labelColumn(const char* sample, const TVisPatternArray& vpa) const {
        int w = width(sample);
        for (const auto& vp : vpa)
            w = std::max({w, width(vp.strName1), width(vp.strName2)});
        return w;
    }
};

void DrawText(QPainter& painter, QPoint topLeft, const QString& text) {
    // drawText places the baseline, so the ascent is added to get there from the top-left corner.
    if (!text.isEmpty())
        painter.drawText(QPoint(topLeft.x(), topLeft.y() + painter.fontMetrics().ascent()), text);
}

// Image filled with the window colour, pen and font set as the diagrams start.
QImage StartImage(int width, int height, const TVisStyle& style) {
    // A QImage without width or height is null and cannot be painted on, hence at least one pixel
    // each way.
    QImage img(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    img.fill(style.Window);
    return img;
}

void PrepareTextPainter(QPainter& painter, const QFont& font, const TVisStyle& style) {
    painter.setFont(font);
    // Fills the window colour behind texts, which keeps them legible where they cross lines.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(style.Window);
    painter.setPen(style.WindowText);
}

void DrawTraces(QPainter& painter, const TVisPatternArray& vpa, size_t count, const TTraceGrid& g,
                const Measure& m, const TVisStyle& style) {
    auto tw = [&](const QString& s) { return m.width(s); };
    // count may stop short of the array: the burst diagram leaves out its last trace, whose marks
    // it draws itself.
    for (size_t t = 0; t < count && t < vpa.size(); ++t)
        PaintTrace(painter, LayoutTrace(vpa[t], int(t), g, tw), vpa[t], style);
}

} // namespace

QColor PlainColor(TColor c) {
    // Red is the lowest byte: Teal, 0x808000, becomes red 0, green 128 and blue 128.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QColor StyleColor(TColor c, const TVisStyle& style) {
    // The two system colours stand for style colours and must be caught before PlainColor would
    // split them into bytes.
    if (c == clSysWindow)
        return style.Window;
    if (c == clSysWindowText)
        return style.WindowText;
    return PlainColor(c);
}

int SampleX(const TTraceGrid& g, int i) {
    // With W = 200, sample 10 lies at x = 260. The images are W + 60 + 2N wide, which leaves 20
    // pixels free at the right.
    return g.W + 40 + 2 * i;
}

TTraceLayout LayoutTrace(const TVisPattern& vp, int t, const TTraceGrid& g,
                         const std::function<int(const QString&)>& textWidth) {
    // For t = 2 and H = 50 the levels lie at y = 110, 120 and 130; with labelLine 0.8 the skip
    // label lies at 140, and d is 8.
    const RowY row{RoundHalfEven((t + 0.2) * g.H), RoundHalfEven((t + 0.4) * g.H),
                   RoundHalfEven((t + 0.6) * g.H), RoundHalfEven((t + g.labelLine) * g.H), g.H / 6};
    TTraceLayout out;
    out.texts.push_back({{20, row.high}, vp.strName1});
    out.texts.push_back({{20, row.high + RoundHalfEven(g.T * 1.2)}, vp.strName2});
    WalkLevels(vp.Pattern, vp.bStartsLow, t, row, g, vp, textWidth, out.line, out.texts);
    if (!vp.Mask.empty())
        WalkLevels(vp.Mask, vp.bStartsLow, t, row, g, vp, textWidth, out.mask, out.texts);
    return out;
}

void PaintTrace(QPainter& painter, const TTraceLayout& layout, const TVisPattern& vp,
                const TVisStyle& style) {
    painter.setPen(QPen(StyleColor(vp.clPattern, style), 1));
    for (const auto& s : layout.line)
        painter.drawLine(s.from, s.to);
    // The mask is painted after the line and covers it where both run at the same level; the texts
    // come last.
    painter.setPen(QPen(PlainColor(vp.clMask), 1));
    for (const auto& s : layout.mask)
        painter.drawLine(s.from, s.to);
    painter.setPen(style.WindowText);
    for (const auto& tx : layout.texts)
        DrawText(painter, tx.topLeft, tx.text);
}

TVisDiagram DrawMainClockDiagram(const TCKG614Params& p, const TOscFrameState& f,
                                 const TVisStyle& style, const QFont& font) {
    const Measure m{QFontMetrics(font)};
    TVisDiagram dg;
    const int Ws = m.width(MainClockSampleText);
    // At two pixels a sample this makes the traces slightly wider than the sample text, which
    // keeps minWidth below maxWidth.
    const int min_len = Ws / 2 + 1;
    CalculateMainClockPattern(dg.traces, min_len, p, f);
    dg.N = int(dg.traces[0].Pattern.size());
    // Has to follow the calculation, since the trace names it measures are filled there.
    dg.W = m.labelColumn(MainClockColumnText, dg.traces);
    dg.T = m.textHeight();

    const int eraseHeight = 350;
    const int traces = int(dg.traces.size());
    // Four traces give H = 340 / 5 = 68, and the notice starts at y = 4 x 68 + 8 = 280.
    dg.H = (eraseHeight - 10) / (traces + 1);
    const int yNotice = traces * dg.H + 8;
    const int height = yNotice + RoundHalfEven(dg.T * 2.5);
    QImage img = StartImage(dg.W + 60 + 2 * dg.N, std::max(height, eraseHeight), style);
    {
        QPainter painter(&img);
        PrepareTextPainter(painter, font, style);
        DrawText(painter, {dg.W + 40, yNotice}, QString::fromLatin1(MainClockNotice));
        DrawTraces(painter, dg.traces, dg.traces.size(), TTraceGrid{dg.W, dg.H, dg.T, 0.8}, m, style);
    }
    // The canvas has at least eraseHeight rows; the copy ends below the notice. With T = 16 that
    // is 320 of 350 rows. The painter's block has ended, so the drawing is complete.
    dg.image = img.copy(0, 0, img.width(), height);
    dg.minWidth = dg.W + 100 + Ws;
    dg.maxWidth = dg.W + 100 + 2 * dg.N;
    dg.heightLow = 250;
    dg.heightHigh = 417;
    dg.heightLimitsToo = true;
    return dg;
}

TVisDiagram DrawOutputBurstsDiagram(const TCKG614Params& p, const TOscFrameState& f,
                                    const TVisStyle& style, const QFont& font) {
    const Measure m{QFontMetrics(font)};
    TVisDiagram dg;
    const int NZ = GetNonZeroBurstsCount(p);
    const int Wn = m.width(OutputBurstsNotice);
    const int min_len = Wn / 2 + 1;
    CalculateOutputBurstsPattern(dg.traces, min_len, p, f);
    dg.N = int(dg.traces[0].Pattern.size());
    dg.W = m.labelColumn(OutputBurstsColumnText, dg.traces);
    dg.T = m.textHeight();

    const int eraseHeight = 645;
    const int traces = int(dg.traces.size());
    // Twelve traces give H = 52, which puts the notice at y = 580 in the row of the last trace.
    dg.H = 635 / traces;
    dg.minWidth = dg.W + 100 + Wn;
    dg.maxWidth = dg.W + 100 + 2 * dg.N;
    dg.heightLow = 420;
    dg.heightHigh = 750;
    dg.heightLimitsToo = false;
    if (PulsesPerPeriod(p) <= 0) {
        // A module may report every burst empty: there is no sequence to draw, only the clock.
        dg.image = StartImage(dg.W + 60 + 2 * dg.N, 2 * dg.H + RoundHalfEven(dg.T * 2.5), style);
        QPainter painter(&dg.image);
        PrepareTextPainter(painter, font, style);
        DrawTraces(painter, dg.traces, 1, TTraceGrid{dg.W, dg.H, dg.T, 0.6}, m, style);
        DrawText(painter, {20, dg.H + 8}, QString::fromLatin1(NoBurstsNotice));
        return dg;
    }
    const int yNotice = (traces - 1) * dg.H + 8;
    const int height = yNotice + RoundHalfEven(dg.T * 3.7);
    QImage img = StartImage(dg.W + 60 + 2 * dg.N, std::max(height, eraseHeight), style);
    {
        QPainter painter(&img);
        PrepareTextPainter(painter, font, style);
        DrawText(painter, {dg.W + 40, yNotice}, QString::fromLatin1(OutputBurstsNotice));

        // Boundaries between bursts and periods, across the rows of traces 0 to 10.
        const auto& marks = dg.traces[11].Pattern;
        // For H = 52 the marks run from y = 3 to y = 564 and end above the period names at 582.
        const int yTop = RoundHalfEven(dg.H * 0.05), yBottom = RoundHalfEven(dg.H * 10.85);
        const QPen periodPen(PlainColor(Teal), 1, Qt::DashDotLine);
        const QPen burstPen(PlainColor(style.Dark ? GreyDark : GreyLight), 1, Qt::DotLine);
        // Drawn before the traces, so that the level lines lie over the marks.
        for (size_t s = 0; s < marks.size(); ++s) {
            if (marks[s] != sigBurst && marks[s] != sigPeriod)
                continue;
            const bool period = marks[s] == sigPeriod;
            painter.setPen(period ? periodPen : burstPen);
            // One pixel left of sample s, which keeps the mark off the vertical pulse edge at that
            // sample.
            const int x = dg.W + 39 + 2 * int(s);
            painter.drawLine(x, yBottom, x, yTop);
            // A second pixel column tells a period from a burst boundary; with one burst in use
            // there is nothing to tell apart.
            if (period && NZ > 1)
                painter.drawLine(x - 1, yBottom, x - 1, yTop);
        }
        DrawTraces(painter, dg.traces, 11, TTraceGrid{dg.W, dg.H, dg.T, 0.6}, m, style);

        painter.setPen(style.WindowText);
        const int yPeriod = RoundHalfEven(dg.H * 11.2);
        DrawText(painter, {20, yPeriod}, dg.traces[11].strName1);
        DrawText(painter, {20, yPeriod + RoundHalfEven(dg.T * 1.2)}, dg.traces[11].strName2);
    }
    dg.image = img.copy(0, 0, img.width(), height);
    return dg;
}
