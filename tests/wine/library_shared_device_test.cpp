// The native library over the bridge and the real libusb on a device it does not have to
// itself: another client holds it, or it goes away in the middle of a transfer. Each test
// runs in a process of its own under ctest: the library and its bridge keep their state for
// the process.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include <libusb.h>

#include "orvex2_lib.h"
#include "orvex2_settings.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class LibraryThroughBridge : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sim::UmockdevBed::inMockEnvironment())
            GTEST_SKIP() << "needs the umockdev preload (LD_PRELOAD=libumockdev-preload.so.0); ctest sets it";
        bed_.add(device_);
    }
    static int Open() {
        char product[ORVEX2_PRODUCT_TEXT_SIZE] = "";
        char serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
        return ORVEX2_USB_OpenDevice(0, product, serial);
    }
    sim::Device device_;  // the demo device; outlives the bed
    sim::UmockdevBed bed_;
};

TEST_F(LibraryThroughBridge, AnOpenWhileAnotherClientHoldsTheDeviceIsRefused) {
    // Another program's handle, as far as the device node can tell.
    libusb_context* other = nullptr;
    ASSERT_EQ(libusb_init(&other), 0);
    libusb_device_handle* holder = libusb_open_device_with_vid_pid(other, ORVEX2_VENDOR_ID, ORVEX2_PRODUCT_ID);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(libusb_claim_interface(holder, 0), 0);

    EXPECT_EQ(Open(), -9004);  // "LIB: USB device busy or blocked"
    uint8_t isOpen = 1;
    EXPECT_EQ(ORVEX2_USB_IsOpenDevice(0, &isOpen), 0);
    EXPECT_EQ(isOpen, 0) << "the refused opening left a handle open";
    EXPECT_EQ(ORVEX2_USB_CloseDevice(0), 0) << "the entry is kept for the caller to close";

    ASSERT_EQ(libusb_release_interface(holder, 0), 0);
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(libusb_claim_interface(holder, 0), LIBUSB_ERROR_BUSY) << "now the library holds it";
    EXPECT_EQ(ORVEX2_USB_CloseDevice(0), 0);
    libusb_close(holder);
    libusb_exit(other);
}

TEST_F(LibraryThroughBridge, TheRestartPollEndsWhenTheDeviceGoesDuringItsTransfer) {
    ASSERT_EQ(Open(), 0);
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
