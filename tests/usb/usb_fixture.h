// Simulated devices behind the WinUSB stand-in, opened through the USB layer alone.
#pragma once

#include <cstdio>
#include <string>

#include "orvex2_settings.h"
#include "standin_fixture.h"

namespace usbtest {

using testsupport::SimUnit;

inline constexpr uint16_t kVendor = ORVEX2_VENDOR_ID;
inline constexpr uint16_t kProduct = ORVEX2_PRODUCT_ID;

inline sim::DeviceDescription Described(std::string product, std::string serial) {
    sim::DeviceDescription d = sim::DeviceDescription::demo();
    d.product = std::move(product);
    d.serial = std::move(serial);
    return d;
}

class UsbTest : public testsupport::StandinTest {
protected:
    // Opens index dev with the given filters; product and serial receive the device's texts.
    int Open(int dev, const char* productFilter = "", const char* serialFilter = "", uint16_t productId = kProduct) {
        std::snprintf(product, sizeof product, "%s", productFilter);
        std::snprintf(serial, sizeof serial, "%s", serialFilter);
        return Usb.UsbOpenDevice(dev, 0, "vmusb", kVendor, productId, product, serial);
    }

    char product[33] = {};
    char serial[13] = {};
};

}  // namespace usbtest
