// Devices of the simulator behind the WinUSB stand-in, opened through the library's exports,
// on a virtual clock that the simulator shares (so restart windows pass without waiting).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <sim/device.h>
#include <sim/standin_front.h>

#include "core/clock.h"
#include "core/device_state.h"
#include "core/device_table.h"
#include "core/module_map.h"
#include "orvex2_lib.h"
#include "standin/standin.h"
#include "usb_layer.h"
#include "winusb_slots.h"

namespace core2test {

// The simulator's clock reads the library's virtual clock.
class LinkedClock final : public sim::Clock {
public:
    explicit LinkedClock(clk::VirtualClock& clock) : clock_(clock) {}
    sim::TimePoint now() const override { return sim::TimePoint(std::chrono::milliseconds(clock_.nowMs())); }

private:
    clk::VirtualClock& clock_;
};

class SimFixture : public ::testing::Test {
protected:
    // The tests run without a bridge: every device is one of the stand-in's.
    static void SetUpTestSuite() { SkipBridgeHandOver(); }

    // Registers a device; the n-th registered device is device index n - 1.
    sim::Device& AddDevice(sim::DeviceDescription description = sim::DeviceDescription::demo()) {
        devices_.push_back(std::make_unique<sim::Device>(std::move(description)));
        sim::Device& d = *devices_.back();
        d.setClock(linked_);
        fronts_.push_back(std::make_unique<sim::StandinFront>(d));
        standin::AddDevice(*fronts_.back());
        return d;
    }

    // Adds and opens a device and reads its map; returns the device.
    sim::Device& OpenWithMap(sim::DeviceDescription description = sim::DeviceDescription::demo(), int dev = 0) {
        sim::Device& d = AddDevice(std::move(description));
        Open(dev);
        int count = 0;
        EXPECT_EQ(ORVEX2_FWR_GetModuleMap(dev, 0, &count), 0);
        d.log().clear();
        return d;
    }

    void Open(int dev) {
        char product[ORVEX2_PRODUCT_TEXT_SIZE] = "";
        char serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
        ASSERT_EQ(ORVEX2_USB_OpenDevice(dev, product, serial), 0);
        opened_.push_back(dev);
    }

    void TearDown() override {
        for (int dev = 0; dev < kDeviceCount; ++dev) {
            ORVEX2_FWR_FreeModuleMap(dev);
            if (IsDeviceOpen(dev)) ORVEX2_USB_CloseDevice(dev);
            Usb.UsbCloseDevice(dev);
            // Nothing of this device's paths survives into the next test.
            DeviceState& s = DeviceStates[dev];
            s.ClearMap();
            s.FrameType = 0;
            std::memset(s.MuxPresent, 0, sizeof s.MuxPresent);
            std::memset(s.CurrentPath, 0, sizeof s.CurrentPath);
            s.CurrentPathKnown = true;
            ProductText[dev][0] = 0;
        }
        EXPECT_EQ(OpenCount, 0);
        winusb::ForgetDevices();
        standin::RemoveAllDevices();
        EXPECT_EQ(standin::OpenHandleCount(), 0);
    }

    clk::VirtualClock clock_;
    clk::ScopedClock scoped_{clock_};
    std::shared_ptr<LinkedClock> linked_ = std::make_shared<LinkedClock>(clock_);
    std::vector<std::unique_ptr<sim::Device>> devices_;
    std::vector<std::unique_ptr<sim::StandinFront>> fronts_;
    std::vector<int> opened_;
};

// Exact traffic; on a mismatch both lists are printed.
inline testing::AssertionResult SameTraffic(const std::vector<sim::Transfer>& expected,
                                           const std::vector<sim::Transfer>& actual) {
    if (expected == actual) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "traffic differs\nexpected:\n"
                                       << sim::describe(expected) << "actual:\n"
                                       << sim::describe(actual);
}

// The transfers of a log that are not multiplexer selections (I2C to 0xE0..0xEE).
inline std::vector<sim::Transfer> WithoutMuxTraffic(const std::vector<sim::Transfer>& all) {
    std::vector<sim::Transfer> out;
    for (const auto& t : all) {
        const unsigned address8 = unsigned(t.wValue) << 1;
        if (t.bRequest == sim::kI2c && address8 >= 0xE0 && address8 <= 0xEE) continue;
        out.push_back(t);
    }
    return out;
}

// The traffic of the memory block read and write as the protocol moves them: 62-byte pieces
// behind one offset write; writes in frames of offset and 62 bytes, each read back.
inline void ExpectOffset(std::vector<sim::Transfer>& v, uint8_t address8, uint16_t offset) {
    v.push_back(sim::Transfer::i2cWrite(address8, {uint8_t(offset >> 8), uint8_t(offset)}));
}

inline void ExpectBlockRead(std::vector<sim::Transfer>& v, uint8_t address8, uint16_t offset,
                            const std::vector<uint8_t>& bytes) {
    ExpectOffset(v, address8, offset);
    size_t pos = 0;
    while (bytes.size() - pos >= 64) {
        v.push_back(sim::Transfer::i2cRead(address8, {bytes.begin() + pos, bytes.begin() + pos + 62}));
        pos += 62;
    }
    if (pos == 0) ExpectOffset(v, address8, offset);
    v.push_back(sim::Transfer::i2cRead(address8, {bytes.begin() + pos, bytes.end()}));
}

inline void ExpectBlockWrite(std::vector<sim::Transfer>& v, uint8_t address8, uint16_t offset,
                             const std::vector<uint8_t>& bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t n = std::min<size_t>(62, bytes.size() - pos);
        const uint16_t at = uint16_t(offset + pos);
        std::vector<uint8_t> frame = {uint8_t(at >> 8), uint8_t(at)};
        frame.insert(frame.end(), bytes.begin() + pos, bytes.begin() + pos + n);
        v.push_back(sim::Transfer::i2cWrite(address8, frame));
        ExpectOffset(v, address8, at);
        v.push_back(sim::Transfer::i2cRead(address8, {bytes.begin() + pos, bytes.begin() + pos + n}));
        pos += n;
    }
}

}  // namespace core2test
