// Simulated devices behind the WinUSB stand-in, shared by the device tests of the USB layer,
// the core and the module families: the fixtures plug devices in, and their teardown leaves
// no index, handle, map or path behind for the next test.
//
//   StandinTest  devices for the USB layer alone (nothing of the library's device table);
//   LibraryTest  the same, opened through the library's exports, without a bridge;
//   SimFixture   devices on a virtual clock that the simulator shares (restart windows and
//                busy polls pass without waiting), opened with their map.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sim/clock.h>
#include <sim/device.h>
#include <sim/standin_front.h>
#include <sim/transfer_log.h>

#include "core/clock.h"
#include "core/device_open.h"
#include "core/device_state.h"
#include "core/device_table.h"
#include "core/module_map.h"
#include "core/paths.h"
#include "orvex2_lib.h"
#include "usb/standin/standin.h"
#include "usb/usb_layer.h"
#include "usb/winusb_slots.h"

namespace testsupport {

// Passes everything on to the simulator's front; records the time-out of every control
// transfer (and of the vendor requests among them), can make a transfer that times out cost
// its time-out on a virtual clock, and can claim another product id in its device descriptor.
class ObservedModel final : public standin::UsbDeviceModel {
public:
    explicit ObservedModel(standin::UsbDeviceModel& inner) : inner_(inner) {}

    int controlTransfer(const uint8_t setup[8], uint8_t* data, uint32_t timeoutMs) override {
        controlTimeouts.push_back(timeoutMs);
        if ((setup[0] & 0x60) == 0x40) vendorTimeouts.push_back(timeoutMs);
        const int r = inner_.controlTransfer(setup, data, timeoutMs);
        if (r == kTimeout && timeoutClock) timeoutClock->advance(timeoutMs);
        return r;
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
    clk::VirtualClock* timeoutClock = nullptr;  // when set, a time-out moves it on
    std::vector<uint32_t> controlTimeouts;  // of every control transfer, in order
    std::vector<uint32_t> vendorTimeouts;   // of the vendor requests only

private:
    standin::UsbDeviceModel& inner_;
};

// One simulated device as the stand-in sees it.
struct SimUnit {
    explicit SimUnit(sim::DeviceDescription description) : device(std::move(description)) {}
    sim::Device device;
    sim::StandinFront front{device};
    ObservedModel model{front};
    int number = 0;  // the stand-in's number of the device
};

// The simulator's clock reads the library's virtual clock.
class LinkedClock final : public sim::Clock {
public:
    explicit LinkedClock(clk::VirtualClock& clock) : clock_(clock) {}
    sim::TimePoint now() const override { return sim::TimePoint(std::chrono::milliseconds(clock_.nowMs())); }

private:
    clk::VirtualClock& clock_;
};

// Takes every device out of the stand-in and out of the WinUSB code's list; none may keep a
// handle open.
inline void ForgetStandinDevices() {
    winusb::ForgetDevices();
    standin::RemoveAllDevices();
    EXPECT_EQ(standin::OpenHandleCount(), 0) << "handles left open";
}

// Closes every device of the library's table and forgets its map, paths and texts.
inline void CloseLibraryDevices() {
    for (int dev = 0; dev < kDeviceCount; ++dev) {
        ORVEX2_FWR_FreeModuleMap(dev);
        if (IsDeviceOpen(dev)) ORVEX2_USB_CloseDevice(dev);
    }
    EXPECT_EQ(OpenCount, 0) << "the open count does not follow the device table";
    for (int dev = 0; dev < kDeviceCount; ++dev) {
        Usb.UsbCloseDevice(dev);
        DeviceState& s = DeviceStates[dev];
        s.ClearMap();
        s.FrameType = 0;
        std::memset(s.MuxPresent, 0, sizeof s.MuxPresent);
        std::memset(s.MuxParents, 0, sizeof s.MuxParents);
        std::memset(s.CurrentPath, 0, sizeof s.CurrentPath);
        s.CurrentPathKnown = true;
        ProductText[dev][0] = 0;
    }
}

// Exact traffic: on a mismatch both lists are printed. Use as
// EXPECT_TRUE(SameTraffic({...expected...}, actual)).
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

// Only the I2C transfers to one 8-bit address.
inline std::vector<sim::Transfer> TrafficTo(const std::vector<sim::Transfer>& all, uint8_t address8) {
    std::vector<sim::Transfer> out;
    for (const auto& t : all)
        if (t.bRequest == sim::kI2c && (unsigned(t.wValue) << 1) == address8) out.push_back(t);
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

// A module for a device description.
inline sim::ModuleDescription ModuleAt(int slot, std::string type, std::string serial) {
    sim::ModuleDescription m;
    m.slot = slot;
    m.type = std::move(type);
    m.serial = std::move(serial);
    return m;
}

// The demo device with the controller alone in slot 0 and then the given modules.
inline sim::DeviceDescription ControllerWith(std::initializer_list<sim::ModuleDescription> modules) {
    sim::DeviceDescription d = sim::DeviceDescription::demo();
    d.modules.resize(1);  // the controller
    d.modules.insert(d.modules.end(), modules);
    return d;
}

class StandinTest : public ::testing::Test {
protected:
    // Plugs in a simulated device, listed after the ones plugged before.
    SimUnit& Plug(sim::DeviceDescription description = sim::DeviceDescription::demo(),
                  standin::DeviceSetup setup = {}, std::optional<uint16_t> productId = std::nullopt) {
        units_.push_back(std::make_unique<SimUnit>(std::move(description)));
        SimUnit& u = *units_.back();
        u.model.productId = productId;
        u.number = standin::AddDevice(u.model, std::move(setup));
        return u;
    }

    // Vendor requests of a unit seen since the last call.
    static std::vector<sim::Transfer> Traffic(SimUnit& u) {
        std::vector<sim::Transfer> t = u.device.log().vendor();
        u.device.log().clear();
        return t;
    }

    void TearDown() override {
        ForgetStandinDevices();
        units_.clear();
        sim::restoreModuleFamilies(families_);
    }

    std::vector<std::unique_ptr<SimUnit>> units_;
    // The simulator's family registry as the test found it, put back at teardown.
    sim::ModuleFamilies families_ = sim::savedModuleFamilies();
};

class LibraryTest : public StandinTest {
protected:
    // The tests run without a bridge: every device is one of the stand-in's.
    static void SetUpTestSuite() { SkipBridgeHandOver(); }

    void TearDown() override {
        CloseLibraryDevices();
        StandinTest::TearDown();
    }
};

class SimFixture : public LibraryTest {
protected:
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

    // Ends what the test set up so far (devices and map) for the next case of a table.
    void Restart() {
        TearDown();
        fronts_.clear();
        devices_.clear();
        opened_.clear();
    }

    // The device added last.
    sim::Device& Dev() { return *devices_.back(); }
    // A module device of the last device, by slot and 8-bit address.
    template <class T>
    T& Part(int slot, uint8_t address8) {
        T* part = Dev().find<T>(slot, address8);
        EXPECT_NE(part, nullptr) << "no such device in slot " << slot;
        return *part;
    }
    // Module memory of a slot of the last device (a copy).
    std::vector<uint8_t> Memory(int slot) {
        auto bytes = Dev().memory(slot)->bytes();
        return {bytes.begin(), bytes.end()};
    }

    // The map entry of a slot of device 0.
    static int16_t MapIdx(int slot) {
        int16_t m = -1;
        EXPECT_EQ(SlotToMapIdx(0, slot, 1, &m), 0);
        return m;
    }
    static map::Module& Module(int slot) { return *map::ModuleAt(0, MapIdx(slot)); }
    // The cached entries of a slot, copied (to compare before and after).
    static std::vector<cmdlist::PowerUpEntry> Cache(int slot) { return Module(slot).cmds.current; }
    // The module memory bytes at the data of cached entry k.
    std::vector<uint8_t> StoredData(int slot, size_t k) {
        const auto& e = Module(slot).cmds.current.at(k);
        auto mem = Dev().memory(slot)->bytes();
        return {mem.begin() + e.dataOffset(), mem.begin() + e.dataOffset() + e.dataLength};
    }

    clk::VirtualClock clock_;
    clk::ScopedClock scoped_{clock_};
    std::shared_ptr<LinkedClock> linked_ = std::make_shared<LinkedClock>(clock_);
    std::vector<std::unique_ptr<sim::Device>> devices_;
    std::vector<std::unique_ptr<sim::StandinFront>> fronts_;
    std::vector<int> opened_;
};

}  // namespace testsupport
