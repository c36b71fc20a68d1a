// TBPXCalPage: the selector frame's "Calibration" page and the calibration-table file functions
// ("Save Cal.-Table to File", "Load Cal.-Table from File", whose buttons sit in the frame's
// footer and call the slots here). The page edits the module's table through the library: its
// size, the selected point, the beam position stored in it, and the calibration mode.
#pragma once

#include "bpx_cal_optimize.h"
#include "cal_table_file.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <utility>

class QLabel;
class QPushButton;
class TParamEdit;

// The frame's ranges the page needs (pm).
struct TBPXCalRanges {
  uint32_t WLUpper = 0, WLLower = 0;
  uint32_t BWUpper = 0, BWLower = 0;
};

class TBPXCalPage : public QWidget {
  Q_OBJECT
 public:
  TBPXCalPage(QWidget* parent, int devIdx, int slotNr, TLogSink log);

  void SetName(const QString& name) { FName = name; }
  QString Name() const { return FName; }
  void SetRanges(const TBPXCalRanges& ranges) { FRanges = ranges; }
  void SetHasWLSelector(bool has) { FHasWLSelector = has; }

  // Frame services; any of them may stay empty.
  std::function<uint16_t()> ReadState;  // the module's state word (GetBPX_State)
  // Wavelength and bandwidth of CurParams and the wavelength of OldParams (pm).
  std::function<void(uint32_t& curWL, uint32_t& curBW, uint32_t& oldWL)> CurrentParams;
  // The module's beam position (OldParams V, H).
  std::function<void(int& v, int& h)> CurrentBeamPos;
  // Set CurParams to this wavelength and bandwidth and apply them.
  std::function<void(uint32_t wl, uint32_t bw)> MoveToPoint;

  // The calibration controls of the frame's Init.
  void InitControls(bool internalLibrary, bool fwUpdatesEnabled);
  // True when a file may be loaded now (the footer's load button follows it).
  bool LoadEnabled() const { return FLoadEnabled; }

  // Page handlers.
  void btnToggleCalibrationModeClick();
  void btnSetCalibrationTableSizeClick();
  void btnFindCalPointNextToCurrentClick();
  void ShowCalPointInfo();
  void btnMoveToCalPointClick();
  void btnSaveCurrentBeamPosToCalTableClick();
  // Hidden by every change check of the frame.
  void HideSaveBeamPos();

  // The file functions with their dialogs, and the same for a given file.
  void btnSaveCurrentCalTableToFileClick();
  void btnLoadNewCalTableFromFileClick();
  bool SaveTableToPath(const QString& path);
  // Loads the file into the module; the result tells why a file was refused.
  TCalReadResult LoadTableFromPath(const QString& path);

  TParamEdit *pedCalWLCount, *pedCalBWCount, *pedCalWLIdx, *pedCalBWIdx;
  QPushButton* btnToggleCalibrationMode;
  QLabel* lblCalTableSize;
  QPushButton* btnSetCalibrationTableSize;
  QPushButton* btnFindCalPointNextToCurrent;
  QLabel* lblSelectCalTabIdx;
  QLabel* LblCalPointInfo;
  QPushButton* btnMoveToCalPoint;
  QPushButton* btnSaveCurrentBeamPosToCalTable;

 signals:
  void loadEnabledChanged(bool enabled);

 private:
  uint16_t State();
  bool CalibrationMode() { return (State() & 0x80) != 0; }
  void ShowCalibrationMode(bool cal);
  void SetLoadEnabled(bool enabled);
  void SetIndexLimits(int nWL, int nBW);
  std::pair<int, int> SelectedIndexes() const;
  bool ReadSelectedPoint(TCalPoint& p, bool newValues);
  void UpdateSaveBeamPosVisibility(bool read, uint32_t wl);
  QString ModuleSerial() const;
  void Log(const QString& line) const;
  void LogFailure(const QString& what, int code) const;

  int FDevIdx;
  int FSlotNr;
  TLogSink FLog;
  QString FName;
  TBPXCalRanges FRanges;
  bool FHasWLSelector = true;
  bool FLoadEnabled = false;
  bool bAlreadyRunSetCalibrationTableSize = false;
};
