// The temperature and bias frame on the simulated full device (its TBX module in slot 500, the
// simulator's default content: 15.0..55.0 degC in 0.1 degC, power-up codes for 35.0 degC and
// 500 per mille) through the real library without the internal library, offscreen.
#include <gtest/gtest.h>

#include "frames/frame_registration.h"
#include "frames_device_fixture.h"
#include "frames/frm_tbx614.h"
#include "core/protocol_lines.h"

#include <sim/modules/tbx_model.h>

namespace {

class TbxFrameOnDevice : public FramesDeviceFixture {
protected:
    TbxFrameOnDevice() : FramesDeviceFixture(sim::DeviceDescription::full(), &RegisterModuleFrames) {}
    void SetUp() override {
        FramesDeviceFixture::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        tbx = FrameOfClass<TFrmTBX614>();
        ASSERT_NE(tbx, nullptr);
    }
    uint16_t TemperatureOutput() {
        auto* dac = device.find<sim::tbx::Dac>(500, sim::tbx::kDacAddress);
        EXPECT_NE(dac, nullptr);
        return dac ? dac->output(sim::tbx::kTemperatureChannel) : 0;
    }
    // Edits the temperature as typed into its edit.
    void TypeTemperature(double degrees) {
        tbx->pedTemperature->SetValue(degrees);
        tbx->pedTemperatureApply();
    }
    void TypeBias(int perMille) {
        tbx->pedBiasVoltage->SetValue(perMille);
        tbx->pedBiasVoltageApply();
    }

    TFrmTBX614* tbx = nullptr;
};

QStringList ReadDeviceBlock(const QString& temperature, const QString& bias) {
    return {QString(),
            ProtocolRuleLine(),
            "     TBX_500   Read Device : ",
            ProtocolRuleLine(),
            QString(),
            "     Temperature  :   " + temperature + " °C",
            "     Bias Voltage : " + bias + "   ‰",
            QString()};
}

TEST_F(TbxFrameOnDevice, InitReadsTheModule) {
    EXPECT_EQ(tbx->objectName(), "TBX_500");
    EXPECT_EQ(tbx->SlotFrame->title(), "   Slot 500   ");
    EXPECT_EQ(tbx->pnlType->Caption(), "TBX 614");
    EXPECT_EQ(tbx->OldParams.iTemperature, 350);
    EXPECT_EQ(tbx->OldParams.iBiasVoltage, 500);
    EXPECT_TRUE(tbx->CurParams.IsEqual(tbx->OldParams));
    EXPECT_FALSE(tbx->ParamsChanged());
    EXPECT_DOUBLE_EQ(tbx->Temperature(), 35.0);
    EXPECT_EQ(tbx->BiasVoltage(), 500);
    EXPECT_DOUBLE_EQ(tbx->pedBiasVoltage->Value(), 500);
    // The module's limits, whole degrees per step.
    EXPECT_DOUBLE_EQ(tbx->pedTemperature->MinValue(), 15.0);
    EXPECT_DOUBLE_EQ(tbx->pedTemperature->MaxValue(), 55.0);
    EXPECT_EQ(tbx->iTemperatureRes, 1);
    EXPECT_DOUBLE_EQ(tbx->pedTemperature->Increment(), 1);
    // The bias controls below the footer and the module-data buttons.
    EXPECT_EQ(tbx->btnUpdatePrimaryModuleData->y(), tbx->pnlFooter->y() + tbx->pnlFooter->height() + 24);
    EXPECT_EQ(tbx->lblBiasVoltage->y(),
              tbx->btnUpdateSecondaryModuleData->y() + tbx->btnUpdateSecondaryModuleData->height() + 12);
    EXPECT_EQ(tbx->lblBiasVoltage->x(), tbx->pnlFooter->x());
    EXPECT_EQ(tbx->pedBiasVoltage->y(), tbx->lblBiasVoltage->y() + tbx->lblBiasVoltage->height() + 3);
    EXPECT_EQ(tbx->pedBiasVoltage->x(), tbx->pedTemperature->x());

    const QStringList expected = ReadDeviceBlock("35.0", " 500");
    const QStringList lines = protocol.Lines();
    const qsizetype at = lines.indexOf("     TBX_500   Read Device : ");
    ASSERT_GE(at, 2);
    EXPECT_EQ(lines.mid(at - 2, expected.size()), expected);
}

TEST_F(TbxFrameOnDevice, EditsAreHeldInTheRecordsUnitsAndLoggedVerbosely) {
    obj().SetVerbose(true);
    const qsizetype mark = Mark();
    TypeTemperature(23.46);  // held as 235 tenths
    EXPECT_EQ(tbx->CurParams.iTemperature, 235);
    EXPECT_TRUE(tbx->ParamsChanged());
    EXPECT_EQ(tbx->pnlType->BorderColor(), 0x008CFF);
    EXPECT_TRUE(obj().CheckApplyHot());
    TypeBias(700);
    tbx->SetTemperature(5);  // clamped to the module's minimum
    EXPECT_EQ(tbx->CurParams.iTemperature, 150);
    tbx->SetTemperature(15.04);  // within half a resolution step: unchanged, but compared and logged
    EXPECT_EQ(tbx->CurParams.iTemperature, 150);
    tbx->SetBiasVoltage(1200);
    EXPECT_EQ(tbx->BiasVoltage(), 1000);
    EXPECT_DOUBLE_EQ(tbx->pedBiasVoltage->Value(), 1000);
    const qsizetype beforeSame = Mark();
    tbx->SetBiasVoltage(1000);  // its current value: nothing at all
    EXPECT_EQ(Mark(), beforeSame);
    tbx->SetTemperature(35);
    tbx->SetBiasVoltage(500);
    EXPECT_FALSE(tbx->ParamsChanged());
    EXPECT_FALSE(obj().CheckApplyHot());
    EXPECT_EQ(LinesSince(mark), QStringList({"     TBX_500 New Temperature : 23.5°C", "     TBX_500 New BiasVoltage :  700 ‰",
                                             "     TBX_500 New Temperature : 15.0°C", "     TBX_500 New Temperature : 15.0°C",
                                             "     TBX_500 New Bias Voltage : 1000 ‰", "     TBX_500 Old Temperature : 35.0°C",
                                             "     TBX_500 Old Bias Voltage :  500 ‰"}));
}

TEST_F(TbxFrameOnDevice, ApplyWritesTheTemperatureAndReReads) {
    obj().SetVerbose(true);
    TypeTemperature(25);
    const qsizetype mark = Mark();
    const QStringList calls = CallsDuring([&] { EXPECT_TRUE(tbx->Apply()); });
    EXPECT_EQ(calls.first(), "ORVEX2_TBX_SetTemperature");
    EXPECT_FALSE(calls.contains("ORVEX2_TBX_SetBiasVoltage"));
    EXPECT_EQ(TemperatureOutput(), 0x480);  // the module's code of 25.0 degC
    EXPECT_EQ(tbx->OldParams.iTemperature, 250);
    EXPECT_FALSE(tbx->ParamsChanged());
    QStringList expected{QString(), "     TBX_500 SetTemperature succeeded", "               Temperature = 25.0", QString()};
    expected << ReadDeviceBlock("25.0", " 500") << "     TBX_500 Old Temperature : 25.0°C";
    EXPECT_EQ(LinesSince(mark), expected);

    // Below the module's minimum: clamped again before writing.
    tbx->CurParams.iTemperature = 100;
    ASSERT_TRUE(tbx->CheckIfParamsChanged());
    EXPECT_TRUE(tbx->Apply());
    EXPECT_EQ(tbx->OldParams.iTemperature, 150);
    EXPECT_DOUBLE_EQ(tbx->Temperature(), 15.0);
}

// The customer library has no bias write: the failure is logged and the frame shows the module's
// bias again.
TEST_F(TbxFrameOnDevice, ABiasWriteWithoutTheInternalLibraryFailsAndFallsBack) {
    TypeBias(700);
    const qsizetype mark = Mark();
    EXPECT_FALSE(tbx->Apply());
    const QStringList lines = LinesSince(mark);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QString());
    EXPECT_TRUE(lines[1].startsWith("     TBX_500   SetBiasVoltage failed (-9900) : \"")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\""));
    EXPECT_EQ(lines.mid(3, 8), ReadDeviceBlock("35.0", " 500"));
    EXPECT_EQ(tbx->BiasVoltage(), 500);
    EXPECT_DOUBLE_EQ(tbx->pedBiasVoltage->Value(), 500);
    EXPECT_FALSE(tbx->ParamsChanged());
}

TEST_F(TbxFrameOnDevice, AFailedTemperatureWriteStillWritesTheBias) {
    TypeTemperature(25);
    TypeBias(700);
    device.faults().stallAll(sim::RequestMatch::i2c(sim::tbx::kDacAddress));
    const qsizetype mark = Mark();
    const QStringList calls = CallsDuring([&] { EXPECT_FALSE(tbx->Apply()); });
    device.faults().clear();
    EXPECT_TRUE(calls.contains("ORVEX2_TBX_SetBiasVoltage"));
    EXPECT_EQ(TemperatureOutput(), 0x800);
    const QStringList lines = LinesSince(mark);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith("     TBX_500   SetTemperature failed (-")) << lines[1].toStdString();
    // The module still holds 35.0 degC, and the frame shows it.
    EXPECT_EQ(tbx->OldParams.iTemperature, 350);
    EXPECT_DOUBLE_EQ(tbx->Temperature(), 35.0);
    EXPECT_FALSE(tbx->ParamsChanged());
}

// A frame whose module no longer answers as one (here: on the controller's slot): the write and
// the re-read fail, and the edit stays with its highlight.
TEST_F(TbxFrameOnDevice, AFailedReReadKeepsTheEditsAndTheHighlight) {
    TFrmTBX614 frame(nullptr);
    frame.Init(&obj(), 0x61, nullptr, Qt::AlignLeft, 0, 0, 0, false, false, false);
    frame.SetTemperature(25);
    ASSERT_TRUE(frame.ParamsChanged());
    const qsizetype mark = Mark();
    EXPECT_FALSE(frame.Apply());
    const QStringList lines = LinesSince(mark);
    ASSERT_GE(lines.size(), 6);
    EXPECT_TRUE(lines[1].startsWith("     TBX_000   SetTemperature failed (-")) << lines[1].toStdString();
    EXPECT_TRUE(lines[5].startsWith("     TBX_000   Read Device failed (-")) << lines[5].toStdString();
    EXPECT_TRUE(frame.ParamsChanged());
    EXPECT_EQ(frame.pnlType->BorderColor(), 0x008CFF);
    EXPECT_EQ(frame.CurParams.iTemperature, 250);
    EXPECT_DOUBLE_EQ(frame.Temperature(), 25.0);
}

TEST_F(TbxFrameOnDevice, DiscardRestoresWithoutReading) {
    TypeTemperature(25);
    TypeBias(700);
    EXPECT_TRUE(CallsDuring([&] { tbx->Discard(); }).isEmpty());
    EXPECT_FALSE(tbx->ParamsChanged());
    EXPECT_DOUBLE_EQ(tbx->Temperature(), 35.0);
    EXPECT_DOUBLE_EQ(tbx->pedBiasVoltage->Value(), 500);
    EXPECT_TRUE(CallsDuring([&] { EXPECT_TRUE(tbx->Apply()); }).isEmpty());

    // With a coarser resolution an edit within half a step of the value read is kept by the
    // setter; Discard still restores the value read.
    tbx->iTemperatureRes = 5;
    TypeTemperature(35.2);
    ASSERT_TRUE(tbx->ParamsChanged());
    tbx->Discard();
    EXPECT_EQ(tbx->CurParams.iTemperature, 350);
    EXPECT_DOUBLE_EQ(tbx->Temperature(), 35.0);
    EXPECT_FALSE(tbx->ParamsChanged());
}

// A frame on a slot without a TBX module: limits and reads fail, the design values stay.
TEST_F(TbxFrameOnDevice, AFailedFirstReadKeepsTheDesignValues) {
    TFrmTBX614 frame(nullptr);
    const qsizetype mark = Mark();
    frame.Init(&obj(), 0x61, nullptr, Qt::AlignLeft, 0, 0, 0, false, false, false);
    const QStringList lines = LinesSince(mark);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[2].startsWith("     TBX_000   Read Device failed (-")) << lines[2].toStdString();
    EXPECT_DOUBLE_EQ(frame.pedTemperature->MinValue(), 10);
    EXPECT_DOUBLE_EQ(frame.pedTemperature->MaxValue(), 75);
    EXPECT_DOUBLE_EQ(frame.Temperature(), 21);
    EXPECT_DOUBLE_EQ(frame.pedBiasVoltage->Value(), 100);
    EXPECT_FALSE(frame.ParamsChanged());
}

}  // namespace
