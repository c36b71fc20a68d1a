// Octaview's numbers, multiplexer paths, memory devices and switch table.
#include <gtest/gtest.h>

#include <cstring>

#include "octaview/octaview_args.h"

using namespace octaview;

namespace {

// Checks how Octaview turns command line text into settings, from single numbers and multiplexer
// paths up to whole switches. Two parameterized tests run the number and path tables, and Apply
// feeds a list of switches into one Settings object so that their combined effect can be read. The
// switches go through UpperCase before ApplySwitch, which is how mixed-case spellings come to
// match. Refused input shows in an ArgOutcome, which carries the error and the number of the path
// field.
struct NumberCase {
    const char* text;
    uint32_t value;
};

class NumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTest, ParsesAsTheSwitchWants) {
    EXPECT_EQ(ParseNumber(GetParam().text), GetParam().value) << "text \"" << GetParam().text << "\"";
}

// Digits count up to the first character that is none, so 12abc gives 12 and 0x1G gives 1; text
// with no usable digit at its start gives 0. Wrapped to 32 bits, 0x100000010 would become 16.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberTest,
    ::testing::Values(NumberCase{"16", 16}, NumberCase{"0x10", 16}, NumberCase{"0X10", 16}, NumberCase{"$10", 16},
                      NumberCase{"10H", 16}, NumberCase{"10h", 16}, NumberCase{"  0x10  ", 16},
                      NumberCase{"XYZ", 0}, NumberCase{"", 0}, NumberCase{"0x", 0}, NumberCase{"12abc", 12},
                      NumberCase{"0x1G", 1}, NumberCase{"-5", 0}, NumberCase{"0xFFFFFFFF", 0xFFFFFFFFu},
                      NumberCase{"4294967295", 0xFFFFFFFFu},
                      // Beyond 32 bits the value saturates, so that a range check refuses it
                      // instead of a wrapped small number slipping through.
                      NumberCase{"4294967296", 0xFFFFFFFFu}, NumberCase{"0x100000010", 0xFFFFFFFFu},
                      NumberCase{"99999999999999999999999", 0xFFFFFFFFu}));

TEST(NumberText, OnlyTheFirst127CharactersCount) {
    // 126 zeros and a 1 are read; the 2 behind them is past the limit.
    const std::string text = std::string(126, '0') + "12";
    // Reading all 128 characters would give 12.
    EXPECT_EQ(ParseNumber(text), 1u);
}

// Expected result for one path value. The field number counts from 1 and is 0 on success. The path
// bytes are compared only when no error is expected, so refused cases leave them empty.
struct PathCase {
    const char* value;
    ArgError error;
    int field;
    uint8_t path[3];
};

class PathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTest, ReadsLevelsOrRefuses) {
    const PathCase& c = GetParam();
    // 0xEE cannot come from an accepted value, as its high digit is above 7 and its low digit
    // above 4, so a byte that still holds it was not written.
    uint8_t path[3] = {0xEE, 0xEE, 0xEE};
    const ArgOutcome o = ParsePath(c.value, path);
    EXPECT_EQ(o.error, c.error) << c.value;
    EXPECT_EQ(o.field, c.field) << c.value;
    if (c.error == ArgError::None) {
        EXPECT_EQ(path[0], c.path[0]) << c.value;
        EXPECT_EQ(path[1], c.path[1]) << c.value;
        EXPECT_EQ(path[2], c.path[2]) << c.value;
    } else {
        // A refused value leaves the path as it was.
        EXPECT_EQ(path[0], 0xEE) << c.value;
    }
}

// A field is two hex digits, address 0 to 7 and then channel 0 to 4: 74 passes, 81 fails on the
// address and 15 on the channel. Further characters are ignored, so 123 reads as 0x12, and a lone
// digit is the channel, so 1 reads as 0x01. Levels that are not reached are set to 0.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathTest,
    ::testing::Values(
        PathCase{"11,21", ArgError::None, 0, {0x11, 0x21, 0x00}},
        PathCase{"11,21,31", ArgError::None, 0, {0x11, 0x21, 0x31}},
        PathCase{"17", ArgError::None, 0, {0, 0, 0}},          // no comma: no field at all
        PathCase{"17,,31", ArgError::MuxChannel, 1, {}},       // 7 is no channel
        PathCase{"11,,31", ArgError::None, 0, {0x11, 0, 0}},   // an empty field ends the reading
        PathCase{"10,21", ArgError::None, 0, {0x10, 0, 0}},    // channel 0 ends the path
        PathCase{"15,21", ArgError::MuxChannel, 1, {}},
        PathCase{"81,11", ArgError::MuxAddress, 1, {}},
        PathCase{"85,11", ArgError::MuxChannel, 1, {}},        // the channel is tested first
        PathCase{"11,25", ArgError::MuxChannel, 2, {}},
        PathCase{"11,21,91", ArgError::MuxAddress, 3, {}},
        // The rule holds for 17,21 as for any other channel above 4.
        PathCase{"17,21", ArgError::MuxChannel, 1, {}},
        PathCase{" 1, 2 ,3X", ArgError::None, 0, {0x01, 0x02, 0x03}},
        PathCase{"123,214", ArgError::None, 0, {0x12, 0x21, 0}},
        PathCase{"X1,21", ArgError::None, 0, {0, 0, 0}},
        PathCase{",11", ArgError::None, 0, {0, 0, 0}},
        // The path has three levels; a fourth field is not read.
        PathCase{"11,21,31,91", ArgError::None, 0, {0x11, 0x21, 0x31}},
        PathCase{"74,11", ArgError::None, 0, {0x74, 0x11, 0}}));

TEST(MemoryDevices, LetterGivesAddressAndKind) {
    struct {
        char letter;
        uint8_t address;
        const char* kind;
    } cases[] = {{'B', 0xA4, "primary backplane"}, {'s', 0xA8, "secondary backplane"}, {'L', 0xAE, "laser head"},
                 {'e', 0xA2, "boot EEPROM"},       {'M', 0xAC, "standard module"},     {'X', 0xAC, "standard module"},
                 {'\0', 0xAC, "standard module"}};
    for (const auto& c : cases) {
        const MemoryDevice& d = MemoryDeviceFor(c.letter);
        EXPECT_EQ(d.address, c.address) << c.letter;
        EXPECT_STREQ(d.kind, c.kind) << c.letter;
    }
}

// Applies the switches in order to one Settings object and goes on after an error, so last ends up
// with the outcome of the final switch; with an empty list it stays untouched.
Settings Apply(std::initializer_list<const char*> switches, ArgOutcome* last = nullptr) {
    Settings s;
    for (const char* sw : switches) {
        const ArgOutcome o = ApplySwitch(UpperCase(sw), s);
        if (last) *last = o;
    }
    return s;
}

TEST(Switches, ExactNamesOnly) {
    for (const char* sw : {"-b", "-BIN", "-bin", "-NOWAIT", "-nowait", "-adr=1", "-len=", "-dev=", "-inst=",
                           "-path=", "-Path=active"}) {
        Settings s;
        EXPECT_EQ(ApplySwitch(UpperCase(sw), s).error, ArgError::None) << sw;
    }
    // Switches that take a value need the equals sign: -LEN is refused, while -len= with nothing
    // behind it passes.
    for (const char* sw : {"-", "-BI", "-BINARY", "-NOWAITX", "-ADR", "-LEN", "-DEV", "-INST", "-PATH", "-X", "-HELP"}) {
        Settings s;
        EXPECT_EQ(ApplySwitch(UpperCase(sw), s).error, ArgError::IllegalSwitch) << sw;
    }
}

TEST(Switches, DefaultsAndCombinations) {
    const Settings d = Apply({});
    EXPECT_FALSE(d.binary);
    EXPECT_TRUE(d.wait);
    EXPECT_EQ(d.start, 0u);
    EXPECT_EQ(d.length, 8192u);
    EXPECT_EQ(d.device->address, 0xAC);
    EXPECT_EQ(d.instance, 0);
    EXPECT_FALSE(d.usbSource);
    EXPECT_FALSE(d.activePath);

    const Settings s = Apply({"-b", "-nowait", "-adr=0x20", "-len=$40", "-dev=laser", "-inst=3", "-path=11,21"});
    EXPECT_TRUE(s.binary);
    EXPECT_FALSE(s.wait);
    EXPECT_EQ(s.start, 0x20u);
    EXPECT_EQ(s.length, 0x40u);
    EXPECT_EQ(s.device->address, 0xAE);
    EXPECT_EQ(s.instance, 3);
    EXPECT_TRUE(s.usbSource);
    EXPECT_FALSE(s.activePath);
    EXPECT_EQ(s.path[0], 0x11);
    EXPECT_EQ(s.path[1], 0x21);

    // The later switch wins.
    const Settings later = Apply({"-adr=1", "-adr=2", "-dev=L", "-dev=", "-inst=5", "-inst=9"});
    EXPECT_EQ(later.start, 2u);
    // An empty -dev= is not ignored: it selects the standard module again and so replaces the
    // laser head.
    EXPECT_EQ(later.device->address, 0xAC);
    EXPECT_EQ(later.instance, 5);  // 9 is no instance: the 5 stays
}

// Only the first character counts. As the default is 0, a refused value looks like an accepted 0
// here; the 5 kept after -inst=9 in the test above tells the two apart.
TEST(Switches, InstanceTakesOneDigitZeroToSeven) {
    EXPECT_EQ(Apply({"-inst=7"}).instance, 7);
    EXPECT_EQ(Apply({"-inst=4x"}).instance, 4);
    EXPECT_EQ(Apply({"-inst=9"}).instance, 0);
    EXPECT_EQ(Apply({"-inst=8"}).instance, 0);
    EXPECT_EQ(Apply({"-inst="}).instance, 0);
    EXPECT_EQ(Apply({"-inst=-1"}).instance, 0);
}

TEST(Switches, ActiveTakesTheFirstSixCharacters) {
    EXPECT_TRUE(Apply({"-path=ACTIVE"}).activePath);
    EXPECT_TRUE(Apply({"-path=activex"}).activePath);
    EXPECT_FALSE(Apply({"-path=ACTIV"}).activePath);
    const Settings s = Apply({"-path=active"});
    EXPECT_TRUE(s.usbSource);
    EXPECT_EQ(s.path[0], 0);
}

TEST(Switches, PathErrorsNameTheField) {
    ArgOutcome o;
    Apply({"-path=11,81"}, &o);
    EXPECT_EQ(o.error, ArgError::MuxAddress);
    EXPECT_EQ(o.field, 2);
    Apply({"-path=16,11"}, &o);
    EXPECT_EQ(o.error, ArgError::MuxChannel);
    EXPECT_EQ(o.field, 1);
}

}  // namespace
