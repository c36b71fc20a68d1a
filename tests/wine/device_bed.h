// Simulated devices behind the real libusb for the bridge's core: a umockdev test bed with
// devices added before the first open, the record filled by the bridge's entry, and at the
// end every index closed and libusb shut down, so each test starts as a fresh process.
#pragma once

#include <gtest/gtest.h>
#include <libusb.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include "linkshim_core.h"
#include "linkshim_slots.h"
#include "orvex2_settings.h"

namespace wine_test {

constexpr uint16_t kVendor = ORVEX2_VENDOR_ID;
constexpr uint16_t kProduct = ORVEX2_PRODUCT_ID;

// A product and serial buffer pair as the library passes them: in, the request; out, the
// device's texts. Larger than the library's 33 and 13 bytes, so that a request can reach past
// the characters that count.
struct Identity {
    char product[48] = "";
    char serial[48] = "";
    Identity() = default;
    Identity(const char *wantProduct, const char *wantSerial) {
        std::snprintf(product, sizeof product, "%s", wantProduct);
        std::snprintf(serial, sizeof serial, "%s", wantSerial);
    }
};

class DeviceBed : public ::testing::Test {
protected:
    void SetUp() override {
        bed_ = std::make_unique<sim::UmockdevBed>();
        if (!sim::UmockdevBed::inMockEnvironment())
            GTEST_SKIP() << "needs the umockdev preload (LD_PRELOAD=libumockdev-preload.so.0); ctest sets it";
        usb_.Version = USB_POINTERS_VERSION;
        testing::internal::CaptureStderr();
        ASSERT_EQ(linkshim_take_record(&usb_), 0);
        testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        linkshim::reset();
        bed_.reset();
    }

    // Adds a device with this serial (and product, when given) to the bed; prepare sees it
    // before the bed reads its descriptors.
    sim::Device &addDevice(const std::string &serial, const std::string &product = "Orvex II",
                           const std::function<void(sim::Device &)> &prepare = {}) {
        sim::DeviceDescription description = sim::DeviceDescription::demo();
        description.serial = serial;
        description.product = product;
        devices_.push_back(std::make_unique<sim::Device>(description));
        if (prepare) prepare(*devices_.back());
        bed_->add(*devices_.back());
        return *devices_.back();
    }

    int open(int dev, Identity &identity, uint16_t productId = kProduct) {
        return usb_.UsbOpenDevice(dev, 0, "vmusb", kVendor, productId, identity.product, identity.serial);
    }
    // Opens with an empty request and gives the serial the index got ("" when refused).
    std::string openSerial(int dev) {
        Identity identity;
        return open(dev, identity) == 0 ? identity.serial : "";
    }

    // The serials of the bed's devices in the order of libusb's device list, which decides
    // which index gets which device.
    std::vector<std::string> serialsInListOrder() {
        std::vector<std::string> serials;
        libusb_context *context = nullptr;
        if (libusb_init(&context) != 0) return serials;
        libusb_device **list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        for (ssize_t i = 0; i < count; ++i) {
            const int address = libusb_get_device_address(list[i]);
            for (size_t d = 0; d < bed_->size(); ++d)  // the bed numbers its devices from address 2
                if (address == static_cast<int>(d) + 2) serials.push_back(devices_[d]->description().serial);
        }
        if (count >= 0) libusb_free_device_list(list, 1);
        libusb_exit(context);
        return serials;
    }

    std::vector<std::unique_ptr<sim::Device>> devices_;  // outlive the bed
    std::unique_ptr<sim::UmockdevBed> bed_;
    UsbPointers usb_{};
};

}  // namespace wine_test
