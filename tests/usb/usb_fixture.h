// Simulated devices behind the WinUSB stand-in, and a fixture that leaves nothing behind.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sim/device.h>
#include <sim/standin_front.h>

#include "orvex2_settings.h"
#include "standin/standin.h"
#include "usb_layer.h"
#include "winusb_slots.h"

namespace usbtest {

inline constexpr uint16_t kVendor = ORVEX2_VENDOR_ID;
inline constexpr uint16_t kProduct = ORVEX2_PRODUCT_ID;

// Passes everything on to the simulator's front; can claim another product id and records the
// time-out each control transfer was given.
class ObservedModel final : public standin::UsbDeviceModel {
public:
    explicit ObservedModel(standin::UsbDeviceModel& inner) : inner_(inner) {}

    int controlTransfer(const uint8_t setup[8], uint8_t* data, uint32_t timeoutMs) override {
        controlTimeouts.push_back(timeoutMs);
        return inner_.controlTransfer(setup, data, timeoutMs);
    }
    int bulkTransfer(uint8_t endpoint, uint8_t* data, uint32_t length, uint32_t timeoutMs) override {
        return inner_.bulkTransfer(endpoint, data, length, timeoutMs);
    }
    bool attached() const override { return inner_.attached(); }
    bool busy() const override { return inner_.busy(); }
    std::vector<uint8_t> deviceDescriptor() const override {
        std::vector<uint8_t> d = inner_.deviceDescriptor();
        if (productId && d.size() >= 12) {
            d[10] = static_cast<uint8_t>(*productId);
            d[11] = static_cast<uint8_t>(*productId >> 8);
        }
        return d;
    }
    std::vector<uint8_t> configurationDescriptor() const override { return inner_.configurationDescriptor(); }

    std::optional<uint16_t> productId;
    std::vector<uint32_t> controlTimeouts;

private:
    standin::UsbDeviceModel& inner_;
};

struct SimDevice {
    explicit SimDevice(sim::DeviceDescription description) : device(std::move(description)) {}
    sim::Device device;
    sim::StandinFront front{device};
    ObservedModel model{front};
    int number = 0;
};

inline sim::DeviceDescription Described(std::string product, std::string serial) {
    sim::DeviceDescription d = sim::DeviceDescription::demo();
    d.product = std::move(product);
    d.serial = std::move(serial);
    return d;
}

class UsbTest : public ::testing::Test {
protected:
    // Plugs in a simulated device (listed after the ones plugged before).
    SimDevice& Plug(sim::DeviceDescription description = sim::DeviceDescription::demo(),
                    standin::DeviceSetup setup = {}, std::optional<uint16_t> productId = std::nullopt) {
        devices_.push_back(std::make_unique<SimDevice>(std::move(description)));
        SimDevice& d = *devices_.back();
        d.model.productId = productId;
        d.number = standin::AddDevice(d.model, std::move(setup));
        return d;
    }

    // Opens index dev with the given filters; product and serial receive the device's texts.
    int Open(int dev, const char* productFilter = "", const char* serialFilter = "", uint16_t productId = kProduct) {
        std::snprintf(product, sizeof product, "%s", productFilter);
        std::snprintf(serial, sizeof serial, "%s", serialFilter);
        return Usb.UsbOpenDevice(dev, 0, "vmusb", kVendor, productId, product, serial);
    }

    void TearDown() override {
        winusb::ForgetDevices();
        standin::RemoveAllDevices();
        EXPECT_EQ(standin::OpenHandleCount(), 0) << "handles left open";
        devices_.clear();
    }

    char product[33] = {};
    char serial[13] = {};
    std::vector<std::unique_ptr<SimDevice>> devices_;
};

}  // namespace usbtest
