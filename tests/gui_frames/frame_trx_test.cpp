// The seed module's frame on the simulated full device (its TRX module in slot 910, the
// simulator's default content: sources "internal 80 MHz" without level, "ext. rising" and
// "ext. falling" with level, -5000..5000 mV in steps of 50 mV, level table -5000 mV -> code 0,
// 5000 mV -> code 4000, power-up on the internal source at code 2000 = 0 mV) through the real
// library without the internal library, offscreen.
#include <gtest/gtest.h>

#include "frames/frame_registration.h"
#include "frames_device_fixture.h"
#include "frames/frm_trx_quenra.h"
#include "core/protocol_lines.h"

#include <sim/modules/trx_model.h>

#include <algorithm>

namespace {

constexpr int kSeedSlot = 910;

class TrxFrameOnDevice : public FramesDeviceFixture {
protected:
    explicit TrxFrameOnDevice(const sim::trx::Content& content = {})
        : FramesDeviceFixture(FullDeviceWithSeed(content), &RegisterModuleFrames) {}
    void SetUp() override {
        FramesDeviceFixture::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        for (TFrmTemplate* frame : obj().OrvexFrames)
            if (auto* found = dynamic_cast<TFrmTRX_Quenra*>(frame)) trx = found;
        ASSERT_NE(trx, nullptr);
    }
    void TearDown() override {
        FramesDeviceFixture::TearDown();
        sim::registerModuleFamily("TRX", sim::trx::family());
    }
    static sim::DeviceDescription FullDeviceWithSeed(const sim::trx::Content& content) {
        sim::registerModuleFamily("TRX", sim::trx::family(content));
        return sim::DeviceDescription::full();
    }
    sim::trx::Port& Port() { return *device.find<sim::trx::Port>(kSeedSlot, sim::trx::kPortAddress); }
    sim::trx::TriggerDac& Dac() { return *device.find<sim::trx::TriggerDac>(kSeedSlot, sim::trx::kDacAddress); }
    // The level as typed into its edit, in V.
    void TypeLevel(double volts) {
        trx->pedTrigLevel->SetValue(volts);
        trx->pedTrigLevelApply();
    }

    TFrmTRX_Quenra* trx = nullptr;
};

QStringList ReadDeviceBlock(const QStringList& values) {
    QStringList block{QString(), ProtocolRuleLine(), "     TRX_910   Read Device : ", ProtocolRuleLine(), QString()};
    return block << values << QString();
}

TEST_F(TrxFrameOnDevice, InitReadsTheSeedModule) {
    EXPECT_EQ(trx->objectName(), "TRX_910");
    EXPECT_EQ(trx->pnlTypeFrame->Caption(), "Quenra - TRX");
    EXPECT_EQ(trx->pnlFooter->Caption(), "Seed Laser");
    ASSERT_EQ(trx->TrigCount(), 3);
    EXPECT_EQ(trx->cbxTrigSrc->count(), 3);
    EXPECT_EQ(trx->cbxTrigSrc->itemText(0), "internal 80 MHz");
    EXPECT_EQ(trx->cbxTrigSrc->itemText(2), "ext. falling");
    EXPECT_FALSE(trx->TrigSrcData[0].bTrigLvlVis);
    EXPECT_TRUE(trx->TrigSrcData[1].bTrigLvlVis);
    EXPECT_EQ(trx->TrigLvlMinVal(), -5000);
    EXPECT_EQ(trx->TrigLvlMaxVal(), 5000);
    EXPECT_EQ(trx->TrigLvlStepVal(), 50);
    EXPECT_DOUBLE_EQ(trx->pedTrigLevel->MinValue(), -5);
    EXPECT_DOUBLE_EQ(trx->pedTrigLevel->Increment(), 0.05);

    EXPECT_EQ(trx->OldParams.iTrigSrc, 0);
    EXPECT_EQ(trx->OldParams.iTrigLvl, 0);
    EXPECT_TRUE(trx->CurParams.IsEqual(trx->OldParams));
    EXPECT_EQ(trx->cbxTrigSrc->currentIndex(), 0);
    // The internal source uses no level.
    EXPECT_FALSE(trx->lblTrigLvl->isVisibleTo(trx));
    EXPECT_FALSE(trx->pedTrigLevel->isVisibleTo(trx));
    EXPECT_FALSE(trx->pnlVMInternal->isVisibleTo(trx));

    // The memory is protected; the button to lift it sits below the footer, right-aligned.
    EXPECT_FALSE(Port().memoryOpen());
    EXPECT_EQ(trx->btnUpdateEnable->text(), "Ena. Upd.");
    EXPECT_TRUE(trx->btnUpdateEnable->isVisibleTo(trx));
    EXPECT_EQ(trx->btnUpdateEnable->parentWidget(), trx->SlotFrame);
    EXPECT_EQ(trx->btnUpdateEnable->geometry().right(), trx->pnlFooter->geometry().right());
    EXPECT_EQ(trx->btnUpdateEnable->y(), trx->pnlFooter->y() + trx->pnlFooter->height() + 24);

    const QStringList expected = ReadDeviceBlock({"     Triggered : Idx = 0 : \"internal 80 MHz\""});
    const QStringList lines = protocol.Lines();
    const qsizetype at = lines.indexOf("     TRX_910   Read Device : ");
    ASSERT_GE(at, 2);
    EXPECT_EQ(lines.mid(at - 2, expected.size()), expected);
}

TEST_F(TrxFrameOnDevice, SettersClampToTheListAndTheLevelGrid) {
    obj().SetVerbose(true);
    const qsizetype mark = Mark();
    trx->SetTrigSrc(5);  // past the list: the last source
    EXPECT_EQ(trx->TrigSrc(), 2);
    EXPECT_TRUE(trx->pedTrigLevel->isVisibleTo(trx));
    TypeLevel(0.123);  // 123 mV onto the 50 mV grid from -5000 mV
    EXPECT_EQ(trx->TrigLvl(), 100);
    EXPECT_DOUBLE_EQ(trx->pedTrigLevel->Value(), 0.1);
    trx->SetTrigLvl(9000);
    EXPECT_EQ(trx->TrigLvl(), 5000);
    trx->SetTrigSrc(0);
    EXPECT_FALSE(trx->pedTrigLevel->isVisibleTo(trx));
    EXPECT_EQ(LinesSince(mark), QStringList({"     TRX_910 New Trigger Source = 2 : \"ext. falling\"",
                                             "     TRX_910 New Trigger Level      : 0.1V",
                                             "     TRX_910 Old Trigger Source = 0 : \"internal 80 MHz\""}));
    EXPECT_TRUE(trx->ParamsChanged());  // the level still differs
}

TEST_F(TrxFrameOnDevice, ApplyWritesSourceAndLevelThenReReads) {
    trx->SetTrigSrc(1);
    TypeLevel(1.02);  // snaps to 1000 mV
    EXPECT_TRUE(trx->ParamsChanged());
    EXPECT_TRUE(obj().CheckApplyHot());
    const qsizetype mark = Mark();
    const QStringList calls = CallsDuring([&] { EXPECT_TRUE(trx->Apply()); });
    EXPECT_EQ(calls.first(), "ORVEX2_TRX_SetTriggerData");
    EXPECT_FALSE(calls.contains("ORVEX2_TRX_SetCorrParams"));
    // The module: the rising-edge port value, the DAC code of 1000 mV on the level table.
    EXPECT_EQ(Port().value(), 0x02);
    EXPECT_EQ(Dac().code(), 2400);
    EXPECT_EQ(trx->OldParams.iTrigSrc, 1);
    EXPECT_EQ(trx->OldParams.iTrigLvl, 1000);
    EXPECT_FALSE(trx->ParamsChanged());

    QStringList expected{QString()};
    expected << ReadDeviceBlock({"     Triggered : Idx = 1 : \"ext. rising\"", "     Level     :1000mV"})
             << "     TRX_910 SetParameters Succeeded" << "               TrigSrc   = 1;"
             << "               Level     = 1000mV" << QString();
    EXPECT_EQ(LinesSince(mark), expected);
}

TEST_F(TrxFrameOnDevice, DiscardRestoresWithoutALibraryCall) {
    trx->SetTrigSrc(2);
    TypeLevel(-2.5);
    EXPECT_TRUE(CallsDuring([&] { trx->Discard(); }).isEmpty());
    EXPECT_FALSE(trx->ParamsChanged());
    EXPECT_TRUE(trx->CurParams.IsEqual(trx->OldParams));
    EXPECT_EQ(trx->cbxTrigSrc->currentIndex(), 0);
    EXPECT_FALSE(trx->pedTrigLevel->isVisibleTo(trx));
    EXPECT_DOUBLE_EQ(trx->pedTrigLevel->Value(), 0);
}

TEST_F(TrxFrameOnDevice, AFailedWriteIsLoggedAndKeepsTheEditsAndTheHighlight) {
    trx->SetTrigSrc(1);
    TypeLevel(2);
    const int codeBefore = Dac().code();
    device.faults().stallAll(sim::RequestMatch::i2c(sim::trx::kPortAddress));
    device.faults().stallAll(sim::RequestMatch::i2c(sim::trx::kDacAddress));
    const qsizetype mark = Mark();
    EXPECT_FALSE(trx->Apply());
    device.faults().clear();
    const QStringList lines = LinesSince(mark);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith("     TRX_910   SetParameters failed (-")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\""));
    EXPECT_EQ(Dac().code(), codeBefore);
    EXPECT_TRUE(trx->ParamsChanged());
    EXPECT_EQ(trx->pnlType->BorderColor(), clChanged);
    EXPECT_EQ(trx->TrigSrc(), 1);
    EXPECT_EQ(trx->TrigLvl(), 2000);
    EXPECT_EQ(trx->OldParams.iTrigSrc, 0);

    // The edits stay for the next Apply.
    EXPECT_TRUE(trx->Apply());
    EXPECT_EQ(Dac().code(), 2800);
}

TEST_F(TrxFrameOnDevice, TheUpdateButtonLiftsTheProtectionAndLocksTheTriggerControls) {
    obj().SetVerbose(true);
    const qsizetype mark = Mark();
    trx->btnUpdateEnable->click();
    EXPECT_TRUE(Port().memoryOpen());
    EXPECT_EQ(trx->btnUpdateEnable->text(), "Dis. Upd.");
    EXPECT_FALSE(trx->cbxTrigSrc->isEnabled());
    EXPECT_TRUE(trx->pedTrigLevel->ReadOnly());
    trx->btnUpdateEnable->click();
    EXPECT_FALSE(Port().memoryOpen());
    EXPECT_EQ(trx->btnUpdateEnable->text(), "Ena. Upd.");
    EXPECT_TRUE(trx->cbxTrigSrc->isEnabled());
    EXPECT_FALSE(trx->pedTrigLevel->ReadOnly());
    EXPECT_EQ(LinesSince(mark), QStringList({"     TRX_910 FRAM Write-Prot. : False", QString(),
                                             "     TRX_910 FRAM Write-Prot. : True", QString()}));
    // Closing put the current source back into the port.
    EXPECT_EQ(Port().value(), 0x01);
}

// The write goes through, the re-read does not (the device is gone by then): the edits are not
// replaced by the old values, the highlight stays and Apply reports the failure.
TEST_F(TrxFrameOnDevice, AFailedReReadKeepsTheEditsAndTheHighlight) {
    trx->SetTrigSrc(1);
    TypeLevel(1);
    Orvex2_ImportUnit::SetTraceLibCall([&](int kind, int, const char* name, int) {
        if (kind != 1 || QByteArray(name) != "ORVEX2_TRX_GetTriggerData") return;
        // Another module selected first, so that the read has to reach the device.
        int source = 0, divider = 0, level = 0;
        Orvex2_ImportUnit::ORVEX2_KYR_DOV_GetTriggerData(0, 920, source, divider, level);
        device.unplug();
    });
    const qsizetype mark = Mark();
    EXPECT_FALSE(trx->Apply());
    Orvex2_ImportUnit::SetTraceLibCall(nullptr);
    device.replug();
    EXPECT_EQ(Port().value(), 0x02);  // the module took the write
    EXPECT_EQ(trx->TrigSrc(), 1);
    EXPECT_EQ(trx->TrigLvl(), 1000);
    EXPECT_EQ(trx->OldParams.iTrigSrc, 0);
    EXPECT_TRUE(trx->ParamsChanged());
    EXPECT_EQ(trx->pnlType->BorderColor(), clChanged);
    const QStringList lines = LinesSince(mark);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith("     TRX_910   Read Device failed (-");
    })) << lines.join('\n').toStdString();
    // The values written, as nothing was read back.
    EXPECT_TRUE(lines.contains("               Level     = 1000mV"));
}

// A module index past the list the frame holds (a list that decoded only in part): no entry is
// indexed with it, the source reads "unknown" and the level controls are hidden.
TEST_F(TrxFrameOnDevice, AnIndexOutsideTheListReadsUnknownAndHidesTheLevel) {
    trx->SetTrigSrc(2);
    ASSERT_TRUE(trx->Apply());
    trx->TrigSrcData.resize(1);
    const qsizetype mark = Mark();
    ASSERT_TRUE(trx->GetOldParameters());
    EXPECT_EQ(LinesSince(mark), ReadDeviceBlock({"     Triggered : Idx = 2 : \"unknown\""}));
    EXPECT_EQ(trx->cbxTrigSrc->currentIndex(), -1);
    EXPECT_FALSE(trx->pedTrigLevel->isVisibleTo(trx));
    EXPECT_FALSE(trx->lblTrigLvl->isVisibleTo(trx));
    trx->Discard();  // keeps the index as read
    EXPECT_EQ(trx->TrigSrc(), 2);
    EXPECT_FALSE(trx->ParamsChanged());
}

// A module that decodes no source: the list stays empty, the setter clamps to 0.
class TrxFrameWithoutSources : public TrxFrameOnDevice {
protected:
    TrxFrameWithoutSources() : TrxFrameOnDevice(sim::trx::Content{.sources = {}}) {}
};

TEST_F(TrxFrameWithoutSources, TheListStaysEmptyAndNothingIsIndexed) {
    EXPECT_EQ(trx->TrigCount(), 0);
    EXPECT_EQ(trx->cbxTrigSrc->count(), 0);
    EXPECT_EQ(trx->cbxTrigSrc->currentIndex(), -1);
    EXPECT_FALSE(trx->pedTrigLevel->isVisibleTo(trx));
    trx->SetTrigSrc(5);
    EXPECT_EQ(trx->TrigSrc(), 0);
    EXPECT_EQ(trx->TrigSrcText(0), "unknown");
}

}  // namespace
