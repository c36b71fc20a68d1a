// The core's table of module dumps: the families fill it through the start-up, and the core
// dispatches by module type alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "core/startup.h"
#include "core/support_dumps.h"

namespace {

TEST(DumpTable, TheStartUpEntersEveryFamilyWithADump) {
    EnsureLibInit();
    // Controller and tester, pulse waveform, selector, pump, delay oscillator, temperature and
    // bias, the two visible lasers, the three-wavelength laser.
    const std::set<int> dumped = {0x40, 0x42, 0x43, 0x44, 0x45, 0x51, 0x61, 0x72, 0x73, 0x74};
    for (int type = 0; type < 256; ++type)
        EXPECT_EQ(support::DumpOf(uint8_t(type)) != nullptr, dumped.count(type) == 1) << std::hex << type;
}

int gCalls = 0;
int CountingDump(support::Text& t, int, int, int, uint8_t type, bool) {
    ++gCalls;
    return t.Format("type %02X", type);
}

TEST(DumpTable, DispatchesByTypeAndWritesNothingForTypesWithoutRow) {
    EnsureLibInit();
    const support::ModuleDump kept = support::DumpOf(0x70);
    support::RegisterModuleDump(0x70, CountingDump);
    char buffer[64] = "";
    support::Text t(buffer, sizeof buffer, "\n");
    EXPECT_EQ(support::AppendModuleDump(t, 0, 0, 1, 0x70, false), 0);
    EXPECT_EQ(support::AppendModuleDump(t, 0, 0, 1, 0x71, false), 0);
    support::RegisterModuleDump(0x70, kept);
    EXPECT_EQ(gCalls, 1);
    EXPECT_STREQ(buffer, "type 70");
}

}  // namespace
