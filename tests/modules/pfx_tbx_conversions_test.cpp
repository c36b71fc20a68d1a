// The families' conversions and tables on their own, as tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "modules/pfx/pfx_worker.h"
#include "modules/tbx/tbx_worker.h"

namespace {

using tbx::Point;

TEST(TbxTable, UsableNeedsTwoPointsRisingInBothColumns) {
    struct Case {
        std::vector<Point> table;
        bool usable;
    } cases[] = {
        {{}, false},
        {{{150, 0x100}}, false},
        {{{150, 0x100}, {550, 0xF00}}, true},
        {{{150, 0x100}, {150, 0xF00}}, false},  // equal user values
        {{{150, 0x100}, {550, 0x100}}, false},  // equal codes
        {{{550, 0x100}, {150, 0xF00}}, false},
        {{{0, 0}, {500, 0x600}, {400, 0xFFF}}, false},
        {{{0, 0}, {500, 0x600}, {1000, 0xFFF}}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(tbx::TableUsable(c.table), c.usable) << c.table.size() << " points";
}

TEST(TbxTable, ConversionsBothWaysAndOutside) {
    const std::vector<Point> t = {{150, 0x100}, {550, 0xF00}};
    struct Case {
        int value;
        int code;
    } cases[] = {
        {350, 0x800}, {150, 0x100}, {550, 0xF00},
        {250, 0x480},   // 256 + 100/400 x 3584
        {600, 0x10C0},  // extrapolated from the last segment
        {100, -191},    // and from the first
    };
    for (const Case& c : cases) EXPECT_EQ(tbx::ValueToCode(t, c.value), c.code) << c.value;
    EXPECT_EQ(tbx::CodeToValue(t, 0x800), 350);
    EXPECT_EQ(tbx::CodeToValue(t, 0x050), 130);  // below the first point
    EXPECT_EQ(tbx::CodeToValue(t, 0xFFF), 578);
    // Three points: the segment is chosen by the column converted from.
    const std::vector<Point> bias = {{0, 0x000}, {500, 0x600}, {1000, 0xFFF}};
    EXPECT_EQ(tbx::CodeToValue(bias, 0x300), 250);
    EXPECT_EQ(tbx::CodeToValue(bias, 0xB00), 750);
    EXPECT_EQ(tbx::ValueToCode(bias, 750), 0xB00);
}

TEST(PfxInterpolation, PointsTable) {
    // user value, code pairs
    const std::vector<uint16_t> line = {0, 0x100, 1000, 0xF00};
    const std::vector<uint16_t> three = {0, 0, 500, 0x400, 1000, 0xC00};
    const std::vector<uint16_t> flat = {0, 0x100, 500, 0x300, 500, 0x500, 1000, 0x900};
    const std::vector<uint16_t> shortOfRange = {0, 0x100, 800, 0xD00};
    struct Case {
        const std::vector<uint16_t>* table;
        int v;
        int code;
    } cases[] = {
        {&line, 500, 0x800}, {&line, 0, 0x100}, {&line, 1000, 0xF00},
        {&three, 500, 0x400}, {&three, 750, 0x800},
        {&flat, 500, 0x300},           // the first point at or above 500 ends the segment
        {&shortOfRange, 900, 0xD00},   // above the last point: its code
        {&shortOfRange, 800, 0xD00},
    };
    for (const Case& c : cases) EXPECT_EQ(pfx::Interpolate(*c.table, c.v), c.code) << c.v;
    // Two points at the same user value: the middle of their codes.
    const std::vector<uint16_t> same = {0, 0x100, 0, 0x300};
    EXPECT_EQ(pfx::Interpolate(same, 0), 0x200);
    // Fewer than two points: the value itself, held within 12 bits.
    EXPECT_EQ(pfx::Interpolate(std::vector<uint16_t>{}, 700), 700);
    EXPECT_EQ(pfx::Interpolate(std::vector<uint16_t>{0, 5}, 5000), 0xFFF);
    // A code that would leave the DAC's range is held at its end, not wrapped.
    const std::vector<uint16_t> steep = {100, 0x000, 200, 0x800};
    EXPECT_EQ(pfx::Interpolate(steep, 0), 0);
}

TEST(PfxInterpolation, DelayCodes) {
    const std::vector<uint16_t> points = {0, 500, 1000};
    const std::vector<uint16_t> codes = {100, 300, 900};
    struct Case {
        int v;
        int code;
    } cases[] = {{750, 600}, {0, 100}, {250, 200}, {500, 300}, {1000, 900}, {1200, 900}};
    for (const Case& c : cases) EXPECT_EQ(pfx::DelayCode(points, codes, c.v), c.code) << c.v;
    EXPECT_EQ(pfx::DelayCode(std::vector<uint16_t>{500}, std::vector<uint16_t>{42}, 900), 42);
    // Signed codes below 0 are held at 0.
    const std::vector<uint16_t> negative = {uint16_t(-300), uint16_t(-100)};
    EXPECT_EQ(pfx::DelayCode(points, negative, 0), 0);
    // Equal neighbouring points take the middle of their codes.
    const std::vector<uint16_t> twin = {0, 0, 1000};
    EXPECT_EQ(pfx::DelayCode(twin, codes, 0), 200);
}

TEST(PfxInterpolation, DacBytesKeepTheCommand) {
    uint8_t data[3] = {0x04, 0x7A, 0xBC};
    pfx::PutDacCode(data, 0x258);
    EXPECT_EQ(data[0], 0x04);
    EXPECT_EQ(data[1], 0x72);
    EXPECT_EQ(data[2], 0x58);
}

TEST(PfxTables, ThirtyThreeTagsEachFoundByName) {
    std::set<std::string> tags;
    for (int i = 0; i < pfx::kTableCount; ++i) {
        const pfx::TableSpec& t = pfx::Tables()[size_t(i)];
        tags.insert(t.tag);
        EXPECT_EQ(pfx::TableIndexOf(t.tag), i) << t.tag;
        EXPECT_EQ(t.elementSize, (t.kind >= pfx::Kind::Amplitude && t.kind <= pfx::Kind::RampSlew) ? 4 : 2) << t.tag;
    }
    EXPECT_EQ(tags.size(), 33u);
    struct Case {
        pfx::Kind kind;
        int curve, range;
        const char* tag;
        int row;
    } cases[] = {
        {pfx::Kind::RangeNs, 1, 0, "TaW1TRng", pfx::kRangeCount},
        {pfx::Kind::StartValue, 2, 0, "TaW2TStw", pfx::kRangeCount},
        {pfx::Kind::Dynamics, 2, 0, "TaW2PDyn", pfx::kAmplitudePoints},
        {pfx::Kind::RampSlew, 1, 0, "TaW1RSlr", pfx::kSlewPoints},
        {pfx::Kind::DelayPoints, 1, 2, "TaPmlDly2", pfx::kDelayPoints0 + 2},
        {pfx::Kind::PulseDelay, 1, 1, "TaW1PDly1", pfx::kDelayPoints0 + 1},
        {pfx::Kind::RampDelay, 2, 0, "TaW2RDly0", pfx::kDelayPoints0},
        {pfx::Kind::StopDelay, 2, 2, "TaW2SDly2", pfx::kDelayPoints0 + 2},
    };
    for (const Case& c : cases) {
        const pfx::TableSpec& t = pfx::Tables()[size_t(pfx::TableIndex(c.kind, c.curve, c.range))];
        EXPECT_STREQ(t.tag, c.tag);
        EXPECT_EQ(t.countRow, c.row) << c.tag;
    }
    EXPECT_EQ(pfx::TableIndexOf("TaW1PAm"), -1);  // names compare in full
    EXPECT_EQ(pfx::TableIndexOf("TaW3PAmp"), -1);
}

}  // namespace
