// The temperature and bias frame with the internal library (its test double, started with the
// internal switch) on the simulated full device: the bias voltage reaches the module.
#include <gtest/gtest.h>

#include "frames/frame_registration.h"
#include "frames_device_fixture.h"
#include "frames/frm_tbx614.h"

#include <sim/modules/tbx_model.h>

namespace {

// Drives a bias edit from the frame's setter through Apply to the simulated DAC, with the internal
// library's double in use. The constructor sets libraryDir and libraryParams, so both are in place
// before SetUp runs the base fixture and looks up the frame. The test then compares the library
// calls, the DAC output, the frame's records and the protocol lines.
class TbxFrameWithInternalLibrary : public FramesDeviceFixture {
protected:
    TbxFrameWithInternalLibrary() : FramesDeviceFixture(sim::DeviceDescription::full(), &RegisterModuleFrames) {
        libraryDir = QStringLiteral(INTLIB_DOUBLE_DIR);
        libraryParams = {QStringLiteral("-vm_internal")};
    }
    void SetUp() override {
        FramesDeviceFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it is checked here before
        // the frame is looked up.
        if (IsSkipped()) return;
        ASSERT_TRUE(Orvex2_ImportUnit::bInternalLibrary);
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        tbx = FrameOfClass<TFrmTBX614>();
        ASSERT_NE(tbx, nullptr);
    }
    uint16_t BiasOutput() {
        auto* dac = device.find<sim::tbx::Dac>(500, sim::tbx::kDacAddress);
        EXPECT_NE(dac, nullptr);
        // EXPECT_NE does not stop the function, so a null pointer is caught here; the 0 returned
        // then fails the comparison with 0xFFF too.
        return dac ? dac->output(sim::tbx::kBiasChannel) : 0;
    }

    TFrmTBX614* tbx = nullptr;
};

TEST_F(TbxFrameWithInternalLibrary, ApplyWritesTheBiasVoltage) {
    EXPECT_EQ(tbx->OldParams.iBiasVoltage, 500);
    tbx->SetBiasVoltage(1000);
    const qsizetype mark = Mark();
    const QStringList calls = CallsDuring([&] { EXPECT_TRUE(tbx->Apply()); });
    EXPECT_EQ(calls.first(), "ORVEX2_TBX_SetBiasVoltage");
    EXPECT_FALSE(calls.contains("ORVEX2_TBX_SetTemperature"));
    EXPECT_EQ(BiasOutput(), 0xFFF);  // the module's code of 1000 per mille
    EXPECT_EQ(tbx->OldParams.iBiasVoltage, 1000);
    EXPECT_DOUBLE_EQ(tbx->pedBiasVoltage->Value(), 1000);
    EXPECT_FALSE(tbx->ParamsChanged());
    const QStringList lines = LinesSince(mark);
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(0, 4), QStringList({QString(), "     TBX_500 SetBiasVoltage succeeded",
                                            "               Bias Voltage = 1000‰", QString()}));
    EXPECT_TRUE(lines.contains("     Bias Voltage : 1000   ‰"));
}

}  // namespace
