// The wavelength-selector frame on the simulated full device (selector in slot 800, its pump in
// slot 700; the simulator's default content: 400..900 nm in 1 nm steps with the toggle at
// 600 nm, bandwidth 2..20 nm in 1 nm steps, beam -400..400 in steps of 2, set to 700 nm /
// 10 nm, firmware 0.3.7) through the real library without the internal library, offscreen.
#include <gtest/gtest.h>

#include "frames_device_fixture.h"
#include "selector/frm_bpx_quenra.h"
#include "binding/orvex2_wrappers.h"
#include "core/protocol_lines.h"
#include "selector/selector_frames.h"

#include <sim/modules/bpx_model.h>

namespace {

// Drives the real selector frame against a simulated module and checks both ends: what the frame
// shows, holds and logs, and what the module received. Each test starts from a fixture that builds
// the device, lets the frame initialise and looks it up by class. Edits go into CurParams, Apply
// writes them to the module, and a read back fills OldParams, so ParamsChanged compares the two.
// Beam steps skip Apply and reach the module at once. Faults are injected by poking the simulated
// controller or unplugging the device, and log checks take a mark first and compare the lines
// written after it.
constexpr int kSelectorSlot = 800;

class BpxFrameOnDevice : public FramesDeviceFixture {
protected:
    // The module content has to be chosen here, because the base class receives the finished
    // device description. Derived fixtures pass their own content through this parameter.
    explicit BpxFrameOnDevice(const sim::bpx::Content& content = {})
        : FramesDeviceFixture(FullDeviceWithSelector(content), &RegisterSelectorFrames) {}
    void SetUp() override {
        FramesDeviceFixture::SetUp();
        // A skip raised in the base SetUp only leaves that function, so it is asked for again here
        // before the frame is looked up.
        if (IsSkipped()) return;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null bpx.
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        bpx = FrameOfClass<TFrmBPX_Quenra>();
        ASSERT_NE(bpx, nullptr);
        // Waits that the simulator keeps busy give up soon.
        bpx->Readiness().TimeoutMs = 300;
    }
    // The module family is registered under its name, outside the fixture object. The default
    // content is put back after the base has torn down, so that a fixture with its own content
    // does not change the device of later tests.
    void TearDown() override {
        FramesDeviceFixture::TearDown();
        sim::registerModuleFamily("BPX", sim::bpx::family());
    }
    // Static because it runs in the constructor's initialiser list, before the base exists. The
    // family is registered before full() is called, so the description is made with this content
    // in place.
    static sim::DeviceDescription FullDeviceWithSelector(const sim::bpx::Content& content) {
        sim::registerModuleFamily("BPX", sim::bpx::family(content));
        return sim::DeviceDescription::full();
    }
    // Direct access to the simulated controller, past the library. Tests use it to see what really
    // arrived in the module and to set states that the library would not produce.
    sim::bpx::Controller& Module() { return *device.find<sim::bpx::Controller>(kSelectorSlot, sim::bpx::kAddress); }
    // Setting the value from code is followed by an explicit call of the apply handler, which
    // carries the number into CurParams. The editor works in nm and the parameters in thousandths
    // of that: 650 becomes 650000.
    void TypeWaveLength(double nm) {
        bpx->pedWaveLength->SetValue(nm);
        bpx->pedWaveLengthApply();
    }
    // Runs Init a second time on the frame that already exists, with the same slot and map index.
    // The tests vary just the last two flags, so a difference afterwards comes from them.
    void ReInit(bool updatesEnabled, bool onWine = false) {
        bpx->Init(&obj(), bpx->ObjTypeCode(), nullptr, Qt::AlignLeft, 0, kSelectorSlot, bpx->MapIdx(), false,
                  updatesEnabled, onWine);
    }

    TFrmBPX_Quenra* bpx = nullptr;
};

// The ranges are held in thousandths of a nm while the editors and the track bar show nm, so
// 400000 here is 400 there. Beam limits are plain steps and signed.
TEST_F(BpxFrameOnDevice, InitReadsTheSelector) {
    EXPECT_EQ(bpx->objectName(), "BPX_800");
    EXPECT_EQ(bpx->pnlTypeFrame->Caption(), "Quenra - BPX");
    const TBPX_QuenraParamRanges& r = bpx->ParamRanges();
    EXPECT_EQ(r.WLLower, 400000u);
    EXPECT_EQ(r.WLUpper, 900000u);
    EXPECT_EQ(r.WLIncr, 1000u);
    EXPECT_EQ(r.WLPPMToggle, 600000u);
    EXPECT_EQ(r.BWLower, 2000u);
    EXPECT_EQ(r.BWUpper, 20000u);
    EXPECT_EQ(r.BPosLower, -400);
    EXPECT_EQ(r.BPosUpper, 400);
    EXPECT_EQ(r.BPosIncr, 2);
    EXPECT_TRUE(bpx->HasWLSelector());
    EXPECT_TRUE(bpx->property("HasWLSelector").toBool());
    EXPECT_EQ(bpx->width(), 406);
    EXPECT_EQ(bpx->Corresp_AGX_SlotId, 700);

    EXPECT_EQ(bpx->OldParams.ulWaveLength, 700000u);
    EXPECT_EQ(bpx->OldParams.ulBandWidth, 10000u);
    // Straight after Init the edited and the read parameters agree, otherwise the frame would
    // offer to apply something nobody changed.
    EXPECT_TRUE(bpx->CurParams.IsEqual(bpx->OldParams, true));
    EXPECT_FALSE(bpx->ParamsChanged());
    EXPECT_DOUBLE_EQ(bpx->pedWaveLength->Value(), 700);
    EXPECT_DOUBLE_EQ(bpx->pedBandWidth->Value(), 10);
    EXPECT_DOUBLE_EQ(bpx->pedWaveLength->MinValue(), 400);
    EXPECT_DOUBLE_EQ(bpx->pedWaveLength->MaxValue(), 900);
    EXPECT_DOUBLE_EQ(bpx->pedBandWidth->MaxValue(), 20);
    EXPECT_EQ(bpx->tbarCenterWL->minimum(), 400);
    EXPECT_EQ(bpx->tbarCenterWL->maximum(), 900);
    EXPECT_EQ(bpx->tbarCenterWL->value(), 700);
    // The marked band is the centre less and plus half the bandwidth: 700 - 10 / 2 = 695 and 700 +
    // 10 / 2 = 705.
    EXPECT_EQ(bpx->TrackBarSelStart, 695);
    EXPECT_EQ(bpx->TrackBarSelEnd, 705);
    EXPECT_EQ(bpx->btnByPassFilter->text(), "&Activate Full Spectrum");
    EXPECT_EQ(bpx->pnlColor->Caption(), QString::fromUtf8("Spectrally Filtered Emission at 700 nm \u00B1 5.0 nm"));
    EXPECT_EQ(bpx->pnlFooter->Caption(), bpx->OldParams.strModuleType);
    EXPECT_TRUE(bpx->btnUpdateFW->isVisibleTo(bpx));
    EXPECT_FALSE(bpx->pnlVMInternal->isVisibleTo(bpx));
    // 50 columns each side beyond the range; 500 nm over 270 columns.
    const std::vector<int> ticks = bpx->TrackBarTicks;
    EXPECT_FALSE(ticks.empty());
    // 50 + 270 + 50 columns plus one, since both ends of the range have a column of their own.
    EXPECT_EQ(bpx->imgSpectrum->Columns().size(), 371u);
    // The band 695..705 nm: left shape to column 50 + 270 * 295 / 500.
    EXPECT_EQ(bpx->shpLeft->width(), 209);
    // The right shape is measured from the upper end: 900 - 705 = 195 nm, so 50 + 105.3 columns,
    // cut to 155.
    EXPECT_EQ(bpx->shpRight->width(), 155);  // 50 + 270 * 195 / 500

    const QStringList lines = protocol.Lines();
    const qsizetype at = lines.indexOf("     BPX_800   Initializing " + obj().Appearance() + " BPX Device");
    // A missing line gives -1 and stops the test here, before the offsets below are counted from a
    // wrong place. At least one line must also come before it.
    ASSERT_GE(at, 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(at + 3, 2),
              QStringList({"     Firmware Version   : 0.3.7", "     Module-Type        : Semrock Module"}));
    // The read block must follow the initialising block. Its values start three lines below the
    // heading.
    const qsizetype read = lines.indexOf("     BPX_800   Read Device : ");
    ASSERT_GT(read, at);
    EXPECT_EQ(lines.mid(read + 3, 5),
              QStringList({"     Module-Type        : " + bpx->OldParams.strModuleType,
                           "     Center Wavelength  :    700.0 nm", "     Spectral Bandwidth :     10.0 nm",
                           "     Beam H-Positioner  :      0   steps", "     Beam V-Positioner  :      0   steps"}));
}

TEST_F(BpxFrameOnDevice, InitEndsWithTheMemoryProtectedUnlessUpdatesAreEnabled) {
    EXPECT_EQ(Module().writeProtect, 0);  // the fixture enables module-data updates
    EXPECT_TRUE(bpx->btnUpdatePrimaryModuleData->isEnabled());
    // The same frame initialised without updates must turn the protection back on itself, since
    // the first Init left the memory writable.
    ReInit(false);
    EXPECT_EQ(Module().writeProtect, 1);
    EXPECT_FALSE(bpx->btnUpdatePrimaryModuleData->isEnabled());
    EXPECT_FALSE(bpx->btnUpdateFW->isVisibleTo(bpx));
}

// The state word is fixed by the test, so lifting the protection does not change the bit 0x0040
// that tells whether memory is writable. With the bit set a single call is expected, the one that
// protects again. With it clear there are two, the attempt to lift and the closing one, and the
// upload is not run.
TEST_F(BpxFrameOnDevice, TheModuleDataUploadLiftsTheProtectionAsTheStateWordSays) {
    const struct {
        uint16_t state;
        bool unprotects, uploads;
    } cases[] = {{0x0140, false, true},   // memory bit set: writable
                 {0x0100, true, false}};  // clear: protected, and the module kept it so
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Module().state = c.state;
        bool uploaded = false;
        // The upload is a callback that only sets a flag, so the test sees whether the frame let
        // it start without writing module data.
        const QStringList calls = CallsDuring([&] { bpx->UpdatePrimaryModuleDataUnprotected([&] { uploaded = true; }); });
        EXPECT_EQ(uploaded, c.uploads);
        EXPECT_EQ(calls.count("ORVEX2_BPX_SetFRAMWriteProtect"), c.unprotects ? 2 : 1);
        EXPECT_EQ(Module().writeProtect, 1);  // protected again in every case
    }
}

TEST_F(BpxFrameOnDevice, AnEditedBandIsAppliedAndReadBack) {
    // Verbose mode makes an edit log its new value. It is switched off again before Apply, so that
    // the lines checked there are those of a normal run.
    obj().SetVerbose(true);
    qsizetype mark = Mark();
    TypeWaveLength(650);
    EXPECT_EQ(bpx->WaveLength(), 650000u);
    EXPECT_EQ(bpx->tbarCenterWL->value(), 650);
    EXPECT_TRUE(bpx->ParamsChanged());
    // The device object has to learn of the edit too, because it decides whether its Apply is
    // offered.
    EXPECT_TRUE(obj().CheckApplyHot());
    bpx->pedBandWidth->SetValue(12);
    bpx->pedBandWidthApply();
    EXPECT_EQ(bpx->BandWidth(), 12000u);
    EXPECT_EQ(LinesSince(mark), QStringList({"     BPX_800 New Center Wavelength :   650.0 nm",
                                             "     BPX_800 New Spectral Bandwidth :   12.0 nm"}));
    obj().SetVerbose(false);
    mark = Mark();
    EXPECT_TRUE(bpx->Apply());
    EXPECT_EQ(Module().wavelength, 650000u);
    EXPECT_EQ(Module().bandwidth, 12000u);
    // OldParams changes through the read back, so this shows that the module's answer reached the
    // frame and not merely that the write was sent.
    EXPECT_EQ(bpx->OldParams.ulWaveLength, 650000u);
    EXPECT_FALSE(bpx->ParamsChanged());
    const QStringList lines = LinesSince(mark);
    ASSERT_GE(lines.size(), 4);
    // The success report begins with an empty line, which is why the expected list starts with an
    // empty string.
    EXPECT_EQ(lines.mid(0, 4), QStringList({QString(), "     BPX_800 SetParameters Succeeded",
                                            "               Center Wavelength  :    650.0 nm",
                                            "               Spectral Bandwidth :     12.0 nm"}));
    EXPECT_TRUE(lines.contains("     BPX_800   Read Device : "));
}

// Apply reads the module back, and its Discard reads once more: two Read Device blocks after
// the success lines, no third.
TEST_F(BpxFrameOnDevice, AnAppliedBandIsReadBackTwice) {
    TypeWaveLength(650);
    const qsizetype mark = Mark();
    EXPECT_TRUE(bpx->Apply());
    const QStringList lines = LinesSince(mark);
    const qsizetype success = lines.indexOf("     BPX_800 SetParameters Succeeded");
    ASSERT_GE(success, 0);
    EXPECT_EQ(lines.filter("Read Device").size(), 2);
    EXPECT_GT(lines.indexOf("     BPX_800   Read Device : "), success);
    EXPECT_EQ(bpx->WaveLength(), 650000u);
    EXPECT_FALSE(bpx->ParamsChanged());
}

// Values outside the range are moved to the nearer limit and not refused: 100000 becomes 400000,
// and 90000 becomes 20000. Nothing is applied here, so Discard finds the band the module started
// with.
TEST_F(BpxFrameOnDevice, SettersClampToTheModuleRanges) {
    bpx->SetWaveLength(100000);
    EXPECT_EQ(bpx->WaveLength(), 400000u);
    EXPECT_DOUBLE_EQ(bpx->pedWaveLength->Value(), 400);
    bpx->SetBandWidth(90000);
    EXPECT_EQ(bpx->BandWidth(), 20000u);
    bpx->SetBeamPosH(1000);
    EXPECT_EQ(bpx->BeamPosH(), 400);
    bpx->SetBeamPosV(0);
    EXPECT_EQ(bpx->BeamPosV(), 0);
    bpx->Discard();
    EXPECT_EQ(bpx->WaveLength(), 700000u);
    EXPECT_EQ(bpx->BandWidth(), 10000u);
    EXPECT_FALSE(bpx->ParamsChanged());
}

// Discard reads the module again, and only reads: it shows what the module holds now, or the
// values read last when that read fails.
TEST_F(BpxFrameOnDevice, DiscardShowsWhatTheModuleHoldsNow) {
    bpx->SetWaveLength(600000);
    // Changed on the module meanwhile, by another caller.
    ASSERT_EQ(Orvex2_ImportUnit::ORVEX2_BPX_SetParameters(bpx->DevIdx(), bpx->SlotNr(), 650000, 10000), 0);
    const QStringList calls = CallsDuring([&] { bpx->Discard(); });
    // Besides reads, calls that only decode a value into text are accepted. A setter in this list
    // would mean that Discard changes the module.
    for (const QString& call : calls) EXPECT_TRUE(call.contains("_Get") || call.contains("_Decode")) << call.toStdString();
    EXPECT_TRUE(calls.contains("ORVEX2_BPX_GetParameters"));
    EXPECT_EQ(bpx->WaveLength(), 650000u);
    EXPECT_EQ(bpx->OldParams.ulWaveLength, 650000u);
    EXPECT_FALSE(bpx->ParamsChanged());

    bpx->SetWaveLength(600000);
    // With the device gone the read fails. The 650000 from the last good read must replace the
    // edited 600000, so the frame does not keep an edit that was discarded.
    device.unplug();
    bpx->Discard();
    EXPECT_EQ(bpx->WaveLength(), 650000u);
    EXPECT_FALSE(bpx->ParamsChanged());
}

// Full spectrum is coded as wavelength 0 and bandwidth 0, values outside the normal ranges, so
// they must get past the clamping. The band in use is kept in iDisabledWL and iDisabledBW, from
// where the next click brings it back.
TEST_F(BpxFrameOnDevice, TheFullSpectrumToggleParksTheBand) {
    bpx->btnByPassFilterClick();
    EXPECT_EQ(bpx->WaveLength(), 0u);
    EXPECT_EQ(bpx->BandWidth(), 0u);
    EXPECT_EQ(bpx->iDisabledWL, 700000);
    EXPECT_EQ(bpx->iDisabledBW, 10000);
    EXPECT_EQ(bpx->btnByPassFilter->text(), "&Activate Wavelength Selection");
    EXPECT_TRUE(bpx->pedWaveLength->ReadOnly());
    // The toggle is an ordinary edit until Apply, so the module still holds the old band and
    // Discard can restore it.
    EXPECT_TRUE(bpx->ParamsChanged());
    // Discard undoes the toggle.
    bpx->Discard();
    EXPECT_EQ(bpx->WaveLength(), 700000u);
    EXPECT_EQ(bpx->btnByPassFilter->text(), "&Activate Full Spectrum");
    EXPECT_FALSE(bpx->ParamsChanged());

    bpx->btnByPassFilterClick();
    EXPECT_TRUE(bpx->Apply());
    EXPECT_EQ(Module().wavelength, 0u);
    EXPECT_EQ(Module().bandwidth, 0u);
    EXPECT_TRUE(bpx->OldParams.IsFullSpectrum());
    EXPECT_EQ(bpx->pnlColor->Caption(), "Continuous Broadband Emission (\"White\")");
    // Back to the parked band; with nothing parked 635 nm / 12 nm.
    bpx->btnByPassFilterClick();
    EXPECT_EQ(bpx->WaveLength(), 700000u);
    EXPECT_EQ(bpx->BandWidth(), 10000u);
    // Both the parked and the current values are cleared. With the current ones left at 700000 the
    // click would switch to full spectrum instead of leaving it.
    bpx->iDisabledWL = bpx->iDisabledBW = 0;
    bpx->CurParams.ulWaveLength = bpx->CurParams.ulBandWidth = 0;
    bpx->btnByPassFilterClick();
    EXPECT_EQ(bpx->WaveLength(), 635000u);
    EXPECT_EQ(bpx->BandWidth(), 12000u);
}

TEST_F(BpxFrameOnDevice, BeamStepsMoveThePositionersAtOnce) {
    // Finds a button by its step factor. The rows run parallel to kStepFactors, so the index found
    // there is valid for the row as well.
    const auto button = [&](bool horizontal, int k) {
        const auto& row = horizontal ? bpx->Coupling->btnBeamHPos : bpx->Coupling->btnBeamVPos;
        for (size_t i = 0; i < row.size(); ++i)
            if (TBPXBeamCoupling::kStepFactors[i] == k) return row[i];
        return static_cast<QPushButton*>(nullptr);
    };
    // The distance is factor times the module's increment: 10 * 2 = 20. Old and current position
    // move together because the module already has the new value, which leaves nothing to apply.
    button(true, 10)->click();
    EXPECT_EQ(bpx->OldParams.iBeamPosH, 20);
    EXPECT_EQ(bpx->CurParams.iBeamPosH, 20);
    EXPECT_EQ(bpx->Coupling->stxtBeamHPos->text(), "20");
    EXPECT_FALSE(bpx->ParamsChanged());
    button(false, -1)->click();
    EXPECT_EQ(bpx->OldParams.iBeamPosV, -2);
    int v = 0, h = 0;
    // The library returns the vertical position first and the horizontal one second. Swapping the
    // arguments would still compile.
    ASSERT_EQ(Orvex2_ImportUnit::ORVEX2_BPX_GetBeamPos(0, kSelectorSlot, v, h), 0);
    EXPECT_EQ(v, -2);
    EXPECT_EQ(h, 20);

    // Twenty below the upper limit in steps of 2: +1 and +10 allowed, +100 not.
    bpx->OldParams.iBeamPosH = 380;
    // The buttons follow from OldParams: 380 + 10 * 2 = 400 just meets the limit, 380 + 100 * 2 =
    // 580 passes it, and 380 - 200 = 180 lies inside.
    bpx->Coupling->UpdateBeamPosH(true);
    EXPECT_TRUE(button(true, 1)->isEnabled());
    EXPECT_TRUE(button(true, 10)->isEnabled());
    EXPECT_FALSE(button(true, 100)->isEnabled());
    EXPECT_TRUE(button(true, -100)->isEnabled());

    // A step while one runs is dropped.
    bpx->Coupling->bLockBeamPosChange = true;
    EXPECT_TRUE(CallsDuring([&] { bpx->Coupling->BeamStep(false, 1); }).isEmpty());
    bpx->Coupling->bLockBeamPosChange = false;
}

// Disabling is counted, so nested passes work: False twice needs True twice. The handlers are also
// called directly, since a disabled button alone would not stop code that calls them.
TEST_F(BpxFrameOnDevice, CommandsAreOffWhileAnOptimisationPassRuns) {
    bpx->SetCommandsEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{bpx->btnByPassFilter, bpx->Coupling->btnOptIntensity, bpx->btnReOptimizeCalTable,
                                                      bpx->tbarCenterWL, bpx->Coupling->btnBeamHPos[0], bpx->Coupling->btnBeamVPos[5],
                                                      bpx->pedWaveLength, bpx->btnUpdatePrimaryModuleData})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(CallsDuring([&] {
                    bpx->Coupling->BeamStep(true, 1);
                    bpx->btnByPassFilterClick();
                    // The upload callback fails the test if it is run at all.
                    bpx->UpdatePrimaryModuleDataUnprotected([] { FAIL(); });
                }).isEmpty());
    EXPECT_EQ(bpx->WaveLength(), 700000u);
    EXPECT_EQ(bpx->OldParams.iBeamPosH, 0);
    // A search inside a table pass ends first: the commands stay off until the pass ends.
    bpx->SetCommandsEnabled(false);
    bpx->SetCommandsEnabled(true);
    EXPECT_FALSE(bpx->CommandsEnabled());
    EXPECT_FALSE(bpx->btnByPassFilter->isEnabled());
    bpx->SetCommandsEnabled(true);
    EXPECT_TRUE(bpx->btnByPassFilter->isEnabled());
    EXPECT_TRUE(bpx->Coupling->btnBeamHPos[3]->isEnabled());
    EXPECT_TRUE(bpx->btnUpdatePrimaryModuleData->isEnabled());
    EXPECT_TRUE(bpx->pedWaveLength->isEnabled());
    bpx->SetCommandsEnabled(true);  // one True too many changes nothing
    EXPECT_TRUE(bpx->CommandsEnabled());
}

// A state is logged when it differs from the last one seen, so the second read of 0x0200 stays
// silent. Without this a polling loop would fill the protocol.
TEST_F(BpxFrameOnDevice, StateChangesAreLoggedOnce) {
    Module().state = 0x0200;
    qsizetype mark = Mark();
    EXPECT_EQ(bpx->GetBPX_State(), 0x0200);
    EXPECT_EQ(LinesSince(mark), QStringList({"     State = $0200", "       =>  \"Illegal status detected\""}));
    mark = Mark();
    bpx->GetBPX_State();
    EXPECT_TRUE(LinesSince(mark).isEmpty());
    // An illegal state never passes: the wait without limit ends at once.
    EXPECT_FALSE(bpx->WaitUntilModuleReady(true, 0));
    EXPECT_EQ(bpx->Readiness().LastFailure(), TReadyFailure::IllegalState);
    // The mark dates from before the second read, so this list also confirms that the wait adds
    // one line and no repeated state line.
    EXPECT_EQ(LinesSince(mark), QStringList({"     BPX_800 Illegal status detected: State = $0200"}));
}

// A legal state is logged with the module's own text for it; an error that comes and goes with
// the library's text and then "no error at all!".
TEST_F(BpxFrameOnDevice, StateAndErrorChangesAreLoggedWithTheirTexts) {
    // 0x0114 and 0x0104 differ in the single bit 0x0010, the pending error. Clearing it together
    // with the error word lets the error go while the rest of the state stays.
    Module().state = 0x0114;  // wavelength set, error pending
    Module().errorWord = 0x0005;
    // Gives -7195, the number the frame is expected to log and to return from LastError.
    constexpr int kError = 5 - 7200;  // the controller's own error 5
    QString stateText, errorText, clearedText;
    // The expected texts are fetched from the library, so the test checks that the frame passes
    // them on and does not depend on their wording.
    ASSERT_EQ(Orvex2_ImportUnit::ORVEX2_BPX_DecodeModuleState(0x0114, stateText), 0);
    ASSERT_EQ(Orvex2_ImportUnit::ORVEX2_BPX_DecodeModuleState(0x0104, clearedText), 0);
    Orvex2_ImportUnit::ORVEX2_LIB_DecodeError(kError, errorText);
    ASSERT_FALSE(stateText.isEmpty());
    ASSERT_FALSE(errorText.isEmpty());
    qsizetype mark = Mark();
    EXPECT_EQ(bpx->GetBPX_State(), 0x0114);
    EXPECT_EQ(LinesSince(mark).join('\n').toStdString(),
              QStringList({"     State = $0114", "       =>  \"" + stateText + "\"",
                           "     Error : " + QString::number(kError), "       =>  \"" + errorText + "\""})
                  .join('\n')
                  .toStdString());
    EXPECT_EQ(bpx->LastError(), kError);
    Module().state = 0x0104;
    Module().errorWord = 0;
    mark = Mark();
    bpx->GetBPX_State();
    EXPECT_EQ(LinesSince(mark).join('\n').toStdString(),
              QStringList({"     State = $0104", "       =>  \"" + clearedText + "\"", "     Error : 0",
                           "       =>  \"no error at all!\""})
                  .join('\n')
                  .toStdString());
}

TEST_F(BpxFrameOnDevice, AVerboseIntensitySampleIsLogged) {
    obj().SetVerbose(true);
    const qsizetype mark = Mark();
    // click() both changes the check box and fires its handler, so the trace starts and takes its
    // first sample within this call.
    bpx->Coupling->chkEnablePowerMeter->click();
    ASSERT_TRUE(bpx->Trace->IsTraceRunning());
    const int shown = int(bpx->Coupling->pedLaserIntensity->Value());
    // 0x1900 is 6400, the raw reading that the trace stores for its sample. The displayed value is
    // cut to a whole number.
    EXPECT_TRUE(LinesSince(mark).contains(
        QString::asprintf("     BPX_800 Cur. Intensity   :   0x1900, i.e. ~%d a.u.", shown)))
        << LinesSince(mark).join('\n').toStdString();
    obj().SetVerbose(false);
    const qsizetype quiet = Mark();
    bpx->Trace->SampleIntensity();
    EXPECT_TRUE(LinesSince(quiet).filter("Cur. Intensity").isEmpty());
}

TEST_F(BpxFrameOnDevice, AWaitOnABusyModuleEndsAtItsTimeOut) {
    // A count far beyond what can be read in the 300 ms allowed in SetUp, so the wait ends by time
    // and not because the module became ready.
    Module().busyReads = 1000000;
    const qsizetype mark = Mark();
    EXPECT_FALSE(bpx->WaitUntilModuleReady(true, 0));
    EXPECT_EQ(bpx->Readiness().LastFailure(), TReadyFailure::TimedOut);
    const QStringList lines = LinesSince(mark);
    ASSERT_EQ(lines.size(), 1);
    // The limit of 300 ms is shorter than a second, hence the 0 s in the message.
    EXPECT_TRUE(lines[0].startsWith("     BPX_800 not ready within 0 s: State = $0142")) << lines[0].toStdString();
    // Apply then writes nothing and keeps the edits.
    const size_t writes = Module().filterWrites.size();
    TypeWaveLength(800);
    EXPECT_FALSE(bpx->Apply());
    // The write log of the module must not grow: a refused Apply may not leave half of a band
    // behind, and the edit stays pending for another try.
    EXPECT_EQ(Module().filterWrites.size(), writes);
    EXPECT_TRUE(bpx->ParamsChanged());
}

// A failed state read ends the wait at once and is reported as ReadFailed, apart from TimedOut.
// Retrying until the limit would only delay the message.
TEST_F(BpxFrameOnDevice, AWaitOnALostModuleEndsAtOnce) {
    device.unplug();
    const qsizetype mark = Mark();
    EXPECT_FALSE(bpx->WaitUntilModuleReady(true, 0));
    EXPECT_EQ(bpx->Readiness().LastFailure(), TReadyFailure::ReadFailed);
    const QStringList lines = LinesSince(mark);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("     BPX_800 state read failed (")) << lines[0].toStdString();
    // The beam step and the re-read give up as well; nothing hangs.
    bpx->Coupling->BeamStep(true, 1);
    // A step that did not reach the module must not be counted in OldParams, which stands for what
    // the module holds.
    EXPECT_EQ(bpx->OldParams.iBeamPosH, 0);
    EXPECT_FALSE(bpx->GetOldParameters());
    device.replug();
}

TEST_F(BpxFrameOnDevice, TheIntensityTraceRecordsChangesAndSamples) {
    bpx->Coupling->chkEnablePowerMeter->setChecked(true);
    bpx->Trace->chkEnablePowerMeterClick();
    EXPECT_TRUE(bpx->Trace->IsTraceRunning());
    EXPECT_EQ(bpx->Coupling->ledLaserIntensity->LED_State(), ledOn);
    const TIntensityTrace& trace = bpx->Trace->Points();
    // Index 1 means two entries: first the band in force, then the first sample. The kind tells
    // which member of a is valid, wavelengthNm for 1 and raw for 0, and b is the bandwidth or the
    // intensity accordingly.
    ASSERT_EQ(trace.CurrentIdx(), 1);
    EXPECT_EQ(trace[0].kind, 1);
    EXPECT_FLOAT_EQ(trace[0].a.wavelengthNm, 700.0f);
    EXPECT_FLOAT_EQ(trace[0].b, 10.0f);
    EXPECT_EQ(trace[1].kind, 0);
    EXPECT_EQ(trace[1].a.raw, 6400u);
    EXPECT_DOUBLE_EQ(bpx->Coupling->pedLaserIntensity->Value(), ShownIntensity(trace[1].b));
    bpx->Coupling->chkEnablePowerMeter->setChecked(false);
    bpx->Trace->chkEnablePowerMeterClick();
    EXPECT_FALSE(bpx->Trace->IsTraceRunning());
    // The index -1 stands for an empty trace, so stopping also drops the recorded points.
    EXPECT_EQ(bpx->Trace->Points().CurrentIdx(), -1);
    EXPECT_FALSE(bpx->Trace->btnVisualizeIntensityTrace->isVisibleTo(bpx));
}

TEST_F(BpxFrameOnDevice, TheNearestCalibrationPointOfTheEditedBand) {
    bpx->SetWaveLength(627000);
    bpx->SetBandWidth(10000);
    // Start values that differ from both results, so an index left unset shows up.
    int wi = -2, bi = -2;
    // Wavelength: (627 - 400) / 50 = 4.54, rounded to 5, the point at 650 nm. Bandwidth: (10 - 2)
    // / 1 = 8. The pitch is the span over the count less one, 500 / 10 and 18 / 18.
    bpx->NearestCalPoint(11, 19, wi, bi);  // 50 nm and 1 nm pitch
    EXPECT_EQ(wi, 5);
    EXPECT_EQ(bi, 8);
}

TEST_F(BpxFrameOnDevice, DraggingOverTheSpectrumSetsTheBand) {
    const int width = bpx->imgSpectrum->width();
    bpx->imgSpectrumMouseDown();
    EXPECT_TRUE(bpx->bSpectrumMouseMoving);
    bpx->imgSpectrumMouseMove(0);  // beyond the range: the band at the lower limit
    EXPECT_EQ(bpx->imgSpectrum->toolTip(), "400");
    EXPECT_EQ(bpx->shpLeft->width(), 50 - 3);  // half of 10 nm is 2.7 columns
    // Fifty columns from the right edge is the upper end of the range. After the release the track
    // bar, the editor and CurParams must all agree on 900 nm.
    bpx->imgSpectrumMouseUp(width - 50);
    EXPECT_FALSE(bpx->bSpectrumMouseMoving);
    EXPECT_EQ(bpx->tbarCenterWL->value(), 900);
    EXPECT_DOUBLE_EQ(bpx->pedWaveLength->Value(), 900);
    EXPECT_EQ(bpx->WaveLength(), 900000u);
    EXPECT_TRUE(bpx->ParamsChanged());
}

// With the Wine flag set the handlers return without an effect, so neither a drag nor a click on a
// shape may change the band.
TEST_F(BpxFrameOnDevice, UnderWineTheSpectrumTakesNoMouse) {
    ReInit(true, true);
    bpx->imgSpectrumMouseDown();
    EXPECT_FALSE(bpx->bSpectrumMouseMoving);
    bpx->shpLeftMouseDown();
    EXPECT_EQ(bpx->tbarCenterWL->value(), 700);
    EXPECT_FALSE(bpx->ParamsChanged());
}

TEST_F(BpxFrameOnDevice, AClickOnALeftShapePagesTheBarDown) {
    // One page is 25 nm, and 410 - 25 = 385 would leave the range, so the bar stops at 400. The
    // page up from there ends at 425.
    bpx->tbarCenterWL->setValue(410);
    bpx->shpLeftMouseDown();
    EXPECT_EQ(bpx->tbarCenterWL->value(), 400);
    EXPECT_EQ(bpx->WaveLength(), 400000u);
    bpx->shpRightMouseDown();
    EXPECT_EQ(bpx->tbarCenterWL->value(), 425);
    EXPECT_TRUE(bpx->ParamsChanged());
}

TEST_F(BpxFrameOnDevice, AModuleThatStaysBusyDuringInitIsNotRead) {
    // Replaces the pause between state reads with nothing, so the repeated waits of Init do not
    // slow the test.
    bpx->Readiness().SetPause([](int) {});
    const struct {
        const char* name;
        std::function<void()> fault;
    } cases[] = {{"busy", [&] { Module().busyReads = 1000000; }}, {"lost", [&] { device.unplug(); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        // Serves as a marker: a read during Init would overwrite it with 700000, so the 0 found
        // afterwards proves that none took place.
        bpx->OldParams.ulWaveLength = 0;
        const qsizetype mark = Mark();
        ReInit(true);
        const QStringList lines = LinesSince(mark);
        EXPECT_EQ(lines.filter("-Module loops busy or in error state; ErrNo.: ").size(), 1);
        EXPECT_TRUE(lines.filter("Read Device").isEmpty());
        EXPECT_EQ(bpx->OldParams.ulWaveLength, 0u);
        // Both faults are undone after either case, so the next one begins with its own fault
        // alone.
        Module().busyReads = 0;
        device.replug();
    }
}

// A beam-coupling module: its wavelength range is not wider than one step.
class BpwFrameOnDevice : public BpxFrameOnDevice {
protected:
    static sim::bpx::Content Content() {
        sim::bpx::Content c;
        // The wavelength limits 700000 and 701000 lie exactly one increment of 1000 apart, which
        // makes the frame treat the module as having no selector.
        c.scaling = std::array<int32_t, 16>{1, 3, 32, 700000, 701000, 1000, 2000, 20000, 1000, -400, 400, 2, 4, 7, 0, 600000};
        return c;
    }
    BpwFrameOnDevice() : BpxFrameOnDevice(Content()) {}
};

TEST_F(BpwFrameOnDevice, ShowsOnlyTheBeamCoupling) {
    EXPECT_FALSE(bpx->HasWLSelector());
    EXPECT_EQ(bpx->width(), 406);  // module-data updates enabled
    EXPECT_EQ(bpx->Coupling->pnlBeamCoupling->x(), 8);
    for (QWidget* w : std::initializer_list<QWidget*>{bpx->btnByPassFilter, bpx->imgSpectrum, bpx->tbarCenterWL,
                                                      bpx->pedWaveLength, bpx->pnlColor})
        EXPECT_FALSE(w->isVisibleTo(bpx)) << w->objectName().toStdString();
    EXPECT_FALSE(protocol.Lines().filter("Initializing " + obj().Appearance() + " BPW Device").isEmpty());
    ReInit(false);
    // Without a selector and without module-data updates there is only the beam coupling left to
    // show, so the frame shrinks. With updates enabled it keeps the full width.
    EXPECT_EQ(bpx->width(), 196);
    // Wavelength and bandwidth do not count; Apply sets the full spectrum.
    bpx->CurParams.ulWaveLength = 800000;
    EXPECT_FALSE(bpx->CheckIfParamsChanged());
    bpx->CurParams.iBeamPosH = 4;
    EXPECT_TRUE(bpx->CheckIfParamsChanged());
    EXPECT_TRUE(bpx->Apply());
    EXPECT_EQ(Module().wavelength, 0u);
    EXPECT_EQ(Module().bandwidth, 0u);
}

TEST_F(BpxFrameOnDevice, HostsTheCalibrationPageAndTheOptimiser) {
    ASSERT_NE(bpx->CalPage(), nullptr);
    ASSERT_NE(bpx->IntensityOpt(), nullptr);
    EXPECT_EQ(bpx->CalPage()->parentWidget(), bpx->tshtCalibration);
    EXPECT_EQ(bpx->CalPage()->Name(), "BPX_800");
    // The optimiser gets the pump's slot and the toggle wavelength through its host structure, so
    // these must match what the frame found during Init.
    EXPECT_EQ(bpx->CalOptimize()->Host().PumpSlot, 700);
    EXPECT_EQ(bpx->CalOptimize()->Host().WLPPMToggle, 600000u);
    EXPECT_EQ(bpx->btnLoadNewCalTableFromFile->isEnabled(), bpx->CalPage()->LoadEnabled());
    // Shown by hand first, so that the check itself has to hide it. With no edit pending there is
    // no new beam position to save.
    bpx->CalPage()->btnSaveCurrentBeamPosToCalTable->show();
    bpx->CheckIfParamsChanged();
    EXPECT_FALSE(bpx->CalPage()->btnSaveCurrentBeamPosToCalTable->isVisibleTo(bpx->CalPage()));
}

TEST_F(BpxFrameOnDevice, APassLocksTheCommandsAndRunsTheRunningTime) {
    // The optimiser talks to the frame through callbacks in this structure. Calling them directly
    // replays a pass without running one.
    TBPXOptHost& host = bpx->CalOptimize()->Host();
    host.PassRunning(true);
    EXPECT_FALSE(bpx->CommandsEnabled());
    EXPECT_TRUE(bpx->tmrOptimizationRunnigTime->isActive());
    // A click on either command meanwhile starts nothing.
    EXPECT_TRUE(CallsDuring([&] {
                    bpx->Coupling->btnOptIntensity->click();
                    bpx->btnReOptimizeCalTable->click();
                }).isEmpty());
    TBPXCalOptimize& c = *bpx->CalOptimize();
    c.OptWLIdxCnt = 10;
    c.OptBWIdxCnt = 5;
    c.iOptWL = 3;
    c.iOptBW = 2;
    // Moves the start one minute back, so the running time has a known value without waiting for
    // it. The remaining time is derived from the counters set above and this start.
    c.dtStart = QDateTime::currentDateTime().addSecs(-60);
    bpx->tmrOptimizationRunnigTimeTimer();
    EXPECT_EQ(bpx->IntensityOpt()->lblYetToGoVal->text(), "00:13:05");
    EXPECT_EQ(bpx->IntensityOpt()->lblRunningVal->text(), "00:01:00");
    host.PassRunning(false);
    EXPECT_TRUE(bpx->CommandsEnabled());
    EXPECT_FALSE(bpx->tmrOptimizationRunnigTime->isActive());
}

TEST_F(BpxFrameOnDevice, APassEndsWithTheFrameOnTheModulesValues) {
    TBPXOptHost& host = bpx->CalOptimize()->Host();
    host.SetTraceRunning(true);
    EXPECT_TRUE(bpx->Trace->IsTraceRunning());
    // The pass leaves the module at another band than the frame shows.
    ASSERT_EQ(Orvex2_ImportUnit::ORVEX2_BPX_SetParameters(0, kSelectorSlot, 800000, 10000), 0);
    // The vertical position comes first, as in the library call: 6 goes to V and -8 to H.
    host.BeamPosChanged(6, -8);
    EXPECT_EQ(bpx->Coupling->stxtBeamHPos->text(), "-8");
    EXPECT_EQ(bpx->CurParams.iBeamPosV, 6);
    // The end of a pass makes the frame read the module again. Otherwise it would go on showing
    // 700 nm while the module stands at 800 nm.
    host.PassEnded();
    host.SetTraceRunning(false);
    EXPECT_FALSE(bpx->Trace->IsTraceRunning());
    EXPECT_EQ(bpx->OldParams.ulWaveLength, 800000u);
    EXPECT_EQ(bpx->WaveLength(), 800000u);
    EXPECT_FALSE(bpx->ParamsChanged());
}

// A module that stores no beam limits and no bandwidth span: the frame takes the library's
// substitutes, and a calibration axis without a span gives index 0.
class BpxFrameWithoutBeamLimits : public BpxFrameOnDevice {
protected:
    static sim::bpx::Content Content() {
        sim::bpx::Content c;
        // The lower and upper bandwidth are both 2000 and the beam limits and increment are 0, the
        // two special cases checked below.
        c.scaling = std::array<int32_t, 16>{1, 3, 32, 400000, 900000, 1000, 2000, 2000, 1000, 0, 0, 0, 4, 7, 0, 600000};
        return c;
    }
    BpxFrameWithoutBeamLimits() : BpxFrameOnDevice(Content()) {}
};

TEST_F(BpxFrameWithoutBeamLimits, TakesTheLibrarysBeamRangeAndIndexZero) {
    // ParamRanges keeps the 0 as stored, while BeamLower, BeamUpper and BeamIncr return the
    // substitutes. Code that clamps or steps has to use the latter, or no movement would be
    // possible.
    EXPECT_EQ(bpx->ParamRanges().BPosUpper, 0);
    EXPECT_EQ(bpx->BeamLower(), -400);
    EXPECT_EQ(bpx->BeamUpper(), 400);
    EXPECT_EQ(bpx->BeamIncr(), 1);
    bpx->Coupling->btnBeamHPos[5]->click();  // +100 steps of 1
    EXPECT_EQ(bpx->OldParams.iBeamPosH, 100);
    bpx->SetBeamPosV(-1000);
    EXPECT_EQ(bpx->BeamPosV(), -400);
    int wi = -2, bi = -2;
    // A span of 0 gives a pitch of 0, so the index cannot be found by division and must be set to
    // 0.
    bpx->NearestCalPoint(11, 5, wi, bi);
    EXPECT_EQ(bi, 0);
}

}  // namespace
