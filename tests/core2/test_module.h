// A module family for the tests, registered with the simulator under "TBX": a power-up list of
// commands to a register device at 0x20 that records what it is sent, two presets of the same
// layout, a calibration list. The library's TBX family reads none of this; the common functions
// (presets, store, rollback) see a module with real commands.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <sim/i2c.h>
#include <sim/image_builder.h>
#include <sim/module_family.h>

namespace core2test {

class RecordingDevice final : public sim::I2cDevice {
public:
    bool write(std::span<const uint8_t> data) override {
        writes.emplace_back(data.begin(), data.end());
        return !refuse;
    }
    bool read(std::span<uint8_t> out) override {
        for (auto& b : out) b = 0;
        return !refuse;
    }
    std::vector<std::vector<uint8_t>> writes;
    bool refuse = false;
};

inline constexpr uint8_t kTestDevice = 0x20;

inline std::vector<sim::CommandEntry> TestCommands(uint8_t a, uint8_t b) {
    return {{kTestDevice, {0x01, a}, "DAC1"}, {0x00, {0x07}, "REC"}, {kTestDevice, {0x02, b, 0x30}, "DAC2"}};
}

// The devices of the most recently built test module, for the test to inspect.
inline std::shared_ptr<RecordingDevice>& LastTestDevice() {
    static std::shared_ptr<RecordingDevice> d;
    return d;
}

inline void RegisterTestFamily() {
    sim::registerModuleFamily("TBX", {
        [](const sim::Plugin&, sim::ImageBuilder& b) {
            b.commands(TestCommands(0x10, 0x20));
            b.preset(1, TestCommands(0x11, 0x21), "first", true);
            b.preset(2, TestCommands(0x12, 0x22), "second", false);
            b.calibrationCommands({{kTestDevice, {0x09}, "CALIBRATE1"}});
        },
        [](const sim::Plugin&) {
            LastTestDevice() = std::make_shared<RecordingDevice>();
            return sim::DeviceList{{kTestDevice, LastTestDevice()}};
        },
    });
}

}  // namespace core2test
