// The internal library's test double behind the program's binding, started with the internal
// switch, on the simulated full device: the binding takes it as the internal library, the
// guarded wrappers reach its exports, the bias voltage goes to the module, and a missing module
// or a wrong type answers as the library does.
#include <gtest/gtest.h>

#include "intlib_double.h"
#include "binding/orvex2_import_unit.h"
#include "binding/orvex2_wrappers.h"

#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include <dlfcn.h>

#include <memory>

namespace {

using namespace Orvex2_ImportUnit;
namespace W = Orvex2_ImportUnit;

// Slots of the simulated full device. The family exports answer only if the right type sits there,
// so these must agree with the device description.
constexpr int kController = 0, kOscillatorWithDelay = 400, kTemperatureBias = 500, kPump = 700, kSelector = 800,
              kSeed = 910;

class InternalDouble : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip below leaves SetUp early, but TearDown still runs, so it has to cope with a
        // library never loaded and an access never made.
        bed = std::make_unique<sim::UmockdevBed>();
        if (!sim::UmockdevBed::inMockEnvironment()) GTEST_SKIP() << "needs the umockdev preload; ctest sets it";
        bed->add(device);
        SetDebugOutput([](const QString&) {});
        InitializeImportUnit({QStringLiteral("-vm_internal")}, QStringLiteral(INTLIB_DOUBLE_DIR));
        ASSERT_TRUE(bLibraryOK) << strLibErrorReason.toStdString();
        ASSERT_TRUE(bInternalLibrary);
        // The same file the binding loaded, for the records behind it.
        access = std::make_unique<TIntlibDoubleAccess>(INTLIB_DOUBLE_DIR);
        // Opening a file that is already loaded gives the same copy of it, so this access and the
        // binding share one map of records.
        ASSERT_TRUE(access->Ready());
        QString product, serial;
        ASSERT_EQ(W::ORVEX2_USB_OpenDevice(0, product, serial), 0);
        int count = 0;
        ASSERT_EQ(W::ORVEX2_FWR_GetModuleMap(0, false, count), 0);
    }
    void TearDown() override {
        // The device is closed while the binding still has its library. The access goes next,
        // dropping the records through its own handle, and the binding is finalised last.
        if (hOrvexLib) W::ORVEX2_USB_CloseDevice(0);
        access.reset();
        FinalizeImportUnit();
        SetDebugOutput({});
    }

    // Declared before the bed that is given it, so it is destroyed after the bed.
    sim::Device device{sim::DeviceDescription::full()};
    std::unique_ptr<sim::UmockdevBed> bed;
    std::unique_ptr<TIntlibDoubleAccess> access;
    OrvexDoubleModule* module(int dev, int slot) const { return access->Module(dev, slot); }
};

TEST_F(InternalDouble, GuardedWrappersReachItsRecords) {
    OrvexDoubleModule& seed = *module(0, kSeed);
    // Three triples of upper, lower and increment: the parameters may run from -100 to 100, 0 to
    // 50 and 10 to 20.
    const int32_t ranges[9] = {100, -100, 1, 50, 0, 5, 20, 10, 1};
    std::copy(std::begin(ranges), std::end(ranges), seed.correctionRanges);
    int32_t r[9] = {};
    ASSERT_EQ(W::ORVEX2_TRX_GetCorrRanges(0, kSeed, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]), 0);
    EXPECT_EQ(std::vector<int32_t>(r, r + 9), std::vector<int32_t>(ranges, ranges + 9));
    ASSERT_EQ(W::ORVEX2_TRX_SetCorrParams(0, kSeed, -5, 25, 15), 0);
    int32_t p1 = 0, p2 = 0, p3 = 0;
    ASSERT_EQ(W::ORVEX2_TRX_GetCorrParams(0, kSeed, p1, p2, p3), 0);
    EXPECT_EQ((std::vector<int32_t>{p1, p2, p3}), (std::vector<int32_t>{-5, 25, 15}));
    // 101 is one above the first parameter's upper limit; the other two are in range, so the
    // refusal comes from the first alone.
    EXPECT_EQ(W::ORVEX2_TRX_SetCorrParams(0, kSeed, 101, 25, 15), -9910);

    module(0, kController)->controllerTemperature = 41.5f;
    float temperature = 0;
    ASSERT_EQ(W::ORVEX2_KGD_GetTemperature(0, kController, temperature), 0);
    EXPECT_FLOAT_EQ(temperature, 41.5f);
    ASSERT_EQ(W::ORVEX2_CKGX_Calibrate(0, kOscillatorWithDelay, 3), 0);
    EXPECT_EQ(module(0, kOscillatorWithDelay)->lastCalibration, 3);

    OrvexDoubleModule& selector = *module(0, kSelector);
    // Index [1][1] is module 1, motor 2, the motor moved below.
    selector.motorData[1][1].iLowerPos = -50;
    selector.motorData[1][1].iUpperPos = 50;
    ASSERT_EQ(W::ORVEX2_BPX_MoveMotor(0, kSelector, 1, 2, 80), 0);
    int32_t position = 0;
    ASSERT_EQ(W::ORVEX2_BPX_GetAbsMotorPos(0, kSelector, 1, 2, position), 0);
    EXPECT_EQ(position, 50);  // stopped at its end
    QString name;
    ASSERT_EQ(W::ORVEX2_BPX_GetMotorName(0, kSelector, 1, 2, name), 0);
    EXPECT_EQ(name, QStringLiteral("Motor 1.2"));
    // Modules end at 2, so module 3 is refused although motor 1 exists.
    EXPECT_EQ(W::ORVEX2_BPX_GetAbsMotorPos(0, kSelector, 3, 1, position), -9910);
}

TEST_F(InternalDouble, AFamilysExportRefusesAnotherTypeAndAnEmptySlot) {
    int32_t p1, p2, p3;
    // The slot holds a module, but of another family. The outputs are left uninitialised because
    // only the return code is looked at.
    EXPECT_EQ(W::ORVEX2_TRX_GetCorrParams(0, kPump, p1, p2, p3), -9015);
    // Slot 990 is empty. Only the sign is checked, as the exact code is the library's affair.
    EXPECT_LT(W::ORVEX2_TRX_GetCorrParams(0, 990, p1, p2, p3), 0);
}

TEST_F(InternalDouble, AMeasurementWaitsForItsTrigger) {
    const int meter = kController;  // the meters' exports take any module
    OrvexDoubleModule& s = *module(0, meter);
    // Distinct values per channel, so a shifted or short copy would show: the last channel is 7 *
    // 1.5 = 10.5.
    for (int i = 0; i < 8; ++i) s.powers[i] = float(i) * 1.5f;
    float powers[8] = {}, temperatures[8] = {};
    ASSERT_EQ(W::ORVEX2_RDX8_InitMeasurement(0, meter, false), 0);
    // Single mode and no trigger yet, so the reading is refused.
    EXPECT_EQ(W::ORVEX2_RDX8_GetMeasurementData(0, meter, powers, temperatures), -9910);
    ASSERT_EQ(W::ORVEX2_RDX8_SendTrigger(0, meter), 0);
    ASSERT_EQ(W::ORVEX2_RDX8_GetMeasurementData(0, meter, powers, temperatures), 0);
    EXPECT_FLOAT_EQ(powers[7], 10.5f);
    // Starts as true, so the false expected next must have been written by the call.
    bool open = true;
    ASSERT_EQ(W::ORVEX2_RDX_GetShutterState(0, meter, open), 0);
    EXPECT_FALSE(open);
    ASSERT_EQ(W::ORVEX2_RDX_OpenShutter(0, meter), 0);
    ASSERT_EQ(W::ORVEX2_RDX_GetShutterState(0, meter, open), 0);
    EXPECT_TRUE(open);
}

TEST_F(InternalDouble, TheBiasVoltageReachesTheModule) {
    int bias = 0;
    ASSERT_EQ(W::ORVEX2_TBX_GetBiasVoltage(0, kTemperatureBias, bias), 0);
    // Picks a value that differs from the present one, so a write that did nothing cannot pass.
    const int wanted = bias == 300 ? 400 : 300;
    ASSERT_EQ(W::ORVEX2_TBX_SetBiasVoltage(0, kTemperatureBias, wanted), 0);
    // A fresh map reads the module again: the value lives there, not only in the library.
    int count = 0;
    ASSERT_EQ(W::ORVEX2_FWR_GetModuleMap(0, false, count), 0);
    ASSERT_EQ(W::ORVEX2_TBX_GetBiasVoltage(0, kTemperatureBias, bias), 0);
    // One unit of difference is allowed between the voltage set and the one read back from the
    // module.
    EXPECT_NEAR(bias, wanted, 1);
    EXPECT_EQ(W::ORVEX2_TBX_SetBiasVoltage(0, kTemperatureBias, 100000), -9910);
}

}  // namespace
