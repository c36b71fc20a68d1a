// Display colour of light of a wavelength, as a GUI colour value $00BBGGRR.
#pragma once

#include <cstdint>

// red + 256·green + 65536·blue
uint32_t MakeColor(uint8_t red, uint8_t green, uint8_t blue);
// Piecewise-linear spectral colours over 380..780 nm with the intensity fading towards both
// ends; a fixed dim violet below, a dim red above (and for a wavelength that is not a number).
uint32_t WLToColor(float lambdaNm);
