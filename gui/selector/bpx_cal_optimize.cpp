/*
 * Searches for the beam position with the highest intensity, either for the current wavelength or
 * for the white point and the points of the module's calibration table. Both entry points first
 * ask Refused, then hold FBusy through a scope object so that no second run can start, and leave
 * the search itself to the shared dialog FDlg. The single run offers repeat and accept, and moves
 * the beam back when it is not accepted. The table pass needs the module in calibration mode;
 * RunPass keeps old and new points in FOld and FNew, and its Restore guard writes the old ones
 * back after a cancel. The hooks in FHost connect the work to the owning frame, and several have a
 * fallback here.
 */
#include "bpx_cal_optimize.h"

#include "core/color_panel.h"
#include "core/frm_template.h"
#include "core/message_boxes.h"
#include "core/modal_dialogs.h"
#include "core/orvex2_main_obj.h"
#include "core/protocol_lines.h"
#include "selector_band.h"
#include "core/wait_cursor.h"
#include "wl_to_color.h"
#include "binding/wrappers_agx.h"
#include "binding/wrappers_bpx.h"
#include "binding/wrappers_lib_usb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTime>

#include <cmath>
#include <stdexcept>

namespace W = Orvex2_ImportUnit;

namespace {

constexpr int kCream = 0xF0FBFF;
// Tested in the status word after calibration mode was requested; the table pass does not start
// unless the bit is set.
constexpr uint16_t kCalibrationModeBit = 0x80;
// Longest readiness wait when the frame gives none of its own.
constexpr int kOwnReadyWaitMs = 30000;
// One point's estimated share of a pass, in seconds.
constexpr double kSecondsPerPoint = 23.8;

const QString kRefusedStart = QStringLiteral("Can't start intensity optimization:     \n");

// The wavelength comes in thousandths of a nanometre and is cut to whole nanometres; the bandwidth
// is shown as half its width. So wl = 780000 and bw = 3000 give "780 ± 1.5 nm".
QString Nm(uint32_t wl, uint32_t bw) {
  return QString::asprintf("%d ± %.1f nm", int(wl / 1000), double(float(bw / 2000.0)));
}

// "+12.3%" style gain of the new over the old intensity; empty when there is no old intensity.
QString Gain(float oldI, float newI) {
  // Written as a negation so that NaN is turned away along with zero and negative values. From 2.0
  // to 2.5 the result is " => +25.0%"; a loss gets its minus sign from the number itself.
  if (!(oldI > 0)) return {};
  const float gain = static_cast<float>(double(newI) * 100.0 / double(oldI) - 100.0);
  return QString::asprintf(" => %s%.1f%%", gain >= 0 ? "+" : "", double(gain));
}

// At the neutral position, starting "here" and starting from neutral are the same, so only OK and
// Cancel are offered. Elsewhere Yes keeps the current position and No selects neutral; closing the
// box counts as Cancel.
TStartAnswer DefaultAskStart(const QString& text, bool atNeutral) {
  QMessageBox box(atNeutral ? QMessageBox::Information : QMessageBox::Question, QStringLiteral("Beamdesk"), text);
  if (atNeutral) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok ? TStartAnswer::Current : TStartAnswer::Cancel;
  }
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  switch (box.exec()) {
  case QMessageBox::Yes: return TStartAnswer::Current;
  case QMessageBox::No: return TStartAnswer::Neutral;
  default: return TStartAnswer::Cancel;
  }
}

// Sets a flag for the time of a scope, so commands can refuse to nest.
struct TBusyScope {
  bool& flag;
  std::function<void(bool)>& hook;
  TBusyScope(bool& f, std::function<void(bool)>& h) : flag(f), hook(h) {
    flag = true;
    if (hook) hook(true);
  }
  ~TBusyScope() {
    // The flag changes before the hook is called, here and in the constructor, so a hook that
    // queries the busy state sees the new value.
    flag = false;
    if (hook) hook(false);
  }
};

}  // namespace

// The owner becomes the QObject parent, and parent() is later handed to the dialog as BPXObj.
TBPXCalOptimize::TBPXCalOptimize(TFrmIntensityOptimization& dialog, TBPXOptHost host, QObject* owner)
    : QObject(owner), FDlg(dialog), FHost(std::move(host)) {}

void TBPXCalOptimize::Log(const QString& line) const {
  if (FHost.Log) FHost.Log(line);
}

// The line flag puts an empty line in front of the marker, the time flag is passed on to
// MarkerLine. Without a log hook nothing is formatted.
void TBPXCalOptimize::Marker(QChar c, bool time, bool line) const {
  if (!FHost.Log) return;
  if (line) Log(QString());
  Log(MarkerLine(c, time, QTime::currentTime()));
}

// The host's own wait takes precedence. The fallback polls the status and gives false on a failed
// read or after the time limit; it sleeps on the calling thread and processes no events meanwhile.
bool TBPXCalOptimize::WaitReady() {
  if (FHost.WaitUntilModuleReady) return FHost.WaitUntilModuleReady();
  // A lost module or one that never gets ready must not hang the program.
  QElapsedTimer t;
  t.start();
  for (;;) {
    uint16_t state = 0;
    int16_t error = 0;
    if (W::ORVEX2_BPX_GetStatusError(FHost.DevIdx, FHost.SlotNr, state, error) != 0) return false;
    // Ready means that bits 0, 1 and 4 are clear and nothing from bit 9 upwards is set. A state of
    // 0x80 passes, since 0x80 & 0x13 is 0 and 128 is below 512, while 0x200 keeps waiting.
    if ((state & 0x13) == 0 && state < 512) return true;
    if (t.elapsed() > kOwnReadyWaitMs) {
      Log(FrameLogPrefix(FHost.Name) +
          QStringLiteral(" module not ready after %1 s (state %2)").arg(kOwnReadyWaitMs / 1000).arg(state));
      return false;
    }
    // Polls more slowly while bit 0 is set.
    QThread::msleep((state & 0x01) ? 100 : 25);
  }
}

uint16_t TBPXCalOptimize::State() {
  if (FHost.ReadState) return FHost.ReadState();
  uint16_t state = 0;
  int16_t error = 0;
  W::ORVEX2_BPX_GetStatusError(FHost.DevIdx, FHost.SlotNr, state, error);
  return state;
}

float TBPXCalOptimize::MeanIntensity(int n) {
  float sum = 0;
  for (int k = 0; k < n; ++k) {
    uint32_t raw = 0;
    float value = 0;
    if (W::ORVEX2_BPX_GetIntensity(FHost.DevIdx, FHost.SlotNr, raw, value) != 0) value = 0;
    sum = static_cast<float>(double(sum) + double(value));
  }
  return n > 0 ? static_cast<float>(double(sum) / n) : 0.0f;
}

// True means the run must not start. The nesting check is silent, while the later refusals tell
// the user the reason in a message box. The pump is judged last, and only if a pump slot exists
// and its state can be read.
bool TBPXCalOptimize::Refused(bool wholeTable) {
  if (FBusy || FDlg.Running()) return true;  // never nested, never under a running search
  TOrvex2_MainObj* o = FHost.Orvex2;
  if (o && o->CheckApplyHot()) {
    ShowMessageBox(TMsgKind::Error, kRefusedStart + QStringLiteral("Apply or discard all changes first!"));
    return true;
  }
  if (o && o->Locked()) {
    ShowMessageBox(TMsgKind::Error, kRefusedStart + QStringLiteral("Unlock ") + o->Appearance() + QStringLiteral(" laser first!"));
    return true;
  }
  uint32_t wl = 0, bw = 0;
  W::ORVEX2_BPX_GetParameters(FHost.DevIdx, FHost.SlotNr, wl, bw);
  // Without a pump module, or when its state cannot be read, there is no pump state to judge.
  bool eco = false, automatic = true;
  if (FHost.PumpSlot < 0) {
    Log(FrameLogPrefix(FHost.Name) + QStringLiteral(" no companion pump module: pump state not checked"));
    return false;
  }
  if (const int r = W::ORVEX2_AGX_GetPumpPowerState(FHost.DevIdx, FHost.PumpSlot, eco, automatic); r != 0) {
    Log(FrameLogPrefix(FHost.Name) + QStringLiteral(" pump state unreadable (%1): not checked").arg(r));
    return false;
  }
  // For a single point the pump matters only below the WLPPMToggle wavelength. A wavelength of 0
  // is the unfiltered spectrum and passes.
  if (!wholeTable && wl > 0 && wl < FHost.WLPPMToggle && eco) {
    ShowMessageBox(TMsgKind::Error, kRefusedStart + QStringLiteral("Switch pump mode to automatic or\nset pump state to BOOST mode first!"));
    return true;
  }
  // A table pass is held back only when the eco state is combined with non-automatic mode; in
  // automatic mode an eco reading does not stop it.
  if (wholeTable && eco && !automatic) {
    ShowMessageBox(TMsgKind::Error,
                   QStringLiteral("Can't start intensity optimization:\nSwitch pump mode to automatic or\nset pump state to "
                                  "BOOST mode first.\n\n(Consider enhanced fiber degradation in BOOST mode.)     "));
    return true;
  }
  return false;
}

// Runs the dialog for the current wavelength until the user accepts or gives up, then writes the
// optimum or goes back to the starting point. The calibration table is not touched here.
void TBPXCalOptimize::btnOptIntensityClick() {
  if (Refused(false)) return;
  const int dev = FHost.DevIdx, slot = FHost.SlotNr;
  uint32_t wl = 0, bw = 0;
  W::ORVEX2_BPX_GetParameters(dev, slot, wl, bw);
  int oldV = 0, oldH = 0;
  W::ORVEX2_BPX_GetBeamPos(dev, slot, oldV, oldH);
  const bool atNeutral = oldV == 0 && oldH == 0;
  const QString intro = QStringLiteral("Optimizing the coupled-out intensity by beam positioning.\nThis may take a little time...");
  const QString question =
      atNeutral ? intro
                : intro + QStringLiteral("\n\nTo start optimizer at the current position, click \"Yes\".\nTo start optimizer "
                                         "from neutral position, click \"No\" instead.");
  const TStartAnswer answer = FHost.AskStart ? FHost.AskStart(question, atNeutral) : DefaultAskStart(question, atNeutral);
  if (answer == TStartAnswer::Cancel) return;
  // Created after the question, so a cancelled start never calls the PassRunning hook.
  TBusyScope busy(FBusy, FHost.PassRunning);

  Marker('-', false, true);
  Marker('-', true, false);
  Marker('-', false, false);
  Log(FrameLogPrefix(FHost.Name) + QStringLiteral(" Intensity Optimization Start"));
  Log(QString());

  // The time display belongs to the table pass, which shows these labels again in RunPass.
  for (QLabel* l : {FDlg.lblRunning, FDlg.lblRunningVal, FDlg.lblYetToGo, FDlg.lblYetToGoVal}) l->hide();
  FDlg.iWL = int(wl / 1000);
  FDlg.fBW = float(bw / 2000.0);
  FDlg.lblOptIntensTitle->setText(FDlg.iWL < 1 ? QStringLiteral("Optimizing Beam Position for Unfiltered Spectrum")
                                               : QStringLiteral("Optimizing Beam Position for  ") + Nm(wl, bw));
  // A neutral start takes no reading at the old position; the placeholder is never used, because
  // the gain line below is skipped in that case.
  float startIntensity = 1;
  const bool neutral = answer == TStartAnswer::Neutral;
  Log(QStringLiteral("     Intensity optimization at ") + Nm(wl, bw));
  if (neutral) {
    Log(QStringLiteral("     starting from (0|0)"));
    FDlg.iBPV_In = FDlg.iBPH_In = 0;
  } else {
    W::ORVEX2_BPX_GetBeamPos(dev, slot, FDlg.iBPV_In, FDlg.iBPH_In);
    // The position is read again because events could run while the question was open. The old
    // values must match the real starting point, as the result is compared with them.
    oldV = FDlg.iBPV_In, oldH = FDlg.iBPH_In;
    Log(QStringLiteral("     starting from (%1|%2)").arg(FDlg.iBPH_In).arg(FDlg.iBPV_In));
    startIntensity = MeanIntensity(ReadingsPerPoint(wl, FHost.WLPPMToggle));
  }
  FDlg.Orvex2 = FHost.Orvex2;
  FDlg.DevIdx = dev;
  FDlg.SlotNr = slot;
  FDlg.BPXObj = parent();
  FDlg.Projection = 2;
  FDlg.btnShowSpectra->hide();
  FDlg.pnlColor->hide();
  FDlg.btnRepeat->show();
  FDlg.btnAccept->show();
  FDlg.memo->clear();

  int result = QDialog::Rejected;
  // Repeat closes the dialog with mrRetry and comes round again with cleared data; the loop leaves
  // the starting position in the dialog unchanged.
  do {
    FDlg.btnRepeat->setEnabled(false);
    FDlg.btnAccept->setEnabled(false);
    FDlg.ClearData();
    result = ShowModal(FDlg);
  } while (result == TFrmIntensityOptimization::mrRetry);

  // An accepted result with iBPV_Opt at -398 is not written. It does not reach the undo branch
  // either, since that one requires a result other than Accepted.
  if (result == QDialog::Accepted && FDlg.iBPV_Opt != -398) {
    if (FDlg.iBPV_Opt != oldV || FDlg.iBPH_Opt != oldH) {
      W::ORVEX2_BPX_SetBeamPos(dev, slot, FDlg.iBPV_Opt, FDlg.iBPH_Opt);
      if (FHost.BeamPosChanged) FHost.BeamPosChanged(FDlg.iBPV_Opt, FDlg.iBPH_Opt);
      // The gain needs a measured, positive starting intensity as its divisor: 2.00 at the start
      // and 2.50 at the end are logged as 25.0%.
      if (!neutral && startIntensity > 0)
        Log(FrameLogPrefix(FHost.Name) +
            QString::asprintf(" Intensity optimized by %.1f%% to %.2f",
                              double(FDlg.fIntensRes) * 100 / double(startIntensity) - 100, double(FDlg.fIntensRes)));
      QCoreApplication::processEvents();
    }
  } else if (result != QDialog::Accepted) {
    int v = 0, h = 0;
    W::ORVEX2_BPX_GetBeamPos(dev, slot, v, h);
    // Goes back to the run's starting point, which is (0|0) after a neutral start. The host is
    // told the position even when no write was needed, so that its display matches the module.
    if (v != FDlg.iBPV_In || h != FDlg.iBPH_In) {
      W::ORVEX2_BPX_SetBeamPos(dev, slot, FDlg.iBPV_In, FDlg.iBPH_In);
      v = FDlg.iBPV_In, h = FDlg.iBPH_In;
    }
    if (FHost.BeamPosChanged) FHost.BeamPosChanged(v, h);
  }

  Log(QString());
  Log(FrameLogPrefix(FHost.Name) + QStringLiteral(" Intensity Optimization End"));
  Marker('-', false, false);
  Marker('-', true, false);
  Marker('-', false, false);
  Log(QString());
}

// Stores the new position in the table, moves the beam there and logs old against new. Indices
// (-1,-1) address the white point. Calls take V before H, whereas the log prints H before V.
void TBPXCalOptimize::WritePoint(int wi, int bi, const TOptPoint& oldPt, const TOptPoint& newPt, int pointCount,
                                 const QString& heading) {
  const int dev = FHost.DevIdx, slot = FHost.SlotNr;
  const int c = W::ORVEX2_BPX_SetCalPointValues(dev, slot, wi, bi, newPt.V, newPt.H);
  W::ORVEX2_BPX_SetBeamPos(dev, slot, newPt.V, newPt.H);
  if (FHost.TraceParameterChange) FHost.TraceParameterChange(newPt.WL, newPt.BW);
  // A failed table write is logged with its decoded error and the pass goes on with the next
  // point; the beam has been moved all the same.
  if (c != 0) {
    Log(QString());
    Log(FrameLogPrefix(FHost.Name) +
        QString::asprintf(" SetCalPointValues (%d,%d,%d,%d) failed (Err=%d)", wi, bi, newPt.V, newPt.H, c));
    Log(QString(17, ' ') + Quoted(W::DecodedError(c)));
    return;
  }
  Log(heading);
  Log(QString::asprintf("       Old=(%d|%d|%.2f), measured %d points,", oldPt.H, oldPt.V, double(oldPt.I), pointCount));
  QString line = QString::asprintf("       New=(%d|%d|%.2f)", newPt.H, newPt.V, double(newPt.I));
  // An old position of (0|0) gets no percentage, only the new values.
  if (oldPt.V != 0 || oldPt.H != 0) line += Gain(oldPt.I, newPt.I);
  Log(line);
}

// Frames a table pass: checks, calibration mode, RunPass, then the return to the starting
// parameters. With reduced set, RunPass searches the white point and only those table points that
// still stand at (0|0) below the first row.
void TBPXCalOptimize::btnReOptimizeCalTableClick(bool reduced) {
  if (Refused(true)) return;
  const int dev = FHost.DevIdx, slot = FHost.SlotNr;
  TBusyScope busy(FBusy, FHost.PassRunning);
  // RunPass only ever sets this flag, so a cancel from an earlier pass has to be cleared here.
  FCancelled = false;
  W::ORVEX2_BPX_SetCalibrationMode(dev, slot, true);
  WaitReady();
  // The status bit decides, not the result of the wait: without calibration mode no table value
  // may be written.
  if (!(State() & kCalibrationModeBit)) {
    ShowMessageBox(TMsgKind::Error, QStringLiteral("Can't start calibration table optimization:     \nCouldn't switch to calibration mode!"));
    return;
  }
  WaitCursor cursor;
  QCoreApplication::processEvents();
  if (FHost.SetTraceRunning) FHost.SetTraceRunning(true);

  Marker('*', false, true);
  Marker('*', true, false);
  Marker('*', false, false);
  Log(FrameLogPrefix(FHost.Name) + QStringLiteral(" Calibration Table Optimization Start"));
  Log(QString());

  // Remembered because the pass tunes the module to one table point after another.
  uint32_t wlAtStart = 0, bwAtStart = 0;
  W::ORVEX2_BPX_GetParameters(dev, slot, wlAtStart, bwAtStart);
  RunPass(reduced);

  // Closing steps: the dialog stays with its memo until the user closes it.
  FDlg.btnAccept->setVisible(!FCancelled);
  FDlg.pnlColor->hide();
  FDlg.btnShowSpectra->hide();
  W::ORVEX2_BPX_SetParameters(dev, slot, wlAtStart, bwAtStart);
  // By now calibration mode has been switched off, as the guard in RunPass acted on its return,
  // and the starting parameters have been sent again.
  if (FHost.PassEnded) FHost.PassEnded();
  if (FHost.Orvex2 && FHost.Orvex2->MainKGD()) FHost.Orvex2->MainKGD()->setProperty("SoftLocked", true);
  QCoreApplication::processEvents();
  if (FHost.SetTraceRunning) FHost.SetTraceRunning(false);
  QCoreApplication::processEvents();
}

// Optimizes the white point first, then the table row by row, with wavelength as the row and
// bandwidth as the column. The dialog is shown without blocking, so the loop here stays in control
// and reads the user's cancel from FDlg.bCancel.
void TBPXCalOptimize::RunPass(bool reduced) {
  const int dev = FHost.DevIdx, slot = FHost.SlotNr;
  uint16_t nWL = 0, nBW = 0;
  W::ORVEX2_BPX_GetCalTableSize(dev, slot, nWL, nBW);
  OptWLIdxCnt = nWL, OptBWIdxCnt = nBW;
  iOptWL = 0, iOptBW = -1;
  const size_t cells = size_t(nWL) * nBW;
  // Fresh entries keep the guard from writing back points recorded by an earlier pass.
  FOld.assign(cells, {});
  FNew.assign(cells, {});
  // Row-major index, the same formula as in the guard: with nBW = 4, point (2,3) lies at 2 * 4 + 3
  // = 11.
  auto at = [nBW](int i, int j) { return size_t(i) * nBW + size_t(j); };

  FDlg.btnShowSpectra->hide();
  FDlg.pnlColor->show();
  FDlg.pbar->show();
  for (QLabel* l : {FDlg.lblRunning, FDlg.lblRunningVal, FDlg.lblYetToGo, FDlg.lblYetToGoVal}) l->show();
  FDlg.Orvex2 = FHost.Orvex2;
  FDlg.DevIdx = dev;
  FDlg.SlotNr = slot;
  FDlg.BPXObj = parent();
  FDlg.Projection = 2;
  // One step for the white point's reading, one for its writing, one per table point.
  FDlg.pbar->setRange(0, PassSteps(nWL, nBW) * 10);
  FDlg.pbar->setValue(0);
  FDlg.btnRepeat->hide();
  FDlg.btnAccept->hide();
  FDlg.bReady = FDlg.bCancel = false;
  FDlg.memo->clear();
  FDlg.ClearData();
  FDlg.show();
  auto step = [this] { FDlg.pbar->setValue(std::min(FDlg.pbar->maximum(), FDlg.pbar->value() + 10)); };

  dtStart = QDateTime::currentDateTime();
  // First estimate, with the white point as the extra one: a table of 20 by 5 gives 101 * 23.8,
  // about 2404 seconds or 40 minutes.
  dtToGoSeconds = (nWL * nBW + 1) * kSecondsPerPoint;
  QCoreApplication::processEvents();

  // The white point as it is.
  TOptPoint whiteOld, whiteNew;
  W::ORVEX2_BPX_GetCalPointInfo(dev, slot, -1, -1, whiteOld.WL, whiteOld.BW, whiteOld.V, whiteOld.H);
  W::ORVEX2_BPX_SetParameters(dev, slot, whiteOld.WL, whiteOld.BW);
  WaitReady();
  whiteOld.I = MeanIntensity(5);
  step();
  FDlg.ClearData();
  FDlg.memo->clear();

  dtNow = QDateTime::currentDateTime();
  FDlg.memo->appendPlainText(QStringLiteral("Optimizing Calibration Table"));
  const QString date = FHost.Orvex2 ? dtNow.date().toString(FHost.Orvex2->FormatSettings_enUS.ShortDateFormat)
                                    : dtNow.date().toString(QStringLiteral("yy/MM/dd"));
  FDlg.memo->appendPlainText(QStringLiteral("Run: ") + date + QStringLiteral(", ") + dtNow.time().toString(QStringLiteral("hh:mm:ss")));

  // Restoring steps, whatever happens below.
  struct Restore {
    TBPXCalOptimize& o;
    // Refers to a local of RunPass, so the guard must be declared after whiteOld; locals are
    // destroyed in reverse order.
    const TOptPoint& white;
    // Runs on every exit from RunPass after this point. Old positions are written back only after
    // a cancel, and before calibration mode is left.
    ~Restore() {
      const int dev = o.FHost.DevIdx, slot = o.FHost.SlotNr;
      if (o.FCancelled) {
        o.Log(QString());
        const QString prefix = FrameLogPrefix(o.FHost.Name);
        o.Log(prefix + QStringLiteral(" Calibration Table Optimization Canceled"));
        o.Log(QString(prefix.size(), ' ') + QStringLiteral(" restoring old calibration table values"));
        o.Log(QString());
        W::ORVEX2_BPX_SetCalPointValues(dev, slot, -1, -1, white.V, white.H);
        for (int i = 0; i < o.OptWLIdxCnt; ++i)
          for (int j = 0; j < o.OptBWIdxCnt; ++j) {
            const TOptPoint& p = o.FOld[size_t(i) * o.OptBWIdxCnt + size_t(j)];
            // Processed marks the points whose old position was really read; the others have
            // nothing valid to write back.
            if (p.Processed) W::ORVEX2_BPX_SetCalPointValues(dev, slot, i, j, p.V, p.H);
          }
      }
      W::ORVEX2_BPX_SetCalibrationMode(dev, slot, false);
    }
  } restore{*this, whiteOld};

  W::ORVEX2_BPX_SetParameters(dev, slot, 0, 0);
  WaitReady();
  W::ORVEX2_BPX_SetBeamPos(dev, slot, whiteOld.V, whiteOld.H);
  WaitReady();
  FDlg.lblOptIntensTitle->setText(QStringLiteral("Optimizing Beam Position for Unfiltered Spectrum"));
  FDlg.memo->appendPlainText(QString());
  FDlg.memo->appendPlainText(QStringLiteral("Optimizing white *********************************************"));
  FDlg.memo->appendPlainText(QString());
  FDlg.iWL = 0;
  FDlg.fBW = 0;
  FDlg.pnlColor->SetBorderColor(kCream);
  FDlg.iBPV_In = whiteOld.V, FDlg.iBPH_In = whiteOld.H;
  int count = 0;
  // False means the search was cancelled. The return then skips the table, and the guard puts the
  // white point back.
  if (!FDlg.OptimizePointIntensity(5, whiteOld.V, whiteOld.H, whiteNew.V, whiteNew.H, whiteNew.I, count)) {
    FCancelled = true;
    return;
  }
  WritePoint(-1, -1, whiteOld, whiteNew, count, QStringLiteral("     Opt. Cal.Point(-1,-1):  \"White\""));
  step();

  for (int i = 0; i < nWL && !FCancelled; ++i) {
    for (int j = 0; j < nBW && !FCancelled; ++j) {
      iOptWL = i, iOptBW = j;
      TOptPoint& oldPt = FOld[at(i, j)];
      TOptPoint& newPt = FNew[at(i, j)];
      // The try block covers a single point, so an exception costs that point and not the rest of
      // the pass.
      try {
        // A point whose old position cannot be read could not be restored: leave it alone.
        const int r = W::ORVEX2_BPX_GetCalPointInfo(dev, slot, i, j, oldPt.WL, oldPt.BW, oldPt.V, oldPt.H);
        if (r != 0) {
          Log(QString::asprintf("#      GetCalPointInfo (%d,%d) failed (Err=%d): point left as it is", i, j, r));
          continue;
        }
        // Set once the old position is known and before the point can be changed, so a cancel at
        // any later moment restores it.
        oldPt.Processed = true;
        W::ORVEX2_BPX_SetParameters(dev, slot, oldPt.WL, oldPt.BW);
        WaitReady();
        W::ORVEX2_BPX_SetBeamPos(dev, slot, oldPt.V, oldPt.H);
        WaitReady();
        // The same count serves the old intensity and the search, which keeps the logged gain
        // comparable.
        const int n = ReadingsPerPoint(oldPt.WL, FHost.WLPPMToggle);
        oldPt.I = MeanIntensity(n);
        newPt.WL = oldPt.WL, newPt.BW = oldPt.BW;

        FDlg.iWL = int(oldPt.WL / 1000);
        FDlg.fBW = float(oldPt.BW / 2000.0);
        FDlg.lblOptIntensTitle->setText(QStringLiteral("Optimizing Beam Position for  ") + Nm(oldPt.WL, oldPt.BW));
        FDlg.memo->appendPlainText(QString());
        FDlg.memo->appendPlainText(QStringLiteral("Optimizing ") + Nm(oldPt.WL, oldPt.BW) +
                                   QStringLiteral(" **************************************"));
        FDlg.memo->appendPlainText(QString());
        FDlg.pnlColor->SetBorderColor(int(WLToColor(float(FDlg.iWL))));

        int startV = oldPt.V, startH = oldPt.H;
        // A point at (0|0) below the first row starts from the new position of the same bandwidth
        // one row up. If (3,1) is unset and (2,1) ended at V = 12, H = -7, the search begins
        // there. Other points start from their own old position, or are skipped in a reduced pass.
        if (i > 0 && oldPt.V == 0 && oldPt.H == 0) {
          startV = FNew[at(i - 1, j)].V, startH = FNew[at(i - 1, j)].H;
        } else if (reduced) {
          Log(QString::asprintf("#      Skipped P(%d|%d)", int(newPt.WL / 1000), int(newPt.BW / 1000)));
          continue;
        }
        FDlg.iBPV_In = startV, FDlg.iBPH_In = startH;
        if (!FDlg.OptimizePointIntensity(n, startV, startH, newPt.V, newPt.H, newPt.I, count)) {
          // The break leaves the bandwidth loop only; the flag is what ends the wavelength loop
          // and makes the guard restore.
          FCancelled = true;
          break;
        }
        WritePoint(i, j, oldPt, newPt, count,
                   QString::asprintf("     Opt. Cal.Point(%d,%d): ", i, j) + Nm(oldPt.WL, oldPt.BW));
        step();
      } catch (const std::exception&) {
        Log(QString());
        Log(QString());
        Log(QString(68, '#'));
        Log(QStringLiteral("#     Unexpected runtime error occured during optimization!"));
        Log(QString::asprintf("#       Reset P(%d|%d) to (H=0|V=0).", i, j));
        Log(QStringLiteral("#       Skipped this point for reduced retry or manual treatment!"));
        Log(QString(68, '#'));
        Log(QString());
        Log(QString());
        // A later reduced pass looks for (0|0), so it will take this point up again if it lies
        // below the first row. Should the present pass be cancelled, the guard still writes back
        // the old position if it had been read.
        newPt.V = newPt.H = 0;
        W::ORVEX2_BPX_SetCalPointValues(dev, slot, i, j, 0, 0);
        W::ORVEX2_BPX_SetBeamPos(dev, slot, 0, 0);
      }
      if (FDlg.bCancel) FCancelled = true;
    }
  }
  // Points left by continue bypass the check inside the loop. This one catches a cancel made
  // during them, and has to come before the guard's destructor reads the flag.
  if (FDlg.bCancel) FCancelled = true;
  Log(QString());
  // Also logged when the table loop was cancelled; the guard's lines about the cancel and the
  // restoring then follow after it.
  Log(FrameLogPrefix(FHost.Name) + QStringLiteral(" Calibration Table Optimization End"));
  Marker('*', false, true);
  Marker('*', true, false);
  Marker('*', false, false);
}
