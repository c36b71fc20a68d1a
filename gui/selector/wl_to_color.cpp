/*
 * Looks up the wavelength's band in a table, evaluates that band's channel and intensity
 * functions, and packs the three scaled channels into one value.
 */
#include "wl_to_color.h"

#include <cmath>
#include <limits>

namespace {

struct Band {
  float upper;  // nm, the band holds wavelengths up to and including this limit
  // Channels and intensity as functions of the wavelength; evaluated in double, stored
  // as float.
  double (*red)(double);
  double (*green)(double);
  double (*blue)(double);
  double (*intensity)(double);
};

constexpr float kDim = 0.31f;
double Zero(double) { return 0.0; }
double One(double) { return 1.0; }
double Dim(double) { return kDim; }

// Limits must ascend, because the lookup takes the first band that holds the wavelength; the
// infinite last limit catches the rest.
const Band kBands[] = {
    {380.0f, Dim, Zero, Dim, One},
    {420.0f, [](double l) { return (440.0 - l) / 60.0; }, Zero, One,
     [](double l) { return (l - 380.0) * 0.7 / 40.0 + 0.3; }},
    {440.0f, [](double l) { return (440.0 - l) / 60.0; }, Zero, One, One},
    {490.0f, Zero, [](double l) { return (l - 440.0) / 50.0; }, One, One},
    {510.0f, Zero, One, [](double l) { return (510.0 - l) / 20.0; }, One},
    {580.0f, [](double l) { return (l - 510.0) / 70.0; }, One, Zero, One},
    {645.0f, One, [](double l) { return (645.0 - l) / 65.0; }, Zero, One},
    {700.0f, One, Zero, Zero, One},
    {780.0f, One, Zero, Zero, [](double l) { return (780.0 - l) * 0.7 / 80.0 + 0.3; }},
    {std::numeric_limits<float>::infinity(), Dim, Zero, Zero, One},
};
constexpr int kBandCount = sizeof(kBands) / sizeof(kBands[0]);

// Rounds the product to float before scaling to 255, so changing the precision can shift a result
// by one. The clamp keeps the cast within a byte.
uint8_t ChannelByte(double channel, float s) {
  const float v = static_cast<float>(channel);
  const float scaled = static_cast<float>(static_cast<double>(v) * s);
  const double b = std::nearbyint(static_cast<double>(scaled) * 255.0);  // halves to even
  return static_cast<uint8_t>(b < 0.0 ? 0.0 : (b > 255.0 ? 255.0 : b));
}

}  // namespace

uint32_t MakeColor(uint8_t red, uint8_t green, uint8_t blue) {
  return red + 256u * green + 65536u * blue;
}

// For 600 nm the 645 band applies: red 1, green 45/65, blue 0 at full intensity, giving bytes 255,
// 177, 0 and the value 0x0000B1FF.
uint32_t WLToColor(float lambdaNm) {
  int k = kBandCount - 1;  // not a number: no limit qualifies
  for (int i = 0; i < kBandCount; ++i)
    if (lambdaNm <= kBands[i].upper) {
      k = i;
      break;
    }
  const Band& band = kBands[k];
  const double l = lambdaNm;
  const float s = static_cast<float>(band.intensity(l));
  return MakeColor(ChannelByte(band.red(l), s), ChannelByte(band.green(l), s),
                   ChannelByte(band.blue(l), s));
}
