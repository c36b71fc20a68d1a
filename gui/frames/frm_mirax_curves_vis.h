// The pulse-shape window of the pulse-waveform modules: the waveform of every curve, each
// module's sum and the sum over all modules, drawn from the values being edited, with a
// saturation line; below the picture a legend with one row per drawn curve (shown or not,
// colour, line width) and the attenuation switch.
//
// The curve records, the legend choices and the shared display settings are one state for all
// pulse-waveform frames of the program (TPFXCurvesState); the choices persist in the user's
// settings, one group per style (pfx_legend_settings.*).
#pragma once

#include "core/frm_signal_visualisation.h"
#include "pfx_curve_model.h"
#include "pfx_legend_settings.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>

#include <functional>
#include <optional>
#include <vector>

class QToolButton;
class TParamEdit;

// ---- the state all pulse-waveform frames share ----------------------------------------------

struct TPFXCurvesState {
    std::vector<TPFXCurves> Curves;  // one per live pulse-waveform frame, in their order
    TCurve AllSum;                   // its legend choices are Shared.AllCurvesSum
    TSharedCurveSettings Shared;
};
TPFXCurvesState& PFXCurvesState();

// The settings the legend choices are kept in; none: the program's settings. Tests give a file
// of their own.
void UseCurveSettings(QSettings* settings);
// A pulse-waveform frame joins with module index m: the shared choices are read once per run,
// the module's own by its index.
void JoinPulseShapes(int m);
// The frame at `position` of the list goes: its choices are written under its module index m
// (the shared ones too when it is the last), and its record leaves the list.
void LeavePulseShapes(size_t position, int m);

// The legend choices of a row by its tag: 0 the all-modules sum, 3m + 1 the sum of module m,
// 3m + 2 and 3m + 3 its curves. Null for a module that is not in the list.
TCurveLegend* LegendOfTag(int tag);

// What the drawing takes of the style.
struct TPlotStyle {
    QColor window = Qt::white;
    QColor windowText = Qt::black;
    bool dark = false;
};

// Draws the computed curves of `state` into `picture` as a plot of `size` (the visible part of
// the picture; what lies beyond the picture is clipped).
void DrawPulseShapes(QImage& picture, QSize size, const TPFXCurvesState& state, const QFont& font,
                     const TPlotStyle& style);

// ---- the legend row ---------------------------------------------------------------------------

// Two arrows that step a position within a range.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent, int minimum, int maximum, int position);
    int Position() const { return FPosition; }
    void SetPosition(int position);
    // Asked before a step: the new position and the direction (+1 up, -1 down); false keeps
    // the position.
    std::function<bool(int newPosition, int direction)> OnChangingEx;
    void Step(int direction);

    QToolButton* btnUp;
    QToolButton* btnDown;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int FMinimum, FMaximum, FPosition;
};

class TFrmMiraxCurvesVis;

class TPanelCurveLegend : public QFrame {
    Q_OBJECT
public:
    TPanelCurveLegend(QWidget* owner, int tagValue, const QString& title);

    int Tag() const { return FTag; }
    // The controls show the choices of the row's tag.
    void ShowSettings();
    void SetColor(uint32_t color);

    QCheckBox* chkMdlVisible;  // only in a module's sum row
    QCheckBox* chkCrvVisible;
    QFrame* pnlColor;
    QFrame* shpColor;
    TUpDown* updnCtrl;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFrmMiraxCurvesVis* Window() const;
    int FTag;
};

// ---- the window -------------------------------------------------------------------------------

class TFrmMiraxCurvesVis : public TFrmSignalVisualisation {
    Q_OBJECT
public:
    explicit TFrmMiraxCurvesVis(QWidget* owner = nullptr);
    ~TFrmMiraxCurvesVis() override;

    // The three rows of module m (its sum, curve 1, curve 2), enabled by the module's choice.
    void AddModuleRows(int m);
    // The rows of module m go with its frame.
    void RemoveModuleRows(int m);
    // The module's rows below its sum row: enabled or greyed out (the module's own box stays).
    void EnableModuleRows(int sumRow, bool enabled);
    TPanelCurveLegend* Row(int tag) const;

    // Computes nothing: draws the curves as last computed and shows the window.
    void DrawCurves(const TPlotStyle& style);

    // The legend's handlers; each redraws through the Update button.
    void chkCrvVisibleClick(TPanelCurveLegend* row);
    void chkMdlVisibleClick(TPanelCurveLegend* row);
    void pnlColorClick(TPanelCurveLegend* row);
    void shpColorMouseUp(TPanelCurveLegend* row) { pnlColorClick(row); }
    bool updnCtrlChangingEx(TPanelCurveLegend* row, int newPosition, int direction);
    void chkAttenuatedClick();
    void pedSaturationApply();

    // Asks for a colour, preset with the current one; none when the user cancels. By default
    // the colour dialog.
    std::function<std::optional<uint32_t>(uint32_t current)> PickColor;

    QFrame* pnlLegend;
    QLabel* lblLegendTitle;
    QCheckBox* chkAttenuated;
    QLabel* lblSaturationTitle;
    TParamEdit* pedSaturation;
    std::vector<TPanelCurveLegend*> pclLegend;  // a row's position is its tag

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TPanelCurveLegend* NewRow(int tag, const QString& title, int column, int rowOfColumn);
};
