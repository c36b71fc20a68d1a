// The meter test frames and the head tester's frame on a simulated test site (a controller, the
// single and the eightfold meter and a head tester), with the internal library's test double
// and without any internal library.
#include <gtest/gtest.h>

#include "frames/frame_registration.h"
#include "frames_device_fixture.h"
#include "frames/frm_kgd614.h"
#include "frames/frm_rdx_test.h"
#include "intlib_double.h"

#include <QCheckBox>

#include <dlfcn.h>

#include <memory>

namespace {

// The three slots must match the site description that TestSite loads. Tester() finds its frame by
// slot number, and the internal-library tests seed the double's records by the same numbers.
constexpr int kMeterSlot = 100;
constexpr int kEightfoldSlot = 200;
constexpr int kTesterSlot = 300;

sim::DeviceDescription TestSite() { return sim::DeviceDescription::fromFile(SIM_EXAMPLES_DIR "/meter_test_site.json"); }

// Common ground of both groups of tests. SetUp seeds the double, lets the base build the frames,
// then fetches the two meter frames, so a test body starts after Init has already run and logged.
// The tests then call the click and timer handlers directly and compare the log, the controls and
// the double's records.
class MeterFramesFixture : public FramesDeviceFixture {
protected:
    // With `internal` false the library directory and parameters keep the base's defaults. They
    // are set here in the constructor because the base's SetUp runs later.
    explicit MeterFramesFixture(bool internal) : FramesDeviceFixture(TestSite(), &RegisterModuleFrames) {
        if (!internal) return;
        libraryDir = QStringLiteral(INTLIB_DOUBLE_DIR);
        libraryParams = {QStringLiteral("-vm_internal")};
    }
    void SetUp() override {
        // Seeding comes before the base's SetUp because Init already takes readings there; values
        // filled in afterwards would miss the first log block and the first display. Seed is
        // virtual and called from SetUp, not from the constructor, so the derived override is
        // reached.
        Seed();
        FramesDeviceFixture::SetUp();
        // A skip in the base's SetUp returns only from that function, so it has to be checked
        // again here before the frames are looked up.
        if (IsSkipped()) return;
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        meter = FrameOfClass<TFrmRDX1Test>();
        eightfold = FrameOfClass<TFrmRDX8Test>();
        ASSERT_NE(meter, nullptr);
        ASSERT_NE(eightfold, nullptr);
        // Readings come from the tests only.
        eightfold->tmrContMeas->stop();
    }
    virtual void Seed() {}
    // Returns null when no frame stands on the tester's slot or the frame there is of another
    // class, so callers assert on the result first.
    TFrmKGD614* Tester() {
        for (TFrmTemplate* frame : obj().OrvexFrames)
            if (frame->SlotNr() == kTesterSlot) return dynamic_cast<TFrmKGD614*>(frame);
        return nullptr;
    }
    // The lines of the block whose header ends with `title`, from its first line on.
    QStringList BlockOf(const QString& title, qsizetype from = 0) const {
        const QStringList lines = protocol.Lines();
        for (qsizetype k = from; k < lines.size(); ++k)
            if (lines[k].endsWith(title)) return lines.mid(k - 2);
        return {};
    }

    TFrmRDX1Test* meter = nullptr;
    TFrmRDX8Test* eightfold = nullptr;
};

// ---- without the internal library ---------------------------------------------------------------

class MeterFramesWithoutInternalLibrary : public MeterFramesFixture {
protected:
    // No directory and no parameters are passed, so bInternalLibrary stays false and the internal
    // calls come back with -9900.
    MeterFramesWithoutInternalLibrary() : MeterFramesFixture(false) {}
};

TEST_F(MeterFramesWithoutInternalLibrary, FramesHoldNoParametersAndShowOnlyInDebugView) {
    EXPECT_FALSE(Orvex2_ImportUnit::bInternalLibrary);
    // The casts give both frames the one type that a braced list needs. With no parameters to
    // hold, Apply and GetOldParameters succeed trivially and nothing ever counts as changed.
    for (TMeterTestFrame* frame : {static_cast<TMeterTestFrame*>(meter), static_cast<TMeterTestFrame*>(eightfold)}) {
        EXPECT_TRUE(frame->Apply());
        EXPECT_TRUE(frame->GetOldParameters());
        EXPECT_FALSE(frame->CheckIfParamsChanged());
        EXPECT_FALSE(frame->ParamsChanged());
        EXPECT_EQ(frame->pnlType, nullptr);
        EXPECT_FALSE(frame->isVisibleTo(host.get()));  // the fixture starts without debug view
    }
    EXPECT_EQ(meter->pnlTypeFrame->Caption(), "RDX 614");
    EXPECT_EQ(eightfold->pnlTypeFrame->Caption(), "RDX8 614");
    EXPECT_EQ(meter->width(), 120);
    EXPECT_EQ(eightfold->width(), 184);
}

TEST_F(MeterFramesWithoutInternalLibrary, DebugViewShowsTheFrames) {
    // Clear destroys the frames made in SetUp, so `meter` and `eightfold` dangle until they are
    // fetched again after the second Init.
    obj().Clear();
    ASSERT_EQ(obj().Init(true, false, true, false, host.get(), host.get(), false, false, true, false), 0);
    meter = FrameOfClass<TFrmRDX1Test>();
    eightfold = FrameOfClass<TFrmRDX8Test>();
    ASSERT_NE(meter, nullptr);
    ASSERT_NE(eightfold, nullptr);
    EXPECT_TRUE(meter->isVisibleTo(host.get()));
    EXPECT_TRUE(eightfold->isVisibleTo(host.get()));
    EXPECT_EQ(meter->btnUpdatePrimaryModuleData->y(), meter->pnlFooter->y() + meter->pnlFooter->height() + 24);
}

// The set-point edit and the channel rows exist without the internal library (hidden), so that
// Init, Measure and the timer never reach a missing control; every call logs its failure.
TEST_F(MeterFramesWithoutInternalLibrary, CallsFailWithTheirLinesAndNothingIsMissing) {
    const QStringList init = BlockOf("   Initializing RDX1 Device");
    ASSERT_GE(init.size(), 8);
    // The set point is logged before the call's result, so this line appears even though the call
    // fails; the code and its text follow on the next two lines.
    EXPECT_EQ(init[5], "     TempCtrl set to      : 25°C");
    EXPECT_EQ(init[6], "     ORVEX2_RDX1_SetTempCtrl -> -9900");
    EXPECT_TRUE(init[7].startsWith("       i.e.: \"")) << init[7].toStdString();
    EXPECT_FALSE(meter->pedTemperature->isVisibleTo(meter));
    // The hidden edit still supplies the set point: Init and Measure both log 25°C from it.
    EXPECT_DOUBLE_EQ(meter->pedTemperature->Value(), 25);

    const qsizetype mark = Mark();
    meter->btnMeasureClick();
    meter->btnShutterResetClick();
    // The fixture stopped the timer, so its handler is called by hand to get exactly one tick.
    eightfold->tmrContMeasTimer();
    const QStringList lines = LinesSince(mark);
    EXPECT_TRUE(lines.contains("     TempCtrl set to      : 25°C"));
    EXPECT_TRUE(lines.contains("     ORVEX2_RDX1_GetShutterState -> -9900"));
    EXPECT_TRUE(lines.contains("     ORVEX2_RDX8_GetAllMeasurementData -> -9900"));
    // A failed read must not log a state, since there is no value behind it.
    EXPECT_FALSE(lines.filter("Shutter State        :").size());
    for (int i = 0; i < TFrmRDX8Test::kChannels; ++i) {
        EXPECT_FALSE(eightfold->chkIndex[i]->isVisibleTo(eightfold));
        EXPECT_FALSE(eightfold->pedPowerValue[i]->isVisibleTo(eightfold));
    }
    EXPECT_TRUE(eightfold->btnMeasure->isEnabled());
}

// The tester's control byte is not read without the internal library: its boxes and the
// frequency keep their design state instead of showing a byte that was never read.
TEST_F(MeterFramesWithoutInternalLibrary, AFailedTesterReadLeavesItsBoxesAlone) {
    TFrmKGD614* tester = Tester();
    ASSERT_NE(tester, nullptr);
    // Unchecked boxes prove that no byte was decoded: the LED head and -5 V load bits are active
    // low, so a byte of 0 taken as read would have checked those two.
    for (QCheckBox* box : {tester->chkLEDHead, tester->chkFastGate, tester->chkSlowGate, tester->chkI2CLoad,
                           tester->chkMinus5VLoad})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    // -1 means no button of the group is checked; a divider of 0 would be a different answer.
    EXPECT_EQ(tester->rgrpFrequencies->checkedId(), -1);
}

// ---- with the internal library's test double ----------------------------------------------------

class MeterFramesWithInternalLibrary : public MeterFramesFixture {
protected:
    MeterFramesWithInternalLibrary() : MeterFramesFixture(true) {}
    // The double's records are filled before the binding loads the same file.
    void Seed() override {
        access = std::make_unique<TIntlibDoubleAccess>(INTLIB_DOUBLE_DIR);
        ASSERT_TRUE(access->Ready()) << dlerror();
        // The record belongs to the double; the fixture keeps only a pointer and changes the
        // simulated meter through it. The raw, converted and physical values are set
        // independently, so the log lines show which field was read.
        single = access->Module(0, kMeterSlot);
        single->temperatureOk = 1;
        single->diodeRaw = 0x123456;
        single->diodeConverted = 0x1234;
        single->diodeCurrent = 1.5e-3f;
        single->externalRaw = 0xABCD;
        single->externalConverted = 0x0BCD;
        single->externalTemperature = 24.5f;
        single->internalTemperature = 30.25f;
        eight = access->Module(0, kEightfoldSlot);
        SeedChannels(0);
        // 0x45 is 0100 0101: the low three bits give 5, bit 6 is the fast gate, and bits 3 and 7
        // are clear.
        access->Module(0, kTesterSlot)->headTesterControl = 0x45;  // fast gate, divider 5
    }
    // Channel i counted from 0 gets 100 * (i + 1) + 0.5 and 20 + i, plus the offset: with offset 0
    // the last channel reads 800.5 and 27. These values are exact in a float, so the tests can
    // compare them as doubles without a tolerance. A second call with another offset makes a new
    // reading distinguishable from the old one.
    void SeedChannels(float offset) {
        for (int i = 0; i < 8; ++i) {
            eight->powers[i] = 100.0f * (i + 1) + 0.5f + offset;
            eight->temperatures[i] = 20.0f + i + offset;
        }
    }
    // The reverse of SetUp: the base finishes first, then the access to the double is released.
    // `single` and `eight` must not be used after that.
    void TearDown() override {
        FramesDeviceFixture::TearDown();
        access.reset();
    }

    std::unique_ptr<TIntlibDoubleAccess> access;
    OrvexDoubleModule* single = nullptr;
    OrvexDoubleModule* eight = nullptr;
};

TEST_F(MeterFramesWithInternalLibrary, InitTestsTheSingleMeter) {
    ASSERT_TRUE(Orvex2_ImportUnit::bInternalLibrary);
    EXPECT_TRUE(meter->pedTemperature->isVisibleTo(meter));
    EXPECT_EQ(meter->pedTemperature->pos(), QPoint(30, 104));
    EXPECT_EQ(meter->pedTemperature->width(), 55);
    EXPECT_EQ(single->temperatureSetPoint, 25);
    EXPECT_EQ(single->shutterOpen, 1);
    const QString rule = QStringLiteral("    ") + QString(49, '=');
    // Raw values are padded to six hex digits and converted ones to four, so 0xABCD below appears
    // as 0x00ABCD.
    const QString diode = "     PowerDiode : 0x123456 => 0x1234 =  1.500e-03";
    const QString external = "     Ext. Temp. : 0x00ABCD => 0x0BCD =  24.50 °C";
    const QString internal = "     Int. Temp. :                    =  30.25 °C";
    // The shutter reads False once and then True twice, because Init reads it, opens it and reads
    // it again.
    const QStringList expected = {QString(), rule, "     " + meter->objectName() + "   Initializing RDX1 Device", rule,
                                  QString(), "     TempCtrl set to      : 25°C", "     TempCtrl within tol. : True",
                                  "     Shutter State        : False", "     Shutter State        : True",
                                  "     Shutter State        : True", "     TempCtrl within tol. : True", QString(),
                                  diode, diode, diode, diode, QString(), external, external, external, external,
                                  QString(), internal, internal, internal, internal, QString(), QString()};
    const QStringList block = BlockOf("   Initializing RDX1 Device");
    ASSERT_GE(block.size(), expected.size());
    // Only the expected length is compared, since other lines may follow the block. Joining the
    // lines into one string makes a failure show the whole text.
    EXPECT_EQ(block.mid(0, expected.size()).join('\n').toStdString(), expected.join('\n').toStdString());
}

TEST_F(MeterFramesWithInternalLibrary, MeasureSendsTheEditedSetPointAndShutterResetOpens) {
    meter->pedTemperature->SetValue(31);
    // Closed by hand to show that Measure leaves the shutter alone: the reset further down still
    // finds it False at its first reading.
    single->shutterOpen = 0;
    const qsizetype mark = Mark();
    meter->btnMeasureClick();
    EXPECT_EQ(single->temperatureSetPoint, 31);
    QStringList lines = LinesSince(mark);
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[2], "     " + meter->objectName() + "   Re-Measuring RDX1 Device");
    // Unlike Init, no shutter lines stand between the temperature lines. The third tolerance line
    // counted below comes later in the block.
    EXPECT_EQ(lines.mid(5, 3), QStringList({"     TempCtrl set to      : 31°C", "     TempCtrl within tol. : True",
                                            "     TempCtrl within tol. : True"}));
    EXPECT_EQ(lines.filter("PowerDiode").size(), 4);
    EXPECT_EQ(lines.filter("TempCtrl within tol.").size(), 3);

    const qsizetype resetMark = Mark();
    meter->btnShutterResetClick();
    lines = LinesSince(resetMark);
    EXPECT_EQ(single->shutterOpen, 1);
    EXPECT_EQ(lines.filter("Shutter State").join('|'),
              "     Shutter State        : False|     Shutter State        : True|     Shutter State        : True");
}

TEST_F(MeterFramesWithInternalLibrary, InitReadsAllEightChannels) {
    EXPECT_EQ(eight->continuous, 1);
    for (int i = 0; i < TFrmRDX8Test::kChannels; ++i) {
        EXPECT_TRUE(eightfold->chkIndex[i]->isChecked());
        EXPECT_TRUE(eightfold->pedPowerValue[i]->isVisibleTo(eightfold));
        EXPECT_TRUE(eightfold->pedTemperature[i]->ReadOnly());
        EXPECT_DOUBLE_EQ(eightfold->pedTemperature[i]->Value(), 20 + i);
    }
    EXPECT_DOUBLE_EQ(eightfold->pedPowerValue[7]->Value(), 800.5);
    // The box as wide as its number needs, the power edit from beside it to the power column's end.
    const QCheckBox* box = eightfold->chkIndex[1];
    EXPECT_EQ(box->pos(), QPoint(4, 115));
    EXPECT_EQ(box->height(), 21);
    EXPECT_EQ(eightfold->pedPowerValue[1]->pos(), QPoint(box->x() + box->width() + 2, 115));
    EXPECT_EQ(eightfold->pedPowerValue[1]->x() + eightfold->pedPowerValue[1]->width(), 127);
    const QStringList block = BlockOf("   Initializing RDX8 Device");
    ASSERT_GE(block.size(), 19);
    // Content starts at element 5, so P[n] is at 7 + n: P[1] at 8 and P[8] at 15, followed by two
    // empty lines.
    EXPECT_EQ(block.mid(5, 5), QStringList({"     Init Measurement     : continuously", "     Send Trigger;",
                                            "     Get Measurement Data :", "       P[1] =       100.5 a.u.  T[1] =  20.0 °C",
                                            "       P[2] =       200.5 a.u.  T[2] =  21.0 °C"}));
    EXPECT_EQ(block.mid(15, 3), QStringList({"       P[8] =       800.5 a.u.  T[8] =  27.0 °C", QString(), QString()}));
}

// A reading shows and logs only the checked channels; an unchecked one hides its edits.
// Each channel's number shows whole beside its box, the row inside the frame.
TEST_F(MeterFramesWithInternalLibrary, TheChannelNumbersShowWhole) {
    for (int i = 0; i < 8; ++i) {
        const QCheckBox* box = eightfold->chkIndex[size_t(i)];
        EXPECT_TRUE(box->isVisibleTo(eightfold)) << i;
        // A box narrower than its size hint would cut off its number.
        EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
        EXPECT_TRUE(guitest::LiesInside(box, eightfold)) << box->text().toStdString();
        EXPECT_FALSE(box->geometry().intersects(eightfold->pedPowerValue[size_t(i)]->geometry())) << i;
        EXPECT_TRUE(guitest::LiesInside(eightfold->pedPowerValue[size_t(i)], eightfold)) << i;
    }
}

TEST_F(MeterFramesWithInternalLibrary, AReadingSkipsUncheckedChannels) {
    eightfold->chkIndex[2]->setChecked(false);
    // setChecked does not emit clicked, so the handler is called by hand. It takes the channel
    // number counted from 1: 3 stands for chkIndex[2].
    eightfold->chkIndexClick(3);
    EXPECT_FALSE(eightfold->pedPowerValue[2]->isVisibleTo(eightfold));
    SeedChannels(1000);
    const qsizetype mark = Mark();
    // Counted relative to the present value because Init has already sent a trigger.
    const int triggers = eight->triggers;
    eightfold->btnMeasureClick();
    EXPECT_EQ(eight->triggers, triggers + 1);
    const QStringList lines = LinesSince(mark);
    EXPECT_EQ(lines.filter("   P[").size(), 7);
    EXPECT_FALSE(lines.filter("P[3]").size());
    EXPECT_DOUBLE_EQ(eightfold->pedPowerValue[2]->Value(), 300.5);  // the earlier reading stays
    EXPECT_DOUBLE_EQ(eightfold->pedPowerValue[3]->Value(), 1400.5);
    EXPECT_TRUE(eightfold->btnMeasure->isEnabled());
    EXPECT_FALSE(eightfold->tmrContMeas->isActive());
}

TEST_F(MeterFramesWithInternalLibrary, ContinuousModeKeepsTheTimerRunning) {
    eightfold->chkContinuous->setChecked(true);
    // The tick decides by the box: checked, it keeps the timer running and the button locked;
    // unchecked, it stops the timer and frees the button. Changing the box alone is therefore not
    // enough, and each half of the test needs its own tick.
    eightfold->tmrContMeasTimer();
    EXPECT_TRUE(eightfold->tmrContMeas->isActive());
    EXPECT_FALSE(eightfold->btnMeasure->isEnabled());
    eightfold->chkContinuous->setChecked(false);
    eightfold->tmrContMeasTimer();
    EXPECT_FALSE(eightfold->tmrContMeas->isActive());
    EXPECT_TRUE(eightfold->btnMeasure->isEnabled());
}

// A single measurement without its trigger fails: its two lines, and the edits keep their values.
TEST_F(MeterFramesWithInternalLibrary, AFailedReadingLeavesTheChannelsAlone) {
    // Neither continuous nor ready, the double has no data to give. The timer handler is used
    // instead of the button because a click would send a trigger first.
    eight->continuous = 0;
    eight->measurementReady = 0;
    // New values in the record, so that an edit wrongly updated after the failure would show
    // 1100.5 instead of 100.5.
    SeedChannels(1000);
    const qsizetype mark = Mark();
    eightfold->tmrContMeasTimer();
    const QStringList lines = LinesSince(mark);
    const qsizetype at = lines.indexOf("     ORVEX2_RDX8_GetAllMeasurementData -> -9910");
    ASSERT_GE(at, 0);
    EXPECT_TRUE(lines[at + 1].startsWith("       i.e.: \""));
    EXPECT_FALSE(lines.filter("   P[").size());
    EXPECT_DOUBLE_EQ(eightfold->pedPowerValue[0]->Value(), 100.5);
}

TEST_F(MeterFramesWithInternalLibrary, TheTesterShowsItsControlByte) {
    TFrmKGD614* tester = Tester();
    ASSERT_NE(tester, nullptr);
    EXPECT_TRUE(tester->chkLEDHead->isChecked());  // bit 7 clear, active low
    EXPECT_TRUE(tester->chkFastGate->isChecked());
    EXPECT_FALSE(tester->chkSlowGate->isChecked());
    EXPECT_FALSE(tester->chkI2CLoad->isChecked());
    EXPECT_TRUE(tester->chkMinus5VLoad->isChecked());  // bit 3 clear, active low
    EXPECT_EQ(tester->rgrpFrequencies->checkedId(), 5);
}

}  // namespace
