/*
 * Drives the calibration page of a selector module: it switches calibration mode, sizes the table,
 * shows, moves to and rewrites single points, and copies whole tables to and from files. The two
 * index editors are the shared selection; SelectedIndexes turns them into a table address, which
 * ReadSelectedPoint and the save button use. Module state is read back after a mode or size change
 * instead of being assumed. The ranges must be set before InitControls, which derives the editor
 * limits from them. Hooks such as ReadState, MoveToPoint and CurrentParams are optional and tested
 * before use.
 */
#include "bpx_cal_page.h"

#include "core/controls_param_edit.h"
#include "core/message_boxes.h"
#include "selector_band.h"
#include "core/wait_cursor.h"
#include "binding/wrappers_bpx.h"
#include "binding/wrappers_com.h"
#include "binding/wrappers_lib_usb.h"
#include "core/protocol_lines.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include <cmath>

namespace W = Orvex2_ImportUnit;

namespace {

// Mask for the state word: 0x0081 & 0x80 is nonzero, so calibration mode is on; 0x0001 gives 0, so
// it is off.
constexpr uint16_t kCalibrationModeBit = 0x80;
constexpr int kBusyCode = -3007;  // the size write meets the module busy: tried once more
const QString kCalFilter = QStringLiteral("Calibration-Tables (*.cal);;All Files (*.*)");

// Both limits are enforced from the start with a maximum of 0, so nothing above 0 can be set until
// InitControls or SetIndexLimits raises it. The minimum is 0 for counts and the BW index but -1
// for the WL index, where -1 addresses the white point.
TParamEdit* CountEdit(QWidget* parent, const QString& unit, int unitWidth, double minimum) {
  auto* e = new TParamEdit(parent);
  e->setFixedWidth(72);
  e->SetDigits(0);
  e->SetIncrement(1);
  e->SetMinValue(minimum);
  e->SetMaxValue(0);
  e->SetUseMin(true);
  e->SetUseMax(true);
  e->SetValue(0);
  e->SetParamUnit(unit);
  e->SetUnitWidth(unitWidth);
  return e;
}

// Ties go to the even number in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. The
// editors hold doubles, so counts and indexes pass through here before they are used as integers.
int Rounded(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// Builds the widgets and connections without touching the module; InitControls does the first
// reading. The widgets are children of the page, so Qt deletes them with it.
TBPXCalPage::TBPXCalPage(QWidget* parent, int devIdx, int slotNr, TLogSink log)
    : QWidget(parent), FDevIdx(devIdx), FSlotNr(slotNr), FLog(std::move(log)) {
  auto* grid = new QGridLayout(this);
  btnToggleCalibrationMode = new QPushButton(QStringLiteral("Toggle Calibration Mode"), this);
  lblCalTableSize = new QLabel(QStringLiteral("Calibration Tablesize"), this);
  pedCalWLCount = CountEdit(this, QStringLiteral("WL's"), 27, 0);
  pedCalBWCount = CountEdit(this, QStringLiteral("BW's"), 27, 0);
  btnSetCalibrationTableSize = new QPushButton(QStringLiteral("Set New Calibrationtable Size"), this);
  btnFindCalPointNextToCurrent = new QPushButton(QStringLiteral("Find CalPoint Next To Current"), this);
  lblSelectCalTabIdx = new QLabel(QStringLiteral("Select Calibration Table Index"), this);
  pedCalWLIdx = CountEdit(this, QStringLiteral(". WL"), 24, -1);
  pedCalBWIdx = CountEdit(this, QStringLiteral(". BW"), 24, 0);
  LblCalPointInfo = new QLabel(QStringLiteral("Calibration Table Info"), this);
  LblCalPointInfo->setWordWrap(true);
  LblCalPointInfo->setFont(QFont(QStringLiteral("Courier New")));
  btnMoveToCalPoint = new QPushButton(QStringLiteral("Move to Calibration Point"), this);
  btnSaveCurrentBeamPosToCalTable = new QPushButton(QStringLiteral("Save new Beam Position to Cal Table"), this);
  // Stays hidden until UpdateSaveBeamPosVisibility finds that the selected point fits the current
  // wavelength.
  btnSaveCurrentBeamPosToCalTable->hide();

  grid->addWidget(btnToggleCalibrationMode, 0, 0, 1, 2);
  grid->addWidget(lblCalTableSize, 1, 0, 1, 2);
  grid->addWidget(pedCalWLCount, 2, 0);
  grid->addWidget(pedCalBWCount, 2, 1, Qt::AlignRight);
  grid->addWidget(btnSetCalibrationTableSize, 3, 0, 1, 2);
  grid->addWidget(btnFindCalPointNextToCurrent, 4, 0, 1, 2);
  grid->addWidget(lblSelectCalTabIdx, 5, 0, 1, 2);
  grid->addWidget(pedCalWLIdx, 6, 0);
  grid->addWidget(pedCalBWIdx, 6, 1, Qt::AlignRight);
  grid->addWidget(LblCalPointInfo, 0, 2, 5, 1);
  grid->addWidget(btnMoveToCalPoint, 5, 2);
  grid->addWidget(btnSaveCurrentBeamPosToCalTable, 6, 2);

  pedCalWLIdx->OnApply = [this] { ShowCalPointInfo(); };
  pedCalBWIdx->OnApply = [this] { ShowCalPointInfo(); };
  connect(btnToggleCalibrationMode, &QPushButton::clicked, this, [this] { btnToggleCalibrationModeClick(); });
  connect(btnSetCalibrationTableSize, &QPushButton::clicked, this, [this] { btnSetCalibrationTableSizeClick(); });
  connect(btnFindCalPointNextToCurrent, &QPushButton::clicked, this, [this] { btnFindCalPointNextToCurrentClick(); });
  connect(btnMoveToCalPoint, &QPushButton::clicked, this, [this] { btnMoveToCalPointClick(); });
  connect(btnSaveCurrentBeamPosToCalTable, &QPushButton::clicked, this, [this] { btnSaveCurrentBeamPosToCalTableClick(); });
}

void TBPXCalPage::Log(const QString& line) const {
  if (FLog) FLog(line);
}

// Writes a blank line, the message, and the decoded error text indented by 17 blanks. The early
// return also spares the error lookup when there is no log.
void TBPXCalPage::LogFailure(const QString& what, int code) const {
  if (!FLog) return;
  Log(QString());
  Log(FrameLogPrefix(FName) + ' ' + what);
  Log(QString(17, ' ') + Quoted(W::DecodedError(code)));
}

// Prefers the ReadState hook and asks the module directly without it. The error value is dropped
// here; state starts at 0, which reads as calibration mode off if the call leaves it unwritten.
uint16_t TBPXCalPage::State() {
  if (ReadState) return ReadState();
  uint16_t state = 0;
  int16_t error = 0;
  W::ORVEX2_BPX_GetStatusError(FDevIdx, FSlotNr, state, error);
  return state;
}

// Signals changes only. A listener that connects later hears nothing until the value next flips,
// so it must take its starting value elsewhere.
void TBPXCalPage::SetLoadEnabled(bool enabled) {
  if (FLoadEnabled == enabled) return;
  FLoadEnabled = enabled;
  emit loadEnabledChanged(enabled);
}

// Expects the mode read from the module, not the requested one, so that the size controls and the
// load command match what the module really does.
void TBPXCalPage::ShowCalibrationMode(bool cal) {
  pedCalWLCount->SetReadOnly(!cal);
  pedCalBWCount->SetReadOnly(!cal);
  btnSetCalibrationTableSize->setEnabled(cal);
  SetLoadEnabled(cal);
}

// A size of 0 on either axis counts as no table: the index editors and the move button are locked
// and the old limits stay. Otherwise the last index is the count minus one, so 51 wavelengths
// allow -1 to 50. Values are pulled down from above only, which leaves a selected white point (-1)
// alone.
void TBPXCalPage::SetIndexLimits(int nWL, int nBW) {
  const bool table = nWL != 0 && nBW != 0;
  if (table) {
    pedCalWLIdx->SetMaxValue(nWL - 1);
    pedCalBWIdx->SetMaxValue(nBW - 1);
    if (pedCalWLIdx->Value() > nWL - 1) pedCalWLIdx->SetValue(nWL - 1);
    if (pedCalBWIdx->Value() > nBW - 1) pedCalBWIdx->SetValue(nBW - 1);
  }
  pedCalWLIdx->SetReadOnly(!table);
  pedCalBWIdx->SetReadOnly(!table);
  btnMoveToCalPoint->setEnabled(table);
}

// With the internal library the module is first taken out of calibration mode, and the controls
// then follow the state it reports. With firmware updates alone the editors and commands are
// unlocked without reading the module; with neither, just loading is disabled.
void TBPXCalPage::InitControls(bool internalLibrary, bool fwUpdatesEnabled) {
  if (internalLibrary) {
    W::ORVEX2_BPX_SetCalibrationMode(FDevIdx, FSlotNr, false);
    ShowCalibrationMode((State() & kCalibrationModeBit) != 0);
    // One point per 1000 range units, both ends included: a range of 1520000 to 1570000 gives 50 +
    // 1 = 51 points.
    pedCalWLCount->SetMaxValue(Rounded((double(FRanges.WLUpper) - FRanges.WLLower) / 1000) + 1);
    pedCalBWCount->SetMaxValue(Rounded((double(FRanges.BWUpper) - FRanges.BWLower) / 1000) + 1);
    uint16_t nWL = 0, nBW = 0;
    W::ORVEX2_BPX_GetCalTableSize(FDevIdx, FSlotNr, nWL, nBW);
    pedCalWLCount->SetValue(nWL);
    pedCalBWCount->SetValue(nBW);
    SetIndexLimits(nWL, nBW);
  } else if (fwUpdatesEnabled) {
    for (TParamEdit* e : {pedCalWLCount, pedCalBWCount, pedCalWLIdx, pedCalBWIdx}) e->SetReadOnly(false);
    btnSetCalibrationTableSize->setEnabled(true);
    SetLoadEnabled(true);
  } else {
    SetLoadEnabled(false);
  }
}

void TBPXCalPage::btnToggleCalibrationModeClick() {
  const uint16_t state = State();
  W::ORVEX2_BPX_SetCalibrationMode(FDevIdx, FSlotNr, !(state & kCalibrationModeBit));
  // The controls follow the state read back, whatever the switch answered.
  ShowCalibrationMode(CalibrationMode());
}

void TBPXCalPage::btnSetCalibrationTableSizeClick() {
  const int nWL = Rounded(pedCalWLCount->Value()), nBW = Rounded(pedCalBWCount->Value());
  // The clamp keeps the cast from wrapping: without it 65536 would arrive as 0.
  const int r = W::ORVEX2_BPX_SetCalTableSize(FDevIdx, FSlotNr, uint16_t(std::clamp(nWL, 0, 65535)),
                                              uint16_t(std::clamp(nBW, 0, 65535)), false);
  if (r != 0) {
    // The flag picks the wording: a first failure reads "failed (-3007)", the one after the retry
    // "failed again (-3007)".
    LogFailure(QStringLiteral("SetCalTableSize failed%1(%2)")
                   .arg(bAlreadyRunSetCalibrationTableSize ? QStringLiteral(" again ") : QStringLiteral(" "))
                   .arg(r),
               r);
    if (r == kBusyCode && !bAlreadyRunSetCalibrationTableSize) {
      // Set before the nested call, so a second busy answer is logged but not tried again; at most
      // two writes happen per click. The nested call reads the editors afresh and clears the flag
      // on its way out.
      bAlreadyRunSetCalibrationTableSize = true;
      QThread::msleep(75);
      btnSetCalibrationTableSizeClick();
    }
  } else {
    uint16_t w = 0, b = 0;
    W::ORVEX2_BPX_GetCalTableSize(FDevIdx, FSlotNr, w, b);
    // Success is logged, and the index limits follow, only once the module reports the requested
    // size back.
    if (w == nWL && b == nBW) {
      pedCalWLCount->SetValue(w);
      pedCalBWCount->SetValue(b);
      SetIndexLimits(w, b);
      Log(QString());
      Log(FrameLogPrefix(FName) + QStringLiteral(" SetCalTableSize succeeded (%1,%2)").arg(w).arg(b));
    }
  }
  bAlreadyRunSetCalibrationTableSize = false;
}

// The white point has the address (-1, -1): a WL index of -1 overrides whatever the BW editor
// holds. With WL -1 and BW 3 the result is (-1, -1), not (-1, 3).
std::pair<int, int> TBPXCalPage::SelectedIndexes() const {
  const int wi = Rounded(pedCalWLIdx->Value());
  return {wi, wi == -1 ? -1 : Rounded(pedCalBWIdx->Value())};
}

// Returns false after logging when the module refuses the read; the label then keeps its previous
// text, so callers must go by the result. newValues changes the captions alone, marking positions
// read back after a save.
bool TBPXCalPage::ReadSelectedPoint(TCalPoint& p, bool newValues) {
  const auto [wi, bi] = SelectedIndexes();
  const int r = W::ORVEX2_BPX_GetCalPointInfo(FDevIdx, FSlotNr, wi, bi, p.WaveLength, p.BandWidth, p.V, p.H);
  if (r != 0) {
    LogFailure(QStringLiteral("GetCalPointInfo failed (%1)").arg(r), r);
    return false;
  }
  const char* h = newValues ? "Hnew" : "H   ";
  const char* v = newValues ? "Vnew" : "V   ";
  LblCalPointInfo->setText(QString::asprintf(
      " Selector:\r\n  WL   = %9d nm\r\n  BW   = %9d nm\r\n BeamPos in CalTable:\r\n  %s = %9d\r\n  %s = %9d",
      Rounded(p.WaveLength / 1000.0), Rounded(p.BandWidth / 1000.0), h, p.H, v, p.V));
  return true;
}

// Saving is offered only if the point was read and its wavelength equals both the current and the
// old one from CurrentParams. Without that hook both compare as 0.
void TBPXCalPage::UpdateSaveBeamPosVisibility(bool read, uint32_t wl) {
  uint32_t curWL = 0, curBW = 0, oldWL = 0;
  if (CurrentParams) CurrentParams(curWL, curBW, oldWL);
  btnSaveCurrentBeamPosToCalTable->setVisible(read && wl == curWL && wl == oldWL);
}

void TBPXCalPage::HideSaveBeamPos() { btnSaveCurrentBeamPosToCalTable->hide(); }

void TBPXCalPage::ShowCalPointInfo() {
  // The white point has no BW index of its own, so that editor disappears while -1 is selected.
  pedCalBWIdx->setVisible(Rounded(pedCalWLIdx->Value()) != -1);
  TCalPoint p;
  const bool read = ReadSelectedPoint(p, false);
  UpdateSaveBeamPosVisibility(read, p.WaveLength);
}

void TBPXCalPage::btnFindCalPointNextToCurrentClick() {
  uint16_t nWL = 0, nBW = 0;
  W::ORVEX2_BPX_GetCalTableSize(FDevIdx, FSlotNr, nWL, nBW);
  // Checked before the search because an empty table has no index to select.
  if (nWL == 0 || nBW == 0) {
    ShowMessageBox(TMsgKind::Error, QStringLiteral("Calibration table not properly defined yet!"));
    return;
  }
  uint32_t curWL = 0, curBW = 0, oldWL = 0;
  if (CurrentParams) CurrentParams(curWL, curBW, oldWL);
  // An axis of one point, or without a span, has the index 0.
  pedCalWLIdx->SetValue(NearestCalIndex(curWL, FRanges.WLLower, FRanges.WLUpper, nWL));
  pedCalBWIdx->SetValue(NearestCalIndex(curBW, FRanges.BWLower, FRanges.BWUpper, nBW));
  ShowCalPointInfo();
}

void TBPXCalPage::btnMoveToCalPointClick() {
  TCalPoint p;
  const bool read = ReadSelectedPoint(p, false);
  if (read && MoveToPoint) MoveToPoint(p.WaveLength, p.BandWidth);
  // Worked out after the move, since moving can change the wavelengths that CurrentParams reports.
  UpdateSaveBeamPosVisibility(read, p.WaveLength);
}

void TBPXCalPage::btnSaveCurrentBeamPosToCalTableClick() {
  const auto [wi, bi] = SelectedIndexes();
  int v = 0, h = 0;
  // The hook's beam position takes precedence; the module is asked only when there is no hook.
  if (CurrentBeamPos) CurrentBeamPos(v, h);
  else W::ORVEX2_BPX_GetBeamPos(FDevIdx, FSlotNr, v, h);
  const int r = W::ORVEX2_BPX_SetCalPointValues(FDevIdx, FSlotNr, wi, bi, v, h);
  if (r != 0) {
    LogFailure(QStringLiteral("SetCalPointValues failed (%1)").arg(r), r);
    return;
  }
  TCalPoint p;
  // Reads the point back from the module, so the label shows what was stored rather than what was
  // sent.
  ReadSelectedPoint(p, true);
}

QString TBPXCalPage::ModuleSerial() const {
  QString serial;
  W::ORVEX2_COM_GetSerialNumber(FDevIdx, FSlotNr, true, serial);
  return serial;
}

bool TBPXCalPage::SaveTableToPath(const QString& path) {
  WaitCursor cursor;
  // Lets pending repaints through, such as the area under the closed file dialog, before the reads
  // block the thread.
  QCoreApplication::processEvents();
  TCalTableContent t;
  t.SerialNumber = ModuleSerial().toStdString();
  t.HasSelector = FHasWLSelector;
  W::ORVEX2_BPX_GetCalTableSize(FDevIdx, FSlotNr, t.nWL, t.nBW);
  // A point that cannot be read is written as it came back.
  auto read = [this](int w, int b) {
    TCalPoint p;
    W::ORVEX2_BPX_GetCalPointInfo(FDevIdx, FSlotNr, w, b, p.WaveLength, p.BandWidth, p.V, p.H);
    return p;
  };
  t.White = read(-1, -1);
  t.Points.reserve(size_t(t.nWL) * t.nBW);
  // Wavelength runs fastest, so point (w, b) lands at b * nWL + w: with nWL = 3, point (2, 1) is
  // element 5. Swapping the loops would change the order handed to SaveCalTableFile.
  for (int b = 0; b < t.nBW; ++b)
    for (int w = 0; w < t.nWL; ++w) t.Points.push_back(read(w, b));
  const bool ok = SaveCalTableFile(path.toStdString(), t);
  if (!ok) ShowMessageBox(TMsgKind::Error, QStringLiteral("I/O error: cannot write \"%1\".").arg(path));
  return ok;
}

void TBPXCalPage::btnSaveCurrentCalTableToFileClick() {
  const QString path = QFileDialog::getSaveFileName(this, QString(), QStringLiteral("./CalTable.cal"), kCalFilter);
  if (!path.isEmpty()) SaveTableToPath(path);
}

void TBPXCalPage::btnLoadNewCalTableFromFileClick() {
  const QString path = QFileDialog::getOpenFileName(this, QString(), QStringLiteral("./CalTable.cal"), kCalFilter);
  if (!path.isEmpty()) LoadTableFromPath(path);
}

// The result speaks for the file alone: rows the module refuses or reads back differently appear
// in the log, and the function still returns Ok.
TCalReadResult TBPXCalPage::LoadTableFromPath(const QString& path) {
  const bool wasCal = CalibrationMode();
  W::ORVEX2_BPX_SetCalibrationMode(FDevIdx, FSlotNr, true);
  State();
  // Puts the earlier calibration mode back on each way out, including the early returns for a bad
  // file. The mode controls are not refreshed here because the mode ends as it began.
  struct Restore {
    TBPXCalPage& page;
    bool wasCal;
    ~Restore() {
      W::ORVEX2_BPX_SetCalibrationMode(page.FDevIdx, page.FSlotNr, wasCal);
      page.State();
    }
  } restore{*this, wasCal};
  WaitCursor cursor;

  const QString serial = ModuleSerial().trimmed();
  TCalTableLoad load;
  TCalReadError err;
  // The whole file is checked before anything reaches the module.
  const TCalReadResult result = ReadCalTableFile(path.toStdString(), serial.toStdString(), {}, load, err);
  if (result == TCalReadResult::SerialMismatch) {
    ShowMessageBox(TMsgKind::Error, QString::fromStdString(SerialMismatchText(serial.toStdString(), err.FileSerial)));
    return result;
  }
  if (result != TCalReadResult::Ok) {
    ShowMessageBox(TMsgKind::Error, QStringLiteral("Can't load \"%1\":\n").arg(path) +
                                        QString::fromStdString(CalReadErrorText(err)));
    return result;
  }

  W::ORVEX2_BPX_SetCalTableSize(FDevIdx, FSlotNr, load.nWL, load.nBW, load.Init);
  QThread::msleep(75);
  // Used just for the log text; the same library calls serve both kinds of module.
  const QString family = FHasWLSelector ? QStringLiteral("BPX") : QStringLiteral("BPW");
  for (const TCalPointValues& row : load.Rows) {
    const int r = W::ORVEX2_BPX_SetCalPointValues(FDevIdx, FSlotNr, row.WLIdx, row.BWIdx, row.V, row.H);
    if (r != 0) {
      LogFailure(QString::asprintf("SetCalPointValues (%d,%d,%d,%d) failed (Err=%d)", row.WLIdx, row.BWIdx, row.V,
                                   row.H, r),
                 r);
      // A refused row is skipped without a re-read, and the remaining rows are still written.
      continue;
    }
    QThread::msleep(1);
    TCalPoint p;
    const int rr = W::ORVEX2_BPX_GetCalPointInfo(FDevIdx, FSlotNr, row.WLIdx, row.BWIdx, p.WaveLength, p.BandWidth, p.V, p.H);
    if (rr != 0) {
      LogFailure(QStringLiteral("ORVEX2_") + family +
                     QString::asprintf("_GetCalPointInfo (%d,%d) failed (Err=%d)", row.WLIdx, row.BWIdx, rr),
                 rr);
    } else if (p.V != row.V || p.H != row.H) {
      Log(QString());
      Log(FrameLogPrefix(FName) +
          QString::asprintf(" diff in re-reading [%d|%d]: H should-be %3d, is %3d", row.WLIdx, row.BWIdx, row.H, p.H));
      Log(FrameLogPrefix(FName) +
          QString::asprintf(" diff in re-reading [%d|%d]: V should-be %3d, is %3d", row.WLIdx, row.BWIdx, row.V, p.V));
    }
  }
  pedCalWLCount->SetValue(load.nWL);
  pedCalBWCount->SetValue(load.nBW);
  // Limits are set before the values are pulled in, and the point is shown last, so the info read
  // uses an index inside the new table.
  pedCalWLIdx->SetMaxValue(load.nWL - 1);
  pedCalBWIdx->SetMaxValue(load.nBW - 1);
  if (pedCalWLIdx->Value() > load.nWL - 1) pedCalWLIdx->SetValue(load.nWL - 1);
  if (pedCalBWIdx->Value() > load.nBW - 1) pedCalBWIdx->SetValue(load.nBW - 1);
  ShowCalPointInfo();
  return result;
}
