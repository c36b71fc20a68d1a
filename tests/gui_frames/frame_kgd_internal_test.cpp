// The controller's frame with the internal library (its test double, started with the internal
// switch) on the simulated full device: the temperature and the eight supply voltages, measured
// by the button, by the poll in voltage mode and after a soft-lock toggle.
#include <gtest/gtest.h>

#include "frames/frame_registration.h"
#include "frames_device_fixture.h"
#include "frames/frm_kgd614.h"
#include "intlib_double.h"

#include <dlfcn.h>

#include <cstring>
#include <memory>

namespace {

constexpr int kControllerSlot = 0;

// Raw ADC word of a value x (the ADC sits in the upper 12 bits).
uint16_t Word(int x) { return static_cast<uint16_t>(x << 4); }

class KgdFrameWithInternalLibrary : public FramesDeviceFixture {
protected:
    explicit KgdFrameWithInternalLibrary(bool inVoltageMode = false)
        : FramesDeviceFixture(sim::DeviceDescription::full(), &RegisterModuleFrames) {
        libraryDir = QStringLiteral(INTLIB_DOUBLE_DIR);
        libraryParams = {QStringLiteral("-vm_internal")};
        voltageMode = inVoltageMode;
    }
    void SetUp() override {
        access = std::make_unique<TIntlibDoubleAccess>(INTLIB_DOUBLE_DIR);
        ASSERT_TRUE(access->Ready()) << dlerror();
        kgdModule = access->Module(0, kControllerSlot);
        Seed(*kgdModule);
        FramesDeviceFixture::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(Orvex2_ImportUnit::bInternalLibrary);
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        kgd = FrameOfClass<TFrmKGD614>();
        ASSERT_NE(kgd, nullptr);
        kgd->tmrPollKGDState->stop();  // the test ticks it
    }
    void TearDown() override {
        FramesDeviceFixture::TearDown();
        access.reset();
    }
    // Inputs of 10 mV per step between 4.50 and 5.50 V; input 6 bipolar; readings of 5.00 V
    // except input 5 (2.50 V, switched off by the lock) and input 6 (-0.01 V); 25 degC.
    static void Seed(OrvexDoubleModule& m) {
        for (int i = 0; i < 8; ++i) {
            T_KGD_VoltageRanges& r = m.voltageRanges;
            r.wMinVoltage[i] = Word(450);
            r.wMaxVoltage[i] = Word(550);
            r.fADCScale[i] = 0.01f;
            r.fADCOffset[i] = 0;
            r.bIsBipolar[i] = i == 6;
            std::memset(r.cADCInpNam[i], 0, sizeof r.cADCInpNam[i]);
            const std::string name = "Supply " + std::to_string(i);
            std::memcpy(r.cADCInpNam[i], name.data(), name.size());
            m.voltageRaw[i] = Word(500);
        }
        m.voltageRanges.wMinVoltage[6] = 0xFF00;  // -0.16 V
        m.voltageRaw[5] = Word(250);
        m.voltageRaw[6] = 0xFFF0;
        m.controllerTemperature = 25.0f;
    }
    // What the double serves from now on: input 0 at 5.75 V and 30 degC.
    void ChangeReadings() {
        kgdModule->voltageRaw[0] = Word(575);
        kgdModule->controllerTemperature = 30.0f;
    }
    bool ShowsChangedReadings() const {
        return kgd->stxts_Current[0]->text() == QString::fromUtf8("\u00AF 5.75") && kgd->stxt_Temp_C->text() ==
               QString::fromUtf8("30.0\u00B0C");
    }
    QLabel* RowText(const QString& name) const { return kgd->findChild<QLabel*>(name); }

    std::unique_ptr<TIntlibDoubleAccess> access;
    OrvexDoubleModule* kgdModule = nullptr;
    TFrmKGD614* kgd = nullptr;
};

TEST_F(KgdFrameWithInternalLibrary, InitShowsTheTemperatureAndTheVoltageTable) {
    EXPECT_TRUE(kgd->pnlVMInternal->isVisibleTo(kgd));
    EXPECT_TRUE(kgd->btnKGDMeas->isVisibleTo(kgd));
    EXPECT_EQ(kgd->btnKGDMeas->text(), "Measure KGD");
    EXPECT_EQ(kgd->stxt_Temp_C->text(), QString::fromUtf8("25.0\u00B0C"));
    EXPECT_EQ(kgd->stxt_Temp_F->text(), QString::fromUtf8("77.0\u00B0F"));
    // Rows from the top show inputs 0, 1, 4, 6, 2, 3, 5, 7.
    EXPECT_EQ(RowText("stxt_V2_Name")->text(), "Supply 4");
    EXPECT_EQ(RowText("stxt_V3_Name")->text(), "Supply 6");
    EXPECT_EQ(RowText("stxt_V0_Low")->text(), " 4.50");
    EXPECT_EQ(RowText("stxt_V0_Current")->text(), "  5.00");
    EXPECT_EQ(RowText("stxt_V0_High")->text(), " 5.50");
    // Input 5 below its limit at no more than 2.97 V is switched off, no fault.
    EXPECT_EQ(RowText("stxt_V6_Current")->text(), "  2.50");
    EXPECT_EQ(RowText("stxt_V3_Low")->text(), "-0.16");
    EXPECT_EQ(RowText("stxt_V3_Current")->text(), " -0.01");
}

TEST_F(KgdFrameWithInternalLibrary, TheMeasureButtonReadsTheTemperatureAndTheVoltages) {
    ChangeReadings();
    kgdModule->voltageRaw[2] = Word(300);  // below its limit: a fault
    kgd->tmrPollKGDStateTimer();           // outside voltage mode the poll measures nothing
    EXPECT_FALSE(ShowsChangedReadings());
    kgd->btnKGDMeas->click();
    EXPECT_TRUE(ShowsChangedReadings()) << kgd->stxts_Current[0]->text().toStdString();
    EXPECT_EQ(kgd->stxt_Temp_F->text(), QString::fromUtf8("86.0\u00B0F"));
    EXPECT_EQ(RowText("stxt_V4_Current")->text(), "_ 3.00");
}

TEST_F(KgdFrameWithInternalLibrary, ASoftLockToggleMeasuresAgain) {
    ChangeReadings();
    kgd->btnSoftLock->click();
    EXPECT_TRUE(ShowsChangedReadings());
    EXPECT_TRUE(kgd->tmrPollKGDState->isActive());
}

class KgdFrameInVoltageMode : public KgdFrameWithInternalLibrary {
protected:
    KgdFrameInVoltageMode() : KgdFrameWithInternalLibrary(true) {}
};

TEST_F(KgdFrameInVoltageMode, ThePollMeasuresAndTheButtonIsHidden) {
    EXPECT_FALSE(kgd->btnKGDMeas->isVisibleTo(kgd));
    ChangeReadings();
    kgd->btnSoftLock->click();  // the poll measures in this mode, the toggle does not
    EXPECT_FALSE(ShowsChangedReadings());
    kgd->tmrPollKGDStateTimer();
    EXPECT_TRUE(ShowsChangedReadings());
    EXPECT_TRUE(kgd->tmrPollKGDState->isActive());
}

}  // namespace
