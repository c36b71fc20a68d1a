// The beam-coupling optimiser: the positions the module reaches, the search on the simulated
// selector's intensity peak, a peak beyond the beam range, cancel and nesting.
#include "selector_device_fixture.h"

#include "core/modal_dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

using namespace seltest;

TEST(IntensityOptimization, ReachedPositionsAreLimitedAndSnapped) {
  const TBeamRange r = BeamRangeOf(-400, 400, 2);
  EXPECT_EQ(BeamRangeOf(0, 0, 0), (TBeamRange{-400, 400, 1}));  // the library's own defaults
  // A zero is replaced by its default separately for each argument: the upper limit becomes 400
  // while -100 and 5 are kept.
  EXPECT_EQ(BeamRangeOf(-100, 0, 5), (TBeamRange{-100, 400, 5}));
  // Snapping counts steps from the lower limit and rounds halves up. 3 lies 201.5 steps above
  // -400, goes to 202 and so to 4; -3 lies 198.5 steps above it, goes to 199 and so to -2. NaN
  // ends at the lower limit.
  const struct {
    double requested;
    int32_t reached;
  } cases[] = {
      {0, 0},       {3, 4},       {-3, -2},     {2.4, 2},        {399, 400},   {450, 400}, {-401, -400},
      {1e12, 400},  {-1e12, -400}, {std::numeric_limits<double>::quiet_NaN(), -400},
  };
  for (const auto& c : cases) EXPECT_EQ(ReachedBeamPos(c.requested, r), c.reached) << c.requested;
  // The grid starts at the lower limit; the upper limit is reached even off the grid.
  EXPECT_EQ(ReachedBeamPos(7, {-10, 12, 5}), 5);
  // 11 lies 4.2 steps of 5 above -10, so it snaps back to 10, although the limit 12 is nearer.
  // Only a request beyond the limit, such as 13, arrives at 12.
  EXPECT_EQ(ReachedBeamPos(11, {-10, 12, 5}), 10);
  EXPECT_EQ(ReachedBeamPos(13, {-10, 12, 5}), 12);
}

namespace {

// The -1 defaults show up in a failed check when the search left an output unwritten.
struct Outcome {
  bool ok = false;
  int v = -1, h = -1, count = -1;
  float intensity = -1;
};

// Runs a search with a single reading per point, which keeps it short. The start is given as V,
// then H, the reverse of the order the memo prints.
Outcome Search1(TFrmIntensityOptimization& dlg, int startV, int startH) {
  Outcome o;
  o.ok = dlg.OptimizePointIntensity(1, startV, startH, o.v, o.h, o.intensity, o.count);
  return o;
}

// Every point lies in the range and on the grid, at a position the module was sent to.
void ExpectReachedPositions(const TFrmIntensityOptimization& dlg, const sim::bpx::Controller& selector) {
  // A position is a move of axis 3 (V) directly followed by one of axis 2 (H); element 2 of each
  // move holds the target. Other sequences in the log are passed over.
  std::set<std::pair<int, int>> sent;  // (V, H)
  // Written as k + 1 < size because size() - 1 would wrap to a huge number for an empty log.
  for (size_t k = 0; k + 1 < selector.moves.size(); ++k)
    if (selector.moves[k][1] == 3 && selector.moves[k + 1][1] == 2)
      sent.insert({selector.moves[k][2], selector.moves[k + 1][2]});
  for (const auto& p : dlg.Points) {
    // X carries H and Y carries V, while the pairs in the set are ordered V first.
    const double h = p->P_Vis.X, v = p->P_Vis.Y;
    EXPECT_TRUE(h >= -400 && h <= 400 && v >= -400 && v <= 400) << h << "|" << v;
    // Adding 400 moves the lower limit to zero, so the remainder is taken from the grid's start
    // and of a number that is not negative.
    EXPECT_EQ(std::fmod(h + 400, kBeamStep), 0) << h;
    EXPECT_EQ(std::fmod(v + 400, kBeamStep), 0) << v;
    EXPECT_TRUE(sent.count({int(v), int(h)})) << h << "|" << v;
  }
}

}  // namespace

class SearchConverges : public SelectorOnDevice {
 protected:
  // The arguments are V, then H: the tests on this fixture expect the optimum near V = 41 and H =
  // -61.
  SearchConverges() : SelectorOnDevice(PeakAt(41, -61)) {}
};

TEST_F(SearchConverges, OnThePeakWithinOneBeamStep) {
  const struct {
    bool paraboloid;
    int startV, startH;
    uint32_t seed;
    int tolerance;  // steps
  } cases[] = {
      {true, 0, 0, 1, kBeamStep},
      {true, -120, 90, 7, kBeamStep},
      {true, 100, 100, 23, kBeamStep},
      // A Gaussian's flanks are no paraboloid: its fitted vertex lies a few steps off.
      {false, 0, 0, 1, 4 * kBeamStep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "paraboloid " << c.paraboloid << " start " << c.startV << "|" << c.startH
                                    << " seed " << c.seed);
    // The simulated peak belongs to the fixture and outlives a pass, so every case sets both its
    // shape and its width. The dialog is new in each pass and begins without points.
    Selector().peak->paraboloid = c.paraboloid;
    Selector().peak->width = c.paraboloid ? 100 : 60;
    TFrmIntensityOptimization dlg;
    Prepare(dlg, c.seed);
    dlg.Orvex2 = nullptr;  // the colours outside the dark style
    // Drops the moves logged before this search; otherwise a recorded point could be matched by a
    // position from an earlier pass.
    Selector().moves.clear();
    const Outcome o = Search1(dlg, c.startV, c.startH);
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(dlg.bReady);
    EXPECT_LE(std::abs(o.v - 41), c.tolerance);
    EXPECT_LE(std::abs(o.h + 61), c.tolerance);
    // The count includes the start point, since it equals the number of recorded points.
    EXPECT_EQ(o.count, int(dlg.Points.size()));
    // The output is a float while the point stores a wider value, hence the cast before the
    // comparison.
    EXPECT_FLOAT_EQ(o.intensity, float(dlg.Points[size_t(dlg.BestIndex())]->P_Vis.Z));
    EXPECT_TRUE(dlg.btnAccept->isEnabled());
    ExpectReachedPositions(dlg, Selector());
    const QStringList memo = dlg.MemoLines();
    EXPECT_TRUE(memo.first().startsWith(QString("*** Start (H|V)=(%1|%2):  1: ").arg(c.startH).arg(c.startV)));
    EXPECT_TRUE(memo.contains(QStringLiteral("Best point was:")));
    // The map marks the best point with a green cross.
    const auto& best = *dlg.Points[size_t(dlg.BestIndex())];
    // The map draws one pixel per beam unit with the origin at (400, 400), and V grows upwards
    // while image rows grow downwards. A best point at H = -61, V = 41 would be centred on pixel
    // (339, 359).
    const QPoint px(400 + int(best.P_Vis.X), 400 - int(best.P_Vis.Y));
    EXPECT_EQ(dlg.MapImage().pixelColor(px + QPoint(-5, 0)), QColor(0, 128, 0));
    EXPECT_EQ(dlg.MapImage().pixelColor(px + QPoint(0, 6)), QColor(0, 128, 0));
  }
}

class SearchNearTheEdge : public SelectorOnDevice {
 protected:
  // The best coupling lies beyond the beam range: the module stops at its limit.
  SearchNearTheEdge() : SelectorOnDevice(PeakAt(0, 700, 300, false)) {}
};

TEST_F(SearchNearTheEdge, RecordsThePositionsReachedAndNoVertexBeyondTheRange) {
  TFrmIntensityOptimization dlg;
  Prepare(dlg, 5);
  // The start lies 20 units below the upper H limit with the intensity still rising towards 700,
  // so the search is driven against the limit.
  const Outcome o = Search1(dlg, 0, 380);
  ASSERT_TRUE(o.ok);
  ExpectReachedPositions(dlg, Selector());
  EXPECT_GE(o.h, 380);
  EXPECT_LE(o.h, 400);
  // A vertex the beam cannot reach steers nothing: every one kept lies in the range.
  EXPECT_TRUE((dlg._xm >= -400 && dlg._xm <= 400) || dlg._xm == -398) << dlg._xm;
  EXPECT_TRUE((dlg._ym >= -400 && dlg._ym <= 400) || dlg._ym == -398) << dlg._ym;
  // Captures the two coordinates printed after "Pmax (", allowing for padding spaces and a minus
  // sign. Memo lines of other kinds do not match and are skipped.
  const QRegularExpression pmax(QStringLiteral("Pmax \\( *(-?[0-9.]+) \\| *(-?[0-9.]+) \\|"));
  for (const QString& line : dlg.MemoLines()) {
    const auto m = pmax.match(line);
    if (!m.hasMatch()) continue;
    EXPECT_LE(std::abs(m.captured(1).toDouble()), 400) << line.toStdString();
    EXPECT_LE(std::abs(m.captured(2).toDouble()), 400) << line.toStdString();
  }
}

TEST_F(SearchConverges, CancelReturnsAtOnceAndKeepsTheOutputs) {
  TFrmIntensityOptimization dlg;
  Prepare(dlg);
  // The timer has to be set before the call below, which blocks until the search ends; it fires
  // when the search lets events through. Having the dialog as its context ties it to the dialog's
  // lifetime.
  QTimer::singleShot(0, &dlg, [&] { dlg.btnCancelClick(); });
  // Distinct start values make an overwritten output visible. Only the count is written on cancel,
  // and it becomes 0.
  int v = 7, h = 8, count = 9;
  float intensity = 10;
  EXPECT_FALSE(dlg.OptimizePointIntensity(1, 0, 0, v, h, intensity, count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(h, 8);
  EXPECT_EQ(intensity, 10);
  EXPECT_FALSE(dlg.btnAccept->isEnabled());
  EXPECT_FALSE(dlg.MemoLines().join('\n').contains(QStringLiteral("Best point was:")));
}

TEST_F(SearchConverges, ARunningSearchIsNeitherNestedNorCleared) {
  TFrmIntensityOptimization dlg;
  Prepare(dlg);
  TBPXOptHost host;
  host.Orvex2 = &obj();
  host.SlotNr = kSelectorSlot;
  int asked = 0;
  // Counts the questions asked. Answering Cancel means that even a wrongly asked question could
  // not start a second search.
  host.AskStart = [&](const QString&, bool) {
    ++asked;
    return TStartAnswer::Cancel;
  };
  TBPXCalOptimize commands(dlg, host);
  QList<bool> running;
  dlg.SetRunningHook([&](bool on) { running << on; });
  // The start values are the failing ones: if the timer's function never ran, nested would stay
  // true and the point count 0, and the checks below would notice.
  bool nested = true;
  size_t pointsAfterClear = 0;
  QStringList calls;
  // Runs inside the outer search's event handling. Each of the four attempts has to be turned away
  // while that search is active.
  QTimer::singleShot(0, &dlg, [&] {
    calls = CallsDuring([&] {
      int v = 0, h = 0, count = 0;
      float intensity = 0;
      nested = dlg.OptimizePointIntensity(1, 0, 0, v, h, intensity, count);
      dlg.ClearData();
      commands.btnOptIntensityClick();
      commands.btnReOptimizeCalTableClick(false);
    });
    // The points must have survived ClearData, so at least the start point is still there.
    pointsAfterClear = dlg.Points.size();
    // Ends the outer search, which would otherwise go on to its regular end and return true.
    dlg.btnCancelClick();
  });
  int v = 0, h = 0, count = 0;
  float intensity = 0;
  EXPECT_FALSE(dlg.OptimizePointIntensity(1, 0, 0, v, h, intensity, count));
  EXPECT_FALSE(nested);
  EXPECT_GE(pointsAfterClear, 1u);
  EXPECT_EQ(asked, 0);
  // The refused commands must not have reached the module either, as the recorded calls show.
  EXPECT_TRUE(calls.isEmpty()) << calls.join(' ').toStdString();
  // One true and one false belong to the outer search; a nested start would have added a pair of
  // its own.
  EXPECT_EQ(running, (QList<bool>{true, false}));
  EXPECT_FALSE(dlg.Running());
}

TEST_F(SearchConverges, TheProtocolFileHoldsTheMemo) {
  TFrmIntensityOptimization dlg;
  dlg.memo->appendPlainText(QStringLiteral("Optimizing 500 ± 5.0 nm"));
  dlg.memo->appendPlainText(QStringLiteral("    Mean : 1.25      i.e. valid"));
  const QString path = QStringLiteral(SELECTOR_TEST_DIR "/protocol.txt");
  ASSERT_TRUE(dlg.SaveProtocol(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file is opened without text translation, so the raw bytes are compared: the plus-minus
  // sign is the single byte B1, not its two-byte UTF-8 form, and every line, the last included,
  // ends with CR LF.
  EXPECT_EQ(file.readAll(), QByteArray("Optimizing 500 \xB1 5.0 nm\r\n    Mean : 1.25      i.e. valid\r\n"));
  EXPECT_FALSE(dlg.SaveProtocol(QStringLiteral(SELECTOR_TEST_DIR "/no/such/folder/protocol.txt")));
}

// Cancel, and Pause followed by Cancel, act while a point is being measured: with eight readings
// a point takes the better part of a second, and the start point ends within its first reading.
TEST_F(SearchConverges, CancelAndPauseActWhileAPointIsMeasured) {
  for (const bool pauseFirst : {false, true}) {
    SCOPED_TRACE(pauseFirst ? "pause, then cancel" : "cancel");
    TFrmIntensityOptimization dlg;
    Prepare(dlg);
    // The pause button goes down at the first chance, and the cancel 300 ms later has to get
    // through to a search that is being held.
    if (pauseFirst) QTimer::singleShot(0, &dlg, [&] { dlg.sbtnPause->setChecked(true); });
    QTimer::singleShot(pauseFirst ? 300 : 0, &dlg, [&] { dlg.btnCancelClick(); });
    int v = 0, h = 0, count = 0;
    float intensity = 0;
    EXPECT_FALSE(dlg.OptimizePointIntensity(8, 0, 0, v, h, intensity, count));
    // The interrupted start point is still recorded, but no second one may follow it.
    ASSERT_EQ(dlg.Points.size(), 1u);
    const QStringList memo = dlg.MemoLines();
    ASSERT_FALSE(memo.isEmpty());
    // The memo's first line numbers its points, so "  2: " would betray a further measurement.
    EXPECT_FALSE(memo.first().contains(QStringLiteral("  2: "))) << memo.first().toStdString();
  }
}

// The legend shows every entry whole, its buttons beside none of them.
TEST(IntensityLegend, EntriesShowWholeAndTheButtonsCoverNone) {
  // This test has no device fixture, and no widget can be made before the application object
  // exists.
  guitest::EnsureApplication();
  TFrmIntensityOptimization dlg;
  dlg.show();
  // Lets the pending layout events run, so that the sizes read below are the final ones.
  QApplication::processEvents();
  const QFontMetrics metrics(dlg.font());
  // Must repeat the longest legend entry word for word. It is measured in the dialog's own font,
  // so the check follows the font of the machine.
  const int longest = metrics.horizontalAdvance(QStringLiteral("measurement below 10% of cur. max."));
  EXPECT_GE(dlg.imgLegend->width(), 24 + longest);
  EXPECT_TRUE(guitest::LiesInside(dlg.imgLegend, dlg.grpLegend));
  for (QWidget* b : std::initializer_list<QWidget*>{dlg.sbtnPause, dlg.btnUp, dlg.btnDown, dlg.btnLeft, dlg.btnRight}) {
    EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
    EXPECT_TRUE(guitest::LiesInside(b, dlg.grpLegend)) << b->objectName().toStdString();
    // geometry() is relative to a widget's parent, so this comparison holds only while the buttons
    // and the legend image share one.
    EXPECT_FALSE(b->geometry().intersects(dlg.imgLegend->geometry())) << b->objectName().toStdString();
  }
}

namespace {

// While the pause button is down the search measures nothing; released, it goes on and ends.
TEST_F(SearchConverges, PauseHoldsTheSearchUntilReleased) {
  TFrmIntensityOptimization dlg;
  Prepare(dlg);
  // -1 means that the timer's function has not run; the check on atPause relies on it.
  int atPause = -1, whilePaused = -1;
  QTimer::singleShot(0, &dlg, [&] {
    dlg.sbtnPause->click();
    atPause = Selector().measurements;
  });
  // By now the search has been held for over a second. The counter is read before the second click
  // releases the button, so no later measurement can slip into it.
  QTimer::singleShot(1200, &dlg, [&] {
    whilePaused = Selector().measurements;
    dlg.sbtnPause->click();
  });
  const Outcome o = Search1(dlg, 0, 0);
  EXPECT_TRUE(o.ok);
  EXPECT_GE(atPause, 0);
  // Equal counters prove the standstill, and the larger one checked next proves that the search
  // went on after the release.
  EXPECT_EQ(whilePaused, atPause);
  EXPECT_GT(Selector().measurements, whilePaused);
  EXPECT_LE(std::abs(o.v - 41), kBeamStep);
  EXPECT_FALSE(dlg.sbtnPause->isChecked());
}

// The arrow buttons move the legend to that edge of the map's visible part.
TEST_F(SearchConverges, TheArrowButtonsMoveTheLegendToTheEdges) {
  TFrmIntensityOptimization dlg;
  dlg.resize(900, 700);
  dlg.show();
  // The viewport is the area inside the scroll bars, which is the part of the map the user really
  // sees.
  QWidget* viewport = dlg.scrlbxVisualisation->viewport();
  const QRect visible(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
  // A function and not a stored rectangle, because each click moves the legend. Global coordinates
  // make it comparable with the viewport whatever their parents are.
  const auto legend = [&] { return QRect(dlg.grpLegend->mapToGlobal(QPoint(0, 0)), dlg.grpLegend->size()); };
  constexpr int kMargin = 4;
  // Down comes before up and right before left, so the later click of each pair has to carry the
  // legend across from the opposite edge and cannot pass by standing still.
  dlg.btnDown->click();
  EXPECT_LE(std::abs(legend().bottom() - visible.bottom()), kMargin) << legend().bottom() << " " << visible.bottom();
  dlg.btnRight->click();
  EXPECT_LE(std::abs(legend().right() - visible.right()), kMargin) << legend().right() << " " << visible.right();
  EXPECT_TRUE(visible.adjusted(-kMargin, -kMargin, kMargin, kMargin).contains(legend()));
  dlg.btnUp->click();
  EXPECT_LE(std::abs(legend().top() - visible.top()), kMargin) << legend().top() << " " << visible.top();
  dlg.btnLeft->click();
  EXPECT_LE(std::abs(legend().left() - visible.left()), kMargin) << legend().left() << " " << visible.left();
  EXPECT_TRUE(visible.adjusted(-kMargin, -kMargin, kMargin, kMargin).contains(legend()));
}

// "Protocol" saves the memo where the user chooses; a file that cannot be written is said so.
TEST_F(SearchConverges, TheProtocolButtonSavesTheMemoWhereTheUserChooses) {
  TFrmIntensityOptimization dlg;
  dlg.memo->appendPlainText(QStringLiteral("*** Start (H|V)=(0|0):  1: 1.00"));
  QString proposed, chosen = QStringLiteral(SELECTOR_TEST_DIR "/chosen_protocol.txt");
  // A file left by an earlier run would break the check that a rejected dialog writes nothing.
  QFile::remove(chosen);
  int result = QDialog::Accepted;
  // The sink answers the file dialog in the user's place. It captures by reference, so changing
  // result or chosen steers the next click without installing it again.
  SetModalSink([&](QDialog& d) {
    auto& files = static_cast<QFileDialog&>(d);
    // Read before selectFile replaces the dialog's own proposal.
    proposed = files.selectedFiles().value(0);
    files.selectFile(chosen);
    return result;
  });
  // The sink still selects a file, but with the dialog rejected that choice must have no effect.
  result = QDialog::Rejected;
  dlg.btnProtocol->click();
  EXPECT_FALSE(QFile::exists(chosen));
  EXPECT_TRUE(proposed.endsWith("/Calibration_Protocol.txt")) << proposed.toStdString();

  result = QDialog::Accepted;
  dlg.btnProtocol->click();
  QFile file(chosen);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("*** Start (H|V)=(0|0):  1: 1.00\r\n"));
  EXPECT_TRUE(messages.isEmpty());

  // The folder does not exist, so the dialog is accepted but the write fails, which must yield
  // exactly one message naming the path.
  chosen = QStringLiteral(SELECTOR_TEST_DIR "/no/such/folder/protocol.txt");
  dlg.btnProtocol->click();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("I/O error: cannot write \"")) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].endsWith("/no/such/folder/protocol.txt\".")) << messages[0].toStdString();
  // The sink refers to this test's local variables, so it is removed before they go out of scope.
  SetModalSink(nullptr);
}

}  // namespace
