/*
 * Converts between wavelengths, image columns, beam steps and calibration indexes for the selector
 * frame, without any state. The spectrum functions share one linear scale with a margin on both
 * sides, so the shapes from BandShapeWidths line up with the columns from SpectrumColumns.
 * Differences of unsigned limits are taken in double or 64-bit arithmetic to avoid wrap-around.
 */
#include "selector_band.h"

#include <algorithm>
#include <cmath>

#include "wl_to_color.h"

namespace {
constexpr int kMargin = 50;
}

// With width 300 and 400000..800000 pm, column 50 gives 400000 and column 150 gives 600000.
double SpectrumColumnWL(int column, int width, uint32_t lower, uint32_t upper) {
  if (width <= 2 * kMargin) return lower;
  return lower + (static_cast<double>(upper) - lower) * (column - kMargin) / (width - 2 * kMargin);
}

std::vector<TSpectrumColumn> SpectrumColumns(int width, uint32_t lower, uint32_t upper,
                                             uint32_t toggle) {
  std::vector<TSpectrumColumn> columns;
  if (width < 0) return columns;
  const float s = width > 2 * kMargin
                      ? static_cast<float>((static_cast<double>(upper) - lower) / (width - 2 * kMargin))
                      : 0.0f;
  columns.resize(static_cast<size_t>(width) + 1);
  for (int x = 0; x <= width; ++x) {
    const double wl = std::nearbyint(lower + static_cast<double>(s) * (x - kMargin));
    TSpectrumColumn& c = columns[static_cast<size_t>(x)];
    // Slightly more than half a column each way, so a toggle wavelength between two columns is not
    // lost to rounding; midway, both are coloured.
    const double band = 0.65 * s;
    c.Color = (wl - band <= toggle && toggle <= wl + band)
                  ? kToggleColumnColor
                  : WLToColor(static_cast<float>(wl / 1000.0));
    c.Tick = std::fmod(wl, 25000.0) >= 0.0 && std::fmod(wl, 25000.0) < 500.0;
    c.TickNm = static_cast<int>(std::nearbyint(wl / 1000.0));
  }
  return columns;
}

bool BandShapeWidths(uint32_t wl, uint32_t bw, int width, uint32_t lower, uint32_t upper,
                     int& left, int& right) {
  if (wl == 0 || bw == 0 || upper <= lower || width <= 2 * kMargin || wl < lower || wl > upper)
    return false;
  const double range = static_cast<double>(upper) - lower;
  const double inner = width - 2 * kMargin;
  // For wl 500000, bw 20000 on that 300-column image, left is 200 · 90000 / 400000 + 50 = 95, the
  // column of 490000 pm.
  auto shape = [&](double fromEdge) {
    const double w = std::nearbyint(inner * (fromEdge - bw / 2.0) / range + kMargin);
    return static_cast<int>(std::clamp(w, 0.0, static_cast<double>(width)));
  };
  left = shape(static_cast<double>(wl) - lower);
  right = shape(static_cast<double>(upper) - wl);
  return true;
}

uint32_t EditNmToPm(double nm) {
  if (!(nm > 0.0)) return 0;
  // Rounds to tenths of a nanometre first: 532.14 becomes 5321, then 532100 pm.
  const double pm = std::nearbyint(nm * 10.0) * 100.0;
  return pm >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(pm);
}

bool BeamStepAllowed(int32_t pos, int32_t lower, int32_t upper, int32_t incr, int k) {
  // 64 bits keep the product and the distances from overflowing near the 32-bit limits.
  const int64_t step = static_cast<int64_t>(k < 0 ? -k : k) * incr;
  return k < 0 ? static_cast<int64_t>(pos) - lower >= step : static_cast<int64_t>(upper) - pos >= step;
}

int NearestCalIndex(uint32_t current, uint32_t lower, uint32_t upper, int count) {
  if (count <= 0) return -1;
  if (count == 1 || upper <= lower) return 0;
  // The pitch is rounded to whole pm. Five points over 400000..800000 lie 100000 apart, so 460000
  // gives index 1.
  const double pitch = std::nearbyint((static_cast<double>(upper) - lower) / (count - 1));
  if (pitch <= 0.0) return 0;
  const double idx = std::nearbyint((static_cast<double>(current) - lower) / pitch);
  return static_cast<int>(std::clamp(idx, 0.0, static_cast<double>(count - 1)));
}

int ReadingsPerPoint(uint32_t wl, uint32_t toggle) { return wl < toggle ? 25 : 5; }
