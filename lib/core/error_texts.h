// The text of every library result code.
#pragma once

#include <cstdint>

// Every text with its terminating zero fits a buffer of this size.
inline constexpr int kErrorTextSize = 54;

// Writes the text of code into text (at least kErrorTextSize bytes) and returns 0 when the
// code has a text of its own (-9999 included), else -9999 with an "unknown error code" text.
// A null text is left alone; the result is the same.
int16_t DecodeErrorCode(int code, char* text);
