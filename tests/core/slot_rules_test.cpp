// Slot numbers of multiplexer paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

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

}  // namespace
