/*
 * Draws the pulse shapes of the joined modules into one picture and shows a legend whose rows set
 * the visibility, colour and line width of the curves. Windows and rows share the one state behind
 * PFXCurvesState: JoinPulseShapes fills a module's part from the settings, LeavePulseShapes writes
 * it back, and LegendOfTag leads from a row's tag to its entry. A click in a row goes to a window
 * handler, which changes the state and then calls btnUpdateClick. DrawPulseShapes works from the
 * state it is handed, not from the controls. A module has to join before its rows are made,
 * because they take their values from the state.
 */
#include "frm_mirax_curves_vis.h"

#include "core/color_panel.h"
#include "core/command_line.h"
#include "core/controls_param_edit.h"
#include "core/fitted_font.h"
#include "param_frame.h"
#include "core/program_settings.h"

#include <QApplication>
#include <QColorDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Holds four rows: the last one starts at 5 + 3 * 21 = 68 and ends at 88. A taller row or a fifth
// one needs more height here.
constexpr int kLegendHeight = 90;
constexpr int kRowWidth = 154, kRowHeight = 20;
constexpr int kFirstRowLeft = 87, kFirstRowTop = 5;
constexpr int kPictureFillHeight = 645;

// Not owned; null stands for ProgramSettings(). Store() dereferences it on each call, so the
// object must live until it is replaced here.
QSettings* g_settings = nullptr;
bool g_sharedLoaded = false;

// Red goes into the lowest byte: red 0x11, green 0x22, blue 0x33 give 0x332211.
uint32_t BGROf(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

TCurveSettingsStore Store() {
    // The group is chosen once, by the style the program was started with.
    static const QString group = LegendSettingsGroup(ParseStartSwitches(ProgramArguments()).style);
    // The store is built anew on each call, so it follows a change of g_settings and of the
    // palette; only the group stays fixed.
    return TCurveSettingsStore(g_settings ? *g_settings : ProgramSettings(), group,
                               BGROf(QApplication::palette().color(QPalette::WindowText)));
}

// Takes just the legend part of each curve; the samples stay behind.
TPFXCurvesLegend LegendOf(const TPFXCurves& c) {
    return {c.Visible, c.CurvesSum, {c.Curve[0], c.Curve[1]}};
}

// The casts to the base limit each assignment to the legend fields. The samples and maxima in the
// curves stay untouched.
void SetLegend(TPFXCurves& c, const TPFXCurvesLegend& l) {
    c.Visible = l.Visible;
    static_cast<TCurveLegend&>(c.CurvesSum) = l.CurvesSum;
    static_cast<TCurveLegend&>(c.Curve[0]) = l.Curve[0];
    static_cast<TCurveLegend&>(c.Curve[1]) = l.Curve[1];
}

// The module and the place in it (0 its sum, 1 and 2 its curves) of a module row's tag.
int ModuleOfTag(int tag) { return (tag - 1) / 3; }
// Tags run in threes from 1: tag 6 gives module 5 / 3 = 1 and place 5 % 3 = 2, its second curve.
// Tag 0, the sum over all modules, does not fit this scheme (its place would be -1), so callers
// must sort it out first.
int PlaceOfTag(int tag) { return (tag - 1) % 3; }
bool IsModuleSumTag(int tag) { return tag > 0 && PlaceOfTag(tag) == 0; }

// The time labels' step, in steps of 5 ns, by the range shown.
int LabelStep(int rangeNs) {
    // The bounds are exclusive: a range of 55 ns gets step 2, a label every 10 ns, while 60 ns
    // already gets step 5, a label every 25 ns.
    const std::pair<int, int> steps[] = {{30, 1}, {60, 2}, {120, 5}, {240, 10}, {480, 20}, {960, 50}};
    for (const auto& [below, step] : steps)
        if (rangeNs < below) return step;
    return 100;
}

}  // namespace

// ---- the shared state ---------------------------------------------------------------------------

TPFXCurvesState& PFXCurvesState() {
    static TPFXCurvesState state;
    return state;
}

// Clearing the flag makes the next JoinPulseShapes read the shared settings again. Modules that
// have already joined keep the legends they have.
void UseCurveSettings(QSettings* settings) {
    g_settings = settings;
    g_sharedLoaded = false;
}

// The module number m only selects the stored legend; the module's place in the state is the end
// of the list. Shared settings are read by the first join alone, so that later joins do not
// overwrite what the user has changed since.
void JoinPulseShapes(int m) {
    TPFXCurvesState& s = PFXCurvesState();
    TCurveSettingsStore store = Store();
    if (!g_sharedLoaded) {
        s.Shared = store.LoadShared();
        g_sharedLoaded = true;
    }
    TPFXCurves curves;
    SetLegend(curves, store.LoadModule(m));
    s.Curves.push_back(curves);
}

// Here position is the place in the list and m the number under which the legend is stored. An
// unknown position does nothing. The shared settings are written only with the last module.
// Erasing moves later modules down one place, so tags above that place then lead to other entries.
void LeavePulseShapes(size_t position, int m) {
    TPFXCurvesState& s = PFXCurvesState();
    if (position >= s.Curves.size()) return;
    const bool last = s.Curves.size() == 1;
    Store().Store(m, LegendOf(s.Curves[position]), last ? &s.Shared : nullptr);
    s.Curves.erase(s.Curves.begin() + std::ptrdiff_t(position));
}

// Null for a negative tag or one beyond the joined modules. The result points into the Curves
// vector unless the tag is 0, so it must not be kept across a join or leave, which can move the
// entries.
TCurveLegend* LegendOfTag(int tag) {
    TPFXCurvesState& s = PFXCurvesState();
    if (tag == 0) return &s.Shared.AllCurvesSum;
    if (tag < 0 || size_t(ModuleOfTag(tag)) >= s.Curves.size()) return nullptr;
    TPFXCurves& c = s.Curves[size_t(ModuleOfTag(tag))];
    return PlaceOfTag(tag) == 0 ? static_cast<TCurveLegend*>(&c.CurvesSum) : &c.Curve[PlaceOfTag(tag) - 1];
}

// ---- the drawing --------------------------------------------------------------------------------

void DrawPulseShapes(QImage& picture, QSize size, const TPFXCurvesState& state, const QFont& font,
                     const TPlotStyle& style) {
    QPainter p(&picture);
    p.setFont(font);
    const QFontMetrics fm(font);
    const int th = fm.height();
    const int w99 = fm.horizontalAdvance(QStringLiteral("9.9"));
    const int w999 = fm.horizontalAdvance(QStringLiteral("999"));
    const int width = size.width(), height = size.height();
    p.fillRect(QRect(0, 0, width, kPictureFillHeight), style.window);

    // Vertical scale: steps of 0.2 V up to the largest value plus 0.25 V, at least 1 V.
    const TCurve& all = state.AllSum;
    // With a maximum of 1.3 V, vmax is 1.55 and H = floor(7.75) = 7, so the scale ends at 1.4 V.
    // Rounding down loses less than one step of 0.2 V, which the added 0.25 V covers. The minimum
    // of 1 V keeps H at 5 or more, so the division below is safe from zero.
    const double vmax = std::max(all.MaxVal + 0.25, 1.0);
    const int H = int(std::floor(5 * vmax));
    // Whole pixels per step keep the grid even: a height of 400 gives 325 / 7, rounded to 46, and
    // a plot 322 pixels high. In a very low window the step stays at one pixel.
    const int c = std::max(1, RoundHalfEven(double(height - 75) / H));
    const int plotHeight = c * H;
    const double pixelsPerVolt = 5.0 * c;
    // Horizontal scale: steps of 5 ns up to the largest time base plus 6 %. Without any time
    // base there is still one step to divide by.
    const int J = RoundHalfEven(all.MaxTBVal * 1.06);
    // A time base of 100 ns gives J = 106, e = 21 steps and a range of 105 ns. At a width of 800
    // each step is 700 / 21, rounded to 33 pixels.
    const int e = std::max(1, RoundHalfEven(J / 5.0));
    const int rangeNs = 5 * e;
    const int f = std::max(1, RoundHalfEven(double(width - 100) / e));
    const int plotWidth = f * e;
    // The samples lie 0.1 ns apart, ten to the nanosecond: with f = 33 a point advances 0.66
    // pixels, and point 1050 falls on 105 ns, the right edge.
    const double pixelsPerPoint = f / 5.0 / 10.0;
    const int labelStep = LabelStep(rangeNs);

    const int y0 = height - (height - plotHeight) / 2;
    const int ytop = y0 - plotHeight;
    // Three fifths of the spare width go to the left, where the volt labels stand.
    const int x0 = (width - plotWidth) * 3 / 5;
    const int x1 = x0 + plotWidth;
    const QColor minor = ColorFromBGR(style.dark ? 0x272727 : 0xD8D8D8);
    const QColor major = ColorFromBGR(style.dark ? 0x5F5F5F : 0xA0A0A0);
    const auto line = [&](const QColor& colour, int xa, int ya, int xb, int yb) {
        p.setPen(QPen(colour, 1, Qt::SolidLine));
        p.drawLine(xa, ya, xb, yb);
    };
    // Texts by their top left corner, or centred on x.
    const auto text = [&](int x, int y, const QString& s) {
        p.setPen(style.windowText);
        p.drawText(x, y + fm.ascent(), s);
    };
    const auto centred = [&](int x, int y, const QString& s) { text(x - fm.horizontalAdvance(s) / 2, y, s); };
    // Labels end 3 pixels before the major lines, which reach 9 pixels beyond the plot on either
    // side.
    const int voltLabelX = x0 - 9 - w99 - 3;

    text(voltLabelX, ytop - 9 - th, QStringLiteral("  V"));
    text(voltLabelX, y0 - th / 2, QString::asprintf("%3.1f", 0.0));
    centred(x0, y0 + 11, QStringLiteral("0"));
    text(x1 + w999 / 2 + 3, y0 + 11, QStringLiteral("ns"));
    line(major, x0 - 9, y0, x1 + 9, y0);
    // Every fifth step is a full volt and gets a label and a long, stronger line; k = 5 prints
    // 1.0.
    for (int k = 1; k <= H; ++k) {
        const int y = y0 - k * c;
        if (k % 5 != 0) {
            line(minor, x0, y, x1, y);
        } else {
            text(voltLabelX, y - th / 2, QString::asprintf("%3.1f", k / 5.0));
            line(major, x0 - 9, y, x1 + 9, y);
        }
    }
    line(major, x0, y0 + 9, x0, ytop - 9);
    for (int t = 1; t <= e; ++t) {
        const int x = x0 + t * f;
        if (t % labelStep != 0) {
            line(minor, x, y0, x, ytop);
        } else {
            centred(x, y0 + 11, QString::number(5 * t));
            line(major, x, y0 + 9, x, ytop - 9);
        }
    }

    // The curves up to the end of the range, never past their last point.
    const int points = PolylinePoints(rangeNs);
    // Samples 0 to points are both included, hence points + 1 vertices. Larger voltages lie
    // higher, so they are subtracted from y0. A width below 1 is drawn as 1.
    const auto polyline = [&](const TCurve& curve, const TCurveLegend& legend) {
        QPolygon poly;
        poly.reserve(points + 1);
        for (int i = 0; i <= points; ++i)
            poly << QPoint(x0 + RoundHalfEven(i * pixelsPerPoint), y0 - RoundHalfEven(curve.Data[size_t(i)] * pixelsPerVolt));
        p.setPen(QPen(ColorFromBGR(int(legend.CrvColor)), std::max(1, legend.LineWidth), Qt::SolidLine));
        p.drawPolyline(poly);
    };
    // What is drawn later covers what came before, so the order runs from the overall sum through
    // the module sums to the single curves. Both module loops run backwards, which leaves the
    // first curve of the first module on top. A hidden module hides its sum and curves whatever
    // their own flags say.
    if (state.Shared.AllCurvesSum.Visible) polyline(all, state.Shared.AllCurvesSum);
    for (auto m = state.Curves.rbegin(); m != state.Curves.rend(); ++m)
        if (m->Visible && m->CurvesSum.Visible) polyline(m->CurvesSum, m->CurvesSum);
    for (auto m = state.Curves.rbegin(); m != state.Curves.rend(); ++m)
        for (int j = 1; j >= 0; --j)
            if (m->Visible && m->Curve[j].Visible) polyline(m->Curve[j], m->Curve[j]);

    const double saturation = state.Shared.fTBXSaturation;
    // Drawn only if it lies below the top of the plot. With 230 pixels per volt and a plot of 322
    // pixels, 1.2 V lies 276 pixels above the zero line and shows, while 1.5 V would need 345 and
    // is left out.
    if (plotHeight > saturation * pixelsPerVolt) {
        p.setPen(QPen(ColorFromBGR(int(state.Shared.clTBXSaturation)), 1, Qt::DotLine));
        const int y = RoundHalfEven(y0 - saturation * pixelsPerVolt);
        p.drawLine(x0 - 9, y, x1 + 9, y);
    }
}

// ---- TUpDown ------------------------------------------------------------------------------------

TUpDown::TUpDown(QWidget* parent, int minimum, int maximum, int position)
    : QWidget(parent), btnUp(new QToolButton(this)), btnDown(new QToolButton(this)), FMinimum(minimum),
      FMaximum(maximum), FPosition(std::clamp(position, minimum, maximum)) {
    btnUp->setArrowType(Qt::UpArrow);
    btnDown->setArrowType(Qt::DownArrow);
    connect(btnUp, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(btnDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

// Does not call OnChangingEx, so showing a stored value cannot trigger a change or a redraw.
void TUpDown::SetPosition(int position) { FPosition = std::clamp(position, FMinimum, FMaximum); }

// At either end of the range nothing happens and nobody is asked. Otherwise OnChangingEx is called
// while FPosition still holds the old value, and returning false keeps it; without a callback the
// step is accepted.
void TUpDown::Step(int direction) {
    const int next = std::clamp(FPosition + direction, FMinimum, FMaximum);
    if (next == FPosition) return;
    if (OnChangingEx && !OnChangingEx(next, direction)) return;
    FPosition = next;
}

void TUpDown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    btnUp->setGeometry(0, 0, width(), height() / 2);
    // The lower button takes the odd pixel: a height of 15 is split into 7 and 8.
    btnDown->setGeometry(0, height() / 2, width(), height() - height() / 2);
}

// ---- TPanelCurveLegend --------------------------------------------------------------------------

TPanelCurveLegend::TPanelCurveLegend(QWidget* owner, int tagValue, const QString& title)
    : QFrame(owner), FTag(tagValue) {
    setObjectName(QStringLiteral("pclLegend%1").arg(tagValue));
    resize(kRowWidth, kRowHeight);
    chkMdlVisible = new QCheckBox(this);
    chkMdlVisible->setGeometry(3, 1, 16, 18);
    // Only a module's sum row carries the switch for the whole module; in other rows the box
    // exists but stays hidden.
    chkMdlVisible->setVisible(IsModuleSumTag(tagValue));
    chkCrvVisible = new QCheckBox(title, this);
    chkCrvVisible->setGeometry(22, 1, 90, 18);
    chkCrvVisible->setLayoutDirection(Qt::RightToLeft);
    pnlColor = new QFrame(this);
    pnlColor->setGeometry(chkCrvVisible->x() + chkCrvVisible->width() + 5, 2, 22, 16);
    pnlColor->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlColor->setLineWidth(2);
    shpColor = new QFrame(pnlColor);
    shpColor->setGeometry(pnlColor->contentsRect());
    shpColor->setAutoFillBackground(true);
    updnCtrl = new TUpDown(this, 1, 10, 1);
    updnCtrl->setGeometry(pnlColor->x() + pnlColor->width(), 2, 10, 16);
    ShowSettings();

    // The row reports to the pulse-shape window it stands in.
    if (TFrmMiraxCurvesVis* w = Window()) {
        // Uses clicked, which setChecked does not emit, so ShowSettings can set the boxes without
        // running the handlers. The window is looked up once, here: a row must be created inside
        // its window or it stays unconnected.
        connect(chkCrvVisible, &QCheckBox::clicked, w, [w, this] { w->chkCrvVisibleClick(this); });
        connect(chkMdlVisible, &QCheckBox::clicked, w, [w, this] { w->chkMdlVisibleClick(this); });
        updnCtrl->OnChangingEx = [w, this](int position, int direction) {
            return w->updnCtrlChangingEx(this, position, direction);
        };
        pnlColor->installEventFilter(this);
        // The colour area lies on top of the panel and receives the mouse itself, so both need the
        // filter.
        shpColor->installEventFilter(this);
    }
}

TFrmMiraxCurvesVis* TPanelCurveLegend::Window() const { return qobject_cast<TFrmMiraxCurvesVis*>(window()); }

void TPanelCurveLegend::ShowSettings() {
    const TCurveLegend* l = LegendOfTag(FTag);
    if (!l) return;
    chkCrvVisible->setChecked(l->Visible);
    // The index is valid here because LegendOfTag has already found the module.
    if (IsModuleSumTag(FTag)) chkMdlVisible->setChecked(PFXCurvesState().Curves[size_t(ModuleOfTag(FTag))].Visible);
    SetColor(l->CrvColor);
    updnCtrl->SetPosition(l->LineWidth);
}

void TPanelCurveLegend::SetColor(uint32_t color) {
    QPalette palette = shpColor->palette();
    palette.setColor(QPalette::Window, ColorFromBGR(int(color)));
    shpColor->setPalette(palette);
}

bool TPanelCurveLegend::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && (watched == pnlColor || watched == shpColor)) {
        // A greyed-out colour field takes no click.
        if (!pnlColor->isEnabled()) return true;
        if (TFrmMiraxCurvesVis* w = Window()) {
            if (watched == shpColor)
                w->shpColorMouseUp(this);
            else
                w->pnlColorClick(this);
        }
        // Consumes the release, so neither the panel nor the colour area handles it further.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// ---- TFrmMiraxCurvesVis -------------------------------------------------------------------------

TFrmMiraxCurvesVis::TFrmMiraxCurvesVis(QWidget* owner) : TFrmSignalVisualisation(owner) {
    setObjectName(QStringLiteral("FrmMiraxCurvesVis"));
    // The attenuation box and the saturation edit take their values from here during construction,
    // so the shared settings should be loaded by then.
    const TSharedCurveSettings& shared = PFXCurvesState().Shared;
    pnlLegend = new QFrame(pnlVisualisation);
    pnlLegend->setObjectName(QStringLiteral("pnlLegend"));
    pnlLegend->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblLegendTitle = new QLabel(QStringLiteral("Legend:"), pnlLegend);
    QFont bold = lblLegendTitle->font();
    bold.setBold(true);
    lblLegendTitle->setFont(bold);
    lblLegendTitle->setGeometry(7, 5, 55, 20);
    lblLegendTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    chkAttenuated = new QCheckBox(QStringLiteral("Ext. Att.: "), pnlLegend);
    chkAttenuated->setLayoutDirection(Qt::RightToLeft);
    chkAttenuated->setGeometry(7, lblLegendTitle->y() + lblLegendTitle->height() + 1, 72, 20);
    KeepCheckBoxTextFitted(chkAttenuated);
    chkAttenuated->setChecked(shared.bShowAttenuated);
    connect(chkAttenuated, &QCheckBox::clicked, this, [this] { chkAttenuatedClick(); });
    const TPanelCurveLegend* first = NewRow(0, QStringLiteral("All PFX Sum"), 0, 0);
    lblSaturationTitle = new QLabel(QStringLiteral(" TBX-Sat.:"), pnlLegend);
    // Title and edit close up, so that the edit's whole height stays inside the legend.
    lblSaturationTitle->setGeometry(7, first->y() + 2 * first->height() + 2, chkAttenuated->width(), 14);
    lblSaturationTitle->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    pedSaturation = new TParamEdit(pnlLegend);
    SetUpParamEdit(pedSaturation, QStringLiteral("peTBX_Sat"),
                   {.digits = 2, .value = shared.fTBXSaturation, .increment = 0.05, .minimum = 0, .maximum = 9.95,
                    .unit = QStringLiteral("V"), .unitWidth = 12});
    pedSaturation->setGeometry(7, lblSaturationTitle->y() + lblSaturationTitle->height() + 1,
                               lblSaturationTitle->width(), lblSaturationTitle->height());
    pedSaturation->OnApply = [this] { pedSaturationApply(); };

    scrlbxVisualisation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrlbxVisualisation->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Works on colours with red in the low byte, as the state holds them. An empty result means
    // that the dialog was cancelled. Being a replaceable callback, it lets the colour come from
    // somewhere other than the dialog.
    PickColor = [this](uint32_t current) -> std::optional<uint32_t> {
        QColorDialog* dialog = DlgPickColor();
        dialog->setCurrentColor(ColorFromBGR(int(current)));
        if (dialog->exec() != QDialog::Accepted) return std::nullopt;
        return BGROf(dialog->currentColor());
    };
}

TFrmMiraxCurvesVis::~TFrmMiraxCurvesVis() {
    // Cut off first, so that the edit cannot call back into the window while it is being deleted.
    pedSaturation->OnApply = nullptr;
    delete pnlLegend;  // the rows go with it
    pclLegend.clear();
}

// The legend panel owns the row; pclLegend only points to it, indexed by tag, with null in the
// gaps. Column 1, row 1 lands at x = 87 + 157 = 244 and y = 5 + 21 = 26.
TPanelCurveLegend* TFrmMiraxCurvesVis::NewRow(int tag, const QString& title, int column, int rowOfColumn) {
    auto* row = new TPanelCurveLegend(pnlLegend, tag, title);
    row->move(kFirstRowLeft + (kRowWidth + 3) * column, kFirstRowTop + (kRowHeight + 1) * rowOfColumn);
    if (pclLegend.size() <= size_t(tag)) pclLegend.resize(size_t(tag) + 1, nullptr);
    pclLegend[size_t(tag)] = row;
    // A child added to a panel that is already visible stays hidden until it is shown.
    row->show();
    return row;
}

TPanelCurveLegend* TFrmMiraxCurvesVis::Row(int tag) const {
    return tag >= 0 && size_t(tag) < pclLegend.size() ? pclLegend[size_t(tag)] : nullptr;
}

// Module 1 gets tags 4 to 6 in the second column, titled PFX 2 Sum, Curve 3 and Curve 4. Row 0 of
// the grid is left to the overall sum. If the module is not in the state, its rows start greyed
// out.
void TFrmMiraxCurvesVis::AddModuleRows(int m) {
    const int sum = 3 * m + 1;
    NewRow(sum, QStringLiteral("  PFX %1 Sum").arg(m + 1), m, 1);
    NewRow(sum + 1, QStringLiteral("         Curve %1").arg(2 * m + 1), m, 2);
    NewRow(sum + 2, QStringLiteral("         Curve %1").arg(2 * m + 2), m, 3);
    const auto& curves = PFXCurvesState().Curves;
    EnableModuleRows(sum, size_t(m) < curves.size() && curves[size_t(m)].Visible);
}

// Missing rows are harmless, as deleting null does nothing. Entries are set to null rather than
// erased, because the index is the tag; only empty places at the end are cut off. Removing module
// 1 from tags 0 to 6 leaves a size of 4.
void TFrmMiraxCurvesVis::RemoveModuleRows(int m) {
    for (int tag = 3 * m + 1; tag <= 3 * m + 3; ++tag) {
        delete Row(tag);
        if (size_t(tag) < pclLegend.size()) pclLegend[size_t(tag)] = nullptr;
    }
    while (!pclLegend.empty() && !pclLegend.back()) pclLegend.pop_back();
}

// The sum row is greyed out control by control, because its chkMdlVisible must stay usable to
// switch the module on again. The two curve rows have no such box and are disabled whole.
void TFrmMiraxCurvesVis::EnableModuleRows(int sumRow, bool enabled) {
    if (TPanelCurveLegend* sum = Row(sumRow)) {
        sum->chkCrvVisible->setEnabled(enabled);
        sum->pnlColor->setEnabled(enabled);
        sum->updnCtrl->setEnabled(enabled);
    }
    for (int tag : {sumRow + 1, sumRow + 2})
        if (TPanelCurveLegend* row = Row(tag)) row->setEnabled(enabled);
}

void TFrmMiraxCurvesVis::DrawCurves(const TPlotStyle& style) {
    // Shown first, so that the picture's visible part has its size.
    if (!isVisible()) show();
    // The picture takes the size of the visible part before it is drawn, so the scales are
    // computed for exactly the area on screen.
    img->resize(scrlbxVisualisation->viewport()->size());
    DrawPulseShapes(img->Picture(), img->size(), PFXCurvesState(), img->font(), style);
    img->update();
    setWindowTitle(QStringLiteral("   QTL 250 -  Resulting Pulseshapes:"));
    SetShowMode(smTimeLine);
}

void TFrmMiraxCurvesVis::chkCrvVisibleClick(TPanelCurveLegend* row) {
    if (TCurveLegend* l = LegendOfTag(row->Tag())) l->Visible = row->chkCrvVisible->isChecked();
    btnUpdateClick();
}

void TFrmMiraxCurvesVis::chkMdlVisibleClick(TPanelCurveLegend* row) {
    auto& curves = PFXCurvesState().Curves;
    const int tag = row->Tag();
    if (IsModuleSumTag(tag) && size_t(ModuleOfTag(tag)) < curves.size()) {
        // Only the module's flag changes. The flags of its sum and curves are kept, so the former
        // selection returns when the module is shown again.
        curves[size_t(ModuleOfTag(tag))].Visible = row->chkMdlVisible->isChecked();
        EnableModuleRows(tag, row->chkMdlVisible->isChecked());
    }
    btnUpdateClick();
}

void TFrmMiraxCurvesVis::pnlColorClick(TPanelCurveLegend* row) {
    TCurveLegend* l = LegendOfTag(row->Tag());
    if (!l || !PickColor) return;
    const std::optional<uint32_t> color = PickColor(l->CrvColor);
    // A cancelled choice leaves state and row as they were and skips the redraw.
    if (!color) return;
    l->CrvColor = *color;
    row->SetColor(*color);
    btnUpdateClick();
}

// Runs before the control has taken the new position, so the width comes from newPosition.
// Returning true lets TUpDown accept the step; the redraw already finds the new width in the
// state.
bool TFrmMiraxCurvesVis::updnCtrlChangingEx(TPanelCurveLegend* row, int newPosition, int direction) {
    if (direction == 0) return false;
    if (TCurveLegend* l = LegendOfTag(row->Tag())) l->LineWidth = std::clamp(newPosition, 1, 10);
    btnUpdateClick();
    return true;
}

void TFrmMiraxCurvesVis::chkAttenuatedClick() {
    PFXCurvesState().Shared.bShowAttenuated = chkAttenuated->isChecked();
    btnUpdateClick();
}

void TFrmMiraxCurvesVis::pedSaturationApply() {
    double& saturation = PFXCurvesState().Shared.fTBXSaturation;
    // An entry that is not a number is replaced by the last good value, without a redraw.
    if (std::isnan(pedSaturation->Value())) {
        pedSaturation->SetValue(saturation);
        return;
    }
    saturation = pedSaturation->Value();
    btnUpdateClick();
}

void TFrmMiraxCurvesVis::resizeEvent(QResizeEvent* event) {
    TFrmSignalVisualisation::resizeEvent(event);
    const QRect area = pnlVisualisation->rect();
    // The legend keeps its height at the bottom and the drawing gets the rest: with a height of
    // 500 both meet at 410. Below 90 the drawing area shrinks to zero instead of going negative.
    // Both are placed before the redraw, which takes its size from the scroll area.
    pnlLegend->setGeometry(0, area.height() - kLegendHeight, area.width(), kLegendHeight);
    scrlbxVisualisation->setGeometry(0, 0, area.width(), std::max(0, area.height() - kLegendHeight));
    // A shown window is drawn again in its new size.
    if (isVisible()) btnUpdateClick();
}
