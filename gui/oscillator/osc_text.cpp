/*
 * Turns numbers into the short texts the oscillator views print: values with SI prefixes, burst
 * sets as runs, and bit strings. The functions are independent of each other and share no changing
 * state; both bit-string functions pass their count through BitCount, which keeps the shifts below
 * 32. Exponents, decimals and bit counts outside their range are clamped rather than reported.
 */
#include "osc_text.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

QString FormatSIValue(double value, int digits, const QString& unitText, int width, int decimals,
                      bool blank, bool fixedFormat) {
    // Index 8 is the blank that stands for no prefix, so a value such as 5 shows a blank in the
    // prefix's place.
    static const QString prefixes = QStringLiteral(u"yzafpn\u00B5m kMGTPEZY");
    const bool negative = value < 0;
    const double a = std::fabs(value);
    int exponent = 0;
    double mantissa = 0.0;
    if (a != 0.0 && std::isfinite(a)) {
        exponent = int(std::floor(std::log(a) / std::log(1000.0)));
        // The logarithm may land just beside a power of 1000 (1e6 gives 1.999...).
        if (a / std::pow(1000.0, exponent) >= 1000.0)
            ++exponent;
        else if (a / std::pow(1000.0, exponent) < 1.0)
            --exponent;
        // Outside the prefixes the value keeps the outermost one.
        exponent = std::clamp(exponent, -8, 8);
        mantissa = a / std::pow(1000.0, exponent);
    } else if (!std::isfinite(a)) {
        mantissa = a; // nan and inf print as such, without a prefix
    }
    // Places before the point count as digits too: 80 MHz with digits 5 has mantissa 80, so d
    // falls from 4 to 3 and gives 80.000.
    int d = digits - 1;
    if (mantissa >= 10)
        --d;
    if (mantissa >= 100)
        --d;
    if (decimals >= 0)
        d = decimals;
    d = std::clamp(d, 0, 30);
    const double signedMantissa = negative ? -mantissa : mantissa;
    QString number = fixedFormat ? QString::number(signedMantissa, 'f', d)
                                 : QLocale().toString(signedMantissa, 'f', d);
    QString text = number + (blank ? QStringLiteral(" ") : QString()) + prefixes[exponent + 8] + unitText;
    if (width > text.size())
        text = QString(width - text.size(), QLatin1Char(' ')) + text;
    return text;
}

namespace {
// |count|, 0 counting as 1, at most 32 bits
int BitCount(int count) {
    // Widened first, because the absolute value of the smallest int does not fit in an int.
    const long long c = std::llabs((long long)count);
    return int(std::min(c == 0 ? 1LL : c, 32LL));
}
} // namespace

QString BurstIdxSetToStr(int bits, int count, bool zeroBased, bool ampersand) {
    const int n = BitCount(count);
    const int base = zeroBased ? 0 : 1;
    QString text;
    auto close = [&](int a, int b) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        const int len = b - a;
        if (len == 1)
            text += QString::number(a + base);
        else if (len == 2)
            text += QString::number(a + base) + QStringLiteral(", ") + QString::number(a + 1 + base);
        else
            text += QString::number(a + base) + QLatin1Char('-') + QString::number(b - 1 + base);
    };
    int runStart = -1;
    for (int pos = 0; pos < n; ++pos) {
        const bool set = (uint32_t(bits) >> pos) & 1u;
        if (set && runStart < 0)
            runStart = pos;
        else if (!set && runStart >= 0) {
            close(runStart, pos);
            runStart = -1;
        }
    }
    // A run that reaches the last examined bit has no clear bit after it to close it.
    if (runStart >= 0)
        close(runStart, n);
    // 0x57 gives "1-3, 5, 7" and then "1-3, 5 & 7"; 0x03 gives "1 & 2".
    if (ampersand) {
        const qsizetype last = text.lastIndexOf(QStringLiteral(", "));
        if (last >= 0)
            text.replace(last, 2, QStringLiteral(" & "));
    }
    return text;
}

QString BitsToStr(int value, int count, bool lsbFirst) {
    const int n = BitCount(count);
    QString text;
    for (int k = 0; k < n; ++k) {
        // Value 5 with count 4 reads 1010 lowest bit first and 0101 otherwise.
        const int bit = lsbFirst ? k : n - 1 - k;
        text += ((uint32_t(value) >> bit) & 1u) ? QLatin1Char('1') : QLatin1Char('0');
    }
    return text;
}

int CountSetBits(uint8_t value) {
    int n = 0;
    // Each step clears the lowest set bit: 0x16, 0x14, 0x10, 0 makes three.
    for (; value; value &= uint8_t(value - 1))
        ++n;
    return n;
}
