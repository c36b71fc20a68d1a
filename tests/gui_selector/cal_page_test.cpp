// The Calibration page on the simulated selector (serial "BPX-25000109", a 3 x 2 table): the
// table file's round trip through the module, refused files that change nothing, and the
// page's own controls.
#include "selector_device_fixture.h"

#include "selector/bpx_cal_page.h"
#include "core/controls_param_edit.h"
#include "binding/orvex2_wrappers.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace seltest;

namespace {

const QString kName = QStringLiteral("BPX_800");

class CalPage : public SelectorOnDevice {
 protected:
  void SetUp() override {
    SelectorOnDevice::SetUp();
    if (IsSkipped()) return;
    page = std::make_unique<TBPXCalPage>(nullptr, 0, kSelectorSlot, Sink());
    page->SetName(kName);
    page->SetRanges({900000, 400000, 20000, 2000});
  }
  void TearDown() override {
    page.reset();
    SelectorOnDevice::TearDown();
  }
  // Each test its own folder: the tests run in parallel and use the same file names.
  QString Path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
  static void Write(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  static QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  bool LogHas(const QString& part) const {
    for (const QString& l : protocol.Lines())
      if (l.contains(part)) return true;
    return false;
  }

  QTemporaryDir folder;
  std::unique_ptr<TBPXCalPage> page;
};

TEST_F(CalPage, TheFileRoundTripRestoresTheTable) {
  const auto table = Selector().points;
  const QString path = Path("module.cal");
  ASSERT_TRUE(page->SaveTableToPath(path));
  const QList<QByteArray> lines = Read(path).split('\n');
  ASSERT_EQ(lines.size(), 19);  // 18 lines, each ending in CR LF
  EXPECT_EQ(lines[1], "Calibration-Table for Quenra-BPX [Ser.-No.: \"BPX-25000109\"]:\r");
  EXPECT_EQ(lines[8], "  |    -1 |    -1 |        0 |        0 |    11 |   -11 |\r");

  page->InitControls(true, false);  // the count edits' limits
  for (auto& [index, p] : Selector().points) p.vertical = p.horizontal = 99;
  EXPECT_EQ(page->LoadTableFromPath(path), TCalReadResult::Ok);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  for (const auto& [index, p] : table) {
    EXPECT_EQ(Selector().points[index].vertical, p.vertical) << index.first << "," << index.second;
    EXPECT_EQ(Selector().points[index].horizontal, p.horizontal) << index.first << "," << index.second;
  }
  EXPECT_EQ(Selector().lastTableSize, (std::vector<uint8_t>{0, 3, 0, 2, 0}));
  EXPECT_FALSE(LogHas(QStringLiteral("diff in re-reading")));
  EXPECT_FALSE(LogHas(QStringLiteral("failed")));
  EXPECT_EQ(Selector().calibrationMode, 0);  // back to the mode found
  EXPECT_EQ(page->pedCalWLCount->Value(), 3);
  EXPECT_EQ(page->pedCalBWIdx->MaxValue(), 1);
}

TEST_F(CalPage, RefusedFilesLeaveTableAndModeAlone) {
  const QString path = Path("module.cal");
  ASSERT_TRUE(page->SaveTableToPath(path));
  const QByteArray good = Read(path);
  const struct {
    const char* name;
    QByteArray text;
    TCalReadResult result;
    const char* message;
  } cases[] = {
      {"other module", QByteArray(good).replace("BPX-25000109", "BPX-25000999"), TCalReadResult::SerialMismatch,
       "Current hardware serial number is \"BPX-25000109\";   \nSerial number in file is \"BPX-25000999\"."},
      {"no size line", good.left(good.indexOf("  Size")), TCalReadResult::NoSizeLine, "size line"},
      {"bad row", QByteArray(good).replace("|    11 |", "|    1x |"), TCalReadResult::BadRow, "line 9"},
      {"empty", QByteArray(), TCalReadResult::NoTitle, "title"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    for (auto& [index, p] : Selector().points) p.vertical = p.horizontal = 5;
    Selector().lastTableSize.clear();
    Selector().calibrationMode = 0;
    Write(path, c.text);
    const QStringList calls = CallsDuring([&] { EXPECT_EQ(page->LoadTableFromPath(path), c.result); });
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.message))) << messages[0].toStdString();
    EXPECT_FALSE(calls.contains(QStringLiteral("ORVEX2_BPX_SetCalTableSize")));
    EXPECT_FALSE(calls.contains(QStringLiteral("ORVEX2_BPX_SetCalPointValues")));
    for (const auto& [index, p] : Selector().points) EXPECT_EQ(p.vertical, 5);
    EXPECT_EQ(Selector().calibrationMode, 0);
  }
}

TEST_F(CalPage, TheCalibrationModeDecidesWhatMayBeEdited) {
  bool loadEnabled = false;
  QObject::connect(page.get(), &TBPXCalPage::loadEnabledChanged, [&](bool on) { loadEnabled = on; });
  page->InitControls(true, false);
  EXPECT_EQ(Selector().calibrationMode, 0);
  EXPECT_TRUE(page->pedCalWLCount->ReadOnly());
  EXPECT_FALSE(page->btnSetCalibrationTableSize->isEnabled());
  EXPECT_EQ(page->pedCalWLCount->MaxValue(), 501);  // 400..900 nm in nm steps
  EXPECT_EQ(page->pedCalWLCount->Value(), 3);
  EXPECT_EQ(page->pedCalWLIdx->MaxValue(), 2);
  EXPECT_TRUE(page->btnMoveToCalPoint->isEnabled());

  page->btnToggleCalibrationModeClick();
  EXPECT_EQ(Selector().calibrationMode, 1);
  EXPECT_FALSE(page->pedCalWLCount->ReadOnly());
  EXPECT_TRUE(page->LoadEnabled());
  EXPECT_TRUE(loadEnabled);

  page->pedCalWLCount->SetValue(4);
  page->btnSetCalibrationTableSizeClick();
  EXPECT_EQ(Selector().wlCount, 4);
  EXPECT_EQ(protocol.Lines().last(), QStringLiteral("     BPX_800 SetCalTableSize succeeded (4,2)"));
  EXPECT_EQ(page->pedCalWLIdx->MaxValue(), 3);

  page->btnToggleCalibrationModeClick();
  EXPECT_EQ(Selector().calibrationMode, 0);
  EXPECT_FALSE(loadEnabled);
}

// A size write whose path to the module cannot be selected (the multiplexer does not take its
// channel: an I2C write error, -3007) is tried once more, after 75 ms; a second failure is
// logged as such and not tried again.
TEST_F(CalPage, ASizeWriteWhosePathFailsIsTriedOnceMore) {
  page->InitControls(true, false);
  page->btnToggleCalibrationModeClick();
  ASSERT_EQ(Selector().calibrationMode, 1);
  // A read of the three-wavelength laser leaves the path elsewhere, so that the size write
  // selects it again; the selecting writes to the multiplexer at 0xE6 fail `times` times.
  const auto clickWithFailingSelects = [&](int count, size_t times) {
    int gating = 0;
    ASSERT_EQ(Orvex2_ImportUnit::ORVEX2_SLV_GetGatingEnabled(0, 940, gating), 0);
    if (times > 0)
      device.faults().add({sim::RequestMatch{0x40, 0xAF, std::nullopt, 0xE6}, sim::FaultAction::Stall, 0, times, 0});
    page->pedCalWLCount->SetValue(count);
    page->btnSetCalibrationTableSizeClick();
    device.faults().clear();
  };
  clickWithFailingSelects(3, 0);  // a first click without failures: after the laser's very first call
                                  // the size write does not select its path again
  const QString failed = "     BPX_800 SetCalTableSize failed (-3007)";
  const QString text = QString(17, ' ') + "\"I2C: write error\"";
  qsizetype mark = protocol.Lines().size();
  clickWithFailingSelects(4, 1);
  EXPECT_EQ(protocol.Lines().mid(mark).join('|').toStdString(),
            QStringList({QString(), failed, text, QString(), "     BPX_800 SetCalTableSize succeeded (4,2)"})
                .join('|')
                .toStdString());
  EXPECT_EQ(Selector().wlCount, 4);
  EXPECT_EQ(page->pedCalWLIdx->MaxValue(), 3);

  mark = protocol.Lines().size();
  clickWithFailingSelects(5, 2);
  EXPECT_EQ(protocol.Lines().mid(mark).join('|').toStdString(),
            QStringList({QString(), failed, text, QString(), "     BPX_800 SetCalTableSize failed again (-3007)", text})
                .join('|')
                .toStdString());
  EXPECT_EQ(Selector().wlCount, 4);
  EXPECT_EQ(page->pedCalWLIdx->MaxValue(), 3);
  // The next click is a first attempt again.
  mark = protocol.Lines().size();
  clickWithFailingSelects(5, 1);
  EXPECT_EQ(protocol.Lines().mid(mark).filter("failed").join('|').toStdString(), failed.toStdString());
  EXPECT_EQ(Selector().wlCount, 5);
}

TEST_F(CalPage, PointsAreFoundShownAndStored) {
  uint32_t curWL = 627000, curBW = 9000;
  page->CurrentParams = [&](uint32_t& wl, uint32_t& bw, uint32_t& oldWL) {
    wl = curWL, bw = curBW, oldWL = curWL;
  };
  page->InitControls(true, false);
  // 400..900 nm over 3 points: a pitch of 250 nm; 2..20 nm over 2 points: 18 nm.
  page->btnFindCalPointNextToCurrentClick();
  EXPECT_EQ(page->pedCalWLIdx->Value(), 1);
  EXPECT_EQ(page->pedCalBWIdx->Value(), 0);
  EXPECT_EQ(page->LblCalPointInfo->text(),
            QStringLiteral(" Selector:\r\n  WL   =       500 nm\r\n  BW   =         5 nm\r\n BeamPos in CalTable:\r\n"
                           "  H    =       -10\r\n  V    =        10"));
  EXPECT_FALSE(page->btnSaveCurrentBeamPosToCalTable->isVisibleTo(page.get()));  // another wavelength

  curWL = 500000;
  page->ShowCalPointInfo();
  EXPECT_TRUE(page->btnSaveCurrentBeamPosToCalTable->isVisibleTo(page.get()));
  page->CurrentBeamPos = [](int& v, int& h) { v = 40, h = -62; };
  page->btnSaveCurrentBeamPosToCalTableClick();
  const sim::bpx::CalPoint stored = Selector().points[{1, 0}];
  EXPECT_EQ(stored.vertical, 40);
  EXPECT_EQ(stored.horizontal, -62);
  EXPECT_TRUE(page->LblCalPointInfo->text().endsWith(QStringLiteral("  Hnew =       -62\r\n  Vnew =        40")));

  QList<std::pair<uint32_t, uint32_t>> moves;
  page->MoveToPoint = [&](uint32_t wl, uint32_t bw) { moves << std::make_pair(wl, bw); };
  page->pedCalWLIdx->SetValue(-1);
  page->btnMoveToCalPointClick();
  EXPECT_EQ(moves, (QList<std::pair<uint32_t, uint32_t>>{{0, 0}}));  // the unfiltered point
  page->ShowCalPointInfo();
  EXPECT_FALSE(page->pedCalBWIdx->isVisibleTo(page.get()));

  Selector().wlCount = 0;
  page->btnFindCalPointNextToCurrentClick();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Calibration table not properly defined yet!")});
}

}  // namespace
