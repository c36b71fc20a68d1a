// The selector's optimisation commands on the simulated device: refusals (lock, pump state, no
// pump), a whole-table pass with its progress and writes, and a cancelled pass that restores
// every point it had read, also one whose old intensity could not be measured.
#include "selector_device_fixture.h"

#include "core/frm_template.h"
#include "core/modal_dialogs.h"
#include "binding/wrappers_bpx.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cstdlib>
#include <stdexcept>

using namespace seltest;

namespace {

// The expected log lines below spell this name out, so a change here has to be made there too.
const QString kName = QStringLiteral("BPX_800");

// Supplies the dialog and a host with recording hooks. The command object is made in each test,
// because tests adjust the host first; the dialog belongs to the fixture and so outlives it.
class Commands : public SelectorOnDevice {
 protected:
  using SelectorOnDevice::SelectorOnDevice;
  void SetUp() override {
    SelectorOnDevice::SetUp();
    // A skip in the base SetUp only returns from that function, so this one has to stop by itself
    // before it builds the dialog.
    if (IsSkipped()) return;
    dlgOwner = std::make_unique<TFrmIntensityOptimization>();
    Prepare(*dlgOwner);
  }
  void TearDown() override {
    // A test's sink may refer to its local variables, which are gone by now, so it is removed
    // before the dialog is destroyed.
    SetModalSink(nullptr);
    dlgOwner.reset();
    SelectorOnDevice::TearDown();
  }
  // The hooks only count and record. A slot of -1 means there is no companion pump.
  TBPXOptHost Host(int pumpSlot = kPumpSlot, uint32_t toggle = 0) {
    TBPXOptHost h;
    h.Orvex2 = &obj();
    h.SlotNr = kSelectorSlot;
    h.Name = kName;
    h.Log = Sink();
    h.PumpSlot = pumpSlot;
    h.WLPPMToggle = toggle;  // 0: five readings per point, as above the toggle wavelength
    h.AskStart = [this](const QString&, bool) {
      ++asked;
      // Cancel stops the single-point command at its start question. The counter then tells a
      // refused command, 0, from one that got as far as asking, 1.
      return TStartAnswer::Cancel;
    };
    h.PassRunning = [this](bool on) { passRunning << on; };
    return h;
  }
  // The sought position is vertical 41 and horizontal -61, hence the plus sign for h. The search
  // moves in steps, so one step off on either axis still counts as found.
  bool Near(int v, int h) const { return std::abs(v - 41) <= kBeamStep && std::abs(h + 61) <= kBeamStep; }

  std::unique_ptr<TFrmIntensityOptimization> dlgOwner;
  int asked = 0;
  QList<bool> passRunning;
};


TEST_F(Commands, ALockedLaserIsRefusedByBoth) {
  obj().SetLocked(true);
  TBPXCalOptimize commands(*dlgOwner, Host());
  const QStringList calls = CallsDuring([&] {
    commands.btnOptIntensityClick();
    commands.btnReOptimizeCalTableClick(false);
  });
  // Stops the test here if a message is missing, since both are indexed below.
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Can't start intensity optimization:     \nUnlock ")));
  EXPECT_TRUE(messages[0].endsWith(QStringLiteral(" laser first!")));
  EXPECT_EQ(messages[0], messages[1]);
  EXPECT_EQ(asked, 0);
  // A refusal must come before the device is touched, so not one library call may be recorded, and
  // the pass must not be reported as running.
  EXPECT_TRUE(calls.isEmpty()) << calls.join(' ').toStdString();
  EXPECT_TRUE(passRunning.isEmpty());
}

// A frame with an edit not yet applied, standing in for any frame of the device.
class TEditedFrame : public TFrmTemplate {
 public:
  // The flag set here makes the frame count as edited until Discard clears it; Apply reports
  // success but leaves the flag as it is.
  TEditedFrame() : TFrmTemplate(nullptr) { SetParamsChanged(true); }
  bool Apply() override { return true; }
  bool GetOldParameters() override { return true; }
  bool CheckIfParamsChanged() override { return ParamsChanged(); }
  void Discard() override { SetParamsChanged(false); }
};

TEST_F(Commands, UnappliedEditsAreRefusedByBoth) {
  obj().OrvexFrames << new TEditedFrame;  // the central object frees it with the others
  TBPXCalOptimize commands(*dlgOwner, Host());
  const QStringList calls = CallsDuring([&] {
    commands.btnOptIntensityClick();
    commands.btnReOptimizeCalTableClick(false);
  });
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[0], "Can't start intensity optimization:     \nApply or discard all changes first!");
  EXPECT_EQ(messages[0], messages[1]);
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(calls.isEmpty()) << calls.join(' ').toStdString();
  EXPECT_TRUE(passRunning.isEmpty());
}

TEST_F(Commands, WithoutACompanionPumpThePumpTestIsSkippedAndLogged) {
  // The toggle of 800000 lies above the selector's 700000, the range in which the single-point
  // command looks at the pump state. So it is the missing pump, not the wavelength, that makes the
  // test drop out.
  TBPXCalOptimize commands(*dlgOwner, Host(-1, 800000));
  const QStringList calls = CallsDuring([&] { commands.btnOptIntensityClick(); });
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(calls.contains(QStringLiteral("ORVEX2_AGX_GetPumpPowerState")));
  EXPECT_TRUE(protocol.Lines().contains(QStringLiteral("     BPX_800 no companion pump module: pump state not checked")));
}

class PumpInEco : public Commands {
 protected:
  // Builds the pump module's content with the pump in eco; mode 0 is manual.
  static sim::agx::Content Eco(uint8_t mode) {
    sim::agx::Content c;
    c.pumpState = 1;  // eco
    c.pumpMode = mode;
    return c;
  }
  PumpInEco() : Commands(PeakAt(41, -61), Eco(0)) {}
};

TEST_F(PumpInEco, RefusalsDependOnTheCommandTheWavelengthAndTheMode) {
  // The selector stands at 700 nm; manual mode.
  const struct {
    bool wholeTable;
    uint32_t toggle;
    bool refused;
  } cases[] = {
      {false, 800000, true},   // below the toggle wavelength: refused in eco
      {false, 600000, false},  // at or above it the pump state does not matter
      {true, 600000, true},    // the table pass refuses eco in manual mode at any wavelength
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "table " << c.wholeTable << " toggle " << c.toggle);
    // The cases share one fixture, so messages and the counter start afresh for each.
    messages.clear();
    asked = 0;
    TBPXCalOptimize commands(*dlgOwner, Host(kPumpSlot, c.toggle));
    if (c.wholeTable) commands.btnReOptimizeCalTableClick(false);
    else commands.btnOptIntensityClick();
    EXPECT_EQ(messages.size(), c.refused ? 1 : 0);
    if (c.refused) {
      EXPECT_TRUE(messages[0].contains(QStringLiteral("Switch pump mode to automatic or\nset pump state to BOOST mode first")));
    }
    // The start question is checked for the single-point command only: a refused one must not ask,
    // an accepted one asks once and is cancelled by the host.
    if (!c.wholeTable) {
      EXPECT_EQ(asked, c.refused ? 0 : 1);
    }
    // Refused or not, the module must not be left in calibration mode.
    EXPECT_EQ(Selector().calibrationMode, 0);
  }
}

TEST_F(Commands, OnePointIsAcceptedRepeatedOrCancelled) {
  const struct {
    const char* name;
    TStartAnswer answer;
    // One result for each time the dialog is shown, used up in order: a retry followed by an
    // accept makes two runs.
    QList<int> results;  // the modal results in turn
    bool moved;          // to the best point; else back to the start
  } cases[] = {
      {"accepted", TStartAnswer::Current, {QDialog::Accepted}, true},
      {"repeated", TStartAnswer::Current, {TFrmIntensityOptimization::mrRetry, QDialog::Accepted}, true},
      {"cancelled", TStartAnswer::Current, {QDialog::Rejected}, false},
      {"cancelled from neutral", TStartAnswer::Neutral, {QDialog::Rejected}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    protocol.Clear();
    // Every case starts from vertical 10 and horizontal -20. The log prints the horizontal value
    // first, so the same place reads (-20|10) below.
    ASSERT_EQ(Orvex2_ImportUnit::ORVEX2_BPX_SetBeamPos(0, kSelectorSlot, 10, -20), 0);
    dlgOwner->iModalAvgCnt = 1;
    QList<int> results = c.results;
    int runs = 0;
    // Takes the place of the modal loop: it runs the work the dialog does after showing and then
    // returns the scripted result. The cast holds as long as this command shows no other dialog.
    SetModalSink([&](QDialog& d) {
      ++runs;
      static_cast<TFrmIntensityOptimization&>(d).FormAfterShow();
      return results.takeFirst();
    });
    TBPXOptHost host = Host();
    host.AskStart = [&](const QString& text, bool atNeutral) {
      // The beam stands at (10, -20) when the question comes, so the start must not be reported as
      // neutral.
      EXPECT_FALSE(atNeutral);
      EXPECT_TRUE(text.endsWith(QStringLiteral("click \"No\" instead.")));
      return c.answer;
    };
    QList<std::pair<int, int>> shown;
    host.BeamPosChanged = [&](int v, int h) { shown << std::make_pair(v, h); };
    TBPXCalOptimize commands(*dlgOwner, host);
    commands.btnOptIntensityClick();

    EXPECT_EQ(runs, c.results.size());
    // The simulated module keeps the vertical position under {0, 3} and the horizontal one under
    // {0, 2}.
    const int v = Selector().positions[{0, 3}], h = Selector().positions[{0, 2}];
    const bool neutral = c.answer == TStartAnswer::Neutral;
    if (c.moved) {
      EXPECT_TRUE(Near(v, h)) << v << "|" << h;
      EXPECT_EQ(v, dlgOwner->iBPV_Opt);
      EXPECT_EQ(h, dlgOwner->iBPH_Opt);
    } else {
      // Cancelling goes back to where the search began. If the neutral start was chosen that is
      // (0, 0), not the position the beam had before the command.
      EXPECT_EQ(v, neutral ? 0 : 10);
      EXPECT_EQ(h, neutral ? 0 : -20);
    }
    // The new position is reported once, at the end, and not for the steps of the search. The
    // extra parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(shown, (QList<std::pair<int, int>>{{v, h}}));
    const QStringList lines = protocol.Lines();
    EXPECT_TRUE(lines.contains(neutral ? QStringLiteral("     starting from (0|0)") : QStringLiteral("     starting from (-20|10)")));
    bool gainLine = false;
    for (const QString& l : lines) gainLine = gainLine || l.startsWith(QStringLiteral("     BPX_800 Intensity optimized by "));
    // The gain is logged only if the new position was kept.
    EXPECT_EQ(gainLine, c.moved);
    EXPECT_TRUE(lines.contains(QStringLiteral("     BPX_800 Intensity Optimization End")));
  }
}

TEST_F(Commands, ATablePassOptimisesEveryPointAndFillsTheBarExactly) {
  Selector().wlCount = 1;
  Selector().bwCount = 1;
  // The fields are wavelength, bandwidth, vertical and horizontal. Lengths are in picometres:
  // 400000 and 5000 appear in the log as 400 ± 2.5 nm, with half the bandwidth to either side.
  Selector().points[{0, 0}] = {400000, 5000, 20, -30};
  TBPXCalOptimize commands(*dlgOwner, Host());
  QList<int> ends;
  // Reads the bar at the moment the pass ends, which shows that it was full by then and not set
  // right later.
  commands.Host().PassEnded = [&] { ends << dlgOwner->pbar->value(); };
  commands.btnReOptimizeCalTableClick(false);

  EXPECT_FALSE(commands.LastPassCancelled());
  EXPECT_EQ(passRunning, (QList<bool>{true, false}));
  EXPECT_EQ(dlgOwner->pbar->maximum(), 30);  // white read, white written, one point
  EXPECT_EQ(ends, QList<int>{30});
  // The white point has the index {-1, -1}, outside the grid of wavelengths and bandwidths.
  const sim::bpx::CalPoint white = Selector().points[{-1, -1}], point = Selector().points[{0, 0}];
  EXPECT_TRUE(Near(white.vertical, white.horizontal)) << white.vertical << "|" << white.horizontal;
  EXPECT_TRUE(Near(point.vertical, point.horizontal)) << point.vertical << "|" << point.horizontal;
  EXPECT_EQ(Selector().calibrationMode, 0);
  EXPECT_EQ(Selector().wavelength, 700000u);  // the wavelength found at the start
  EXPECT_TRUE(dlgOwner->btnAccept->isVisibleTo(dlgOwner.get()));

  const QStringList lines = protocol.Lines();
  for (const QString& expected : {QStringLiteral("     BPX_800 Calibration Table Optimization Start"),
                                  QStringLiteral("     Opt. Cal.Point(-1,-1):  \"White\""),
                                  QStringLiteral("     Opt. Cal.Point(0,0): 400 ± 2.5 nm"),
                                  QStringLiteral("     BPX_800 Calibration Table Optimization End")})
    EXPECT_TRUE(lines.contains(expected)) << expected.toStdString();
  // The old position and the result follow directly after the point's heading, so they are found
  // by their distance from it.
  const qsizetype at = lines.indexOf(QStringLiteral("     Opt. Cal.Point(0,0): 400 ± 2.5 nm"));
  ASSERT_GE(at, 0);
  EXPECT_TRUE(lines[at + 1].startsWith(QStringLiteral("       Old=(-30|20|"))) << lines[at + 1].toStdString();
  EXPECT_TRUE(lines[at + 2].contains(QStringLiteral(") => +"))) << lines[at + 2].toStdString();
}

TEST_F(Commands, APassIsRefusedWhenTheModuleStaysOutOfCalibrationMode) {
  // The simulated module turns down just this command, so the pass fails at its first change to
  // the device.
  Selector().refuseCommand = 0x19;  // the calibration-mode switch
  TBPXCalOptimize commands(*dlgOwner, Host());
  const QStringList calls = CallsDuring([&] { commands.btnReOptimizeCalTableClick(false); });
  EXPECT_EQ(messages, QStringList{"Can't start calibration table optimization:     \nCouldn't switch to calibration mode!"});
  EXPECT_EQ(Selector().calibrationMode, 0);
  // Without calibration mode neither the table nor the beam may be touched.
  EXPECT_FALSE(calls.contains("ORVEX2_BPX_SetCalPointValues"));
  EXPECT_FALSE(calls.contains("ORVEX2_BPX_SetBeamPos"));
  EXPECT_TRUE(protocol.Lines().filter("Calibration Table Optimization").isEmpty());
  // The pass is reported as running before the mode switch is tried, so the failure has to take
  // that back.
  EXPECT_EQ(passRunning, (QList<bool>{true, false}));
}

// The reduced pass optimises only the points at (0, 0) of the rows after the first, each from
// the new position of the point before it at the same bandwidth; the others are skipped.
TEST_F(Commands, AReducedPassOptimisesOnlyThePointsLeftAtZero) {
  Selector().wlCount = 3;
  Selector().bwCount = 1;
  // The first index is the wavelength and the second the bandwidth. This point is at (0, 0) too
  // but has no row before it to start from, so it is expected among the skipped ones.
  Selector().points[{0, 0}] = {400000, 5000, 0, 0};
  Selector().points[{1, 0}] = {500000, 5000, 20, -30};
  Selector().points[{2, 0}] = {600000, 5000, 0, 0};
  TBPXCalOptimize commands(*dlgOwner, Host());
  const QStringList calls = CallsDuring([&] { commands.btnReOptimizeCalTableClick(true); });

  EXPECT_FALSE(commands.LastPassCancelled());
  const QStringList lines = protocol.Lines();
  EXPECT_TRUE(lines.contains("#      Skipped P(400|5)"));
  EXPECT_TRUE(lines.contains("#      Skipped P(500|5)"));
  EXPECT_TRUE(lines.contains("     Opt. Cal.Point(2,0): 600 ± 2.5 nm")) << lines.join('\n').toStdString();
  EXPECT_FALSE(lines.contains("     Opt. Cal.Point(1,0): 500 ± 2.5 nm"));
  // The white point and the one point optimised are written.
  EXPECT_EQ(calls.count("ORVEX2_BPX_SetCalPointValues"), 2);
  // A braced {1, 0} would be split at its comma by the macro; the parentheses of std::make_pair
  // prevent that.
  EXPECT_EQ(Selector().points[std::make_pair(1, 0)].vertical, 20);
  EXPECT_EQ(Selector().points[std::make_pair(1, 0)].horizontal, -30);
  EXPECT_EQ(Selector().points[std::make_pair(0, 0)].vertical, 0);
  const sim::bpx::CalPoint found = Selector().points[{2, 0}];
  EXPECT_TRUE(Near(found.vertical, found.horizontal)) << found.vertical << "|" << found.horizontal;
  EXPECT_EQ(Selector().calibrationMode, 0);
}

// A run-time error while a point is processed resets that point to (0, 0) for a reduced retry
// and goes on with the next one.
TEST_F(Commands, ARuntimeErrorAtAPointResetsItAndThePassGoesOn) {
  Selector().wlCount = 1;
  Selector().bwCount = 2;
  Selector().points[{0, 0}] = {400000, 5000, 20, -30};
  Selector().points[{0, 1}] = {400000, 10000, 22, -32};
  TBPXOptHost host = Host();
  // The count ties this test to the order of waits in the pass. If the pass gains or loses a wait
  // before the first table point, the number below must follow.
  int waits = 0;
  host.WaitUntilModuleReady = [&] {
    // The fifth wait comes after the move to point (0, 0)'s wavelength.
    if (++waits == 5) throw std::runtime_error("lost on the way");
    return true;
  };
  TBPXCalOptimize commands(*dlgOwner, host);
  commands.btnReOptimizeCalTableClick(false);

  // An error at one point does not count as a cancel, so the results of the other points stay.
  EXPECT_FALSE(commands.LastPassCancelled());
  const QStringList lines = protocol.Lines();
  const qsizetype at = lines.indexOf(QString(68, '#'));
  // The comparison begins two lines before the rule, so the index must be at least 2. The nine
  // lines are the framed message with two empty lines on either side.
  ASSERT_GE(at, 2) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.mid(at - 2, 9), (QStringList{QString(), QString(), QString(68, '#'),
                                               "#     Unexpected runtime error occured during optimization!",
                                               "#       Reset P(0|0) to (H=0|V=0).",
                                               "#       Skipped this point for reduced retry or manual treatment!",
                                               QString(68, '#'), QString(), QString()}));
  EXPECT_EQ(Selector().points[std::make_pair(0, 0)].vertical, 0);
  EXPECT_EQ(Selector().points[std::make_pair(0, 0)].horizontal, 0);
  EXPECT_TRUE(lines.contains("     Opt. Cal.Point(0,1): 400 ± 5.0 nm")) << lines.join('\n').toStdString();
  // The point after the failed one is optimised as usual, which shows that the error did not end
  // the pass.
  const sim::bpx::CalPoint next = Selector().points[{0, 1}];
  EXPECT_TRUE(Near(next.vertical, next.horizontal)) << next.vertical << "|" << next.horizontal;
  EXPECT_EQ(Selector().calibrationMode, 0);
}

TEST_F(Commands, CancelRestoresEveryPointReadAlsoWithoutAnOldIntensity) {
  // 3 x 2 points; (0, 0) is measured with failing reads, the pass is cancelled in (0, 1).
  Selector().points[{0, 0}] = {400000, 5000, 20, -30};
  Selector().points[{0, 1}] = {400000, 10000, 22, -32};
  // A copy of the whole table, the reference for the comparison after the cancel.
  const auto before = Selector().points;
  TBPXOptHost host = Host();
  int waits = 0;
  host.WaitUntilModuleReady = [&] {
    // The sixth wait comes after the move to (0, 0)'s old position: its readings fail.
    if (++waits == 6) device.faults().stallAll(sim::RequestMatch::i2c(sim::bpx::kAddress));
    return true;
  };
  int searches = 0;
  // Called with true at the start of each search: the first is for the white point, the second for
  // (0, 0) and the third for (0, 1), where the cancel comes.
  dlgOwner->SetRunningHook([&](bool on) {
    if (!on) return;
    device.faults().clear();
    if (++searches == 3) dlgOwner->btnCancelClick();
  });
  TBPXCalOptimize commands(*dlgOwner, host);
  const QStringList calls = CallsDuring([&] { commands.btnReOptimizeCalTableClick(false); });

  EXPECT_TRUE(commands.LastPassCancelled());
  // Three wavelengths by two bandwidths; the white point is not among them.
  ASSERT_EQ(commands.OldPoints().size(), 6u);
  EXPECT_TRUE(commands.OldPoints()[0].Processed);
  EXPECT_EQ(commands.OldPoints()[0].I, 0.0f);  // what the spec'd "I above 0" test would have missed
  // The point where the cancel came counts as processed too, as its old values had been read,
  // while the next one had not been reached.
  EXPECT_TRUE(commands.OldPoints()[1].Processed);
  EXPECT_FALSE(commands.OldPoints()[2].Processed);
  // The point (0, 0) was re-optimised and written, then restored with the others.
  EXPECT_EQ(calls.count(QStringLiteral("ORVEX2_BPX_SetCalPointValues")), 2 + 3);
  // Goes through the whole copy, so points the pass had not reached are checked for stray changes
  // as well.
  for (const auto& [index, p] : before) {
    const sim::bpx::CalPoint now = Selector().points[index];
    EXPECT_EQ(now.vertical, p.vertical) << index.first << "," << index.second;
    EXPECT_EQ(now.horizontal, p.horizontal) << index.first << "," << index.second;
  }
  EXPECT_EQ(Selector().calibrationMode, 0);
  // After a cancel there is nothing to accept, so the button stays hidden, unlike after a complete
  // pass.
  EXPECT_FALSE(dlgOwner->btnAccept->isVisibleTo(dlgOwner.get()));
  const QStringList lines = protocol.Lines();
  EXPECT_TRUE(lines.contains(QStringLiteral("     BPX_800 Calibration Table Optimization Canceled")));
  EXPECT_TRUE(lines.contains(QStringLiteral("             restoring old calibration table values")));
}

}  // namespace
