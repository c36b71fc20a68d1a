// The native library over the bridge and the real libusb while the simulated device goes away
// in the middle of a transfer: the transfer under way is answered "no device" and the call
// that made it ends at once with the library's no-device code. The device is silent after a
// firmware restart, so the map reading's restart poll has a transfer pending when it leaves.
// One test per program: the library and its bridge keep their state for the process.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include "orvex2_lib.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class LibraryThroughBridgeUnplug : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sim::UmockdevBed::inMockEnvironment())
            GTEST_SKIP() << "needs the umockdev preload (LD_PRELOAD=libumockdev-preload.so.0); ctest sets it";
        bed_.add(device_);
        char product[ORVEX2_PRODUCT_TEXT_SIZE] = "";
        char serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
        ASSERT_EQ(ORVEX2_USB_OpenDevice(0, product, serial), 0);
    }
    sim::Device device_;  // the demo device; outlives the bed
    sim::UmockdevBed bed_;
};

TEST_F(LibraryThroughBridgeUnplug, TheRestartPollEndsWhenTheDeviceGoesDuringItsTransfer) {
    // Silent for ten minutes after the restart: each poll waits for its answer until unplugged.
    device_.setRestartWindow(600s);
    const Clock::time_point start = Clock::now();
    std::thread unplug([&] {
        std::this_thread::sleep_for(700ms);  // the first poll's transfer is pending by then
        bed_.unplug(0);
    });
    int count = -1;
    const int r = ORVEX2_FWR_GetModuleMap(0, 1, &count);
    const auto took = Clock::now() - start;
    unplug.join();
    EXPECT_EQ(r, -3204);
    EXPECT_LT(took, 1700ms) << "the poll went on after the unplug";
    EXPECT_EQ(ORVEX2_USB_CloseDevice(0), 0);
}

}  // namespace
