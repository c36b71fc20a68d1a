#include <gtest/gtest.h>

#include <cmath>

#include "selector/selector_band.h"
#include "selector/wl_to_color.h"

TEST(SelectorBand, NearestCalIndex) {
  const struct {
    uint32_t current, lower, upper;
    int count, want;
  } cases[] = {
      {627000, 400000, 850000, 10, 5},  // pitch 50 nm, 4.54 rounds to 5
      {400000, 400000, 850000, 10, 0},
      {0, 400000, 850000, 10, 0},       // full spectrum: below the range
      {999000, 400000, 850000, 10, 9},  // above the range
      {627000, 400000, 850000, 1, 0},   // single point: no pitch to divide by
      {627000, 400000, 400003, 10, 0},  // pitch rounds to 0
      {627000, 400000, 850000, 0, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NearestCalIndex(c.current, c.lower, c.upper, c.count), c.want) << c.current;
}

TEST(SelectorBand, BeamStepLimits) {
  // H ten below the upper limit with increment 1: +1 and +10 allowed, +100 not.
  EXPECT_TRUE(BeamStepAllowed(390, -400, 400, 1, 1));
  EXPECT_TRUE(BeamStepAllowed(390, -400, 400, 1, 10));
  EXPECT_FALSE(BeamStepAllowed(390, -400, 400, 1, 100));
  EXPECT_TRUE(BeamStepAllowed(390, -400, 400, 1, -100));
  EXPECT_FALSE(BeamStepAllowed(-395, -400, 400, 1, -10));
  EXPECT_FALSE(BeamStepAllowed(0, -400, 400, 5, 100));
  EXPECT_FALSE(BeamStepAllowed(-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647, -100));
}

TEST(SelectorBand, EditValuesInPm) {
  EXPECT_EQ(EditNmToPm(12.0), 12000u);
  EXPECT_EQ(EditNmToPm(635.04), 635000u);
  EXPECT_EQ(EditNmToPm(635.06), 635100u);
  EXPECT_EQ(EditNmToPm(-3), 0u);
  EXPECT_EQ(EditNmToPm(NAN), 0u);
}

TEST(SelectorBand, ShapesFollowTheCoordinateRule) {
  int left = -1, right = -1;
  // Image 600 wide: 400..900 nm over columns 50..550, 1 nm per column.
  ASSERT_TRUE(BandShapeWidths(650000, 20000, 600, 400000, 900000, left, right));
  EXPECT_EQ(left, 50 + 240);    // up to 640 nm
  EXPECT_EQ(right, 50 + 240);   // from 660 nm
  EXPECT_EQ(SpectrumColumnWL(50 + 240, 600, 400000, 900000), 640000);
  left = right = 7;
  EXPECT_FALSE(BandShapeWidths(0, 20000, 600, 400000, 900000, left, right));
  EXPECT_FALSE(BandShapeWidths(950000, 20000, 600, 400000, 900000, left, right));
  EXPECT_FALSE(BandShapeWidths(650000, 20000, 80, 400000, 900000, left, right));
  EXPECT_EQ(left, 7);
  EXPECT_EQ(right, 7);
  ASSERT_TRUE(BandShapeWidths(650000, 2000000, 600, 400000, 900000, left, right));
  EXPECT_EQ(left, 0);  // a band wider than the range hides nothing, never a negative width
}

TEST(SelectorBand, SpectrumColumnsTicksAndToggle) {
  // 1667 pm per column (500 columns over 833.5 nm): a tick only where a column lies within
  // 0.5 nm above a multiple of 25 nm; the toggle column drawn fuchsia.
  const uint32_t lower = 400000, upper = 400000 + 1667 * 500, toggle = 600000;
  const auto cols = SpectrumColumns(600, lower, upper, toggle);
  ASSERT_EQ(cols.size(), 601u);
  int fuchsia = 0;
  for (int x = 0; x <= 600; ++x) {
    const double wl = std::nearbyint(lower + 1667.0f * (x - 50));
    const auto& c = cols[static_cast<size_t>(x)];
    EXPECT_EQ(c.Tick, std::fmod(wl, 25000.0) >= 0 && std::fmod(wl, 25000.0) < 500) << x;
    if (c.Color == kToggleColumnColor) {
      ++fuchsia;
      EXPECT_LE(std::fabs(wl - toggle), 0.65 * 1667) << x;
    } else {
      EXPECT_EQ(c.Color, WLToColor(static_cast<float>(wl / 1000.0))) << x;
    }
  }
  EXPECT_EQ(fuchsia, 1);
  EXPECT_TRUE(cols[50].Tick);
  EXPECT_EQ(cols[50].TickNm, 400);
}

TEST(SelectorBand, ReadingsPerPoint) {
  EXPECT_EQ(ReadingsPerPoint(0, 600000), 25);
  EXPECT_EQ(ReadingsPerPoint(599999, 600000), 25);
  EXPECT_EQ(ReadingsPerPoint(600000, 600000), 5);
}
