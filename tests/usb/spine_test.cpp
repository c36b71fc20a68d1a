// Start-up, device table, slot lookup, the export frame, result mapping and the clock.
#include <gtest/gtest.h>

#include <cstring>

#include "core/clock.h"
#include "core/device_state.h"
#include "core/device_table.h"
#include "core/export_frame.h"
#include "core/startup.h"
#include "usb/usb_layer.h"

namespace {

// Leaves every device free and without a map.
class Spine : public ::testing::Test {
protected:
    // The start-up frees the whole device table, and CheckDeviceIdx triggers it when it has not
    // run yet. Running it here keeps it from wiping what a test has set up.
    void SetUp() override { EnsureLibInit(); }
    // The table and the states are globals shared by all tests of the process, so a device left
    // open or with a map would change the results of later tests.
    void TearDown() override {
        for (int dev = 0; dev < kDeviceCount; ++dev) {
            DeviceTable[dev] = -1;
            DeviceStates[dev].ClearMap();
            DeviceStates[dev].FrameType = 0;
        }
    }
    // Device dev open with a map: the backplane, then one module per (slot, type).
    static void GiveMap(int dev, char frame, std::initializer_list<std::pair<int, uint8_t>> modules) {
        // An open device's entry holds its own index; -1 marks a free one.
        DeviceTable[dev] = dev;
        DeviceState& s = DeviceStates[dev];
        s.ClearMap();
        s.FrameType = frame;
        s.MapPresent = 1;
        // The backplane takes map index 0, so the first module gets index 1.
        s.ModuleTypes = {0xC8};
        for (auto [slot, type] : modules) {
            // The size is read before the type is appended, so it is the index the module is about
            // to get: {0, 0x40} then {100, 0x70} puts 1 at slot 0 and 2 at slot 100. Only the
            // primary table is filled; tests that need the secondary one write it themselves.
            s.PrimarySlotTable[slot] = static_cast<int16_t>(s.ModuleTypes.size());
            s.ModuleTypes.push_back(type);
        }
    }
};

TEST(StartUp, RunsOnceAndFreesTheTable) {
    // The start-up happens once per process, so this test can only observe it when no earlier test
    // has triggered it.
    if (LibInitialised()) GTEST_SKIP() << "the start-up already ran in this process";
    std::strcpy(ProductText[3], "left over");
    DeviceTable[2] = 2;
    int checked = -5;
    // Entry 2 was set just above and would pass the check as it stands. The answer -9006 shows
    // that the start-up freed the table before the entry was read.
    EXPECT_EQ(CheckDeviceIdx(2, &checked), -9006);  // the check starts the library first
    EXPECT_TRUE(LibInitialised());
    EXPECT_STREQ(ProductText[3], "");
    for (int dev = 0; dev < kDeviceCount; ++dev) EXPECT_EQ(DeviceTable[dev], -1);
    // A failed check leaves the output as it was.
    EXPECT_EQ(checked, -5);
    // Later calls change nothing.
    DeviceTable[2] = 2;
    LibInit();
    EXPECT_EQ(DeviceTable[2], 2);
    DeviceTable[2] = -1;
    // The WinUSB slots stayed: this program keeps them.
    EXPECT_EQ(Usb.Wine, 0);
}

// A free index within the range, such as 4, gets the same code as one outside it. The output
// receives the index only on success; -77 shows that it was not touched.
TEST_F(Spine, CheckDeviceIdx) {
    DeviceTable[5] = 5;
    struct {
        int dev;
        int result;
    } cases[] = {{5, 0}, {4, -9006}, {-1, -9006}, {8, -9006}, {-2147483647 - 1, -9006}};
    for (auto c : cases) {
        SCOPED_TRACE(c.dev);
        int checked = -77;
        EXPECT_EQ(CheckDeviceIdx(c.dev, &checked), c.result);
        EXPECT_EQ(checked, c.result == 0 ? c.dev : -77);
    }
}

struct SlotCase {
    // 'L' is the large frame and 'S' the small one; '\0' means not detected yet.
    char frame;
    int slot;
    int primary;
    int result;
    int16_t mapIdx;  // expected when the table was read or the backplane named; else untouched (99)
};

// A frame of '\0' is printed as '-', which keeps a null byte out of the message.
void PrintTo(const SlotCase& c, std::ostream* os) {
    *os << "frame '" << (c.frame ? c.frame : '-') << "' slot " << c.slot << (c.primary ? " primary" : " secondary");
}

class Slots : public Spine, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(Slots, ToMapIndex) {
    const SlotCase& c = GetParam();
    // The modules get map indexes 1 to 6 in this order, so slot 189 is expected to give 3 and slot
    // 989 to give 6.
    GiveMap(1, c.frame, {{0, 0x40}, {100, 0x70}, {189, 0x61}, {389, 0x50}, {400, 0x70}, {989, 0x71}});
    // The map has only indexes 0 to 6, so a result of 7 can come from nowhere but the secondary
    // table.
    DeviceStates[1].SecondarySlotTable[100] = 7;
    int16_t idx = 99;
    EXPECT_EQ(SlotToMapIdx(1, c.slot, c.primary, &idx), c.result);
    EXPECT_EQ(idx, c.mapIdx);
}

// The last two digits of a slot may run up to 89: 189 passes, while 90, 190 and 990 do not. The
// small frame takes 389 but not 400. Slot -1 names the backplane and gives 0 without an entry in a
// table. A bad slot number leaves the output at 99, whereas an empty slot hands out the -1 read
// from the table.
INSTANTIATE_TEST_SUITE_P(
    Cases, Slots,
    ::testing::Values(SlotCase{'L', -1, 1, 0, 0}, SlotCase{'L', 0, 1, 0, 1}, SlotCase{'L', 100, 1, 0, 2},
                      SlotCase{'L', 100, 0, 0, 7},   // secondary table
                      SlotCase{'L', 189, 1, 0, 3}, SlotCase{'L', 989, 1, 0, 6}, SlotCase{'L', 400, 1, 0, 5},
                      SlotCase{'S', 389, 1, 0, 4}, SlotCase{'S', 400, 1, -9008, 99},
                      SlotCase{'\0', 989, 1, 0, 6},  // frame not detected yet: large
                      SlotCase{'L', 90, 1, -9008, 99}, SlotCase{'L', 190, 1, -9008, 99},
                      SlotCase{'L', 990, 1, -9008, 99}, SlotCase{'L', 1000, 1, -9008, 99},
                      SlotCase{'L', -2, 1, -9008, 99}, SlotCase{'L', -100, 1, -9008, 99},
                      SlotCase{'L', 200, 1, -9009, -1},  // empty slot: -1 written all the same
                      SlotCase{'L', 0, 0, -9009, -1}));

// The missing map is reported before the slot is looked at, so even -1 and 5000 get -9020. The
// device index is checked earlier still, which is why -1 and 8 give -9006 below.
TEST_F(Spine, WithoutAMapEverySlotFails) {
    DeviceTable[0] = 0;
    for (int slot : {-1, 0, 100, 5000}) {
        int16_t idx = 99;
        EXPECT_EQ(SlotToMapIdx(0, slot, 1, &idx), -9020);
        EXPECT_EQ(idx, 99);
    }
    int16_t idx;
    EXPECT_EQ(SlotToMapIdx(-1, 0, 1, &idx), -9006);
    EXPECT_EQ(SlotToMapIdx(8, 0, 1, &idx), -9006);
}

// The frame's checks in order: the first failing one answers, and the body never runs then.
struct FrameCase {
    // Serves as the printed description and, with its blanks replaced, as the test's name, so each
    // text must be unique and use only letters, digits and blanks.
    const char* what;
    int dev;
    int slot;
    bool open;
    bool map;
    int result;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.what; }

class ExportFrame : public Spine, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(ExportFrame, ChecksInOrder) {
    const FrameCase& c = GetParam();
    if (c.map) GiveMap(2, 'S', {{0, 0x40}, {100, 0x70}, {200, 0x73}, {300, 0x72}});
    // Must follow GiveMap, which marks the device as open; the cases with a map on a closed device
    // need the entry set back to -1.
    DeviceTable[2] = c.open ? 2 : -1;
    int calls = 0;
    int16_t seen = -99;
    int r = SlotExport(c.dev, c.slot, family::HDX, [&](int16_t idx) -> int16_t {
        ++calls;
        seen = idx;
        // A code that none of the frame's checks gives, so this result means that the body ran and
        // its value was passed on.
        return -6001;
    });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(calls, c.result == -6001 ? 1 : 0);
    if (calls) {
        // Slot 100 holds the second module given, after the backplane at 0 and slot 0's module at
        // 1.
        EXPECT_EQ(seen, 2);
    }
}

// The "before" cases break two rules at once, and the expected code shows which check comes first:
// slot 90 on a closed device gives -9006, on an open one without a map -9020.
INSTANTIATE_TEST_SUITE_P(Cases, ExportFrame,
                         ::testing::Values(FrameCase{"body runs", 2, 100, true, true, -6001},
                                           FrameCase{"index above 7", 8, 100, true, true, -9006},
                                           FrameCase{"negative index", -1, 100, true, true, -9006},
                                           FrameCase{"closed before no map", 2, 100, false, false, -9006},
                                           FrameCase{"closed before bad slot", 2, 90, false, true, -9006},
                                           FrameCase{"no map before bad slot", 2, 90, true, false, -9020},
                                           FrameCase{"no map for the backplane", 2, -1, true, false, -9020},
                                           FrameCase{"bad slot before type", 2, 400, true, true, -9008},
                                           FrameCase{"empty slot before type", 2, 250, true, true, -9009},
                                           FrameCase{"wrong type", 2, 0, true, true, -9012},
                                           FrameCase{"backplane is no module", 2, -1, true, true, -9012}),
                         [](const auto& info) {
                             // GoogleTest does not allow blanks in a test name, so they become
                             // underscores.
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

// This family takes 0x72 and 0x73; 0x70 gives its single wrong-type code.
TEST_F(Spine, FamiliesWithTwoTypesAcceptEither) {
    GiveMap(3, 'L', {{100, 0x72}, {200, 0x73}, {300, 0x70}});
    auto call = [](int slot) { return SlotExport(3, slot, family::KYR_DOV, [](int16_t) -> int16_t { return 0; }); };
    EXPECT_EQ(call(100), 0);
    EXPECT_EQ(call(200), 0);
    EXPECT_EQ(call(300), -9023);
}

TEST_F(Spine, EveryFamilyHasItsWrongTypeCode) {
    struct {
        const Family& family;
        uint8_t type;
        int wrong;
    } cases[] = {{family::KGD, 0x40, -9010},     {family::CKG, 0x50, -9011}, {family::HDX, 0x70, -9012},
                 {family::NHX, 0x60, -9013},     {family::PFX, 0x43, -9014}, {family::TRX, 0x71, -9015},
                 {family::BPX, 0x44, -9016},     {family::AGX, 0x45, -9017}, {family::CKGX, 0x51, -9019},
                 {family::TBX, 0x61, -9022},     {family::SLV, 0x74, -9024}, {family::KYR_DOV, 0x73, -9023}};
    // Slot 100 holds the family's own type and slot 200 a type that none of the listed families
    // takes. GiveMap clears the old map first, so device 4 can be used again for each family.
    for (const auto& c : cases) {
        GiveMap(4, 'L', {{100, c.type}, {200, 0x88}});
        auto ok = [](int16_t) -> int16_t { return 0; };
        EXPECT_EQ(SlotExport(4, 100, c.family, ok), 0);
        EXPECT_EQ(SlotExport(4, 200, c.family, ok), c.wrong);
    }
}

TEST_F(Spine, CommonExportsTakeAnyTypeAndEitherTable) {
    GiveMap(0, 'L', {{100, 0x70}});
    // The map ends at index 1, so a 5 seen by the body can only come from the secondary table.
    DeviceStates[0].SecondarySlotTable[100] = 5;
    int16_t seen = -1;
    auto body = [&](int16_t idx) -> int16_t {
        seen = idx;
        return 0;
    };
    EXPECT_EQ(CommonSlotExport(0, 100, 1, body), 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(CommonSlotExport(0, 100, 0, body), 0);
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(CommonSlotExport(0, 200, 0, body), -9009);
}

TEST_F(Spine, WorkerResultsAreWidenedFrom16Bits) {
    GiveMap(0, 'L', {{100, 0x70}});
    // The sign must survive the widening to int: -3210 may not turn into 62326.
    EXPECT_EQ(SlotExport(0, 100, family::HDX, [](int16_t) { return int16_t(-3210); }), -3210);
    EXPECT_EQ(DeviceExport(0, [] { return int16_t(-2005); }), -2005);
    EXPECT_EQ(DeviceExport(1, [] { return int16_t(0); }), -9006);
    // A worker that hands back a wider value is cut to its 16-bit code.
    EXPECT_EQ(DeviceExport(0, [] { return 0x1FFFF; }), -1);
}

// Codes from -200 down to -248 are lowered by 3000, so -210 becomes -3210. Those from -249 to -299
// all become -3349. Values outside that band, such as -199, -300, 0 and 5, pass unchanged.
TEST(MapUsbError, Ranges) {
    struct {
        int in, out;
    } cases[] = {{-210, -3210}, {-200, -3200}, {-216, -3216}, {-248, -3248}, {-249, -3349}, {-260, -3349},
                 {-299, -3349}, {-300, -300},  {-199, -199},   {0, 0},         {-3006, -3006}, {5, 5}};
    for (auto c : cases) EXPECT_EQ(MapUsbError(c.in), c.out) << c.in;
}

TEST(Clock, AVirtualClockMakesLongWaitsInstant) {
    clk::VirtualClock virtualClock;
    {
        // The virtual clock is in force only within this block; leaving it brings the real clock
        // back.
        clk::ScopedClock scope(virtualClock);
        const uint64_t start = clk::NowMs();
        for (int i = 0; i < 201; ++i) clk::SleepMs(200);  // a restart's worth of polls
        // 201 sleeps of 200 ms make 40200 ms of virtual time, with no real waiting.
        EXPECT_EQ(clk::NowMs() - start, 40200u);
        EXPECT_EQ(virtualClock.sleeps(), 201);
    }
    // Back on the real clock, which does not run backwards.
    const uint64_t a = clk::NowMs();
    clk::SleepMs(0);
    EXPECT_GE(clk::NowMs(), a);
    // The count is still 201, so the sleep after the block went to the real clock.
    EXPECT_EQ(virtualClock.sleeps(), 201);
}

}  // namespace
