// Arithmetic of the selector frame's band display, beam steps and calibration grid, apart
// from the widgets. Wavelengths and bandwidths in pm unless stated.
#pragma once

#include <cstdint>
#include <vector>

// The spectrum image: columns 50 .. width − 50 span lower .. upper, 50 columns on each side
// show wavelengths beyond the range. An image of 100 columns or less shows only `lower`.
double SpectrumColumnWL(int column, int width, uint32_t lower, uint32_t upper);

// One drawn column of the spectrum image, 0 .. width inclusive.
struct TSpectrumColumn {
  uint32_t Color = 0;   // $00BBGGRR; fuchsia at the pump's toggle wavelength
  bool Tick = false;    // a track-bar tick belongs here
  int TickNm = 0;       // its position on the bar (nm)
};
constexpr uint32_t kToggleColumnColor = 0x00FF00FF;
std::vector<TSpectrumColumn> SpectrumColumns(int width, uint32_t lower, uint32_t upper,
                                             uint32_t toggle);

// Widths of the two shapes that hide everything outside the band wl ± bw/2. False (and the
// shapes keep their sizes) for wavelength or bandwidth 0, a wavelength outside the range,
// an empty range or an image of 100 columns or less. Widths are kept within 0 .. width.
bool BandShapeWidths(uint32_t wl, uint32_t bw, int width, uint32_t lower, uint32_t upper,
                     int& left, int& right);

// The value of a wavelength or bandwidth edit (nm, one decimal) in pm; negative gives 0.
uint32_t EditNmToPm(double nm);

// A step of k · incr from pos stays within lower .. upper.
bool BeamStepAllowed(int32_t pos, int32_t lower, int32_t upper, int32_t incr, int k);

// Grid index nearest to `current` on an axis of `count` points spread over lower .. upper,
// kept within 0 .. count − 1 (also below the lower limit and in the full-spectrum state).
// -1 when the axis has no points.
int NearestCalIndex(uint32_t current, uint32_t lower, uint32_t upper, int count);

// Intensity readings averaged per point: 25 below the pump's toggle wavelength, else 5.
int ReadingsPerPoint(uint32_t wl, uint32_t toggle);
