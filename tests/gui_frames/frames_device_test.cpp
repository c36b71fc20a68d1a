// The module frames on the simulated demo device (controller in slot 0, laser-head drivers with
// heads in slots 100 and 200) through the real library, its bridge and libusb, offscreen: the
// central object creates them through the frame-class table, they read, edit, apply and
// discard, and the controller's poll follows lock, soft lock and connection. A small frame
// with a head-less driver behind a second-level multiplexer.
#include <gtest/gtest.h>

#include "frames/frame_registration.h"
#include "frames_device_fixture.h"
#include "frames/frm_hdx614.h"
#include "frames/frm_kgd614.h"
#include "core/protocol_lines.h"

#include <sim/modules/hdx_model.h>

namespace W = Orvex2_ImportUnit;

namespace {

// Drives real frames against the simulated device and compares one action from several sides: the
// frame's parameters, the lines added to the log, the library calls traced and the state of the
// simulated hardware. The base fixture builds the bed and runs Init; SetUp here then borrows the
// controller and the first head frame from the central object and stops the controller's poll
// timer, so that a poll happens when a test calls it. In a head frame CurParams holds the edits
// and OldParams the state they are compared with. Tests set a Mark before an action and read the
// log from there.
class FramesOnDevice : public FramesDeviceFixture {
protected:
    // The base SetUp empties the frame-class table and calls RegisterModuleFrames before Init,
    // which creates the frames through that table.
    FramesOnDevice() : FramesDeviceFixture(sim::DeviceDescription::demo(), &RegisterModuleFrames) {}
    void SetUp() override {
        FramesDeviceFixture::SetUp();
        // GTEST_SKIP leaves only the base SetUp. Without this return the checks below would call
        // obj() while owner is still null.
        if (IsSkipped()) return;
        // A fatal failure in SetUp also keeps the test body from running, so the tests may use kgd
        // and hdx without checking them for null.
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        ASSERT_EQ(obj().OrvexFrames.size(), 3);
        // The list follows the slots here: index 0 is the controller in slot 0, index 1 the driver
        // in slot 100.
        kgd = dynamic_cast<TFrmKGD614*>(obj().OrvexFrames[0]);
        hdx = dynamic_cast<TFrmHDX614*>(obj().OrvexFrames[1]);
        ASSERT_NE(kgd, nullptr);
        ASSERT_NE(hdx, nullptr);
        kgd->tmrPollKGDState->stop();  // the test ticks it
    }
    // Reads the word the simulated DAC holds now, past the frame and the library. A slot without a
    // DAC fails the test and gives 0 instead of dereferencing null.
    uint16_t DacWord(int slot) {
        auto* dac = device.find<sim::hdx::IntensityDac>(slot, sim::hdx::kDacAddress);
        EXPECT_NE(dac, nullptr);
        return dac ? dac->word() : 0;
    }

    TFrmKGD614* kgd = nullptr;
    TFrmHDX614* hdx = nullptr;
};

// Builds the log block a successful read leaves: blank, rule, title, rule, blank, the values,
// blank. With four values that is ten lines, the title being the third.
QStringList ReadDeviceBlock(const QString& name, const QStringList& values) {
    QStringList block{QString(), ProtocolRuleLine(), "     " + name + "   Read Device : ", ProtocolRuleLine(), QString()};
    return block << values << QString();
}

TEST_F(FramesOnDevice, InitReadsTheLaserHeadDriver) {
    EXPECT_EQ(hdx->objectName(), "HDX_100");
    EXPECT_EQ(hdx->SlotFrame->title(), "   Slot 100   ");
    EXPECT_EQ(hdx->cbxTrigSrc->count(), 8);
    EXPECT_EQ(hdx->cbxTrigSrc->itemText(7), "falling edge (ext.)");
    EXPECT_EQ(hdx->cbxTrigSrc->currentIndex(), hdx->OldParams.iTrigSrc);
    EXPECT_TRUE(hdx->CurParams.IsEqual(hdx->OldParams));
    EXPECT_FALSE(hdx->ParamsChanged());
    EXPECT_EQ(hdx->pnlType->BorderColor(), clNone);
    EXPECT_EQ(hdx->pnlFooter->Caption(), hdx->OldParams.strHeadType);
    // The button is placed relative to the footer, 24 pixels below its lower edge, so it has to
    // move when the footer does.
    EXPECT_EQ(hdx->btnUpdatePrimaryModuleData->y(), hdx->pnlFooter->y() + hdx->pnlFooter->height() + 24);

    // Intensities are whole tenths of a percent: 555 is printed as " 55.5%", padded to five
    // characters.
    const QString intensity = QString::asprintf("     Intensity : %5.1f%%", hdx->OldParams.iIntensity * 0.1);
    const QStringList expected = ReadDeviceBlock("HDX_100", {"     Triggered : " + hdx->OldParams.strTrigSrc,
                                                             "     Pulsed    : " + BoolText(hdx->OldParams.bPulsedMode),
                                                             "     Head-Type : " + hdx->OldParams.strHeadType, intensity});
    const QStringList lines = protocol.Lines();
    // Init logs other frames too, so the block is found by its title. The title has two lines of
    // the block before it, hence the check for 2 and the start at at - 2.
    const qsizetype at = lines.indexOf("     HDX_100   Read Device : ");
    ASSERT_GE(at, 2);
    EXPECT_EQ(lines.mid(at - 2, expected.size()), expected);
}

TEST_F(FramesOnDevice, AnEditLightsApplyAndAnEditBackClearsIt) {
    obj().SetVerbose(true);
    const int old = hdx->OldParams.iIntensity;
    const qsizetype mark = Mark();
    // SetValue only fills the field; pedIntensityApply carries it into CurParams, as leaving the
    // field or pressing Enter would.
    hdx->pedIntensity->SetValue(55.5);
    hdx->pedIntensityApply();
    EXPECT_EQ(hdx->Intensity(), 555);
    EXPECT_TRUE(hdx->ParamsChanged());
    EXPECT_EQ(hdx->pnlType->BorderColor(), 0x008CFF);
    EXPECT_TRUE(obj().CheckApplyHot());
    // The highlight depends on comparing values, not on whether an edit took place. old * 0.1 must
    // therefore come back as exactly the same number of tenths, or ParamsChanged would stay true.
    hdx->pedIntensity->SetValue(old * 0.1);
    hdx->pedIntensityApply();
    EXPECT_FALSE(hdx->ParamsChanged());
    EXPECT_FALSE(obj().CheckApplyHot());
    // The log says "New" for a value that differs from OldParams and "Old" for the return to it.
    EXPECT_EQ(LinesSince(mark), QStringList({"     HDX_100 New Intensity :  55.5%",
                                             QString::asprintf("     HDX_100 Old Intensity : %5.1f%%", old * 0.1)}));
}

TEST_F(FramesOnDevice, ApplyWritesTheIntensityThenReReads) {
    hdx->pedIntensity->SetValue(55.5);
    hdx->pedIntensityApply();
    const qsizetype mark = Mark();
    QStringList calls = CallsDuring([&] { EXPECT_TRUE(hdx->Apply()); });
    // The write has to come before the re-read, otherwise OldParams would take over the previous
    // intensity.
    EXPECT_EQ(calls.first(), "ORVEX2_HDX_SetIntensityFineStep");
    // Trigger source and pulsed mode were not edited, so their call is left out.
    EXPECT_FALSE(calls.contains("ORVEX2_HDX_SetPulseParameters"));
    EXPECT_EQ(hdx->OldParams.iIntensity, 555);
    EXPECT_TRUE(hdx->CurParams.IsEqual(hdx->OldParams));
    EXPECT_FALSE(hdx->ParamsChanged());

    // Five summary lines come first, then the ten-line read block and one more blank, sixteen
    // lines in all.
    QStringList expected{QString(), "     HDX_100 SetParameters succeeded",
                         "               TrigSrc   = " + QString::number(hdx->OldParams.iTrigSrc) + ";",
                         "               Pulsed    = " + BoolText(hdx->OldParams.bPulsedMode) + ";",
                         "               Intensity =  55.5%;"};
    expected << ReadDeviceBlock("HDX_100", {"     Triggered : " + hdx->OldParams.strTrigSrc,
                                            "     Pulsed    : " + BoolText(hdx->OldParams.bPulsedMode),
                                            "     Head-Type : " + hdx->OldParams.strHeadType,
                                            "     Intensity :  55.5%"})
             << QString();
    EXPECT_EQ(LinesSince(mark), expected);

    // Nothing changed: nothing written, nothing logged.
    const qsizetype after = Mark();
    // After the re-read CurParams equals OldParams, so this second Apply answers true without a
    // single library call, not even a read.
    calls = CallsDuring([&] { EXPECT_TRUE(hdx->Apply()); });
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(Mark(), after);
}

TEST_F(FramesOnDevice, OnlyThePulsedModeChangedWritesOnlyThePulseParameters) {
    // Taken before the edit, to show on the hardware side as well that the intensity is not
    // touched.
    const uint16_t dacBefore = DacWord(100);
    hdx->chkPulsedMode->setChecked(!hdx->OldParams.bPulsedMode);  // acts as a click
    EXPECT_TRUE(hdx->ParamsChanged());
    const QStringList calls = CallsDuring([&] { EXPECT_TRUE(hdx->Apply()); });
    EXPECT_EQ(calls.first(), "ORVEX2_HDX_SetPulseParameters");
    EXPECT_FALSE(calls.contains("ORVEX2_HDX_SetIntensityFineStep"));
    EXPECT_EQ(DacWord(100), dacBefore);
    EXPECT_EQ(hdx->OldParams.bPulsedMode, hdx->chkPulsedMode->isChecked());
}

TEST_F(FramesOnDevice, TrigSrcSetterLogsVerboselyAndIgnoresTheSameEntry) {
    obj().SetVerbose(true);
    const int old = hdx->OldParams.iTrigSrc;
    // Adding 3 modulo 8 gives a valid entry that always differs from the old one, for example 6
    // becomes 1.
    const int other = (old + 3) % 8;
    qsizetype mark = Mark();
    hdx->SetTrigSrc(other);
    EXPECT_EQ(LinesSince(mark), QStringList{"     HDX_100 New Trigger Source : " + hdx->cbxTrigSrc->itemText(other)});
    EXPECT_EQ(hdx->CurParams.strTrigSrc, hdx->cbxTrigSrc->itemText(other));
    // The new mark leaves out the line just logged. It still serves for the last check, because
    // the two repeated selections add nothing.
    mark = Mark();
    hdx->SetTrigSrc(other);
    hdx->cbxTrigSrcClick();  // the selected entry again
    EXPECT_EQ(Mark(), mark);
    hdx->SetTrigSrc(old);
    EXPECT_FALSE(hdx->ParamsChanged());
    EXPECT_EQ(LinesSince(mark), QStringList{"     HDX_100 Old Trigger Source : " + hdx->cbxTrigSrc->itemText(old)});
}

TEST_F(FramesOnDevice, AFailedApplyKeepsTheEditsAndDiscardRestores) {
    const int old = hdx->OldParams.iIntensity;
    hdx->pedIntensity->SetValue(42);
    hdx->pedIntensityApply();
    // Stalls the I2C requests to the DAC address, so the intensity write itself fails while the
    // device stays connected.
    device.faults().stallAll(sim::RequestMatch::i2c(sim::hdx::kDacAddress));
    const qsizetype mark = Mark();
    EXPECT_FALSE(hdx->Apply());
    // Cleared before Discard and the last Apply, which are meant to run on a working device.
    device.faults().clear();
    const QStringList lines = LinesSince(mark);
    // A failed Apply leaves three lines and no read block; the middle one holds the negative error
    // code and the quoted message.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith("     HDX_100   SetParameters failed (-")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(") : \"")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\""));
    EXPECT_TRUE(hdx->ParamsChanged());
    EXPECT_EQ(hdx->Intensity(), 420);
    // OldParams must survive the failure, because Discard takes the values to restore from it.
    EXPECT_EQ(hdx->OldParams.iIntensity, old);

    hdx->Discard();
    EXPECT_FALSE(hdx->ParamsChanged());
    EXPECT_EQ(hdx->Intensity(), old);
    EXPECT_DOUBLE_EQ(hdx->pedIntensity->Value(), old * 0.1);
    // The next Apply has nothing to write.
    EXPECT_TRUE(hdx->Apply());
}

TEST_F(FramesOnDevice, APresetRecallLeavesTheFramesUnchanged) {
    hdx->pedIntensity->SetValue(12.5);
    hdx->pedIntensityApply();
    // Makes sure an edit is really pending; otherwise the recall would have nothing to drop and
    // the checks below would prove little.
    ASSERT_TRUE(hdx->ParamsChanged());
    obj().RecallPreset(1);
    EXPECT_FALSE(hdx->ParamsChanged());
    EXPECT_TRUE(hdx->CurParams.IsEqual(hdx->OldParams));
    // The field is compared with OldParams rather than a fixed number, so the test does not depend
    // on what the preset contains.
    EXPECT_DOUBLE_EQ(hdx->pedIntensity->Value(), hdx->OldParams.iIntensity * 0.1);
}

// A laser-head frame on the controller's slot: both reads fail with the type check.
TEST_F(FramesOnDevice, AFailedFirstReadLogsOneFailedBlockAndKeepsTheDesignValues) {
    TFrmHDX614 frame(nullptr);
    const qsizetype mark = Mark();
    // Type 0x70 with slot 0 asks for a laser-head frame where the controller sits. The slot is
    // padded to three digits in the name, giving HDX_000.
    frame.Init(&obj(), 0x70, nullptr, Qt::AlignLeft, 0, 0, 0, false, false, false);
    const QStringList lines = LinesSince(mark);
    // Six lines are exactly one failed block: blank, rule, title with the code, reason, rule,
    // blank. A second block from the other read would show here.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QString());
    EXPECT_EQ(lines[1], ProtocolRuleLine());
    EXPECT_TRUE(lines[2].startsWith("     HDX_000   Read Device failed (-")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("       i.e. \"")) << lines[3].toStdString();
    EXPECT_EQ(lines[4], ProtocolRuleLine());
    EXPECT_EQ(lines[5], QString());
    EXPECT_EQ(frame.cbxTrigSrc->currentIndex(), -1);
    EXPECT_EQ(frame.pedIntensity->Value(), 100);
    EXPECT_EQ(frame.pnlFooter->Caption(), "none");
    // A failed read must not look like an edit, or the frame would offer to apply design values to
    // the module.
    EXPECT_FALSE(frame.ParamsChanged());
}

// The example small frame: a laser-head driver with its head in slot 100, one without head
// behind the second-level multiplexer (slot 210) that powers up from its default block.
sim::DeviceDescription SmallFrame() { return sim::DeviceDescription::fromFile(SIM_EXAMPLES_DIR "/small_frame.json"); }

// Needs no SetUp of its own: a skip in the base already keeps the test body from running, and the
// test checks initResult and finds its frame itself.
class HeadlessDriverFrame : public FramesDeviceFixture {
protected:
    HeadlessDriverFrame() : FramesDeviceFixture(SmallFrame(), &RegisterModuleFrames) {}
};

// The driver reports no head, and the frame says so: a blank footer after the first read, "none"
// after an Apply, which answers 0, lets go of the highlight and reaches the module's DAC.
TEST_F(HeadlessDriverFrame, ApplySucceedsAndTheFooterShowsNoHead) {
    ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
    // Guards the example file: the test only has a meaning if the third module really has no head.
    ASSERT_FALSE(device.description().modules[2].head);
    TFrmHDX614* hdx = nullptr;
    // Searched by name, since FrameOfClass returns the first laser-head frame, which need not be
    // the one in slot 210.
    for (TFrmTemplate* frame : obj().OrvexFrames)
        if (frame->objectName() == "HDX_210") hdx = dynamic_cast<TFrmHDX614*>(frame);
    ASSERT_NE(hdx, nullptr);
    EXPECT_EQ(hdx->OldParams.iHeadType, sim::hdx::kHeadNone);
    EXPECT_EQ(hdx->pnlFooter->Caption(), " ");

    hdx->pedIntensity->SetValue(55.5);
    hdx->pedIntensityApply();
    ASSERT_TRUE(obj().CheckApplyHot());
    const qsizetype mark = Mark();
    EXPECT_TRUE(hdx->Apply());
    // A blank line precedes the message, hence index 1. value() gives an empty string if the log
    // is shorter, so the check fails without an out-of-range access.
    EXPECT_EQ(LinesSince(mark).value(1), "     HDX_210 SetParameters succeeded");
    EXPECT_FALSE(hdx->ParamsChanged());
    EXPECT_FALSE(obj().CheckApplyHot());
    EXPECT_EQ(hdx->pnlType->BorderColor(), clNone);
    EXPECT_EQ(hdx->pnlFooter->Caption(), "none");
    // 1000 tenths correspond to the DAC's full word 4095, and adding 500 rounds to nearest: 555 *
    // 4095 = 2272725, plus 500 and divided by 1000 gives 2273.
    EXPECT_EQ(device.find<sim::hdx::IntensityDac>(210, sim::hdx::kDacAddress)->word(), (555 * 4095 + 500) / 1000);
}

TEST_F(FramesOnDevice, ControllerFollowsTheKeySwitch) {
    EXPECT_EQ(obj().MainKGD(), kgd);
    EXPECT_EQ(kgd->pnlType->Caption(), "KGD 614");
    EXPECT_EQ(kgd->width(), 155);  // without the internal library
    EXPECT_FALSE(kgd->pnlVMInternal->isVisibleTo(kgd));
    // The first poll settles the starting state, so that only later changes are logged after the
    // mark.
    kgd->tmrPollKGDStateTimer();
    EXPECT_FALSE(obj().Locked());
    const qsizetype mark = Mark();
    device.setKeyLocked(true);
    kgd->tmrPollKGDStateTimer();
    EXPECT_TRUE(obj().Locked());
    EXPECT_EQ(kgd->ledLaserLocked->LED_State(), ledOn);
    kgd->tmrPollKGDStateTimer();  // unchanged: no line
    EXPECT_EQ(LinesSince(mark), QStringList{"     KGD_000 Locked      : True"});
    // SetUp stopped the timer, so it can be active only because the poll handler started it again.
    EXPECT_TRUE(kgd->tmrPollKGDState->isActive());
}

TEST_F(FramesOnDevice, SoftLockToggledTwice) {
    kgd->tmrPollKGDStateTimer();
    const qsizetype mark = Mark();
    // The test works from either starting state; two clicks have to lead back to it.
    const bool before = kgd->SoftLocked();
    kgd->btnSoftLockClick();
    EXPECT_EQ(kgd->SoftLocked(), !before);
    // Bit 7 of the device's soft-lock byte is the lock itself, so the click is checked on the
    // device and not just in the frame.
    EXPECT_EQ((device.softLock() & 0x80) != 0, !before);
    kgd->btnSoftLockClick();
    EXPECT_EQ(kgd->SoftLocked(), before);
    // The button names what the next click does, not the present state: while unlocked it reads
    // "Lock".
    EXPECT_EQ(kgd->btnSoftLock->text(), before ? "&Laser Soft Unlock" : "&Laser Soft Lock");
    const QStringList lines = LinesSince(mark);
    // Other lines may come between the two messages, so only the first line and the presence of
    // the second are checked.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first(), "     KGD_000 Soft-Locked : " + BoolText(!before));
    EXPECT_TRUE(lines.contains("     KGD_000 Soft-Locked : " + BoolText(before)));
    // Locked() follows the key switch; the soft lock must not change it.
    EXPECT_FALSE(obj().Locked());
}

TEST_F(FramesOnDevice, ALostConnectionShowsTheWarningUntilTheDeviceAnswersAgain) {
    kgd->tmrPollKGDStateTimer();
    EXPECT_FALSE(kgd->pnlWarning->isVisibleTo(kgd));
    device.unplug();
    kgd->tmrPollKGDStateTimer();
    EXPECT_TRUE(kgd->pnlWarning->isVisibleTo(kgd));
    EXPECT_TRUE(obj().USBConnectionLost());
    // With no answer from the device the LEDs go dark instead of keeping their last state.
    EXPECT_EQ(kgd->ledPower->LED_State(), ledOff);
    EXPECT_EQ(kgd->ledLaserActive->LED_State(), ledOff);
    // One poll after the replug is enough to recover; the test does not call Init again.
    device.replug();
    kgd->tmrPollKGDStateTimer();
    EXPECT_FALSE(kgd->pnlWarning->isVisibleTo(kgd));
    EXPECT_FALSE(obj().USBConnectionLost());
}

}  // namespace
