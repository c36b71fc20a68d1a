// Small widget rules the oscillator frame and its calibration grid share.
#pragma once

#include "core/controls_param_edit.h"
#include "core/number_rules.h"

#include <QString>

#include <cmath>

inline QString Hex2(int value) { return QString::asprintf("%2.2X", value & 0xFF); }

// A number shown in an edit, rounded; what the edit cannot show as a number keeps `fallback`.
inline int Rounded(const TParamEdit* edit, int fallback) {
    const double v = edit->Value();
    return std::isnan(v) ? fallback : RoundHalfEven(v);
}
