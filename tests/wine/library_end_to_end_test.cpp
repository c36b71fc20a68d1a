// The native library through its exports, with the real libusb under the bridge it loads from
// its own folder at start-up: open the simulated device, read firmware version and module map
// (once with the firmware restart, which lengthens the control pipe's time-out), close it.
// One test per program: the library and its bridge keep their state for the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include "orvex2_lib.h"
#include "orvex2_settings.h"

namespace {

TEST(LibraryThroughBridge, OpensReadsMapAndClosesTheSimulatedDevice) {
    sim::Device device;  // the demo device; outlives the bed
    sim::UmockdevBed bed;
    if (!sim::UmockdevBed::inMockEnvironment())
        GTEST_SKIP() << "needs the umockdev preload (LD_PRELOAD=libumockdev-preload.so.0); ctest sets it";
    device.setRestartWindow(std::chrono::milliseconds(0));
    bed.add(device);

    uint8_t isWine = 0;
    ASSERT_EQ(ORVEX2_LIB_IsRunningOnWine(&isWine), 0);
    EXPECT_EQ(isWine, 1) << "the library did not hand its record to " ORVEX2_BRIDGE_FILE_NATIVE;

    char product[ORVEX2_PRODUCT_TEXT_SIZE] = "";
    char serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
    ASSERT_EQ(ORVEX2_USB_OpenDevice(0, product, serial), 0);
    EXPECT_EQ(std::string(product), device.description().product);
    EXPECT_EQ(std::string(serial), device.description().serial);

    char version[ORVEX2_FW_VERSION_TEXT_SIZE] = "";
    ASSERT_EQ(ORVEX2_FWR_GetVersion(0, version), 0);
    EXPECT_NE(std::string(version), "");

    const int entries = static_cast<int>(device.moduleMap().size());
    for (int restart : {0, 1}) {
        SCOPED_TRACE(restart ? "with restart" : "without restart");
        device.log().clear();
        int count = -1;
        EXPECT_EQ(ORVEX2_FWR_GetModuleMap(0, restart, &count), 0);
        EXPECT_EQ(count, entries);
        const auto sent = device.log().vendor();
        const bool restarted = std::any_of(sent.begin(), sent.end(),
                                           [](const sim::Transfer &t) { return t.bRequest == sim::kRestart; });
        EXPECT_EQ(restarted, restart == 1) << sim::describe(sent);
    }
    EXPECT_EQ(ORVEX2_FWR_FreeModuleMap(0), 0);
    EXPECT_EQ(ORVEX2_USB_CloseDevice(0), 0);
    uint8_t isOpen = 1;
    EXPECT_EQ(ORVEX2_USB_IsOpenDevice(0, &isOpen), 0);
    EXPECT_EQ(isOpen, 0);
}

}  // namespace
