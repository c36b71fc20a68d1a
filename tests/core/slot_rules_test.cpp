// Slot numbers of multiplexer paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "core/device_state.h"
#include "core/paths.h"

namespace {

struct SlotCase {
    uint8_t path[kPathLength];
    int16_t slot;
};

const SlotCase kSlotCases[] = {
    {{0x00, 0x00, 0x00}, 0},
    {{0x01, 0x00, 0x00}, 0},
    {{0x02, 0x00, 0x00}, 100},
    {{0x04, 0x00, 0x00}, 300},
    {{0x21, 0x12, 0x00}, 220},
    {{0x24, 0x14, 0x00}, 540},
    {{0x31, 0x51, 0x63}, 654},
    {{0x31, 0x54, 0x64}, 685},
    {{0x34, 0x54, 0x74}, 989},  // the highest slot of a large frame
    {{0x04, 0x54, 0x74}, 389},  // the highest slot of a small frame
    {{0x01, 0x41, 0x00}, 0},    // 0xE8 at level 2 counts units
    {{0x01, 0x42, 0x00}, 1},
    {{0x01, 0x62, 0x00}, 3},    // 0xEC channel 2
    {{0x01, 0x11, 0x41}, 10},   // 0xE2 channel 1, then 0xE8 channel 1
    {{0x10, 0x00, 0x00}, 0},    // 0xE2 at level 1 adds nothing
    {{0x01, 0x20, 0x00}, 0},    // 0xE4 at level 2 adds nothing
    {{0x01, 0x10, 0x00}, 10},   // a multiplexer without channel counts as its first channel
    {{0x01, 0x12, 0x12}, 20},   // 0xE2 at level 3 adds nothing
    {{0x37, 0x57, 0x77}, 1322}, // channel bits above 4 from a damaged map: beyond the tables
};

TEST(PathToSlotId, TableOfPaths) {
    for (const SlotCase& c : kSlotCases) {
        char name[16];
        std::snprintf(name, sizeof name, "%02X,%02X,%02X", c.path[0], c.path[1], c.path[2]);
        EXPECT_EQ(PathToSlotId(c.path), c.slot) << "path " << name;
    }
}

TEST(PathToSlotId, MuxAddressOfAPathByte) {
    EXPECT_EQ(MuxAddressOf(0x01), 0xE0);
    EXPECT_EQ(MuxAddressOf(0x24), 0xE4);
    EXPECT_EQ(MuxAddressOf(0x50), 0xEA);
    EXPECT_EQ(MuxAddressOf(0xF3), 0xEE);  // bit 7 is not part of the number
}

// Slot numbers against a device's slot tables: the frame's range, the tens digit, unused slots.
struct SlotRuleCase {
    char frame;
    int slot;
    int result;
    int16_t mapIdx;  // what the caller's map index holds afterwards
};

const SlotRuleCase kSlotRules[] = {
    {'L', -1, 0, 0},          // the backplane: no table is read
    {'L', 189, 0, 7},
    {'L', 989, 0, 9},
    {'S', 989, -9008, 99},
    {'L', 90, -9008, 99},
    {'L', 190, -9008, 99},
    {'S', 400, -9008, 99},
    {'L', 400, 0, 4},
    {0, 400, 0, 4},           // a frame not probed yet counts as large
    {'S', 389, 0, 3},
    {'L', 500, -9009, -1},    // unused: the -1 of the table is handed out
    {'L', -2, -9008, 99},
    {'L', 1000, -9008, 99},
};

TEST(SlotToMapIdx, TableOfSlots) {
    DeviceState& state = DeviceStates[5];
    state.ClearMap();
    state.MapPresent = 1;
    state.ModuleTypes.assign(10, 0xFF);  // a map of ten entries
    state.PrimarySlotTable[189] = 7;
    state.PrimarySlotTable[989] = 9;
    state.PrimarySlotTable[400] = 4;
    state.PrimarySlotTable[389] = 3;
    for (const SlotRuleCase& c : kSlotRules) {
        state.FrameType = c.frame;
        int16_t mapIdx = 99;
        EXPECT_EQ(SlotToMapIdx(5, c.slot, 1, &mapIdx), c.result) << "frame " << c.frame << " slot " << c.slot;
        EXPECT_EQ(mapIdx, c.mapIdx) << "frame " << c.frame << " slot " << c.slot;
    }
    state.SecondarySlotTable[189] = 8;
    int16_t mapIdx = 99;
    EXPECT_EQ(SlotToMapIdx(5, 189, 0, &mapIdx), 0);
    EXPECT_EQ(mapIdx, 8);
    // A damaged map without entries has no backplane either.
    state.ModuleTypes.clear();
    mapIdx = 99;
    EXPECT_EQ(SlotToMapIdx(5, -1, 1, &mapIdx), -9009);
    EXPECT_EQ(mapIdx, 99);
    state.ClearMap();
    state.FrameType = 0;
    EXPECT_EQ(SlotToMapIdx(5, -1, 1, &mapIdx), -9020);  // no map: the backplane neither
    EXPECT_EQ(SlotToMapIdx(5, 189, 1, &mapIdx), -9020);
}

}  // namespace
