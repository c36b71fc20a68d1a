/*
 * Pins the colour computed for chosen wavelengths in nanometres and sweeps 300 to 850 nm for stray
 * bits. Red is the low byte, so 0xFF0000 at 440 nm is pure blue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "selector/wl_to_color.h"

TEST(WLToColor, BandTable) {
  const struct {
    float nm;
    uint32_t color;
  } cases[] = {
      {0, 0x4F004F},   {380, 0x4F004F}, {400, 0xA6006F}, {440, 0xFF0000}, {490, 0xFFFF00},
      {580, 0x00FFFF}, {600, 0x00B1FF}, {645, 0x0000FF}, {700, 0x0000FF}, {780, 0x00004D},
      {781, 0x00004F}, {-std::numeric_limits<float>::infinity(), 0x4F004F},
      {std::numeric_limits<float>::infinity(), 0x00004F},
      {std::numeric_limits<float>::quiet_NaN(), 0x00004F},
  };
  // NaN compares false with every limit and ends, like plus infinity, in the colour beyond 780 nm.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nm);
    EXPECT_EQ(WLToColor(c.nm), c.color);
  }
}

TEST(WLToColor, ChannelsStayBytesAcrossTheRange) {
  // Every colour keeps bits 24..31 clear and green only inside 440..645 nm.
  for (float nm = 300; nm <= 850; nm += 0.25f) {
    const uint32_t c = WLToColor(nm);
    EXPECT_EQ(c >> 24, 0u) << nm;
    // Steps of 0.25 are exact in a float, so the sweep hits 440 and 645 themselves.
    if (nm <= 440 || nm >= 645) {
      EXPECT_EQ((c >> 8) & 0xFF, 0u) << nm;
    }
  }
}

TEST(MakeColor, RedInTheLowByte) {
  EXPECT_EQ(MakeColor(1, 2, 3), 0x030201u);
  EXPECT_EQ(MakeColor(255, 255, 255), 0xFFFFFFu);
}
