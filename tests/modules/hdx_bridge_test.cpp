// A laser-head driver without head, reached through the shared library and the bridge onto
// libusb: the bridge reports the head memory's missing acknowledge as a failed vendor command,
// and the driver, which sees no head plugged in, takes it, as over WinUSB, for a driver
// without head.
// One test per program: the library and its bridge keep their state for the process.
#include <gtest/gtest.h>

#include <chrono>

#include <sim/device.h>
#include <sim/modules/hdx_model.h>
#include <sim/modules/module_controller.h>
#include <sim/umockdev_bed.h>

#include "orvex2_lib.h"

namespace {

TEST(HdxThroughBridge, ADriverWithoutHeadIsNoError) {
    auto desc = sim::DeviceDescription::demo();
    desc.modules.at(2).head.reset();  // the driver in slot 200
    sim::Device device(desc);
    sim::UmockdevBed bed;
    if (!sim::UmockdevBed::inMockEnvironment())
        GTEST_SKIP() << "needs the umockdev preload (LD_PRELOAD=libumockdev-preload.so.0); ctest sets it";
    device.setRestartWindow(std::chrono::milliseconds(0));
    // The driver sees that nothing is plugged in.
    device.find<sim::SettingsRegister>(200, sim::hdx::kSettingsAddress)->setHeadType(sim::hdx::kHeadNone);
    bed.add(device);

    uint8_t isWine = 0;
    ASSERT_EQ(ORVEX2_LIB_IsRunningOnWine(&isWine), 0);
    ASSERT_EQ(isWine, 1) << "the library runs without the bridge";
    char product[ORVEX2_PRODUCT_TEXT_SIZE] = "";
    char serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
    ASSERT_EQ(ORVEX2_USB_OpenDevice(0, product, serial), 0);
    int count = 0;
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);

    // What the bridge makes of a transfer that nobody acknowledges.
    device.faults().nakAddress(sim::hdx::kSettingsAddress);
    int idx = 0, head = 0;
    uint8_t pulsed = 0;
    EXPECT_EQ(ORVEX2_HDX_GetPulseParameters(0, 200, &idx, &pulsed, &head), -3211);
    device.faults().clear();

    ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, 200, 700), 0);
    auto* dac = device.find<sim::hdx::IntensityDac>(200, sim::hdx::kDacAddress);
    ASSERT_NE(dac, nullptr);
    EXPECT_EQ(dac->word(), 2867);  // (700 * 4095 + 500) / 1000
    uint16_t step = 0;
    ASSERT_EQ(ORVEX2_HDX_GetIntensityFineStep(0, 200, &step), 0);
    EXPECT_EQ(step, 700);
    // The driver with its head goes on as before.
    ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, 100, 700), 0);

    EXPECT_EQ(ORVEX2_FWR_FreeModuleMap(0), 0);
    EXPECT_EQ(ORVEX2_USB_CloseDevice(0), 0);
}

}  // namespace
