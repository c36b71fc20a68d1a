// The pump frame on the simulated full device (its AGX module in slot 700: description
// "Velmora QUENRA // pump 3.1", firmware 1.2.772, pump in BOOST and manual mode, amplifier
// failure raised, sensors 250, 251, -12, 253, 254, 255, 1200, 300, 301, adjustments 1, -2, 3,
// -4, 5, -6) through the real library without the internal library, offscreen; and a pump of
// another description, whose output stage the customer binding cannot reach.
#include <gtest/gtest.h>

#include "frames/frame_registration.h"
#include "frames_device_fixture.h"
#include "frames/frm_agx_quenra.h"
#include "gui_test_support.h"
#include "core/modal_dialogs.h"
#include "binding/orvex2_wrappers.h"
#include "core/protocol_lines.h"

#include <sim/modules/agx_model.h>

#include <algorithm>

namespace {

// Operates the pump frame through its buttons and methods and compares the outcome from several
// sides: the simulated module's fields, the names of the library calls made meanwhile, the
// protocol lines added and what the controls show. Pump() looks straight into the simulation, so
// it still answers while injected faults make the library's reads fail. CurParams holds the edited
// values and OldParams those last read; Apply and Discard bring the two together again. Derived
// fixtures change the pump's description or the library it runs with, and a separate one builds a
// smaller device on which the frame has a selector to find.
constexpr int kPumpSlot = 700;

// Gives each test an initialised frame in agx and collects the text of message boxes. The pump's
// content is a constructor parameter, so a derived fixture can swap the pump without repeating the
// setup.
class AgxFrameOnDevice : public FramesDeviceFixture {
protected:
    // FullDeviceWithPump runs as an argument of the base constructor, so the AGX family with this
    // content is registered before the base exists. That is also why it has to be static: there is
    // no object yet to call it on.
    explicit AgxFrameOnDevice(const sim::agx::Content& content = {})
        : FramesDeviceFixture(FullDeviceWithPump(content), &RegisterModuleFrames) {}
    void SetUp() override {
        FramesDeviceFixture::SetUp();
        // A skip in the base SetUp only leaves that function. Without this return the assertions
        // below would run without a device and turn the skip into a failure.
        if (IsSkipped()) return;
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        agx = FrameOfClass<TFrmAGX_Quenra>();
        ASSERT_NE(agx, nullptr);
        // Set after the base SetUp, so boxes holds only what appears from here on, and tests can
        // expect an exact count. Every box is answered with false.
        SetMessageBoxSink([this](TMsgKind, const QString& text) {
            boxes << text;
            return false;
        });
    }
    void TearDown() override {
        FramesDeviceFixture::TearDown();
        // The family registration is shared by the whole process, not owned by the fixture.
        // Putting the default content back keeps a pump with another description out of the tests
        // that follow.
        sim::registerModuleFamily("AGX", sim::agx::family());
    }
    static sim::DeviceDescription FullDeviceWithPump(const sim::agx::Content& content) {
        sim::registerModuleFamily("AGX", sim::agx::family(content));
        return sim::DeviceDescription::full();
    }
    sim::agx::Controller& Pump() { return *device.find<sim::agx::Controller>(kPumpSlot, sim::agx::kAddress); }
    bool LogHas(const QString& line) const { return protocol.Lines().contains(line); }
    // Looks only at lines added after mark, a position taken with Mark() before the action.
    // Matching the start of a line leaves open the error code that follows, as in "failed (-".
    bool LogHasStart(qsizetype mark, const QString& start) const {
        const QStringList lines = LinesSince(mark);
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); });
    }

    TFrmAGX_Quenra* agx = nullptr;
    QStringList boxes;
};

TEST_F(AgxFrameOnDevice, InitReadsTheQuenraPump) {
    EXPECT_EQ(agx->objectName(), "AGX_700");
    EXPECT_TRUE(agx->IsQuenraAGX());
    EXPECT_EQ(agx->pnlType, nullptr);  // no border highlight
    EXPECT_TRUE(agx->pnlPumpMode->isVisibleTo(agx));
    EXPECT_TRUE(agx->pnlWarning->isVisibleTo(agx));
    EXPECT_FALSE(agx->pedOutStageCtrl->isVisibleTo(agx));
    EXPECT_FALSE(agx->btnZero->isVisibleTo(agx));

    // Both flags are false in the starting state: the pump state is false for BOOST and true for
    // ECO, the pump mode false for manual and true for automatic.
    EXPECT_FALSE(agx->OldParams.bAGXPumpState);  // BOOST
    EXPECT_FALSE(agx->OldParams.bAGXPumpMode);   // manual
    EXPECT_TRUE(agx->OldParams.bAGXFiberAmpFail);
    EXPECT_TRUE(agx->CurParams.IsEqual(agx->OldParams));
    EXPECT_FALSE(agx->ParamsChanged());

    EXPECT_EQ(agx->lblPumpMode->text(), "Pump Mode: Manual");
    EXPECT_EQ(agx->btnTogglePumpMode->text(), "Set to Automatic");
    EXPECT_TRUE(agx->btnTogglePumpState->isEnabled());
    EXPECT_EQ(agx->lblPumpState->text(), "Pump State: BOOST Mode");
    EXPECT_EQ(agx->btnTogglePumpState->text(), "Set to ECO Mode");
    EXPECT_EQ(agx->ledPumpMode->ShowMode(), csmColor1);
    EXPECT_EQ(agx->ledPumpState->ShowMode(), csmColor1);
    EXPECT_EQ(agx->pnlWarning->BorderColor(), 0x000000FF);
    EXPECT_TRUE(agx->lblBoostModeNoticeText->isEnabled());

    // The full device is no Quenra product: no selector search.
    EXPECT_EQ(agx->Corresp_BPX_SlotId, -1);
    EXPECT_EQ(agx->Corresp_BPX_MapIdx, -1);
    // The memory is protected again after the writability check.
    EXPECT_TRUE(Pump().writeProtected);
    EXPECT_TRUE(agx->btnUpdateFW->isVisibleTo(agx));
    // The update button sits 24 pixels below the footer, and the reset button follows it without a
    // gap. The positions are derived from the controls above, so a taller footer moves both.
    EXPECT_EQ(agx->btnUpdateFW->y(), agx->pnlFooter->y() + agx->pnlFooter->height() + 24);
    EXPECT_EQ(agx->btnResetFiberCheck->y(), agx->btnUpdateFW->y() + agx->btnUpdateFW->height());
    EXPECT_TRUE(agx->btnResetFiberCheck->isEnabled());

    const QStringList lines = protocol.Lines();
    // Finds the heading of the initialisation block. The lines after it are compared as one run,
    // so order and gaps count, while the contains checks further down accept a line anywhere.
    const qsizetype at = lines.indexOf("     AGX_700   Initializing " + obj().Appearance() + " AGX Device");
    ASSERT_GE(at, 0);
    const QStringList expected{ProtocolRuleLine(),
                               QString(),
                               "     Firmware Version         : 1.2.772",
                               "     Pump Mode                : Manual",
                               "     Pump State               : BOOST Mode",
                               QString(),
                               "     Fiber Amplifier Fail     :     True",
                               "     Sensors:    Temp [1]     :      250",
                               "     Sensors:    Temp [2]     :      251",
                               "     Sensors:    Temp [3]     :      -12",
                               "     Sensors:    Temp [4]     :      253",
                               "     Sensors:    Temp [5]     :      254",
                               "     Sensors:    Temp [6]     :      255",
                               "     Sensors:  Total Cur.     :     1200",
                               "     Sensors:  opt. Sensor1   :      300",
                               "     Sensors:  opt. Sensor2   :      301",
                               "     Adjust.:    Temp [1]     :        1",
                               "     Adjust.:    Temp [2]     :       -2",
                               "     Adjust.:    Temp [3]     :        3",
                               "     Adjust.:    Temp [4]     :       -4",
                               "     Adjust.:    Temp [5]     :        5",
                               "     Adjust.:    Temp [6]     :       -6",
                               QString()};
    // mid returns a shorter list when the protocol ends early, so a truncated block shows up as a
    // mismatch and not as an access past the end.
    EXPECT_EQ(lines.mid(at + 1, expected.size()), expected);
    // Before it, the read and the pump lines of the refresh.
    EXPECT_TRUE(lines.contains("     PumpMode     : Manual;"));
    EXPECT_TRUE(lines.contains("     PumpState    : BOOST Mode;"));
    EXPECT_TRUE(lines.contains("     FiberAmpFail : True;"));
    EXPECT_TRUE(lines.contains("     AGX_700 Pump Power Mode  : Manual"));
    // The second line keeps the frame's name as blanks.
    EXPECT_TRUE(lines.contains(QString(5 + 7 + 12, ' ') + "State : BOOST Mode"));
}

TEST_F(AgxFrameOnDevice, TheTogglesWriteFromTheStateReadJustBefore) {
    // Only the first three calls are pinned: two reads, then the write. What the refresh after the
    // write calls is left open, hence the minimum size instead of an exact one.
    const QStringList calls = CallsDuring([&] { agx->btnTogglePumpState->click(); });
    ASSERT_GE(calls.size(), 3);
    EXPECT_EQ(calls.mid(0, 3), QStringList({"ORVEX2_AGX_GetFiberAmplifierFail", "ORVEX2_AGX_GetPumpPowerState",
                                            "ORVEX2_AGX_SetPumpPowerState"}));
    EXPECT_EQ(Pump().pumpState, 1);  // ECO
    EXPECT_EQ(Pump().pumpMode, 0);
    EXPECT_EQ(agx->lblPumpState->text(), "Pump State: ECO Mode");
    EXPECT_EQ(agx->btnTogglePumpState->text(), "Set to BOOST Mode");
    EXPECT_EQ(agx->ledPumpState->ShowMode(), csmColor2);
    EXPECT_EQ(agx->pnlWarning->BorderColor(), clNone);
    EXPECT_FALSE(agx->lblBoostModeNoticeText->isEnabled());
    // The record follows the module after the write: ECO is now both the current and the last read
    // value, so the click leaves nothing for Apply to do.
    EXPECT_TRUE(agx->CurParams.bAGXPumpState);
    EXPECT_FALSE(agx->ParamsChanged());

    // An edit of the record made in code is not what the toggle writes from.
    agx->CurParams.bAGXPumpState = false;
    agx->btnTogglePumpMode->click();
    EXPECT_EQ(Pump().pumpMode, 1);
    EXPECT_EQ(agx->lblPumpMode->text(), "Pump Mode: Automatic");
    EXPECT_EQ(agx->btnTogglePumpMode->text(), "Set to Manual");
    // In automatic mode the state can no longer be toggled by hand, so its button is locked. In
    // manual mode, right after initialisation, it was enabled.
    EXPECT_FALSE(agx->btnTogglePumpState->isEnabled());
    EXPECT_EQ(agx->ledPumpMode->ShowMode(), csmColor2);
}

TEST_F(AgxFrameOnDevice, AToggleWritesNothingWhenThePumpCannotBeRead) {
    // Stalls every request to the pump's address, so the read before the write fails. A toggle
    // needs the present state to know its opposite; without it the write has to be dropped.
    device.faults().stallAll(sim::RequestMatch::i2c(sim::agx::kAddress));
    const qsizetype mark = Mark();
    const QStringList calls = CallsDuring([&] { agx->btnTogglePumpState->click(); });
    device.faults().clear();
    EXPECT_FALSE(calls.contains("ORVEX2_AGX_SetPumpPowerState")) << calls.join(' ').toStdString();
    EXPECT_EQ(Pump().pumpState, 0);
    EXPECT_TRUE(LogHasStart(mark, "     AGX_700   Read Device failed (-"));
    EXPECT_TRUE(LinesSince(mark).contains("     AGX_700   Toggle Pump State refused: the pump state could not be read"));
    EXPECT_EQ(agx->lblPumpState->text(), "Pump State: BOOST Mode");
}

TEST_F(AgxFrameOnDevice, ApplyTakesThePumpStateFromTheModuleAndWritesNothing) {
    // Assigning to the record directly does not tell the frame. CheckIfParamsChanged has to
    // follow, as it compares the records and makes the edit count as a change.
    agx->CurParams.bAGXPumpState = true;
    EXPECT_TRUE(agx->CheckIfParamsChanged());
    EXPECT_TRUE(obj().CheckApplyHot());
    const qsizetype mark = Mark();
    // Apply reads the module first. It still holds BOOST (0), which replaces the edited ECO in
    // CurParams; the records are then equal again and no write is left to do.
    const QStringList calls = CallsDuring([&] { EXPECT_TRUE(agx->Apply()); });
    EXPECT_FALSE(calls.contains("ORVEX2_AGX_SetPumpPowerState"));
    EXPECT_EQ(Pump().pumpState, 0);
    EXPECT_FALSE(agx->CurParams.bAGXPumpState);
    EXPECT_FALSE(agx->ParamsChanged());
    // Nothing had to be written: the success line names no call.
    EXPECT_TRUE(LinesSince(mark).contains("     AGX_700    succeeded"));
    EXPECT_TRUE(LinesSince(mark).contains("               PumpState = BOOST Mode;"));
}

// When the re-read before the write fails, the pump value still differs from the one last read:
// Apply writes it, with its power-state lines, or logs the failed write and keeps the edit.
TEST_F(AgxFrameOnDevice, ApplyWritesThePumpStateWhenItStillDiffersAfterTheReRead) {
    agx->CurParams.bAGXPumpState = true;  // ECO
    agx->CheckIfParamsChanged();
    // Only the first matching request stalls. That makes the re-read at the start of Apply fail,
    // so the edit is not overwritten, while the later write and the read after it get through.
    device.faults().stallNth(1, sim::RequestMatch::i2c(sim::agx::kAddress));
    qsizetype mark = Mark();
    QStringList calls = CallsDuring([&] { EXPECT_TRUE(agx->Apply()); });
    // filter counts the matching calls, so this demands exactly one write, not merely that one
    // took place.
    EXPECT_EQ(calls.filter("ORVEX2_AGX_SetPumpPowerState").size(), 1) << calls.join(' ').toStdString();
    EXPECT_EQ(Pump().pumpState, 1);
    EXPECT_EQ(Pump().pumpMode, 0);
    QStringList lines = LinesSince(mark);
    qsizetype at = lines.indexOf("     AGX_700   ORVEX2_AGX_SetPumpPowerState succeeded");
    ASSERT_GE(at, 0) << lines.join('\n').toStdString();
    // Mode and state travel in the same library call, so the log lists both although only the
    // state was edited. The mode goes out unchanged as manual.
    EXPECT_EQ(lines.mid(at + 1, 3), QStringList({"               PumpMode  = Manual;",
                                                 "               PumpState = ECO Mode;", QString()}));
    EXPECT_TRUE(agx->OldParams.bAGXPumpState);
    EXPECT_FALSE(agx->ParamsChanged());
    EXPECT_EQ(agx->lblPumpState->text(), "Pump State: ECO Mode");

    agx->CurParams.bAGXPumpMode = true;
    agx->CheckIfParamsChanged();
    // This time the write stalls along with the re-read. Apply reports false, the module stays
    // manual, and the edit is kept so that the user can try again.
    device.faults().stallAll(sim::RequestMatch::i2c(sim::agx::kAddress));
    mark = Mark();
    EXPECT_FALSE(agx->Apply());
    device.faults().clear();
    EXPECT_EQ(Pump().pumpMode, 0);
    EXPECT_TRUE(LogHasStart(mark, "     AGX_700   ORVEX2_AGX_SetPumpPowerState failed (-"));
    EXPECT_TRUE(agx->ParamsChanged());
    EXPECT_TRUE(agx->CurParams.bAGXPumpMode);
}

// Discard reads the module again (only reads) and shows what it holds now; when that read
// fails it shows the values last read.
TEST_F(AgxFrameOnDevice, DiscardShowsWhatTheModuleHoldsNow) {
    agx->CurParams.bAGXPumpMode = true;
    agx->CheckIfParamsChanged();
    // Changed on the module meanwhile, by another caller: ECO.
    ASSERT_EQ(Orvex2_ImportUnit::ORVEX2_AGX_SetPumpPowerState(agx->DevIdx(), agx->SlotNr(), true, false), 0);
    const QStringList calls = CallsDuring([&] { agx->Discard(); });
    // The list is compared whole, so one extra call of any kind, a write above all, would fail the
    // test. The frame then shows ECO, which it had not read before.
    EXPECT_EQ(calls, QStringList({"ORVEX2_AGX_GetFiberAmplifierFail", "ORVEX2_AGX_GetPumpPowerState"})) << calls.join(' ').toStdString();
    EXPECT_FALSE(agx->ParamsChanged());
    EXPECT_TRUE(agx->CurParams.IsEqual(agx->OldParams));
    EXPECT_TRUE(agx->OldParams.bAGXPumpState);
    EXPECT_EQ(agx->lblPumpMode->text(), "Pump Mode: Manual");
    EXPECT_EQ(agx->lblPumpState->text(), "Pump State: ECO Mode");

    agx->CurParams.bAGXPumpMode = true;
    agx->CheckIfParamsChanged();
    device.faults().stallAll(sim::RequestMatch::i2c(sim::agx::kAddress));
    // With the read stalled, Discard falls back on OldParams, where the mode is still manual, so
    // the edit disappears even though the module does not answer.
    agx->Discard();
    device.faults().clear();
    EXPECT_FALSE(agx->ParamsChanged());
    EXPECT_FALSE(agx->CurParams.bAGXPumpMode);
    EXPECT_EQ(agx->lblPumpMode->text(), "Pump Mode: Manual");
}

// The readiness wait ends, with an error box and a log line, for a module that never gets
// ready; it sleeps between its reads, also on an illegal state.
TEST_F(AgxFrameOnDevice, TheReadinessWaitIsBoundedAndNeverSpins) {
    // One status word the simulated pump keeps reporting, the reason the box must give for it, and
    // the most status reads allowed before the wait gives up.
    struct Case {
        uint16_t state;
        const char* why;
        int maxReads;
    };
    // The read limits prove the pauses. Within 200 ms, 30 reads mean about 7 ms each on average,
    // and 5 reads about 40 ms, so the last state must be polled more slowly than the others. A
    // loop without a pause would go far beyond either limit.
    const Case cases[] = {{0x0100, "reports an illegal status", 30}, {0x0004, "reports an illegal status", 30},
                          {0x0002, "stays busy", 30}, {0x0001, "stays busy", 5}};
    agx->ReadyTimeoutMs = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Pump().state = c.state;
        boxes.clear();
        const qsizetype mark = Mark();
        // Starts as the opposite of the expected result, so the check below passes only if the
        // wait really returned false.
        bool ready = true;
        const QStringList calls = CallsDuring([&] { ready = agx->WaitUntilModuleReady(true, 0); });
        EXPECT_FALSE(ready);
        const qsizetype reads = calls.count("ORVEX2_AGX_GetStatusError");
        // Two reads at least show that the wait tries again, even after an illegal status, and
        // does not give up on the first answer.
        EXPECT_GE(reads, 2);
        EXPECT_LE(reads, c.maxReads);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(c.why)) << boxes[0].toStdString();
        // The message gives whole seconds and rounds up: the 200 ms set above appear as 1 s, never
        // as 0 s.
        EXPECT_TRUE(boxes[0].contains("did not get ready within 1 s")) << boxes[0].toStdString();
        EXPECT_TRUE(LinesSince(mark).contains("     AGX_700   " + boxes[0]));
    }
    // The state word and its change are logged; a ready module answers at the first read.
    Pump().state = 0;
    boxes.clear();
    const qsizetype mark = Mark();
    EXPECT_EQ(CallsDuring([&] { EXPECT_TRUE(agx->WaitUntilModuleReady(true, 0)); }).count("ORVEX2_AGX_GetStatusError"),
              1);
    // A ready module need not report zero. With state set to 0 here the logged word is $0040, and
    // the wait accepts it.
    EXPECT_TRUE(LinesSince(mark).contains("     State = $0040"));
    EXPECT_TRUE(boxes.isEmpty());
    // Without waiting: one read, no box.
    Pump().state = 0x0002;
    boxes.clear();
    EXPECT_FALSE(agx->WaitUntilModuleReady(false, 0));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(AgxFrameOnDevice, TheModuleDataUploadRunsWithTheProtectionLifted) {
    ASSERT_TRUE(Pump().writeProtected);
    // Starts as true, so an upload callback that is never called fails the check below as surely
    // as one that runs while the memory is protected.
    bool protectedDuringUpload = true;
    EXPECT_TRUE(agx->UploadWithWriteProtectionLifted([&] { protectedDuringUpload = Pump().writeProtected; }));
    EXPECT_FALSE(protectedDuringUpload);
    EXPECT_TRUE(Pump().writeProtected);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(AgxFrameOnDevice, AModuleThatStaysProtectedGetsNoUploadAndTheUserIsTold) {
    Pump().state = TFrmAGX_Quenra::kWriteProtected;  // reported whatever the commands say
    bool uploaded = false;
    const qsizetype mark = Mark();
    // Lifting the protection is confirmed by reading the status back. The forced status word still
    // shows the memory as protected, so the callback must not run, and the user gets exactly one
    // box.
    EXPECT_FALSE(agx->UploadWithWriteProtectionLifted([&] { uploaded = true; }));
    EXPECT_FALSE(uploaded);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].endsWith("The module's memory stays write-protected!")) << boxes[0].toStdString();
    EXPECT_TRUE(LinesSince(mark).contains("     AGX_700 Module data not uploaded: the memory stays write-protected"));
    EXPECT_TRUE(Pump().writeProtected);

    // A module that never gets ready is not unprotected at all.
    Pump().state = 0x0002;
    Pump().writeProtected = true;
    // Shortens the wait, since this module never leaves its busy state and the call would
    // otherwise last for the whole default timeout.
    agx->ReadyTimeoutMs = 50;
    boxes.clear();
    const QStringList calls = CallsDuring([&] { EXPECT_FALSE(agx->UploadWithWriteProtectionLifted([&] { uploaded = true; })); });
    EXPECT_FALSE(uploaded);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("did not get ready")) << boxes[0].toStdString();
    EXPECT_EQ(calls.count("ORVEX2_AGX_SetFRAMWriteProtect"), 1);  // protecting again only
    EXPECT_TRUE(Pump().writeProtected);
}

// "FW Upd." runs the module firmware update for this pump; a cancelled file choice sends nothing.
TEST_F(AgxFrameOnDevice, TheFirmwareButtonRunsTheUpdateForThisPump) {
    EXPECT_TRUE(agx->btnUpdateFW->isEnabled());
    QStringList dialogs;
    // Stands in for running the dialog: the class name is noted and Rejected returned, as if the
    // user had cancelled.
    SetModalSink([&](QDialog& dialog) {
        dialogs << QString::fromLatin1(dialog.metaObject()->className());
        return int(QDialog::Rejected);
    });
    const QStringList calls = CallsDuring([&] { agx->btnUpdateFW->click(); });
    // The sink refers to the local list dialogs, so it must be gone before this test ends.
    SetModalSink(nullptr);
    EXPECT_EQ(dialogs, QStringList({"QFileDialog"}));
    EXPECT_FALSE(calls.contains("ORVEX2_AGX_UpdateFirmware"));
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(Pump().firmwareReceiver.frames().empty());
}

TEST_F(AgxFrameOnDevice, TheAmplifierCheckShowsTheFailureUntilTheModuleClearsIt) {
    // The timer's handler is called directly, which spares the test from waiting for the 1000 ms
    // interval checked below.
    agx->tmrAmplifierCheckTimer();
    EXPECT_EQ(agx->pnlFooter->Caption(), "Amplifier failure!");
    EXPECT_TRUE(agx->tmrAmplifierCheck->isActive());
    EXPECT_EQ(agx->tmrAmplifierCheck->interval(), 1000);

    // Drops the holds recorded during initialisation, so the comparison below sees only what the
    // reset button causes: 0 to hold the amplifier, then 1 to release it.
    Pump().amplifierHolds.clear();
    agx->btnResetFiberCheck->click();
    // The amplifier is held while the reset goes out, then released.
    EXPECT_EQ(Pump().amplifierHolds, std::vector<uint8_t>({0, 1}));
    Pump().fibreFail = 0;  // the module cleared it
    agx->tmrAmplifierCheckTimer();
    EXPECT_EQ(agx->pnlFooter->Caption(), "");
    // A failing read counts as no failure.
    Pump().fibreFail = 1;
    device.faults().stallAll(sim::RequestMatch::i2c(sim::agx::kAddress));
    agx->tmrAmplifierCheckTimer();
    device.faults().clear();
    // The failure flag is set in the simulation, yet the caption stays empty, because the stalled
    // read never delivers it.
    EXPECT_EQ(agx->pnlFooter->Caption(), "");
}

TEST(AgxCompanionSlots, NineSlotsAfterThePumpsGroup) {
    const struct {
        // The step is the place of the slot's last nonzero digit, and the group starts at the slot
        // rounded down to ten steps; the candidates are steps 2 to 10 of it. For 150 the step is
        // 10 and the group starts at 100, giving 120 to 200. For 113 they are 1 and 110, giving
        // 112 to 120. The pump's own slot can be among them.
        int pump;
        QList<int> candidates;
    } cases[] = {{100, {200, 300, 400, 500, 600, 700, 800, 900, 1000}},
                 {150, {120, 130, 140, 150, 160, 170, 180, 190, 200}},
                 {113, {112, 113, 114, 115, 116, 117, 118, 119, 120}},
                 {700, {200, 300, 400, 500, 600, 700, 800, 900, 1000}}};
    for (const auto& c : cases) EXPECT_EQ(TFrmAGX_Quenra::CompanionCandidateSlots(c.pump), c.candidates) << c.pump;
}

// A Quenra product: controller, the pump in slot 700, its selector in 800 and the seed module.
sim::DeviceDescription QuenraDevice() {
    sim::DeviceDescription d = sim::DeviceDescription::full();
    // The product name alone is changed here; the module list is cut down as well, since the full
    // device is taken for a Mirax.
    d.product = "Quenra";
    std::erase_if(d.modules, [](const sim::ModuleDescription& m) {
        return m.slot != 0 && m.slot != 700 && m.slot != 800 && m.slot != 910;
    });
    return d;
}

// Built on the plain device fixture because it needs another device than the full one, so the test
// itself checks the initialisation and looks up the frame.
class AgxOnAQuenraProduct : public FramesDeviceFixture {
protected:
    AgxOnAQuenraProduct() : FramesDeviceFixture(QuenraDevice(), &RegisterModuleFrames) {}
};

TEST_F(AgxOnAQuenraProduct, FindsItsSelectorInTheSlotsAfterItsGroup) {
    ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
    ASSERT_EQ(obj().FamilyMember(), ofmQuenra);
    auto* agx = FrameOfClass<TFrmAGX_Quenra>();
    ASSERT_NE(agx, nullptr);
    // The candidates for slot 700 are 200 to 1000 in hundreds. On this device only 700, the pump
    // itself, and 800 are occupied among them, which leaves 800.
    EXPECT_EQ(agx->Corresp_BPX_SlotId, 800);
    int slot = -1;
    bool primary = false, backplane = false, uptime = false;
    // Asks the library which slot belongs to the stored map index. The slot number and the index
    // are kept separately, so both must lead to the same module.
    ASSERT_EQ(Orvex2_ImportUnit::ORVEX2_FWR_GetModuleInfoByMapIdx(0, agx->Corresp_BPX_MapIdx, slot, primary, backplane,
                                                                   uptime),
              0);
    EXPECT_EQ(slot, 800);
    EXPECT_TRUE(protocol.Lines().contains("     AGX_700   Initializing Quenra AGX Device"));
}

// A pump whose description differs from the QUENRA identity in letter case has the output
// stage, which only the internal library's binding reaches.
class AgxOutputStageWithoutInternalLibrary : public AgxFrameOnDevice {
protected:
    // Only the description differs; the other content keeps its defaults. "Quenra" in place of
    // "QUENRA" is enough for IsQuenraAGX to return false, so the comparison respects case.
    AgxOutputStageWithoutInternalLibrary() : AgxFrameOnDevice(sim::agx::Content{.description = "Velmora Quenra"}) {}
};

TEST_F(AgxOutputStageWithoutInternalLibrary, ReadsAndWritesNothingAndSaysSo) {
    EXPECT_FALSE(agx->IsQuenraAGX());
    EXPECT_TRUE(agx->pedOutStageCtrl->isVisibleTo(agx));
    EXPECT_FALSE(agx->pnlPumpMode->isVisibleTo(agx));
    EXPECT_TRUE(LogHas("     AGX_700   Read Device failed (-9900)"));
    // The edit works in percent and the record in per mille, so 45.2 becomes 452. The handler is
    // called after SetValue to take the value over, as when a user confirms it.
    agx->pedOutStageCtrl->SetValue(45.2);
    agx->pedOutStageCtrlApply();
    EXPECT_EQ(agx->OutStageCtrl(), 452);
    const qsizetype mark = Mark();
    EXPECT_FALSE(agx->Apply());
    const QStringList lines = LinesSince(mark);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith("     AGX_700   ORVEX2_AGX_SetOutputStageControl failed (-9900) : \""))
        << lines[1].toStdString();
    // A refused write does not throw the edit away: the frame still counts as changed, while the
    // module keeps its 500.
    EXPECT_TRUE(agx->ParamsChanged());
    EXPECT_EQ(Pump().outputStage, 500);
}

#ifdef INTLIB_DOUBLE_DIR
// The same pump with the internal library (its test double, started with the internal switch),
// which binds the output stage: 500 per mille at power-up.
class AgxOutputStage : public AgxOutputStageWithoutInternalLibrary {
protected:
    // The library directory and the start parameters are set in the constructor, because the
    // device is initialised in SetUp, which runs after it.
    AgxOutputStage() {
        libraryDir = QStringLiteral(INTLIB_DOUBLE_DIR);
        libraryParams = {QStringLiteral("-vm_internal")};
    }
    // Enters a percentage the way a user does: the value goes into the edit, then the handler
    // stores it in per mille. TypeOutStage(30) gives an OutStageCtrl of 300.
    void TypeOutStage(double percent) {
        agx->pedOutStageCtrl->SetValue(percent);
        agx->pedOutStageCtrlApply();
    }
};

TEST_F(AgxOutputStage, InitReadsTheOutputStage) {
    ASSERT_TRUE(Orvex2_ImportUnit::bInternalLibrary);
    EXPECT_FALSE(agx->IsQuenraAGX());
    EXPECT_EQ(agx->OldParams.wAGXOutStageCtrl, 500);
    EXPECT_DOUBLE_EQ(agx->pedOutStageCtrl->Value(), 50);
    EXPECT_FALSE(agx->ParamsChanged());
    EXPECT_TRUE(LogHas("     OutStage     :  50.0%;"));
    EXPECT_TRUE(LogHas("               OutStage  =  50.0%;"));
}

TEST_F(AgxOutputStage, EditsAreStoredAndClampedAndApplyWritesThem) {
    obj().SetVerbose(true);
    const qsizetype mark = Mark();
    TypeOutStage(45.2);
    EXPECT_EQ(agx->OutStageCtrl(), 452);
    EXPECT_TRUE(agx->ParamsChanged());
    EXPECT_TRUE(obj().CheckApplyHot());
    EXPECT_EQ(LinesSince(mark), QStringList({"     AGX_700 New OutStage :  45.2%"}));
    // The setter takes per mille and limits it to 1000. The edit follows the limited value and
    // shows 100, so the display and the record cannot drift apart.
    agx->SetOutStageCtrl(1500);
    EXPECT_EQ(agx->OutStageCtrl(), 1000);
    EXPECT_DOUBLE_EQ(agx->pedOutStageCtrl->Value(), 100);
    agx->SetOutStageCtrl(452);

    const qsizetype applied = Mark();
    const QStringList calls = CallsDuring([&] { EXPECT_TRUE(agx->Apply()); });
    EXPECT_TRUE(calls.contains("ORVEX2_AGX_SetOutputStageControl"));
    // The output stage and the pump state have separate write calls, and Apply uses only the one
    // whose value was edited.
    EXPECT_FALSE(calls.contains("ORVEX2_AGX_SetPumpPowerState"));
    EXPECT_EQ(Pump().outputStage, 452);
    EXPECT_EQ(agx->OldParams.wAGXOutStageCtrl, 452);
    EXPECT_FALSE(agx->ParamsChanged());
    const QStringList lines = LinesSince(applied);
    ASSERT_GE(lines.size(), 4);
    // The result of the write must be the last thing logged. The size check before it keeps the
    // start index from going negative and ensures at least one earlier line.
    EXPECT_EQ(lines.mid(lines.size() - 3),
              QStringList({"     AGX_700   ORVEX2_AGX_SetOutputStageControl succeeded", "               OutStage  =  45.2%;",
                           QString()}));
    EXPECT_TRUE(lines.contains("     OutStage     :  45.2%;"));  // the re-read before them
}

// Discard sets the edit and the highlight back along with the record; the park stays.
TEST_F(AgxOutputStage, DiscardSetsTheEditBackAndClearsTheHighlight) {
    TypeOutStage(30);
    // The first click parks the value: the output goes to 0 and the button's caption keeps the
    // 30.0%. The second click brings back the 300.
    agx->btnZero->click();
    EXPECT_EQ(agx->btnZero->text(), "30.0%");
    EXPECT_EQ(agx->OutStageCtrl(), 0);
    agx->btnZero->click();
    EXPECT_EQ(agx->OutStageCtrl(), 300);
    const QStringList calls = CallsDuring([&] { agx->Discard(); });
    // A pump with an output stage is read through its own getter in place of the power-state one.
    // The amplifier failure is read for both kinds.
    EXPECT_EQ(calls, QStringList({"ORVEX2_AGX_GetFiberAmplifierFail", "ORVEX2_AGX_GetOutputStageControl"})) << calls.join(' ').toStdString();
    EXPECT_EQ(agx->OutStageCtrl(), 500);
    EXPECT_DOUBLE_EQ(agx->pedOutStageCtrl->Value(), 50);
    EXPECT_FALSE(agx->ParamsChanged());
    EXPECT_FALSE(obj().CheckApplyHot());
}

TEST_F(AgxOutputStage, AFailedWriteIsLoggedAndKeepsTheEdit) {
    TypeOutStage(20);
    // Both the re-read and the write stall, so Apply has neither a fresh value nor a success. The
    // edit of 200 and the last read 500 must stay side by side.
    device.faults().stallAll(sim::RequestMatch::i2c(sim::agx::kAddress));
    const qsizetype mark = Mark();
    EXPECT_FALSE(agx->Apply());
    device.faults().clear();
    const QStringList lines = LinesSince(mark);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[1].startsWith("     AGX_700   ORVEX2_AGX_SetOutputStageControl failed (-")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\""));
    EXPECT_EQ(Pump().outputStage, 500);
    EXPECT_TRUE(agx->ParamsChanged());
    EXPECT_EQ(agx->OutStageCtrl(), 200);
    EXPECT_EQ(agx->OldParams.wAGXOutStageCtrl, 500);
    // The edit stays for the next Apply.
    EXPECT_TRUE(agx->Apply());
    // With the fault cleared, the same edit goes out without being typed again.
    EXPECT_EQ(Pump().outputStage, 200);
}
#endif

// Each pump caption, in each of its values, shows whole beside its lamp and above its button.
TEST_F(AgxFrameOnDevice, PumpCaptionsShowInFull) {
    // Positions are relative to the parent panel, so the label, its button and the panel's size
    // can be compared directly.
    for (QLabel* label : {agx->lblPumpMode, agx->lblPumpState}) {
        const QWidget* button = label == agx->lblPumpMode ? agx->btnTogglePumpMode : agx->btnTogglePumpState;
        EXPECT_LE(label->geometry().bottom(), button->y()) << label->objectName().toStdString();
        EXPECT_LE(label->geometry().right(), label->parentWidget()->width()) << label->objectName().toStdString();
        EXPECT_LE(button->geometry().bottom(), label->parentWidget()->height()) << label->objectName().toStdString();
    }
    // The texts are set on the label directly, so both widths are measured without switching the
    // module, including the value the pump does not have at the moment.
    for (const char* text : {"Pump Mode: Manual", "Pump Mode: Automatic"}) {
        agx->lblPumpMode->setText(text);
        EXPECT_TRUE(guitest::ShowsInFull(agx->lblPumpMode)) << text;
    }
    for (const char* text : {"Pump State: BOOST Mode", "Pump State: ECO Mode"}) {
        agx->lblPumpState->setText(text);
        EXPECT_TRUE(guitest::ShowsInFull(agx->lblPumpState)) << text;
    }
}

}  // namespace
