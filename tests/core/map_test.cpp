// Map reading against the simulator: frames, daughters, damaged maps, restart windows, and the
// map-present rule after failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "core/device_state.h"
#include "core/error_codes.h"
#include "core/firmware_restart.h"
#include "core/module_map.h"
#include "standin_fixture.h"

namespace coretest {
namespace {

struct Info {
    int slot = -99;
    uint8_t primary = 9, backplane = 9, uptime = 9;
};

Info InfoOf(int dev, int mapIdx) {
    Info i;
    EXPECT_EQ(ORVEX2_FWR_GetModuleInfoByMapIdx(dev, mapIdx, &i.slot, &i.primary, &i.backplane, &i.uptime), 0);
    return i;
}

int TypeAt(int slot, int primary = 1) {
    int type = -1;
    const int r = ORVEX2_COM_GetModuleType(0, slot, primary, &type);
    return r == 0 ? type : r;
}

class MapTest : public testsupport::SimFixture {};

TEST_F(MapTest, DemoDeviceLargeFrameWithHeads) {
    AddDevice();
    Open(0);
    int count = 0;
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    EXPECT_EQ(count, 6);  // backplane, controller, two drivers, two heads
    EXPECT_EQ(TypeAt(-1), 0xC8);
    EXPECT_EQ(TypeAt(0), 0x40);
    EXPECT_EQ(TypeAt(100), 0x70);
    EXPECT_EQ(TypeAt(200), 0x70);
    EXPECT_EQ(TypeAt(100, 0), 0x20);
    EXPECT_EQ(TypeAt(300), -9009);
    EXPECT_EQ(TypeAt(0, 0), -9009);

    const Info backplane = InfoOf(0, 0);
    EXPECT_EQ(backplane.backplane, 1);
    int heads = 0;
    for (int k = 1; k < count; ++k) {
        const Info i = InfoOf(0, k);
        EXPECT_EQ(i.backplane, 0);
        EXPECT_EQ(i.uptime, 1);
        if (i.primary == 0) {
            ++heads;
            EXPECT_EQ(i.slot, 0);  // a head has no primary slot
        }
    }
    EXPECT_EQ(heads, 2);
    int hasHead = 0;
    EXPECT_EQ(ORVEX2_COM_HasSecondaryModule(0, 100, &hasHead), 0);
    EXPECT_EQ(hasHead, 1);
    EXPECT_EQ(ORVEX2_COM_HasSecondaryModule(0, 0, &hasHead), 0);
    EXPECT_EQ(hasHead, 0);
    EXPECT_EQ(ORVEX2_COM_HasSecondaryModule(0, 300, &hasHead), -9009);
    int slot = 0;
    uint8_t b = 0;
    EXPECT_EQ(ORVEX2_FWR_GetModuleInfoByMapIdx(0, count, &slot, &b, &b, &b), -9910);
    EXPECT_EQ(ORVEX2_FWR_GetModuleInfoByMapIdx(0, -1, &slot, &b, &b, &b), -9910);
}

TEST_F(MapTest, SmallFrame) {
    auto d = sim::DeviceDescription::demo();
    d.frame = 'S';
    d.backplane.type = "BKPS";
    d.modules[2].slot = 300;
    AddDevice(d);
    Open(0);
    int count = 0;
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    EXPECT_EQ(TypeAt(-1), 0xC0);
    EXPECT_EQ(TypeAt(300), 0x70);
    EXPECT_EQ(TypeAt(400), -9008);
    char text[ORVEX2_SLOT_PATH_TEXT_SIZE] = {};
    EXPECT_EQ(ORVEX2_COM_Slot2PathString(0, 215, text), 0);
    EXPECT_STREQ(text, "03,11,64");
}

TEST_F(MapTest, UptimeCountersByMapIndex) {
    OpenWithMap();
    std::set<uint32_t> totals;
    for (int k = 0; k < 6; ++k) {
        uint32_t total = 1, active = 1, scaled = 1;
        const int r = ORVEX2_FWR_GetUptimeInfoByMapIdx(0, k, &total, &active, &scaled);
        if (InfoOf(0, k).uptime) {
            EXPECT_EQ(r, 0) << k;
            totals.insert(total);
        } else {
            EXPECT_EQ(r, -2015) << k;
            EXPECT_EQ(total + active + scaled, 0u);
        }
    }
    EXPECT_TRUE(totals.count(918000));
    EXPECT_TRUE(totals.count(402000));
}

TEST_F(MapTest, ThirtyFiveByteMapGivesTwoEntries) {
    sim::Device& d = AddDevice();
    Open(0);
    const uint8_t length[2] = {0x00, 35};
    d.pokeControllerMemory(sim::fw::kMapLength, length);
    int count = 0;
    EXPECT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(TypeAt(0), 0x40);
    EXPECT_EQ(TypeAt(100), -9009);
}

// A map length below one entry leaves the map without a backplane: what asks for it by slot -1
// is told the slot is not in use, the support text is still made.
TEST_F(MapTest, AMapWithoutEntriesHasNoBackplane) {
    sim::Device& d = AddDevice();
    Open(0);
    const uint8_t length[2] = {0x00, 16};
    d.pokeControllerMemory(sim::fw::kMapLength, length);
    int count = -1;
    EXPECT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), -9007);
    EXPECT_EQ(count, 0);
    char serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
    EXPECT_EQ(ORVEX2_COM_GetSerialNumber(0, -1, 1, serial), -9009);
    EXPECT_EQ(TypeAt(-1), -9009);
    std::vector<char> text(0x40001);
    EXPECT_EQ(ORVEX2_FWR_CreateSupportRequestText(0, "", "", 0, int(text.size()), text.data()), 0);
}

TEST_F(MapTest, PathBeyondTheFrameIsKeptOutOfTheSlotTables) {
    auto desc = sim::DeviceDescription::demo();
    sim::ModuleDescription m;
    m.slot = 600;  // path 0x31,0,0: multiplexer 0xE6, channel 1
    m.type = "HDX";
    m.serial = "HDX-00000600";
    desc.modules.push_back(m);
    sim::Device& d = AddDevice(desc);
    Open(0);
    // The firmware reports channel 5 of 0xE6: the selection reaches the same channel, the slot
    // rule gives 600 + 400 = 1000, beyond the tables.
    const uint8_t path[3] = {0x35, 0x00, 0x00};
    d.pokeControllerMemory(uint16_t(sim::fw::kMapTable + 17 * 6), path);
    int count = 0;
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(InfoOf(0, 6).slot, 0);
    EXPECT_EQ(TypeAt(600), -9009);
    for (int s = 0; s < kSlotTableSize; ++s) EXPECT_NE(DeviceStates[0].PrimarySlotTable[s], 6) << s;
}

TEST_F(MapTest, MapWithoutControllerIsStillUsable) {
    auto d = sim::DeviceDescription::demo();
    d.modules.erase(d.modules.begin());
    AddDevice(d);
    Open(0);
    int count = 0;
    EXPECT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), -9007);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(TypeAt(100), 0x70);
    uint8_t locked = 0;
    EXPECT_EQ(ORVEX2_KGD_GetLaserLocked(0, 100, &locked), -9010);
}

// The table lengths and pointers come with the controller's words (version to working mode);
// when that read fails, the map reading reads them apart. A failed read of them or of a table is
// reported and leaves no map.
TEST_F(MapTest, FailedTableReadsAreReportedAndLeaveNoMap) {
    sim::Device& d = AddDevice();
    Open(0);
    int count = 0;
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    using Reads = std::vector<uint16_t>;
    const Reads failing[] = {{sim::fw::kVersion, sim::fw::kMapLength},
                             {sim::fw::kVersion, sim::fw::kTimerLength},
                             {sim::fw::kVersion, sim::fw::kMapAddress},
                             {sim::fw::kMapTable}};
    for (const Reads& reads : failing) {
        SCOPED_TRACE(testing::Message() << std::hex << reads.back());
        for (uint16_t address : reads) d.faults().stallNth(1, {0xC0, sim::kFirmwareMemory, address, std::nullopt});
        count = -1;
        EXPECT_NE(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
        EXPECT_EQ(count, -1);
        EXPECT_EQ(TypeAt(0), -9020);
        d.faults().clear();
    }
    // The controller's words alone failing costs the map nothing.
    d.faults().stallNth(1, {0xC0, sim::kFirmwareMemory, sim::fw::kVersion, std::nullopt});
    EXPECT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    EXPECT_EQ(TypeAt(0), 0x40);
    d.faults().clear();
    EXPECT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    EXPECT_EQ(TypeAt(0), 0x40);
}

TEST_F(MapTest, BrokenCommandListRefusesTheMap) {
    sim::Device& d = AddDevice();
    Open(0);
    sim::Memory* mem = d.memory(100);
    ASSERT_NE(mem, nullptr);
    // One command whose data count runs past its entry.
    auto bytes = mem->bytes();
    bytes[0x11] = 1;
    bytes[0x12] = 5;
    bytes[0x13] = 0;
    bytes[0x14] = 5;
    bytes[0x15] = 0x30;
    bytes[0x16] = 9;
    int count = 0;
    EXPECT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), -2101);
    EXPECT_EQ(TypeAt(0), -9020);
}

TEST_F(MapTest, FreeModuleMapDropsTheMap) {
    OpenWithMap();
    EXPECT_EQ(ORVEX2_FWR_FreeModuleMap(0), 0);
    EXPECT_EQ(TypeAt(0), -9020);
    EXPECT_EQ(TypeAt(-1), -9020);
    EXPECT_EQ(ORVEX2_FWR_FreeModuleMap(5), -9006);
    int count = 0;
    EXPECT_EQ(ORVEX2_FWR_GetModuleMap(5, 0, &count), -9006);
}

// ---- restart ----------------------------------------------------------------------------

struct RestartCase {
    int windowMs;
    int answer;  // how the device fails while it restarts
    int polls;   // version reads until the wait ends
    int result;  // of the map reading: 0 once the firmware answers
};

class RestartTest : public testsupport::SimFixture, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartTest, PollsTheVersionUntilTheFirmwareAnswers) {
    const RestartCase c = GetParam();
    sim::Device& d = AddDevice();
    Open(0);
    d.setRestartWindow(std::chrono::milliseconds(c.windowMs), c.answer);
    const size_t startsBefore = d.startCount();
    const uint64_t before = clock_.slept();
    int count = 0;
    const int r = ORVEX2_FWR_GetModuleMap(0, 1, &count);
    EXPECT_EQ(clock_.slept() - before, uint64_t(c.polls) * 200);
    EXPECT_EQ(r, c.result);
    if (c.result == 0) {
        EXPECT_EQ(count, 6);
        EXPECT_EQ(d.startCount(), startsBefore + 1);
    } else {
        EXPECT_EQ(TypeAt(0), -9020);
    }
}

// A device that is not there during its restart is gone: the wait ends with the first poll.
INSTANTIATE_TEST_SUITE_P(Windows, RestartTest,
                         ::testing::Values(RestartCase{0, sim::kTimeout, 1, 0}, RestartCase{1000, sim::kTimeout, 5, 0},
                                           RestartCase{1001, sim::kStall, 6, 0},
                                           RestartCase{1500, sim::kNoDevice, 1, err::kUsbNoDevice},
                                           RestartCase{40200, sim::kTimeout, 201, 0},
                                           RestartCase{40201, sim::kTimeout, 201, err::kUsbIoctl}));

// A silent device whose every transfer costs the caller its control time-out, on the
// library's virtual clock, as a real silent device does.
class RestartCeilingTest : public testsupport::SimFixture {
protected:
    void SetUp() override {
        unit_.device.setClock(linked_);
        unit_.model.timeoutClock = &clock_;
        standin::AddDevice(unit_.model);
        Open(0);
    }
    testsupport::SimUnit unit_{sim::DeviceDescription::demo()};
};

TEST_F(RestartCeilingTest, ASilentDeviceEndsTheWaitByItsDeadline) {
    unit_.device.setRestartWindow(std::chrono::seconds(600));
    unit_.model.vendorTimeouts.clear();
    const uint64_t before = clock_.nowMs();
    int count = 0;
    EXPECT_EQ(ORVEX2_FWR_GetModuleMap(0, 1, &count), err::kUsbIoctl);
    // Each poll without a deadline would wait out 5 s: about 1045 s in all.
    const uint64_t took = clock_.nowMs() - before;
    EXPECT_GE(took, kRestartWaitMs);
    EXPECT_LE(took, kRestartWaitMs + kRestartPollTimeoutMs);
    // After the restart request (under its own long time-out) every poll waits its short
    // time-out, not the control pipe's 5 s, and the control pipe gets its own back.
    const auto& t = unit_.model.vendorTimeouts;
    const auto restart = std::find(t.begin(), t.end(), 20000u);
    ASSERT_NE(restart, t.end());
    ASSERT_GE(t.end() - restart, 3);
    EXPECT_TRUE(std::all_of(restart + 1, t.end(), [](uint32_t ms) { return ms == kRestartPollTimeoutMs; }));
    EXPECT_EQ(TypeAt(0), -9020);
    ORVEX2_FWR_GetModuleMap(0, 0, &count);
    EXPECT_EQ(unit_.model.vendorTimeouts.back(), 5000u);
}

TEST_F(RestartCeilingTest, AGoneDeviceEndsTheWaitAtOnce) {
    unit_.device.unplug();
    const uint64_t before = clock_.nowMs();
    int count = 0;
    EXPECT_EQ(ORVEX2_FWR_GetModuleMap(0, 1, &count), err::kUsbNoDevice);
    EXPECT_LE(clock_.nowMs() - before, kRestartPollMs);
}

TEST_F(MapTest, VolatileModeHeldFromBeforeRestartsEvenWithoutAModeWord) {
    auto desc = sim::DeviceDescription::demo();
    desc.firmwareVersion = 0x0105;
    desc.firmwareBuild = 419;  // keeps no mode word: the refresh finds mode 0
    sim::Device& d = OpenWithMap(desc);
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    const size_t starts = d.startCount();
    int count = 0;
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    EXPECT_EQ(d.startCount(), starts + 1);
    int mode = -1;
    EXPECT_EQ(ORVEX2_FWR_GetWorkingMode(0, &mode), 0);
    EXPECT_EQ(mode, 0);
    // Mode 0 now: the next reading does not restart.
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    EXPECT_EQ(d.startCount(), starts + 1);
}

TEST_F(MapTest, ModeWordReadFromTheFirmwareRestartsAndIsClearedByIt) {
    sim::Device& d = OpenWithMap();
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 1), 0);
    EXPECT_EQ(d.workingModeWord(), 1);
    const size_t starts = d.startCount();
    int count = 0;
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    EXPECT_EQ(d.startCount(), starts + 1);
    EXPECT_EQ(d.workingModeWord(), 0);
    int mode = -1;
    EXPECT_EQ(ORVEX2_FWR_GetWorkingMode(0, &mode), 0);
    EXPECT_EQ(mode, 0);
}

}  // namespace
}  // namespace coretest
