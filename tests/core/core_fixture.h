// Simulated devices behind the WinUSB stand-in for the core's device tests, traffic checks
// against the simulator's log, and a teardown that leaves no index, handle or path behind.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sim/device.h>
#include <sim/standin_front.h>
#include <sim/transfer_log.h>

#include "core/device_open.h"
#include "core/device_state.h"
#include "core/device_table.h"
#include "core/startup.h"
#include "orvex2_lib.h"
#include "standin/standin.h"
#include "usb_layer.h"
#include "winusb_slots.h"

namespace coretest {

// Passes everything on to the simulator's front, notes the time-out each vendor request was
// given, and can claim another product id in its device descriptor.
class TimedModel final : public standin::UsbDeviceModel {
public:
    explicit TimedModel(standin::UsbDeviceModel& inner) : inner_(inner) {}
    int controlTransfer(const uint8_t setup[8], uint8_t* data, uint32_t timeoutMs) override {
        if ((setup[0] & 0x60) == 0x40) vendorTimeouts.push_back(timeoutMs);
        return inner_.controlTransfer(setup, data, timeoutMs);
    }
    int bulkTransfer(uint8_t endpoint, uint8_t* data, uint32_t length, uint32_t timeoutMs) override {
        return inner_.bulkTransfer(endpoint, data, length, timeoutMs);
    }
    bool attached() const override { return inner_.attached(); }
    bool busy() const override { return inner_.busy(); }
    std::vector<uint8_t> deviceDescriptor() const override {
        std::vector<uint8_t> d = inner_.deviceDescriptor();
        if (claimedProductId && d.size() >= 12) {
            d[10] = static_cast<uint8_t>(*claimedProductId);
            d[11] = static_cast<uint8_t>(*claimedProductId >> 8);
        }
        return d;
    }
    std::vector<uint8_t> configurationDescriptor() const override { return inner_.configurationDescriptor(); }

    std::vector<uint32_t> vendorTimeouts;  // time-out of every vendor request, in order
    std::optional<uint16_t> claimedProductId;

private:
    standin::UsbDeviceModel& inner_;
};

struct SimUnit {
    explicit SimUnit(sim::DeviceDescription description) : device(std::move(description)) {}
    sim::Device device;
    sim::StandinFront front{device};
    TimedModel model{front};
};

inline sim::DeviceDescription Demo(char frame = 'L') {
    sim::DeviceDescription d = sim::DeviceDescription::demo();
    d.frame = frame;
    d.backplane.type = frame == 'S' ? "BKPS" : "BKPL";
    return d;
}

inline std::string Describe(const std::vector<sim::Transfer>& transfers) { return sim::describe(transfers); }

class CoreDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SkipBridgeHandOver(); }

    // Plugs in a simulated device; the n-th plugged device is index n - 1.
    SimUnit& Plug(sim::DeviceDescription description = Demo(), standin::DeviceSetup setup = {}) {
        units_.push_back(std::make_unique<SimUnit>(std::move(description)));
        SimUnit& u = *units_.back();
        standin::AddDevice(u.model, std::move(setup));
        return u;
    }

    // Opens index dev without filters.
    int Open(int dev) {
        product[0] = serial[0] = '\0';
        return ORVEX2_USB_OpenDevice(dev, product, serial);
    }

    // Vendor requests seen since the last call.
    std::vector<sim::Transfer> Traffic(SimUnit& u) {
        std::vector<sim::Transfer> t = u.device.log().vendor();
        u.device.log().clear();
        return t;
    }

    // Marks multiplexers present as a module map of the device would.
    static void MarkPresent(int dev, std::initializer_list<uint8_t> muxes) {
        for (uint8_t mux : muxes) DeviceStates[dev].MuxPresent[(mux - 0xE0) / 2] = 1;
    }

    void TearDown() override {
        for (int dev = 0; dev < kDeviceCount; ++dev)
            if (IsDeviceOpen(dev)) ORVEX2_USB_CloseDevice(dev);
        EXPECT_EQ(OpenCount, 0) << "the open count does not follow the device table";
        for (int dev = 0; dev < kDeviceCount; ++dev) {
            Usb.UsbCloseDevice(dev);
            DeviceState& s = DeviceStates[dev];
            s.ClearMap();
            s.FrameType = 0;
            std::memset(s.MuxPresent, 0, sizeof s.MuxPresent);
            std::memset(s.CurrentPath, 0, sizeof s.CurrentPath);
            s.CurrentPathKnown = true;
        }
        winusb::ForgetDevices();
        standin::RemoveAllDevices();
        EXPECT_EQ(standin::OpenHandleCount(), 0) << "handles left open";
        units_.clear();
    }

    char product[kProductTextSize] = {};
    char serial[kSerialTextSize] = {};
    std::vector<std::unique_ptr<SimUnit>> units_;
};

// Exact traffic: on a mismatch both lists are printed. Use as
// EXPECT_TRUE(SameTraffic({...expected...}, Traffic(unit))).
inline testing::AssertionResult SameTraffic(const std::vector<sim::Transfer>& expected,
                                           const std::vector<sim::Transfer>& actual) {
    if (expected == actual) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "traffic differs\nexpected:\n"
                                       << Describe(expected) << "actual:\n"
                                       << Describe(actual);
}

}  // namespace coretest
