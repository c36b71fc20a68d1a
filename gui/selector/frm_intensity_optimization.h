// TFrmIntensityOptimization: the beam-coupling optimiser of the wavelength selector. It samples
// beam positions at random around a moving centre, fits a paraboloid to the good points and
// stops when the fitted maximum stops moving; the result is always the best point measured.
// Modal for one point (the search starts by itself once the dialog shows), modeless for a
// calibration-table pass, whose caller runs OptimizePointIntensity point by point.
#pragma once

#include "paraboloidal_regression.h"

#include <QDialog>
#include <QImage>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QGroupBox;
class QTimer;
class QToolButton;
class TColorPanel;
class TOrvex2_MainObj;

// The beam range as the library applies it: a limit or step of 0 stands for -400, 400 and 1.
struct TBeamRange {
  int32_t Lower = -400;
  int32_t Upper = 400;
  int32_t Incr = 1;
  bool operator==(const TBeamRange&) const = default;
};
TBeamRange BeamRangeOf(int32_t lower, int32_t upper, int32_t incr);
// The position the module reaches for a requested one: limited to the range and put on the
// nearest step of the grid that starts at the lower limit. Requests beyond the 32-bit range
// (or not a number) count as the nearer limit.
int32_t ReachedBeamPos(double requested, const TBeamRange& range);

// How a point's measurement went, for the tests and the memo.
struct TMeasureStats {
  int BusyTimeouts = 0;    // busy waits that ran out of time
  int StatusFailures = 0;  // busy waits ended by a failed status read
  int ReadFailures = 0;    // intensity readings that failed (they count as 0)
};

class TFrmIntensityOptimization : public QDialog {
  Q_OBJECT
 public:
  // Modal results: QDialog::Accepted (Accept), QDialog::Rejected (Cancel) and this (Repeat).
  static constexpr int mrRetry = 2;
  // Longest wait for the busy bit after a move, and the poll interval.
  static constexpr int kBusyWaitMs = 10000;
  static constexpr int kBusyPollMs = 5;

  explicit TFrmIntensityOptimization(QWidget* owner = nullptr);
  ~TFrmIntensityOptimization() override;

  // One search from the start position with iCurAvgCnt readings per point. True when it ended
  // without cancel; the outputs then hold the best point measured (V, H, mean) and the number
  // of points measured. On cancel, or when a search is already running, false with iPCnt 0
  // and the other outputs unchanged.
  bool OptimizePointIntensity(int iCurAvgCnt, int iBeamStartPosV, int iBeamStartPosH, int& iBeamOptPosV,
                              int& iBeamOptPosH, float& fIntensOpt, int& iPCnt);
  // A fresh run: no points, no fit, no vertex, no result. Ignored while a search runs.
  void ClearData();
  // True while OptimizePointIntensity runs; the points must not be touched then.
  bool Running() const { return FRunning; }
  // Told true when a search starts and false when it ends, so the owner can lock its commands.
  void SetRunningHook(std::function<void(bool)> hook) { FRunningHook = std::move(hook); }
  void SeedRandom(uint32_t seed) { FRandom.seed(seed); }
  // What the last search met on the device.
  const TMeasureStats& Stats() const { return FStats; }
  // Writes the memo's lines to the file (CR LF line ends); false on a file error.
  bool SaveProtocol(const QString& path) const;
  QStringList MemoLines() const;

  // Set by the caller before a run.
  TOrvex2_MainObj* Orvex2 = nullptr;
  int DevIdx = 0;
  int SlotNr = 0;
  QObject* BPXObj = nullptr;
  int iBPV_In = 0, iBPH_In = 0;
  int iWL = 0;
  float fBW = 0;
  int Projection = 2;
  // Readings averaged per point in the modal run.
  int iModalAvgCnt = 25;
  // Results of the modal run; -398 stands for none.
  int iBPV_Opt = -398, iBPH_Opt = -398;
  float fIntensRes = 0;

  // State of the search, readable for the drawing and the tests.
  TOffsArr P_Offset;
  int iVP_center = 0, iHP_center = 0;
  std::vector<std::unique_ptr<TPointData>> Points;
  TCoeffMatrix PSum;
  double D = 0;
  double Sol_A = 0, Sol_B = 0, Sol_C = 0, Sol_D = 0, Sol_E = 0, Sol_F = 0;
  double fDenomCrit = 0;
  double _xm = -398, _ym = -398, _zm = 0;
  bool bReady = false;
  bool bCancel = false;
  int BestIndex() const { return FBestIdx; }
  int FitCount() const { return FFitCount; }
  const TBeamRange& BeamRange() const { return FRange; }

  // Controls.
  QWidget* pnl;
  QScrollArea* scrlbxVisualisation;
  QLabel* img;
  QPlainTextEdit* memo;
  QGroupBox* grpLegend;
  QLabel* imgLegend;
  QToolButton* sbtnPause;
  QPushButton *btnUp, *btnDown, *btnLeft, *btnRight;
  QLabel* lblOptIntensTitle;
  QLabel *lblRunning, *lblRunningVal, *lblYetToGo, *lblYetToGoVal;
  QProgressBar* pbar;
  TColorPanel* pnlColor;
  QPushButton *btnRepeat, *btnShowSpectra, *btnProtocol, *btnAccept, *btnCancel;
  QTimer* tmrAfterShow;

  // Handlers.
  void FormAfterShow();
  void btnAcceptClick();
  void btnCancelClick();
  void btnRepeatClick();
  void btnProtocolClick();
  void btnUpClick();
  void btnDownClick();
  void btnLeftClick();
  void btnRightClick();
  void RepaintImage();
  void PaintLegend();
  // The map image as last drawn.
  const QImage& MapImage() const { return FMap; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct TRun;
  // Moves to (V, H), waits while busy and averages n readings; the new point keeps the
  // position reached.
  TPointData& MeasurePoint(int v, int h, int n, const QString& label);
  void Classify(TPointData& p, TRun& run);
  void FitAndVertex(TRun& run);
  void WaitWhileBusy();
  // Lets the dialog answer between the module's calls (a point takes up to half a second) and
  // holds there while paused; false once the user cancelled.
  bool KeepAnswering();
  void Memo(const QString& line);
  QColor StatusColor(const TPointData& p) const;
  bool Dark() const;

  std::function<void(bool)> FRunningHook;
  std::mt19937 FRandom;
  TMeasureStats FStats;
  TBeamRange FRange;
  QImage FMap;
  QImage FLegend;
  bool FRunning = false;
  bool FShowBest = false;  // the search ended: the map marks its best point
  int FBestIdx = 0;
  int FFitCount = 0;
};
