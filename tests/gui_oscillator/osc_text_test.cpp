/*
 * Checks the text and number helpers behind the oscillator display: SI formatting, burst lists,
 * bit strings, bit counting and rounding. The formatting and burst-list cases are tables of plain
 * structs fed to parameterized tests, the others are direct calls. The locale test changes the
 * default locale of the whole process and must put it back before it ends.
 */
#include "core/number_rules.h"
#include "oscillator/osc_text.h"
#include "qstring_print.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

// A width or decimals of -1 leaves that choice to the function, which then derives the decimals
// from digits. The expected text is UTF-16, so the micro sign is compared as one exact code unit.
struct SICase {
    double value;
    int digits;
    const char* unit;
    int width, decimals;
    bool blank;
    const char16_t* expected;
};

class FormatSI : public ::testing::TestWithParam<SICase> {};

TEST_P(FormatSI, Text)
{
    const auto c = GetParam();
    EXPECT_EQ(FormatSIValue(c.value, c.digits, QString::fromLatin1(c.unit), c.width, c.decimals, c.blank, true),
              QString::fromUtf16(c.expected));
}

// Digits counts significant digits: 80 MHz with 5 has two before the point and so gets 3 decimals.
// 999.99999 keeps its 2 decimals and its missing prefix although rounding makes it 1000.00.
// Without a prefix a second blank fills the prefix's place. Width covers the whole text with unit,
// 11 characters in " -2.500 MHz", and a longer text is not cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatSI,
    ::testing::Values(SICase{80000000, 5, "Hz ", -1, -1, true, u"80.000 MHz "},
                      SICase{1.25e-9, 4, "s", -1, -1, true, u"1.250 ns"},
                      SICase{0, 5, "Hz ", -1, -1, true, u"0.0000  Hz "},
                      SICase{999.99999, 5, "Hz", -1, -1, true, u"1000.00  Hz"},
                      SICase{-2500000, 4, "Hz", 11, 3, true, u" -2.500 MHz"},
                      SICase{2.5e-6, 3, "s", -1, -1, true, u"2.50 \u00B5s"},
                      SICase{12.5e-3, 3, "s", -1, -1, false, u"12.5ms"},
                      SICase{123e3, 3, "Hz", 3, -1, true, u"123 kHz"},      // digits run out
                      SICase{5, 1, "V", -1, -1, true, u"5  V"},
                      SICase{250, 1, "V", -1, -1, true, u"250  V"},       // never below 0 decimals
                      // Exact powers of 1000 take the next prefix, not 1000 of the one below.
                      SICase{1e6, 5, "Hz", -1, -1, true, u"1.0000 MHz"},
                      SICase{1e-9, 4, "s", -1, -1, true, u"1.000 ns"},
                      SICase{1e9, 4, "Hz", -1, 3, true, u"1.000 GHz"},
                      SICase{1e24, 3, "", -1, -1, true, u"1.00 Y"},
                      SICase{1e-24, 3, "", -1, -1, true, u"1.00 y"},
                      // Beyond the prefixes the outermost one stays.
                      SICase{1e27, 3, "", -1, -1, true, u"1000 Y"},
                      SICase{80e6, 6, "Hz", 11, 3, true, u" 80.000 MHz"}));

TEST(FormatSIValue, NonFiniteValuesGiveText)
{
    EXPECT_EQ(FormatSIValue(std::numeric_limits<double>::infinity(), 3, "Hz", -1, -1, true, true), "inf  Hz");
    // Only some text is required for NaN; its wording is left open.
    EXPECT_FALSE(FormatSIValue(std::nan(""), 3, "Hz", -1, -1, true, true).isEmpty());
}

TEST(FormatSIValue, FixedFormatIgnoresTheLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatSIValue(1.25e-9, 4, "s", -1, -1, true, true), "1.250 ns");
    // With false as the last argument the default locale decides, hence the German decimal comma.
    EXPECT_EQ(FormatSIValue(1.25e-9, 4, "s", -1, -1, true, false), "1,250 ns");
    // Without this, later tests in the same process would format with the German default.
    QLocale::setDefault(QLocale::c());
}

struct RunCase {
    int bits, count;
    bool zeroBased, ampersand;
    const char* expected;
};

class BurstRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(BurstRuns, Text)
{
    const auto c = GetParam();
    EXPECT_EQ(BurstIdxSetToStr(c.bits, c.count, c.zeroBased, c.ampersand), QString::fromLatin1(c.expected));
}

// Three or more neighbours become a range, two stay single: 0b01010111 has bits 0 to 2, 4 and 6
// set and gives "1-3, 5 & 7", while 0b00000110 gives "2 & 3". A count of 64 is held to the 32 bits
// of an int, so the top bit appears as 32.
INSTANTIATE_TEST_SUITE_P(Cases, BurstRuns,
                         ::testing::Values(RunCase{0b01010111, 8, false, true, "1-3, 5 & 7"},
                                           RunCase{0b00000110, 8, false, true, "2 & 3"},
                                           RunCase{0xFF, 8, false, true, "1-8"},
                                           RunCase{0b00101000, 8, false, false, "4, 6"},
                                           RunCase{0b00101000, 8, true, false, "3, 5"},
                                           RunCase{0, 8, false, true, ""},
                                           RunCase{0xFF, 3, false, false, "1-3"},    // only 3 bits looked at
                                           RunCase{0xFF, -2, false, false, "1, 2"},  // |count|
                                           RunCase{0xFF, 0, false, false, "1"},      // 0 counts as 1
                                           RunCase{int(0x80000001u), 64, false, true, "1 & 32"},
                                           RunCase{0b11011, 8, false, true, "1, 2, 4 & 5"}));

TEST(BitsToStr, BothOrders)
{
    // True puts the lowest bit first: 5 has bits 0 and 2 set, so the ones stand at the first and
    // third place.
    EXPECT_EQ(BitsToStr(5, 8, true), "10100000");
    EXPECT_EQ(BitsToStr(5, 8, false), "00000101");
    EXPECT_EQ(BitsToStr(5, 0, false), "1");
    EXPECT_EQ(BitsToStr(-1, 100, true), QString(32, QLatin1Char('1')));
    // The lowest int has no positive counterpart, so its magnitude can't be had by plain negation;
    // the length must still end at 32.
    EXPECT_EQ(BitsToStr(2, std::numeric_limits<int>::min(), true).size(), 32);
}

TEST(CountSetBits, Bytes)
{
    EXPECT_EQ(CountSetBits(0), 0);
    EXPECT_EQ(CountSetBits(0x81), 2);
    EXPECT_EQ(CountSetBits(0xFF), 8);
}

TEST(RoundHalfEven, Halves)
{
    // Ties go to the even neighbour, so 2.5 goes down and 3.5 goes up, where std::round would give
    // 3 and 4.
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(156.8), 157);
}

} // namespace
