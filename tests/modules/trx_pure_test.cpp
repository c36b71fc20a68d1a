// The seed module's level conversions alone: rounding to the step grid, the level table in
// both directions, and tables the module data may get wrong.
#include <gtest/gtest.h>

#include <vector>

#include "modules/trx/trx_worker.h"

namespace {

using trx::LevelPoint;

// 10000 mV over 4000 codes make 2.5 mV per code, with 0 mV at code 2000.
const std::vector<LevelPoint> kLinear = {{-5000, 0}, {5000, 4000}};

TEST(TrxLevels, RoundingToTheStepGoesUpAtHalfway) {
    struct Case {
        // The grid starts at the lowest level, not at zero. 1225 lies 6225 above -5000, which is
        // 124.5 steps and becomes 125, so 1250. Below zero halfway still goes up: -4975 becomes
        // -4950, while -4976 falls back to -5000.
        int in, out;
    } cases[] = {{1224, 1200}, {1225, 1250}, {1234, 1250}, {-5000, -5000}, {-4976, -5000}, {-4975, -4950}, {5000, 5000}};
    for (const Case& c : cases) EXPECT_EQ(trx::RoundToStep(c.in, -5000, 50), c.out) << c.in;
}

// A step of zero from the module data must not reach the division.
TEST(TrxLevels, AStepOfZeroLeavesTheLevel) { EXPECT_EQ(trx::RoundToStep(1234, -5000, 0), 1234); }

TEST(TrxLevels, LevelToCodeAndBack) {
    struct Case {
        int level, code;
    } cases[] = {{1250, 2500}, {-5000, 0}, {5000, 4000}, {0, 2000}, {-2500, 1000}};
    for (const Case& c : cases) {
        EXPECT_EQ(trx::LevelToCode(c.level, kLinear), c.code) << c.level;
        int level = 12345;
        ASSERT_TRUE(trx::CodeToLevel(c.code, kLinear, 50, -5000, 5000, &level)) << c.code;
        EXPECT_EQ(level, c.level) << c.code;
    }
}

TEST(TrxLevels, TheCommandBytesCarryTheTwelveBitCode) {
    uint8_t b[3];
    // 2500 is 0x9C4: the 9 goes into the low nibble of the second byte and 0xC4 into the third.
    trx::LevelBytes(2500, b);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 3), (std::vector<uint8_t>{0x08, 0x79, 0xC4}));
    trx::LevelBytes(0xFFFF, b);  // never a stray bit in the command nibble
    EXPECT_EQ(std::vector<uint8_t>(b, b + 3), (std::vector<uint8_t>{0x08, 0x7F, 0xFF}));
}

TEST(TrxLevels, ALevelBeyondTheTableTakesTheNearerEndNotCodeZero) {
    // This table ends inside the allowed range, so a legal level can lie outside it and has no
    // segment to interpolate in.
    const std::vector<LevelPoint> inner = {{-2000, 800}, {2000, 3200}};
    EXPECT_EQ(trx::LevelToCode(4000, inner), 3200);
    EXPECT_EQ(trx::LevelToCode(-4000, inner), 800);
}

TEST(TrxLevels, DecodingSnapsToTheStepAndClamps) {
    int level = 0;
    // 2501 lies at 1252.5 mV and snaps back to 1250.
    ASSERT_TRUE(trx::CodeToLevel(2501, kLinear, 50, -5000, 5000, &level));
    EXPECT_EQ(level, 1250);
    // A table reaching past the range is clamped to it.
    const std::vector<LevelPoint> wide = {{-8000, 0}, {8000, 4000}};
    ASSERT_TRUE(trx::CodeToLevel(4000, wide, 50, -5000, 5000, &level));
    EXPECT_EQ(level, 5000);
    // Decoding refuses a code outside the table, whereas encoding takes the nearer end.
    EXPECT_FALSE(trx::CodeToLevel(4001, kLinear, 50, -5000, 5000, &level));
}

TEST(TrxLevels, DegenerateSegmentsDivideByNothing) {
    // The first two points share a level, so interpolating between them would divide by zero. The
    // first point's code is taken.
    const std::vector<LevelPoint> flat = {{100, 1000}, {100, 3000}, {200, 3000}};
    EXPECT_EQ(trx::LevelToCode(100, flat), 1000);
    int level = 0;
    // Here both points share the code, which is the zero divisor of the other direction; again the
    // first point wins.
    ASSERT_TRUE(trx::CodeToLevel(3000, {{{100, 3000}, {200, 3000}}}, 50, -5000, 5000, &level));
    EXPECT_EQ(level, 100);
    EXPECT_EQ(trx::LevelToCode(0, std::vector<LevelPoint>{}), 0);
    // A single point forms no segment, so even its own code is not decoded.
    EXPECT_FALSE(trx::CodeToLevel(0, std::vector<LevelPoint>{{0, 0}}, 50, -5000, 5000, &level));
}

}  // namespace
