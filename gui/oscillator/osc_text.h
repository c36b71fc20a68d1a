// Text helpers of the oscillator frame, its burst rows and its timing diagrams.
#pragma once

#include <QString>
#include <cstdint>

// value with an SI prefix: "80.000 MHz ". digits: significant digits; width: minimum width
// (padded left); decimals >= 0 replaces the digits rule; blank puts one blank before the
// prefix; fixedFormat uses the decimal point whatever the locale.
QString FormatSIValue(double value, int digits, const QString& unitText, int width = -1, int decimals = -1,
                      bool blank = true, bool fixedFormat = true);

// Set bits as runs: "1-3, 5 & 7". count: bits examined (|count|, 0 = 1, at most 32).
QString BurstIdxSetToStr(int bits, int count, bool zeroBased, bool ampersand);

// Bits as "1" and "0" characters, n = |count| (0 = 1, at most 32).
QString BitsToStr(int value, int count, bool lsbFirst);

int CountSetBits(uint8_t value);
