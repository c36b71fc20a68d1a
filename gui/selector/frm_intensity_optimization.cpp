/*
 * Searches for the horizontal and vertical beam position with the highest intensity and shows the
 * search live as a map and a text protocol. OptimizePointIntensity drives it: random positions are
 * drawn around a moving centre, MeasurePoint averages readings there, Classify sorts each point
 * into noise, valid or fit set, and FitAndVertex lays a paraboloid through the fit set to estimate
 * the peak. Points, FBestIdx, the centre and the last vertex are shared between these steps and
 * RepaintImage. Everything runs in the GUI thread, so the long loops process events themselves,
 * and FRunning keeps ClearData and a second search away from the points in use.
 */
#include "frm_intensity_optimization.h"

#include "core/color_panel.h"
#include "core/message_boxes.h"
#include "core/modal_dialogs.h"
#include "core/orvex2_main_obj.h"
#include "binding/wrappers_bpx.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace W = Orvex2_ImportUnit;

namespace {

// Stands for "no position yet" in the optimum and vertex fields, and is the first previous vertex
// of a run, so that the first fit normally has nothing near it to agree with.
constexpr int kNoVertex = -398;
// Positions -400..400 map to pixels 0..800; the rest is margin at the right and bottom for marks
// drawn at the edge.
constexpr int kMapSize = 811;
// A mean at or below this is noise: the point gets w0 = 0 and stays out of the fit.
constexpr double kNoiseLevel = 0.25;
// Ends a search whose vertex does not settle. It bounds the points in the fit set, not the points
// measured, and the loop still runs at exactly 200.
constexpr int kMaxFitSet = 200;

// Keeps the window responsive during a long wait.
void PauseProcessing(int ms) {
  // Events are handled at least once, even for 0 ms. Handlers such as Cancel can run in here, so
  // callers must look at their flags again afterwards.
  QElapsedTimer t;
  t.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (t.elapsed() < ms) QThread::msleep(std::min<qint64>(10, ms - t.elapsed()));
  } while (t.elapsed() < ms);
}

// The index is the place in Points. The starting point takes index 0 under its own label, so the
// first random point is P[1].
QString PointLabel(int index) { return QStringLiteral("P[%1] bei").arg(index); }

// The fit threshold above j: 15, then 21, 27, 33, ...
int NextThreshold(int j) { return j < 15 ? 15 : 15 + 6 * ((j - 15) / 6 + 1); }

}  // namespace

TBeamRange BeamRangeOf(int32_t lower, int32_t upper, int32_t incr) {
  return {lower != 0 ? lower : -400, upper != 0 ? upper : 400, incr != 0 ? incr : 1};
}

// Predicts where a requested position ends up, so that the stored point, the map and the fit all
// use the same coordinates as the beam.
int32_t ReachedBeamPos(double requested, const TBeamRange& r) {
  if (!(requested > r.Lower)) return r.Lower;  // also NaN
  if (requested >= r.Upper) return r.Upper;
  // The value lies strictly between the limits here, so rounding cannot overflow.
  const auto v = static_cast<int64_t>(std::llround(requested));
  // Without a positive step there is no grid to snap to, and the division below would fail for 0.
  if (r.Incr <= 0) return static_cast<int32_t>(v);
  // The grid starts at Lower, not at 0, and ties go up. With -400..400 and step 3, a request for 0
  // gives (2 * 400 + 3) / 6 = 133 steps, hence -1. The 64-bit type keeps the doubled distance from
  // overflowing on wide ranges.
  const int64_t lower = r.Lower, step = r.Incr;
  // Nearest grid point, but never beyond the upper limit.
  return static_cast<int32_t>(std::min<int64_t>(r.Upper, lower + step * ((2 * (v - lower) + step) / (2 * step))));
}

// The bookkeeping of one search.
struct TFrmIntensityOptimization::TRun {
  // Highest mean so far, belonging to Points[FBestIdx]. The 10% rule for the fit set is measured
  // against it, so it and FBestIdx must change together.
  double best = 0;
  // Counts the points above noise, so the number of points minus i is the "too noisy" count in the
  // protocol.
  int i = 0;  // valid points
  // May shrink as well as grow, because a new best point can push older ones below 10%.
  int j = 0;  // the fit set
  // Size of the fit set at which the next fit runs; it moves on after each fit and whenever a new
  // best point changes the set.
  int threshold = 15;
  // The last reachable vertex that moved by more than 3; the next one is compared with it to
  // decide whether the search has settled.
  TPoint3D prevVertex{kNoVertex, kNoVertex, 0};
};

TFrmIntensityOptimization::TFrmIntensityOptimization(QWidget* owner) : QDialog(owner), FRandom(std::random_device{}()) {
  setWindowTitle(QStringLiteral("Intensity Optimization"));
  resize(520, 569);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(11);
  setFont(f);
  P_Offset = {TIntPoint{-400, 800}, TIntPoint{-400, 800}, TIntPoint{-400, 400}};

  auto* top = new QVBoxLayout(this);
  lblOptIntensTitle = new QLabel(this);
  QFont bold = f;
  bold.setBold(true);
  lblOptIntensTitle->setFont(bold);
  lblOptIntensTitle->setAlignment(Qt::AlignCenter);
  top->addWidget(lblOptIntensTitle);

  pnl = new QWidget(this);
  auto* pnlLayout = new QVBoxLayout(pnl);
  pnlLayout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Vertical, pnl);
  scrlbxVisualisation = new QScrollArea(splitter);
  scrlbxVisualisation->setMinimumHeight(100);
  scrlbxVisualisation->resize(scrlbxVisualisation->width(), 423);
  img = new QLabel;
  img->setFixedSize(kMapSize, kMapSize);
  scrlbxVisualisation->setWidget(img);
  memo = new QPlainTextEdit(splitter);
  memo->setReadOnly(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  splitter->addWidget(scrlbxVisualisation);
  splitter->addWidget(memo);
  pnlLayout->addWidget(splitter);
  top->addWidget(pnl, 1);

  // The legend's picture above its buttons: side by side in one grid the buttons covered the
  // entries and the picture was cut to the room left.
  grpLegend = new QGroupBox(QStringLiteral("   Legend   "), pnl);
  grpLegend->setAutoFillBackground(true);  // floats over the map, which must not show through
  auto* legendLayout = new QVBoxLayout(grpLegend);
  // The legend is a child of pnl but in none of its layouts, so it can float. Its own layout
  // therefore has to hold it at the size of the picture and the buttons.
  legendLayout->setSizeConstraint(QLayout::SetFixedSize);
  imgLegend = new QLabel(grpLegend);
  legendLayout->addWidget(imgLegend);
  sbtnPause = new QToolButton(grpLegend);
  sbtnPause->setCheckable(true);
  sbtnPause->setText(QStringLiteral("||"));
  sbtnPause->setToolTip(QStringLiteral("Pause / Run"));
  btnUp = new QPushButton(QStringLiteral("↑"), grpLegend);
  btnDown = new QPushButton(QStringLiteral("↓"), grpLegend);
  btnLeft = new QPushButton(QStringLiteral("←"), grpLegend);
  btnRight = new QPushButton(QStringLiteral("→"), grpLegend);
  auto* legendButtons = new QHBoxLayout;
  const int side = fontMetrics().height() + 10;
  // The list is typed to the common base class, as the pause button is a QToolButton and the
  // others are QPushButtons.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{sbtnPause, btnUp, btnDown, btnLeft, btnRight}) {
    b->setFixedSize(side, side);
    legendButtons->addWidget(b);
  }
  legendButtons->addStretch(1);
  legendLayout->addLayout(legendButtons);

  auto* times = new QHBoxLayout;
  lblRunning = new QLabel(QStringLiteral("running:"), this);
  lblRunningVal = new QLabel(this);
  lblYetToGo = new QLabel(QStringLiteral("yet to go:"), this);
  lblYetToGoVal = new QLabel(this);
  for (QLabel* l : {lblRunning, lblRunningVal, lblYetToGo, lblYetToGoVal}) times->addWidget(l);
  top->addLayout(times);

  // The coloured frame around the progress bar.
  pnlColor = new TColorPanel(this);
  pnlColor->SetBorderWidth(6);
  QFont panelFont(QStringLiteral("MS Sans Serif"));
  pnlColor->setFont(panelFont);
  auto* colorLayout = new QVBoxLayout(pnlColor);
  colorLayout->setContentsMargins(4, 4, 4, 4);
  pbar = new QProgressBar(pnlColor);
  pbar->setTextVisible(false);
  colorLayout->addWidget(pbar);
  top->addWidget(pnlColor);

  auto* buttons = new QHBoxLayout;
  btnRepeat = new QPushButton(QStringLiteral("Repeat"), this);
  btnShowSpectra = new QPushButton(QStringLiteral("Show Spectra"), this);
  btnShowSpectra->hide();
  btnProtocol = new QPushButton(QStringLiteral("Protocol"), this);
  btnAccept = new QPushButton(QStringLiteral("Accept"), this);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  for (QPushButton* b : {btnRepeat, btnShowSpectra, btnProtocol, btnAccept, btnCancel}) {
    // Push buttons in a QDialog are auto-default, so Enter could otherwise press one of these by
    // accident.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  top->addLayout(buttons);

  // The modal search starts from this short timer and not from showEvent itself, which would not
  // return until the whole search had ended.
  tmrAfterShow = new QTimer(this);
  tmrAfterShow->setInterval(10);
  tmrAfterShow->setSingleShot(true);
  connect(tmrAfterShow, &QTimer::timeout, this, [this] {
    tmrAfterShow->stop();
    FormAfterShow();
  });
  connect(btnAccept, &QPushButton::clicked, this, [this] { btnAcceptClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(btnRepeat, &QPushButton::clicked, this, [this] { btnRepeatClick(); });
  connect(btnProtocol, &QPushButton::clicked, this, [this] { btnProtocolClick(); });
  connect(btnUp, &QPushButton::clicked, this, [this] { btnUpClick(); });
  connect(btnDown, &QPushButton::clicked, this, [this] { btnDownClick(); });
  connect(btnLeft, &QPushButton::clicked, this, [this] { btnLeftClick(); });
  connect(btnRight, &QPushButton::clicked, this, [this] { btnRightClick(); });

  // The map (2.6 MB) is painted when first shown or searched.
  ClearData();
  PaintLegend();
}

TFrmIntensityOptimization::~TFrmIntensityOptimization() = default;

// Does nothing during a search, whose loops hold references into Points. It also takes back
// bCancel, which OptimizePointIntensity only reads: after a cancelled search the flag must be
// cleared before the next one, or that one ends after its first point.
void TFrmIntensityOptimization::ClearData() {
  if (FRunning) return;
  iBPV_Opt = iBPH_Opt = kNoVertex;
  iVP_center = iHP_center = 0;
  Points.clear();
  FShowBest = false;
  D = Sol_A = Sol_B = Sol_C = Sol_D = Sol_E = Sol_F = fDenomCrit = 0;
  _xm = _ym = kNoVertex;
  // RepaintImage draws the estimated maximum only for _zm > 0, so 0 hides that cross.
  _zm = 0;
  bReady = bCancel = false;
  fIntensRes = 0;
  FBestIdx = 0;
  FFitCount = 0;
}

void TFrmIntensityOptimization::Memo(const QString& line) { memo->appendPlainText(line); }

QStringList TFrmIntensityOptimization::MemoLines() const {
  const QString text = memo->toPlainText();
  // Splitting an empty text would give one empty line, and an empty memo would then be saved as a
  // blank line.
  return text.isEmpty() ? QStringList{} : text.split('\n');
}

// The file is opened without text translation and the line ends are written out, so it has CR LF
// on every platform. Characters outside Latin-1 are lost in the conversion.
bool TFrmIntensityOptimization::SaveProtocol(const QString& path) const {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QByteArray data;
  for (const QString& line : MemoLines()) data += line.toLatin1() + "\r\n";
  // A short write or a failed flush, for example on a full disk, counts as failure too.
  return file.write(data) == data.size() && file.flush();
}

// Polls the module until bit 0x2 of its state clears after a move. Neither a failed status read
// nor a timeout stops the search: both are counted in FStats and noted in the memo, and the
// measurement goes ahead.
void TFrmIntensityOptimization::WaitWhileBusy() {
  QElapsedTimer t;
  t.start();
  for (;;) {
    uint16_t state = 0;
    int16_t error = 0;
    const int r = W::ORVEX2_BPX_GetStatusError(DevIdx, SlotNr, state, error);
    if (r != 0) {
      ++FStats.StatusFailures;
      Memo(QStringLiteral("    status read failed (%1), not waiting for the move").arg(r));
      return;
    }
    if (!(state & 0x2)) return;
    if (t.elapsed() >= kBusyWaitMs) {
      ++FStats.BusyTimeouts;
      Memo(QStringLiteral("    module still busy after %1 ms, measuring anyway").arg(kBusyWaitMs));
      return;
    }
    QThread::msleep(kBusyPollMs);
    // A Cancel clicked here only sets the flag; it takes effect when MeasurePoint next asks
    // KeepAnswering.
    QCoreApplication::processEvents();
  }
}

// Called before each reading. Holds the measurement for as long as the pause button is down and
// returns false once Cancel was pressed, which also breaks a pause.
bool TFrmIntensityOptimization::KeepAnswering() {
  QCoreApplication::processEvents();
  while (sbtnPause->isChecked() && !bCancel) PauseProcessing(20);
  return !bCancel;
}

// Appends a point, moves the beam and stores the mean of n readings in P_Vis, with X horizontal, Y
// vertical and Z the intensity. The returned reference survives later growth of Points, because
// the vector holds pointers. After a Cancel the mean covers only part of the readings, so callers
// must check bCancel before they use it.
TPointData& TFrmIntensityOptimization::MeasurePoint(int v, int h, int n, const QString& label) {
  // The module limits and snaps every position: the point keeps where the beam really went.
  const int32_t vr = ReachedBeamPos(v, FRange), hr = ReachedBeamPos(h, FRange);
  Points.push_back(std::make_unique<TPointData>());
  TPointData& p = *Points.back();
  p.Clear();
  p.P_Vis.X = hr;
  p.P_Vis.Y = vr;
  // The device call takes the vertical position first, while P_Vis and the protocol have the
  // horizontal one first.
  W::ORVEX2_BPX_SetBeamPos(DevIdx, SlotNr, vr, hr);
  WaitWhileBusy();
  QString line = QStringLiteral("*** %1 (H|V)=(%2|%3):").arg(label).arg(hr).arg(vr);
  float sum = 0;
  for (int k = 1; k <= n && KeepAnswering(); ++k) {
    uint32_t raw = 0;
    float value = 0;
    if (W::ORVEX2_BPX_GetIntensity(DevIdx, SlotNr, raw, value) != 0) {
      ++FStats.ReadFailures;
      value = 0;  // a failed reading adds nothing
    }
    sum = static_cast<float>(double(sum) + double(value));
    line += QString::asprintf("  %d: %.2f", k, value);
  }
  Memo(line);
  // Divides by all n readings, failed ones included: 2, a failure and 4 give 6 / 3 = 2.
  p.P_Vis.Z = n > 0 ? double(sum) / n : 0;
  return p;
}

// Sets w0 (above noise) and w_fit (above 10% of the best mean) and keeps the counts of the run in
// step. The point must be the last one in Points, since a new best takes its index from the size.
void TFrmIntensityOptimization::Classify(TPointData& p, TRun& run) {
  const double mean = p.P_Vis.Z;
  if (mean <= kNoiseLevel) {
    p.w0 = p.w_fit = 0;
    return;
  }
  p.w0 = 1;
  p.w_fit = 0;
  if (mean > run.best) {
    run.best = mean;
    FBestIdx = static_cast<int>(Points.size()) - 1;
    // A new best raises the 10% bar, so all older points are judged again. With means 5 and 2 in
    // the set, a new best of 30 keeps the 5 (50 > 30) and drops the 2 (20 < 30).
    for (auto& q : Points) {
      if (q.get() == &p) continue;
      q->w_fit = (q->w0 > 0 && 10 * q->P_Vis.Z > run.best) ? 1 : 0;
    }
    p.w_fit = 1;
    // Counted afresh because the set may have shrunk. NextThreshold lies above j, so a new best
    // does not trigger a fit itself; later points have to fill the set first.
    run.j = static_cast<int>(std::count_if(Points.begin(), Points.end(), [](auto& q) { return q->w_fit > 0; }));
    run.threshold = NextThreshold(run.j);
  } else if (10 * mean > run.best) {
    p.w_fit = 1;
    ++run.j;
  }
  p.Calculate();
  ++run.i;
  FFitCount = run.j;
}

// Fits the current fit set, takes the vertex as the estimated peak and either declares the search
// settled or moves the centre for the next draws.
void TFrmIntensityOptimization::FitAndVertex(TRun& run) {
  run.threshold = NextThreshold(run.j);
  // The sums are rebuilt from nothing each time, since points may have left the fit set since the
  // last fit.
  PSum.Init(6, true);
  for (auto& q : Points)
    if (q->w_fit > 0) PSum.Add(q->P);
  D = PSum.GetSubMatrix(6, -1).Determinant();
  TParaboloidCoeffs sol;
  // A set that does not determine a paraboloid keeps the coefficients of the last fit.
  if (SolveParaboloid(PSum, sol) == TFitResult::Ok) {
    Sol_F = sol.f, Sol_E = sol.e, Sol_D = sol.d, Sol_C = sol.c, Sol_B = sol.b, Sol_A = sol.a;
  }
  Memo(QString::asprintf("   f=%.4f, e=%.4f, d=%.4f, ", Sol_F, Sol_E, Sol_D));
  Memo(QString::asprintf("   c=%.4f, b=%.4f, a=%.4f  ", Sol_C, Sol_B, Sol_A));
  const TParaboloidCoeffs cur{Sol_F, Sol_E, Sol_D, Sol_C, Sol_B, Sol_A};
  TPoint3D vertex;
  const TVertexResult vr = ParaboloidVertex(cur, vertex, fDenomCrit);
  // A stationary point the beam cannot reach steers nothing.
  const bool reachable = vr == TVertexResult::Ok && vertex.X >= FRange.Lower && vertex.X <= FRange.Upper &&
                         vertex.Y >= FRange.Lower && vertex.Y <= FRange.Upper;
  if (reachable) {
    _xm = vertex.X, _ym = vertex.Y, _zm = vertex.Z;
    Memo(QString::asprintf("   Pmax ( %5.2f | %5.2f | %5.2f )", _xm, _ym, _zm));
    Memo(QString());
    // Only the distance in the H/V plane counts, not the height. After (10|20), a vertex at
    // (12|21) is about 2.2 away and ends the search; one at (14|20) is 4 away and becomes the new
    // reference. Unreachable vertices in between leave the reference alone.
    const TIntPoint a = vertex.ProjXY(), b = run.prevVertex.ProjXY();
    if (TPoint3D(a).Distance(TPoint3D(b)) > 3)
      run.prevVertex = vertex;
    else
      bReady = true;
  }
  if (!bReady) {
    // Centre on the intensity-weighted mean of the fit set.
    double sw = 0, sh = 0, sv = 0;
    for (auto& q : Points) {
      if (q->w_fit <= 0) continue;
      // The weight is the mean relative to the best one. A best point of 10 at H = 0 and a point
      // of 5 at H = 30 give (0 + 0.5 * 30) / 1.5 = 10.
      const double w = q.get() == Points[size_t(FBestIdx)].get() ? 1.0 : q->P_Vis.Z / run.best;
      sw += w, sh += w * q->P_Vis.X, sv += w * q->P_Vis.Y;
    }
    // An empty fit set leaves the centre where it was instead of dividing by 0.
    if (sw > 0) {
      iHP_center = RoundSaturated(sh / sw);
      iVP_center = RoundSaturated(sv / sw);
    }
  }
  RepaintImage();
}

// Returns true with the best measured position, its mean and the number of points. It returns
// false when a search is already running or Cancel was pressed; then iPCnt is 0, the other results
// are left untouched, and after a cancel Accept and Repeat stay disabled.
bool TFrmIntensityOptimization::OptimizePointIntensity(int iCurAvgCnt, int iBeamStartPosV, int iBeamStartPosH,
                                                       int& iBeamOptPosV, int& iBeamOptPosH, float& fIntensOpt,
                                                       int& iPCnt) {
  iPCnt = 0;
  // A second search would free the points the running one iterates.
  if (FRunning) return false;
  FRunning = true;
  if (FRunningHook) FRunningHook(true);
  // Releases FRunning and tells the hook on each way out, including the early returns after
  // Cancel.
  struct Ending {
    TFrmIntensityOptimization* d;
    ~Ending() {
      d->FRunning = false;
      if (d->FRunningHook) d->FRunningHook(false);
    }
  } ending{this};

  FStats = {};
  // A failed range query leaves 0s, for which the library's own defaults stand.
  int upper = 0, lower = 0, incr = 0, wlU = 0, wlL = 0, wlI = 0, tog = 0, bwU = 0, bwL = 0, bwI = 0;
  if (W::ORVEX2_BPX_GetParamRanges(DevIdx, SlotNr, wlU, wlL, wlI, tog, bwU, bwL, bwI, upper, lower, incr) != 0)
    upper = lower = incr = 0;
  FRange = BeamRangeOf(lower, upper, incr);

  bReady = false;
  btnAccept->setEnabled(false);
  btnRepeat->setEnabled(false);
  TRun run;
  FShowBest = false;
  Points.clear();
  FBestIdx = 0;
  FFitCount = 0;
  iVP_center = iBeamStartPosV;
  iHP_center = iBeamStartPosH;
  // At least one reading per point, even if the caller asks for 0.
  const int n = std::max(1, iCurAvgCnt);
  // Closes the protocol entry of a point with its mean and verdict; the final check point is
  // called just "valid" even when it belongs to the fit set.
  auto finishLine = [&](const TPointData& p, bool final) {
    QString l = QString::asprintf("    Mean : %.2f", p.P_Vis.Z);
    if (p.w0 == 0)
      l += QStringLiteral("      i.e. noise");
    else
      l += QStringLiteral("      i.e. ") + (final || p.w_fit == 0 ? QStringLiteral("valid") : QStringLiteral("fitvalid"));
    Memo(l);
  };

  TPointData& start = MeasurePoint(iBeamStartPosV, iBeamStartPosH, n, QStringLiteral("Start"));
  // A point cut short by Cancel is not judged.
  if (bCancel) return false;
  Classify(start, run);
  finishLine(start, false);
  RepaintImage();

  do {
    // In a do-while loop, continue goes on to the condition, so Cancel also ends a paused search.
    if (sbtnPause->isChecked()) {
      PauseProcessing(500);
      continue;
    }
    // The spread of the draws: 108 while the centre is exactly (0|0), 72 once it has moved, and 54
    // when 16 or more points are in the fit set, to sample more densely around the peak.
    const float sigma = run.j >= 16 ? 54.0f : (iVP_center == 0 && iHP_center == 0 ? 108.0f : 72.0f);
    std::normal_distribution<float> gh(float(iHP_center), sigma), gv(float(iVP_center), sigma);
    const double h = std::nearbyint(double(gh(FRandom)));
    const double v = std::nearbyint(double(gv(FRandom)));
    const int idx = static_cast<int>(Points.size());
    // Draws beyond the range are not repeated but land on its limit.
    TPointData& p = MeasurePoint(ReachedBeamPos(v, FRange), ReachedBeamPos(h, FRange), n, PointLabel(idx));
    if (bCancel) break;
    Classify(p, run);
    finishLine(p, false);
    // Below 15 fit points the centre is their plain mean; from then on FitAndVertex sets the
    // weighted one. A new best that shrinks the set below 15 brings the plain mean back.
    if (p.w0 > 0 && run.j < 15) {
      if (run.j == 0) {
        iVP_center = iBeamStartPosV, iHP_center = iBeamStartPosH;
      } else {
        int64_t sh = 0, sv = 0;
        for (auto& q : Points)
          if (q->w_fit > 0) sh += RoundSaturated(q->P_Vis.X), sv += RoundSaturated(q->P_Vis.Y);
        // Integer division cuts towards 0: H values 10, -4 and 5 give 11 / 3 = 3.
        iHP_center = static_cast<int>(sh / run.j);
        iVP_center = static_cast<int>(sv / run.j);
      }
    }
    // FitAndVertex repaints the map itself, so only the other branch has to.
    if (run.j >= run.threshold) FitAndVertex(run);
    else RepaintImage();
    QCoreApplication::processEvents();
  } while (!bReady && run.j <= kMaxFitSet && !bCancel);

  if (bCancel) return false;

  // The last vertex held, kept to the beam range.
  const int idx = static_cast<int>(Points.size());
  // Measures the estimated peak for real. It takes part in Classify like the others and becomes
  // the result only if it beats the best point so far.
  TPointData& last = MeasurePoint(ReachedBeamPos(_ym, FRange), ReachedBeamPos(_xm, FRange), n, PointLabel(idx));
  if (bCancel) return false;
  Classify(last, run);
  finishLine(last, true);

  const int total = static_cast<int>(Points.size());
  Memo(QString::asprintf("Points measured: %d, thereof good enough to fit: %d, too noisy: %d", total, run.j,
                         total - run.i));
  // The result is the best point actually measured, not the computed vertex, so its intensity is a
  // real reading.
  const TPointData& best = *Points[size_t(FBestIdx)];
  Memo(QStringLiteral("Best point was:"));
  Memo(QString::asprintf("   P[%d] ( %5.2f | %5.2f | %5.2f )", FBestIdx, best.P_Vis.X, best.P_Vis.Y, best.P_Vis.Z));
  FShowBest = true;
  RepaintImage();

  iBeamOptPosH = RoundSaturated(best.P_Vis.X);
  iBeamOptPosV = RoundSaturated(best.P_Vis.Y);
  fIntensOpt = static_cast<float>(best.P_Vis.Z);
  iPCnt = total;
  btnAccept->setEnabled(true);
  btnRepeat->setEnabled(true);
  return true;
}

void TFrmIntensityOptimization::FormAfterShow() {
  int v = 0, h = 0, count = 0;
  float intensity = 0;
  if (OptimizePointIntensity(iModalAvgCnt, iBPV_In, iBPH_In, v, h, intensity, count)) {
    iBPV_Opt = v, iBPH_Opt = h, fIntensRes = intensity;
    // The last measurement left the beam at the estimated vertex, which need not be the best
    // point, so it is moved there. After a cancel the beam stays where it was.
    W::ORVEX2_BPX_SetBeamPos(DevIdx, SlotNr, iBPV_Opt, iBPH_Opt);
  }
}

void TFrmIntensityOptimization::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Projection = 2;
  // Only a modal dialog starts the search by itself.
  if (isModal()) tmrAfterShow->start();
  btnShowSpectra->hide();
  if (FMap.isNull()) RepaintImage();
  // Scrolls to the middle, where the origin of the map lies.
  for (QScrollBar* bar : {scrlbxVisualisation->horizontalScrollBar(), scrlbxVisualisation->verticalScrollBar()})
    bar->setValue((bar->maximum() + bar->minimum()) / 2);
  grpLegend->move(scrlbxVisualisation->pos() + QPoint(2, 2));
  grpLegend->raise();
  // Painted again on each show, as the theme may have changed since the constructor.
  PaintLegend();
}

void TFrmIntensityOptimization::btnAcceptClick() {
  if (isModal()) done(QDialog::Accepted);
  else close();
}

void TFrmIntensityOptimization::btnCancelClick() {
  // Set before the dialog closes: a running search is still on the call stack and ends only when
  // it sees this flag.
  bCancel = true;
  if (isModal()) done(QDialog::Rejected);
  else close();
}

void TFrmIntensityOptimization::btnRepeatClick() {
  // Hands the wish to repeat to the caller through the result code; no new search is started here.
  if (isModal()) done(mrRetry);
  else close();
}

void TFrmIntensityOptimization::btnProtocolClick() {
  // Made when asked for and run through the one modal place; a file that cannot be written is
  // said so, not dropped in silence.
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDirectory(QStringLiteral("."));
  dialog.selectFile(QStringLiteral("Calibration_Protocol.txt"));
  dialog.setNameFilters({QStringLiteral("Calibration Protocols (*.txt)"), QStringLiteral("All Files (*.*)")});
  if (ShowModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().constFirst();
  if (!SaveProtocol(path)) ShowMessageBox(TMsgKind::Error, QStringLiteral("I/O error: cannot write \"%1\".").arg(path));
}

void TFrmIntensityOptimization::btnUpClick() {
  // The legend is placed in the coordinates of pnl while the scroll area sits inside the splitter,
  // hence the mapping. The other arrow buttons do the same.
  grpLegend->move(grpLegend->x(), scrlbxVisualisation->mapTo(pnl, QPoint(0, 0)).y() + 2);
}

void TFrmIntensityOptimization::btnDownClick() {
  const int top = scrlbxVisualisation->mapTo(pnl, QPoint(0, 0)).y() + 2;
  // Measured by the viewport, not the scroll area, so that the horizontal scroll bar is not
  // counted as room for the legend.
  grpLegend->move(grpLegend->x(), top + scrlbxVisualisation->viewport()->height() - grpLegend->height());
}

void TFrmIntensityOptimization::btnLeftClick() {
  grpLegend->move(scrlbxVisualisation->mapTo(pnl, QPoint(0, 0)).x() + 2, grpLegend->y());
}

void TFrmIntensityOptimization::btnRightClick() {
  const int left = scrlbxVisualisation->mapTo(pnl, QPoint(0, 0)).x() + 2;
  grpLegend->move(left + scrlbxVisualisation->viewport()->width() - grpLegend->width(), grpLegend->y());
}

bool TFrmIntensityOptimization::Dark() const {
  // A negative index means there is no dark theme; without that test, an equally negative StyleIdx
  // would count as dark.
  return Orvex2 && Orvex2->DarkThemeIndex >= 0 && Orvex2->StyleIdx == Orvex2->DarkThemeIndex;
}

namespace {

// The order is the index into both colour tables of MapColor, so all three must change together.
enum TMapColor { mcStart, mcNoise, mcValid, mcFit, mcEstimated, mcVerified };

QColor MapColor(TMapColor c, bool dark) {
  // In both tables mcFit and mcVerified have the same colour; the X and the cross tell them apart
  // on the map.
  static const int kDark[] = {0xFF0000, 0x0000FF, 0x808080, 0x00FF00, 0x008000, 0x00FF00};
  static const int kLight[] = {0x800000, 0x000080, 0xC0C0C0, 0x008000, 0x00FF00, 0x008000};
  return ColorFromBGR((dark ? kDark : kLight)[c]);
}

// Top view: (H, V) to the pixel (400 + H, 400 - V).
QPoint Pixel(double h, double v) { return {400 + RoundSaturated(h), 400 - RoundSaturated(v)}; }

void PaintX(QPainter& g, QPoint p, const QColor& c) {
  g.setPen(c);
  g.drawLine(p.x() - 2, p.y() - 2, p.x() + 3, p.y() + 3);
  g.drawLine(p.x() - 2, p.y() + 2, p.x() + 3, p.y() - 3);
}

void PaintCross(QPainter& g, QPoint p, const QColor& c) {
  g.setPen(c);
  g.drawLine(p.x() - 5, p.y(), p.x() + 6, p.y());
  g.drawLine(p.x(), p.y() - 5, p.x(), p.y() + 6);
}

void PaintCircle(QPainter& g, QPoint p, const QColor& c) {
  g.setPen(c);
  g.setBrush(Qt::NoBrush);
  g.drawEllipse(QRect(QPoint(p.x() - 3, p.y() - 3), QPoint(p.x() + 4, p.y() + 4)));
}

}  // namespace

QColor TFrmIntensityOptimization::StatusColor(const TPointData& p) const {
  return MapColor(p.w0 == 0 ? mcNoise : (p.w_fit > 0 ? mcFit : mcValid), Dark());
}

// Draws the whole map anew from the current state. Later marks cover earlier ones, so the
// estimated and the best position come after the points.
void TFrmIntensityOptimization::RepaintImage() {
  const QColor back = palette().color(QPalette::Base), text = palette().color(QPalette::Text);
  if (FMap.isNull()) FMap = QImage(kMapSize, kMapSize, QImage::Format_RGB32);
  FMap.fill(back);
  QPainter g(&FMap);
  g.setFont(font());
  g.setPen(text);
  g.drawLine(0, 400, 800, 400);
  g.drawLine(400, 0, 400, kMapSize - 1);
  g.drawEllipse(QRect(QPoint(397, 397), QPoint(404, 404)));
  for (int k = 50; k <= 750; k += 50) {
    if (k == 400) continue;
    const bool large = k % 100 == 0;
    const int d = large ? 3 : 1, e = large ? 4 : 2;
    g.drawLine(k, 400 - d, k, 400 + e);
    g.drawLine(400 - d, k, 400 + e, k);
    if (large) {
      // Pixel rows grow downwards, so the two labels have opposite signs: k = 300 is -100 on the
      // horizontal axis and 100 on the vertical one.
      const QString hl = QString::number(k - 400), vl = QString::number(400 - k);
      const QRect hr = g.fontMetrics().boundingRect(hl);
      g.drawText(k - hr.width() / 2, 405 + g.fontMetrics().ascent(), hl);
      g.drawText(405, k + g.fontMetrics().ascent() / 2, vl);
    }
  }
  // Arrow heads of both axes.
  g.drawPolyline(QPolygon({{800, 400}, {789, 402}, {789, 398}, {800, 400}, {790, 401}, {790, 399}, {800, 400}}));
  g.drawPolyline(QPolygon({{400, 0}, {398, 11}, {402, 11}, {400, 0}, {399, 10}, {401, 10}, {400, 0}}));
  g.drawText(780, 405 + g.fontMetrics().ascent(), QStringLiteral("horiz."));
  g.drawText(405, 10 + g.fontMetrics().ascent(), QStringLiteral("vert."));
  const bool dark = Dark();
  PaintCross(g, Pixel(iBPH_In, iBPV_In), MapColor(mcStart, dark));
  // A centre of (0|0) is also what ClearData sets, so no circle is drawn for it.
  if (iVP_center != 0 || iHP_center != 0) PaintCircle(g, Pixel(iHP_center, iVP_center), MapColor(mcStart, dark));
  for (auto& p : Points) PaintX(g, Pixel(p->P_Vis.X, p->P_Vis.Y), StatusColor(*p));
  if (_zm > 0) PaintCross(g, Pixel(_xm, _ym), MapColor(mcEstimated, dark));
  if (FShowBest && size_t(FBestIdx) < Points.size())
    PaintCross(g, Pixel(Points[size_t(FBestIdx)]->P_Vis.X, Points[size_t(FBestIdx)]->P_Vis.Y), MapColor(mcVerified, dark));
  g.end();
  img->setPixmap(QPixmap::fromImage(FMap));
}

// Uses the same drawing functions and colours as the map, so a change of a mark there shows up
// here as well.
void TFrmIntensityOptimization::PaintLegend() {
  const bool dark = Dark();
  const struct {
    int kind;  // 0 cross, 1 circle, 2 X
    TMapColor color;
    const char* text;
  } entries[] = {
      {0, mcStart, "starting point"},
      {1, mcStart, "center of standard deviation"},
      {2, mcNoise, "measurement below noise level"},
      {2, mcValid, "measurement below 10% of cur. max."},
      {2, mcFit, "measurement valid for fit"},
      {0, mcEstimated, "estimated max. location"},
      {0, mcVerified, "verified max. location"},
  };
  // Entries 13 pixels apart unless the font needs more; the picture as wide as the longest.
  const QFontMetrics metrics(font());
  const int step = std::max(13, metrics.height());
  int width = 0;
  for (const auto& e : entries) width = std::max(width, metrics.horizontalAdvance(QString::fromLatin1(e.text)));
  // The texts start at x = 24, 12 pixels right of the mark's centre, and 4 pixels stay free behind
  // the longest. At a step of 13, the seven entries need 2 + 7 * 13 = 93 rows.
  FLegend = QImage(24 + width + 4, 2 + int(std::size(entries)) * step, QImage::Format_RGB32);
  FLegend.fill(palette().color(QPalette::Window));
  QPainter g(&FLegend);
  g.setFont(font());
  int y = 9;
  for (const auto& e : entries) {
    const QPoint p(12, y);
    const QColor c = MapColor(e.color, dark);
    if (e.kind == 0) PaintCross(g, p, c);
    else if (e.kind == 1) PaintCircle(g, p, c);
    else PaintX(g, p, c);
    g.setPen(palette().color(QPalette::WindowText));
    g.drawText(p.x() + 12, p.y() - 7 + g.fontMetrics().ascent(), QString::fromLatin1(e.text));
    y += step;
  }
  g.end();
  imgLegend->setPixmap(QPixmap::fromImage(FLegend));
  imgLegend->setFixedSize(FLegend.size());
  grpLegend->adjustSize();
}
