// The selector frame's two optimisation commands: "Optimize Coupling Alignment" (one point, the
// optimiser shown modally) and "Re-Optimize Cal.-Table" (every point of the module's calibration
// table, the optimiser shown without waiting). The frame owns the optimiser dialog and one of
// these; what the commands need of the frame comes in TBPXOptHost.
#pragma once

#include "frm_intensity_optimization.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TOrvex2_MainObj;

// Appends one line to the protocol log; empty when there is no log.
using TLogSink = std::function<void(const QString&)>;

// The answer to the start question of the one-point command.
enum class TStartAnswer { Current, Neutral, Cancel };

struct TBPXOptHost {
  TOrvex2_MainObj* Orvex2 = nullptr;  // pending changes, lock, appearance, markers, controller
  int DevIdx = 0;
  int SlotNr = 0;
  QString Name;                // the frame's name in the log lines
  TLogSink Log;
  int PumpSlot = -1;           // the companion pump module, -1 for none
  uint32_t WLPPMToggle = 0;    // pm; below it points are averaged over 25 readings
  // Frame services; any of them may stay empty.
  std::function<void(bool running)> PassRunning;          // lock / unlock the frame's commands
  std::function<bool()> WaitUntilModuleReady;             // empty: a bounded wait of our own
  std::function<uint16_t()> ReadState;                    // the module's state word
  std::function<void(bool on)> SetTraceRunning;           // intensity measuring off, trace on
  std::function<void(uint32_t wl, uint32_t bw)> TraceParameterChange;
  std::function<void(int v, int h)> BeamPosChanged;       // the one-point command moved the beam
  std::function<void()> PassEnded;                        // re-read the module, apply
  // The start question; empty: a message box.
  std::function<TStartAnswer(const QString& text, bool atNeutral)> AskStart;
};

// One point of the table pass.
struct TOptPoint {
  uint32_t WL = 0, BW = 0;  // pm
  int V = 0, H = 0;
  float I = 0;
  bool Processed = false;  // its old position was read: cancel writes it back
};

class TBPXCalOptimize : public QObject {
  Q_OBJECT
 public:
  TBPXCalOptimize(TFrmIntensityOptimization& dialog, TBPXOptHost host, QObject* owner = nullptr);

  TBPXOptHost& Host() { return FHost; }
  // Button handlers. Both refuse while a pass or a search runs.
  void btnOptIntensityClick();
  void btnReOptimizeCalTableClick(bool reduced);
  // True from the start of a command to its end.
  bool Busy() const { return FBusy; }

  // Progress of the table pass, read by the frame's running-time timer.
  uint16_t OptWLIdxCnt = 0, OptBWIdxCnt = 0;
  int iOptWL = 0, iOptBW = -1;
  QDateTime dtStart, dtNow;
  double dtToGoSeconds = 0;
  // The progress bar's steps of one pass: the white point's reading and its writing, and every
  // table point.
  static int PassSteps(int wlCount, int bwCount) { return wlCount * bwCount + 2; }
  // What the last pass ended with; for the tests and the frame.
  bool LastPassCancelled() const { return FCancelled; }
  const std::vector<TOptPoint>& OldPoints() const { return FOld; }
  const std::vector<TOptPoint>& NewPoints() const { return FNew; }

 private:
  bool Refused(bool wholeTable);
  bool WaitReady();
  uint16_t State();
  float MeanIntensity(int n);
  void WritePoint(int wi, int bi, const TOptPoint& oldPt, const TOptPoint& newPt, int pointCount,
                  const QString& heading);
  void Log(const QString& line) const;
  void Marker(QChar c, bool time, bool line) const;
  void RunPass(bool reduced);

  TFrmIntensityOptimization& FDlg;
  TBPXOptHost FHost;
  std::vector<TOptPoint> FOld, FNew;
  bool FBusy = false;
  bool FCancelled = false;
};
