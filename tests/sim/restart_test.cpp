// Firmware restart (0xAD): the silent window on a virtual clock, then a fresh start that
// rebuilds the map, closes the multiplexers and replays the power-up command lists.
#include "sim_test_util.h"

#include <sim/device.h>

#include <gtest/gtest.h>

using namespace simtest;
using namespace std::chrono_literals;

namespace {

// A module device that keeps what it was sent.
struct Recorder : sim::I2cDevice {
    std::vector<std::vector<uint8_t>> writes;
    bool write(std::span<const uint8_t> data) override {
        writes.emplace_back(data.begin(), data.end());
        return true;
    }
    bool read(std::span<uint8_t> out) override {
        std::fill(out.begin(), out.end(), 0);
        return true;
    }
};

// A family "TST" whose modules carry a recorder at 0x18 and a power-up list for it (two
// commands for the recorder, one for a device that is not there, one without device); the
// default block's list differs.
void registerTestFamily() {
    sim::ModuleFamily family;
    family.image = [](const sim::Plugin&, sim::ImageBuilder& b) {
        b.commands({{0x18, {0x01, 0x10}, "GAIN"}, {0x00, {0x99}, "SKIP"}, {0x3A, {0x05}, "NONE"}, {0x18, {0x02}, "MODE"}});
        b.defaultCommands({{0x18, {0x0D, 0xEF}, "DFLT"}});
    };
    family.devices = [](const sim::Plugin&) { return sim::DeviceList{{0x18, std::make_shared<Recorder>()}}; };
    sim::registerModuleFamily("TST", family);
}

sim::DeviceDescription withTestModules() {
    registerTestFamily();
    auto desc = sim::DeviceDescription::demo();
    sim::ModuleDescription a, b;
    a.slot = 300;
    a.type = "TST";
    a.serial = "TST-MAIN";
    b = a;
    b.slot = 600;
    b.serial = "TST-DEFAULT";
    b.powerUpMode = 1;
    desc.modules.push_back(a);
    desc.modules.push_back(b);
    return desc;
}

}  // namespace

TEST(SimRestart, TheDeviceIsSilentForItsWindowThenAnswersAgain) {
    auto clock = std::make_shared<sim::VirtualClock>();
    sim::Device d;
    d.setClock(clock);
    d.setRestartWindow(1500ms);
    EXPECT_EQ(d.startCount(), 1u);

    auto answer = in(d, 0xAD, 0, 2);
    ASSERT_TRUE(answer) << "the restart request itself is answered";
    EXPECT_EQ(answer->size(), 2u);
    EXPECT_TRUE(d.restarting());

    uint8_t buf[18];
    for (auto step : {0ms, 1ms, 1000ms, 498ms}) {
        clock->advance(step);
        EXPECT_EQ(request(d, 0xC0, 0xA3, 0xD000, 2, buf), sim::kTimeout);
        EXPECT_EQ(request(d, 0x80, 0x06, 0x0100, 18, buf), sim::kTimeout) << "descriptors too";
    }
    EXPECT_EQ(d.startCount(), 1u) << "not started again inside the window";
    clock->advance(1ms);  // 1500 ms passed
    EXPECT_EQ(word(*in(d, 0xA3, 0xD000, 2)), 0x0201);
    EXPECT_FALSE(d.restarting());
    EXPECT_EQ(d.startCount(), 2u);
}

TEST(SimRestart, TheWindowsAnswerCanBeAStallAndAZeroWindowRestartsAtOnce) {
    auto clock = std::make_shared<sim::VirtualClock>();
    sim::Device d;
    d.setClock(clock);
    d.setRestartWindow(200ms, sim::kStall);
    ASSERT_TRUE(in(d, 0xAD, 0, 2));
    uint8_t buf[2];
    EXPECT_EQ(request(d, 0xC0, 0xA3, 0xD000, 2, buf), sim::kStall);
    clock->advance(200ms);
    EXPECT_EQ(request(d, 0xC0, 0xA3, 0xD000, 2, buf), 2);

    d.setRestartWindow(0ms);
    ASSERT_TRUE(in(d, 0xAD, 0, 2));
    EXPECT_FALSE(d.restarting());
    EXPECT_EQ(d.startCount(), 3u);
}

TEST(SimRestart, ClosesEveryMultiplexerAndForgetsTheWorkingMode) {
    sim::Device d;
    d.setRestartWindow(0ms);
    ASSERT_TRUE(i2cWrite(d, 0xE0, {0x05}));
    ASSERT_EQ(out(d, 0xA3, sim::fw::kWorkingMode, {0x00, 0x01}), 2);
    ASSERT_TRUE(memRead(d, 0xAC, 0x1808, 4));

    ASSERT_TRUE(in(d, 0xAD, 0, 2));
    EXPECT_EQ(*i2cRead(d, 0xE0, 1), std::vector<uint8_t>{0x00});
    EXPECT_FALSE(i2cRead(d, 0xAC, 1)) << "no module reachable after the restart";
    EXPECT_EQ(d.workingModeWord(), 0);
}

TEST(SimRestart, ReplaysEachModulesPowerUpListFromTheBlockItsModeNames) {
    sim::Device d(withTestModules());
    d.setRestartWindow(0ms);
    auto* main = d.find<Recorder>(300, 0x18);
    auto* dflt = d.find<Recorder>(600, 0x18);
    ASSERT_TRUE(main && dflt);
    const std::vector<std::vector<uint8_t>> mainList = {{0x01, 0x10}, {0x02}};
    const std::vector<std::vector<uint8_t>> defaultList = {{0x0D, 0xEF}};
    EXPECT_EQ(main->writes, mainList) << "replayed at power-up";
    EXPECT_EQ(dflt->writes, defaultList) << "power-up mode 1: the default block's list";

    main->writes.clear();
    ASSERT_TRUE(in(d, 0xAD, 0, 2));
    EXPECT_EQ(main->writes, mainList) << "replayed at the restart";

    // A list changed in the module memory is what the next start replays.
    sim::Memory& mem = *d.memory(300);
    mem.bytes()[0x14 + 3 + 1] = 0x77;  // second data byte of the first command
    main->writes.clear();
    d.powerUp();
    EXPECT_EQ(main->writes.at(0), (std::vector<uint8_t>{0x01, 0x77}));
    EXPECT_TRUE(d.bus().clashes().empty());
}

TEST(SimRestart, RebuildsTheMapFromWhatTheModulesAnswer) {
    sim::Device d;
    d.setRestartWindow(0ms);
    ASSERT_EQ(d.moduleMap().size(), 6u);
    // A module whose memory no longer answers drops out of the next map.
    d.faults().nakAddress(0xAE);
    ASSERT_TRUE(in(d, 0xAD, 0, 2));
    auto map = d.moduleMap();
    ASSERT_EQ(map.size(), 4u);
    for (const auto& e : map) EXPECT_FALSE(e.constraints & 0x40) << "no laser head left";
    // A serial written into a module shows in the next map.
    d.faults().nakAddress(0xAE, false);
    std::copy_n("KGD-99999999", 12, d.memory(0)->bytes().begin() + 0x1818);
    ASSERT_TRUE(in(d, 0xAD, 0, 2));
    EXPECT_EQ(d.moduleMap().at(1).serial, "KGD-99999999");
}
