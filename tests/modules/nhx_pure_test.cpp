// The multi-laser driver's tables without a device: which table drives which channel, the
// sample points an interpolation accepts, and the interpolation with its clamp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/nhx/nhx_worker.h"
#include "orvex2_lib.h"

namespace {

// Calls the driver's pure functions with literal inputs and compares exact results. An address and
// selector pick a table number, sample points are vetted, and a target becomes a segment index
// with a fraction that is applied to a second table of codes. The interpolation steps are checked
// both apart and joined through At.
TEST(NhxTables, ChannelToTable) {
    // The mode flag matters only for selectors 1 and 2; 4 and 8 give the same delay table either
    // way. The delay numbers run against the selectors: on 0x1A, 4 gives PulsDelay2 and 8 gives
    // PulsDelay1.
    const struct {
        uint8_t device, selector;
        const char* pulsed;
        const char* continuous;
    } cases[] = {
        {0x1A, 1, "PulsPower1", "ContPower1"}, {0x1A, 2, "PulsPower2", "ContPower2"},
        {0x1A, 4, "PulsDelay2", "PulsDelay2"}, {0x1A, 8, "PulsDelay1", "PulsDelay1"},
        {0x1C, 1, "PulsPower3", "ContPower3"}, {0x1C, 2, "PulsPower4", "ContPower4"},
        {0x1C, 4, "PulsDelay4", "PulsDelay4"}, {0x1C, 8, "PulsDelay3", "PulsDelay3"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(nhx::TableTag(nhx::TableFor(c.device, c.selector, true)), c.pulsed);
        EXPECT_STREQ(nhx::TableTag(nhx::TableFor(c.device, c.selector, false)), c.continuous);
    }
    // Selectors match as whole values: 3 is not taken as 1 and 2 together.
    EXPECT_EQ(nhx::TableFor(0x1A, 3, true), -1);
    EXPECT_EQ(nhx::TableFor(0x1E, 1, false), -1);
    EXPECT_EQ(nhx::TableFor(0x70, 1, false), -1);
}

TEST(NhxTables, SamplePointsMustAscendFromZeroOn) {
    const struct {
        const char* what;
        std::vector<int16_t> points;
        bool usable;
    } cases[] = {
        {"none", {}, false},
        {"one point", {0}, false},
        {"two points", {0, 1000}, true},
        {"not from zero on", {-10, 500}, false},
        {"equal neighbours", {0, 500, 500, 1000}, false},
        {"falling", {0, 600, 500}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(nhx::SamplePointsUsable(c.points), c.usable) << c.what;
    std::vector<int16_t> many;
    // The last value is 126 x 7 = 882 and the extra one 889, so both lists ascend and only the
    // count of 128 can cause the refusal.
    for (int i = 0; i < 127; ++i) many.push_back(int16_t(i * 7));
    auto tooMany = many;
    tooMany.push_back(127 * 7);
    EXPECT_TRUE(nhx::SamplePointsUsable(many));
    EXPECT_FALSE(nhx::SamplePointsUsable(tooMany));
}

uint16_t At(const std::vector<int16_t>& points, const std::vector<int16_t>& table, int target) {
    return nhx::Interpolate(table, nhx::FindSegment(points, target));
}

TEST(NhxInterpolation, ThePointsOfTheTable) {
    const std::vector<int16_t> points = {0, 500, 1000}, table = {0, 2000, 4000};
    const auto quarter = nhx::FindSegment(points, 250);
    EXPECT_EQ(quarter.i, 0u);
    EXPECT_FLOAT_EQ(quarter.f, 0.5f);
    EXPECT_EQ(nhx::Interpolate(table, quarter), 1000);  // 1000.5 truncated
    // The last point belongs to the segment before it with fraction 1, so the upper entry used is
    // table[2], not one past the end.
    const auto full = nhx::FindSegment(points, 1000);
    EXPECT_EQ(full.i, 1u);
    EXPECT_FLOAT_EQ(full.f, 1.0f);
    EXPECT_EQ(nhx::Interpolate(table, full), 4000);
    EXPECT_EQ(At(points, table, 0), 0);
    EXPECT_EQ(At(points, table, 500), 2000);
    EXPECT_EQ(At(points, table, 750), 3000);
    EXPECT_EQ(At(points, {100, 101, 102}, 250), 101);  // 100.5 rounds up
    EXPECT_EQ(At(points, {100, 101, 102}, 1), 100);
}

TEST(NhxInterpolation, HeldAtTheEndsOfTheTable) {
    // Extrapolated, 0 % would give -874 here, a DAC value near full scale once cut to 12 bits.
    EXPECT_EQ(At({200, 1000}, {100, 4000}, 0), 100);
    // Above the last point: 5000, cut to 12 bits 904.
    EXPECT_EQ(At({0, 800}, {0, 4000}, 1000), 4000);
    // Table values outside the DAC's 12 bits.
    EXPECT_EQ(At({0, 1000}, {-100, 5000}, 0), 0);
    // The target sits on a sample point, so here the result itself has to be limited to 0..4095.
    EXPECT_EQ(At({0, 1000}, {-100, 5000}, 1000), 4095);
}

TEST(NhxDecode, HeadTypeTexts) {
    const struct {
        int type;
        const char* text;
        int code;
    } cases[] = {{0, "failure", 0}, {1, "4 x LED", 0}, {2, "4 x laser", 0}, {3, "unknown head type", -6503},
                 {-1, "unknown head type", -6503}};
    for (const auto& c : cases) {
        char text[ORVEX2_HEAD_TYPE_TEXT_SIZE] = "";
        // An unknown type still fills the text besides returning its code.
        EXPECT_EQ(ORVEX2_NHX_DecodeHeadType(c.type, text), c.code);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(NhxSettings, ByteOfTheMode) {
    // The modes differ in bit 7 alone: 0x57 | 0x80 = 0xD7.
    EXPECT_EQ(nhx::SettingsByte(false), 0x57);
    EXPECT_EQ(nhx::SettingsByte(true), 0xD7);
}

}  // namespace
