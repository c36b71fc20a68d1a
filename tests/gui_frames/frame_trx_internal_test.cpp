// The seed module's frame with the internal library (its test double, started with the internal
// switch) on the simulated full device: the three corrections are read, edited on their grids
// and written, and a failing trigger write keeps them from being written.
#include <gtest/gtest.h>

#include "frames/frame_registration.h"
#include "frames_device_fixture.h"
#include "frames/frm_trx_quenra.h"
#include "intlib_double.h"

#include <sim/modules/trx_model.h>

#include <dlfcn.h>

#include <memory>

namespace {

// Checks how the frame reads, snaps and writes three correction values kept in a record of the
// internal library's double. SetUp fills that record through its own access to the double, then
// lets the base fixture start the library and looks up the frame. The tests edit through the frame
// and compare the record itself, the traced library calls and the protocol, so a write counts only
// once it has arrived in the double.
constexpr int kSeedSlot = 910;
const QString kPerMille = QString(QChar(0x2030));

class TrxFrameWithInternalLibrary : public FramesDeviceFixture {
protected:
    TrxFrameWithInternalLibrary() : FramesDeviceFixture(sim::DeviceDescription::full(), &RegisterModuleFrames) {
        libraryDir = QStringLiteral(INTLIB_DOUBLE_DIR);
        libraryParams = {QStringLiteral("-vm_internal")};
    }
    // The double's seed record is filled before the binding loads the same file.
    void SetUp() override {
        access = std::make_unique<TIntlibDoubleAccess>(INTLIB_DOUBLE_DIR);
        ASSERT_TRUE(access->Ready()) << dlerror();
        seed = access->Module(0, kSeedSlot);
        // Upper limit, lower limit and increment of each correction, in per mille.
        const int32_t ranges[9] = {100, -100, 5, 50, 0, 1, 20, 10, 1};
        // One triple per correction, in the order of the values below: 100, -100, 5 comes back
        // from CorrRange(0) as maximum 100, minimum -100, step 5.
        std::copy(std::begin(ranges), std::end(ranges), seed->correctionRanges);
        const int32_t values[3] = {15, 25, 12};
        std::copy(std::begin(values), std::end(values), seed->correction);

        FramesDeviceFixture::SetUp();
        // Without this check a skipped test would go on to the assertions below with no library
        // started.
        if (IsSkipped()) return;
        ASSERT_TRUE(Orvex2_ImportUnit::bInternalLibrary);
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        trx = FrameOfClass<TFrmTRX_Quenra>();
        ASSERT_NE(trx, nullptr);
    }
    void TearDown() override {
        FramesDeviceFixture::TearDown();
        // Released only after the base teardown, so the double stays accessible until the fixture
        // is done with it; seed was obtained through access and must not be used afterwards.
        access.reset();
    }
    std::vector<int32_t> Corrections() const { return {seed->correction[0], seed->correction[1], seed->correction[2]}; }

    std::unique_ptr<TIntlibDoubleAccess> access;
    OrvexDoubleModule* seed = nullptr;
    TFrmTRX_Quenra* trx = nullptr;
};

TEST_F(TrxFrameWithInternalLibrary, InitShowsTheCorrectionsWithTheirRanges) {
    EXPECT_TRUE(trx->pnlVMInternal->isVisibleTo(trx));
    EXPECT_EQ(trx->pnlVMInternal->y(), trx->pnlFooter->y() + trx->pnlFooter->height() + 60);
    EXPECT_EQ(trx->OldParams.iPreAmpCorr, 15);
    EXPECT_EQ(trx->OldParams.iPwrAmpCorr, 25);
    EXPECT_EQ(trx->OldParams.iT_CtrlCorr, 12);
    EXPECT_DOUBLE_EQ(trx->pedPwrAmpCorr->Value(), 25);
    EXPECT_EQ(trx->CorrRange(0).minimum, -100);
    EXPECT_EQ(trx->CorrRange(0).maximum, 100);
    EXPECT_EQ(trx->CorrRange(0).step, 5);
    EXPECT_DOUBLE_EQ(trx->pedT_CtrlCorr->MinValue(), 10);
    EXPECT_DOUBLE_EQ(trx->pedT_CtrlCorr->MaxValue(), 20);
    const QStringList lines = protocol.Lines();
    const qsizetype at = lines.indexOf("     TRX_910   Read Device : ");
    ASSERT_GE(at, 0);
    // The title line is followed by a rule and an empty line, so the values begin three lines
    // after it.
    EXPECT_EQ(lines.mid(at + 3, 4), QStringList({"     Triggered : Idx = 0 : \"internal 80 MHz\"",
                                                 "     PreAmpLvl :  15" + kPerMille, "     PwrAmpLvl :  25" + kPerMille,
                                                 "     T_CtrlLvl :  12" + kPerMille}));
}

TEST_F(TrxFrameWithInternalLibrary, AnEditedCorrectionIsSnappedAndWrittenAlone) {
    obj().SetVerbose(true);
    qsizetype mark = Mark();
    // 33 lies 133 above the minimum, which is 26.6 steps of 5; the nearest is 27 steps, giving
    // -100 + 135 = 35.
    trx->pedPreAmpCorr->SetValue(33);  // onto the 5 per mille grid from -100
    trx->pedPreAmpCorrApply();
    trx->SetT_CtrlCorr(99);  // past the upper limit
    EXPECT_EQ(trx->PreAmpCorr(), 35);
    EXPECT_DOUBLE_EQ(trx->pedPreAmpCorr->Value(), 35);
    EXPECT_EQ(trx->T_CtrlCorr(), 20);
    // Only the value entered through the edit's handler is logged; the direct SetT_CtrlCorr call
    // leaves no line even with verbose on.
    EXPECT_EQ(LinesSince(mark), QStringList{"     TRX_910 New PreAmp. Level : 35" + kPerMille});

    mark = Mark();
    const QStringList calls = CallsDuring([&] { EXPECT_TRUE(trx->Apply()); });
    EXPECT_EQ(calls.first(), "ORVEX2_TRX_SetCorrParams");
    EXPECT_FALSE(calls.contains("ORVEX2_TRX_SetTriggerData"));
    // The middle value was not edited and must still be 25 after the write.
    EXPECT_EQ(Corrections(), (std::vector<int32_t>{35, 25, 20}));
    EXPECT_FALSE(trx->ParamsChanged());
    const QStringList lines = LinesSince(mark);
    ASSERT_GE(lines.size(), 7);
    // Compared from the end, because the number of lines logged before this closing block is not
    // fixed here.
    EXPECT_EQ(lines.mid(lines.size() - 7),
              QStringList({"     TRX_910 SetParameters Succeeded", "               TrigSrc   = 0;",
                           "               Level     = 0mV", "               PreAmpLvl = 35" + kPerMille,
                           "               PwrAmpLvl = 25" + kPerMille, "               T_CtrlLvl = 20" + kPerMille,
                           QString()}));
}

TEST_F(TrxFrameWithInternalLibrary, AFailedTriggerWriteSkipsTheCorrections) {
    trx->SetTrigSrc(1);
    trx->SetPwrAmpCorr(40);
    // Both I2C addresses of the trigger hardware are stalled, so the write cannot succeed through
    // either one.
    device.faults().stallAll(sim::RequestMatch::i2c(sim::trx::kPortAddress));
    device.faults().stallAll(sim::RequestMatch::i2c(sim::trx::kDacAddress));
    const QStringList calls = CallsDuring([&] { EXPECT_FALSE(trx->Apply()); });
    // Cleared before the second Apply below, which needs the module to answer.
    device.faults().clear();
    EXPECT_TRUE(calls.contains("ORVEX2_TRX_SetTriggerData"));
    EXPECT_FALSE(calls.contains("ORVEX2_TRX_SetCorrParams"));
    EXPECT_EQ(Corrections(), (std::vector<int32_t>{15, 25, 12}));
    // The failed Apply leaves the edits pending, so the second call can write them without setting
    // them again.
    EXPECT_TRUE(trx->ParamsChanged());
    EXPECT_EQ(trx->PwrAmpCorr(), 40);
    // Once the module answers again both go through.
    EXPECT_TRUE(trx->Apply());
    // 40 is within 0 to 50 and on the grid of 1, so it arrives unchanged beside the two unedited
    // values.
    EXPECT_EQ(Corrections(), (std::vector<int32_t>{15, 40, 12}));
}

}  // namespace
