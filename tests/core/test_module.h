// A module family for the tests, registered with the simulator under "TBX": a power-up list of
// commands to a register device at 0x20 that records what it is sent, two presets of the same
// layout, a calibration list. The library's TBX family reads none of this; the common functions
// (presets, store, rollback) see a module with real commands.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <sim/device_description.h>
#include <sim/i2c.h>
#include <sim/image_builder.h>
#include <sim/module_family.h>

namespace coretest {

class RecordingDevice final : public sim::I2cDevice {
public:
    bool write(std::span<const uint8_t> data) override {
        writes.emplace_back(data.begin(), data.end());
        const bool refused = refuse || writes.size() == refuseWrite;
        return !refused;
    }
    bool read(std::span<uint8_t> out) override {
        for (auto& b : out) b = 0;
        return !refuse;
    }
    std::vector<std::vector<uint8_t>> writes;
    bool refuse = false;
    size_t refuseWrite = 0;  // refuse the n-th write from now (1 = the next), 0 = none
};

inline constexpr uint8_t kTestDevice = 0x20;

inline std::vector<sim::CommandEntry> TestCommands(uint8_t a, uint8_t b) {
    return {{kTestDevice, {0x01, a}, "DAC1"}, {0x00, {0x07}, "REC"}, {kTestDevice, {0x02, b, 0x30}, "DAC2"}};
}

// The devices of the test modules in the order the simulator built them, for the test to
// inspect.
inline std::vector<std::shared_ptr<RecordingDevice>>& TestDevices() {
    static std::vector<std::shared_ptr<RecordingDevice>> d;
    return d;
}
inline std::shared_ptr<RecordingDevice>& LastTestDevice() { return TestDevices().back(); }

inline void RegisterTestFamily() {
    sim::registerModuleFamily("TBX", {
        [](const sim::Plugin&, sim::ImageBuilder& b) {
            b.commands(TestCommands(0x10, 0x20));
            b.preset(1, TestCommands(0x11, 0x21), "first", true);
            b.preset(2, TestCommands(0x12, 0x22), "second", false);
            b.calibrationCommands({{kTestDevice, {0x09}, "CALIBRATE1"}});
        },
        [](const sim::Plugin&) {
            TestDevices().push_back(std::make_shared<RecordingDevice>());
            return sim::DeviceList{{kTestDevice, TestDevices().back()}};
        },
    });
}

// The demo device with the test module in slot 300 added, the family registered.
inline sim::DeviceDescription DemoWithTestModule() {
    RegisterTestFamily();
    TestDevices().clear();
    auto d = sim::DeviceDescription::demo();
    sim::ModuleDescription m;
    m.slot = 300;
    m.type = "TBX";
    m.serial = "TBX-00000001";
    d.modules.push_back(m);
    return d;
}

}  // namespace coretest
