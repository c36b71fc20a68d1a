// Error texts: spot checks of every block, the composed wavelength-selector texts, the
// unknown codes, and the whole code range against the block prefixes and the buffer size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/error_texts.h"

namespace {

// DecodeErrorCode is checked from two sides: hand-written cases pin exact texts, and a sweep from
// 0 to -10000 compares the start of each known text with an independent table of code ranges. A
// result of 0 means that the code has a text and -9999 that it has none, though a text is written
// in both cases. The code -9999 is itself a known one, so its text comes with result 0. The tests
// share only constant tables and need no order.
struct TextCase {
    int code;
    int result;
    const char* text;
};

// Selector codes are composed digit by digit: the hundreds give the module (-72xx is 0, -73xx is
// 1, -74xx is 2), the tens the motor (0 for all motors) and the last digit the error. So -7312 is
// module 1, motor 1, error 2, "plausi check". Last digits 7 and 8 without a motor have texts of
// their own. A motor digit above 3, as in -7240, gives an unknown text without any prefix, whereas
// -7209 keeps "BPX HW: ".
const TextCase kCases[] = {
    {0, 0, "no error"},
    {-1001, 0, "FW: memory allocation error"},
    {-1111, 0, "FW: illegal module change"},
    {-2001, 0, "USB: wrong driver version; Obsolete!"},
    {-2010, 0, "I2C: address error"},
    {-2014, 0, "I2C: illegal slot id"},
    {-2022, 0, "FRAM: CRC blockcheck error"},
    {-2024, 0, "RAM: secure memory handling error"},
    {-2100, 0, "I2C: initialising command execution error"},
    {-2202, 0, "I2C: writing calibrating commands error"},
    {-2304, 0, "FRAM: is write protected"},
    {-2306, 0, "DCL: file specifies different serial number"},
    {-3002, 0, "I2C: no acknowledge on write adressbyte"},
    {-3009, 0, "I/O: file error"},
    {-3015, 0, "I2C: multiplexer path error"},
    {-3200, 0, "USB: init failed"},
    {-3210, 0, "USB: IOCTRL failed"},
    {-3217, 0, "USB: device not open"},
    {-3256, 0, "I2C: device error"},
    {-3502, 0, "RDX1: ADC overflow"},
    {-4017, 0, "KGD: power supply line 7: voltage too low"},
    {-4030, 0, "KGD: power supply laser turning-off-voltage too high"},
    {-4047, 0, "KGD: temperature table read failed"},
    {-5001, 0, "CKG: int. oscillator's freq.-list not found"},
    {-5011, 0, "CKG: illegal burst length (>/= 2^24 or < 0)"},
    {-5054, 0, "CKGX: predivider, pretrigger or triggermask not found"},
    {-5064, 0, "CKGX: illegal AUX input control data"},
    {-5081, 0, "CKGX: firmware CRC check failed"},
    {-5102, 0, "CKGX HW: sychronize now error"},
    {-5116, 0, "CKGX HW: external frequency not stable"},
    {-6002, 0, "HDX: illegal intensity (> 100% or < 0%)"},
    {-6503, 0, "NHX: illegal head type"},
    {-6521, 0, "KYR/DOV: unsupported option"},
    {-6550, 0, "SLV: error on writing gating data"},
    {-6713, 0, "PFX: illegal attenuation value"},
    {-6755, 0, "TBX: illegal bias voltage"},
    {-7006, 0, "AGX: value out of bounds"},
    {-7022, 0, "AGX FW: file read error"},
    {-7056, 0, "TRX: correction data command not found"},
    {-7107, 0, "BPX: module busy"},
    {-7152, 0, "BPX FW: file read error"},
    {-7207, 0, "BPX HW: module 0: I2C failure"},
    {-7408, 0, "BPX HW: module 2: init failure"},
    {-9001, 0, "LIB: too many USB handles"},
    {-9018, 0, "LIB: this is no RDX1 (metermodule w. shuttercontrol)"},
    {-9090, 0, "LIB: wrong USB driver version"},
    {-9910, 0, "LIB: illegal parameter on function call"},
    {-9999, 0, "LIB: unknown error code"},
    // composed wavelength-selector hardware texts
    {-7201, 0, "BPX HW: module 0, all motors: init timeout"},
    {-7312, 0, "BPX HW: module 1, motor 1: plausi check"},
    {-7310, 0, "BPX HW: module 1, motor 1: data not found"},
    {-7233, 0, "BPX HW: module 0, motor 3: DAC set current"},
    {-7424, 0, "BPX HW: module 2, motor 2: timeout"},
    {-7405, 0, "BPX HW: module 2, all motors: flash write error"},
    {-7436, 0, "BPX HW: module 2, motor 3: out of bounds"},
    // refused by the composition rule
    {-7209, -9999, "BPX HW: unknown error code"},
    {-7300, -9999, "BPX HW: unknown error code"},
    {-7217, -9999, "BPX HW: unknown error code"},
    {-7240, -9999, "unknown error code"},
    {-7499, -9999, "unknown error code"},
    // no text of their own
    {1, -9999, "LIB: unknown error code"},
    {-1, -9999, "LIB: unknown error code"},
    {-10000, -9999, "LIB: unknown error code"},
    {-7200, -9999, "LIB: unknown error code"},
    {-7500, -9999, "LIB: unknown error code"},
    {-3349, -9999, "LIB: unknown error code"},
    {-9027, -9999, "LIB: unknown error code"},
    {-2103, -9999, "LIB: unknown error code"},
    {-2900, -9999, "LIB: unknown error code"},
    {-3008, -9999, "LIB: unknown error code"},
};

TEST(ErrorTexts, TableOfCases) {
    for (const TextCase& c : kCases) {
        char text[kErrorTextSize];
        // The filler makes a missing terminator or an unwritten buffer fail the comparison instead
        // of passing by chance.
        std::memset(text, '#', sizeof text);
        EXPECT_EQ(DecodeErrorCode(c.code, text), c.result) << "code " << c.code;
        EXPECT_STREQ(text, c.text) << "code " << c.code;
    }
}

// One range of codes with both ends included. Codes are negative, so the end nearest to zero is
// the numerically larger one.
struct Block {
    int high;  // nearest to zero
    int low;
    const char* prefix;
};

// Where each block's texts come from; the few exceptions inside a block come first.
const Block kBlocks[] = {
    {-2010, -2010, "I2C: "},   {-2304, -2304, "FRAM: "},   {-3009, -3009, "I/O: "},
    {-1001, -1111, "FW: "},    {-2001, -2011, "USB: "},    {-2012, -2014, "I2C: "},
    {-2015, -2022, "FRAM: "},  {-2023, -2024, "RAM: "},    {-2100, -2202, "I2C: "},
    {-2301, -2306, "DCL: "},   {-3001, -3015, "I2C: "},    {-3200, -3217, "USB: "},
    {-3256, -3256, "I2C: "},   {-3501, -3503, "RDX1: "},   {-4001, -4047, "KGD: "},
    {-5001, -5014, "CKG: "},   {-5051, -5081, "CKGX: "},   {-5101, -5116, "CKGX HW: "},
    {-6001, -6003, "HDX: "},   {-6501, -6503, "NHX: "},    {-6511, -6521, "KYR/DOV: "},
    {-6531, -6550, "SLV: "},   {-6701, -6713, "PFX: "},    {-6751, -6755, "TBX: "},
    {-7001, -7006, "AGX: "},   {-7011, -7022, "AGX FW: "}, {-7051, -7056, "TRX: "},
    {-7101, -7107, "BPX: "},   {-7109, -7152, "BPX FW: "}, {-7201, -7499, "BPX HW: "},
    {-9001, -9999, "LIB: "},
};

// The first match wins, which is why single-code exceptions must stand before the range around
// them: -2010 lies within -2001 to -2011, whose prefix is "USB: ", but has to give "I2C: ".
const char* prefixOf(int code) {
    for (const Block& b : kBlocks)
        if (code <= b.high && code >= b.low) return b.prefix;
    // No range covers the code; the sweep treats that as an error when the code has a text.
    return nullptr;
}

TEST(ErrorTexts, EveryKnownCodeHasItsBlockPrefixAndFitsTheBuffer) {
    // Counting the known codes catches a text that was lost or added without breaking any prefix:
    // 1 + 273 + 1 + 6 + 81 = 362.
    int known = 0;
    for (int code = 0; code >= -10000; --code) {
        // Larger than the promised size, so a text that is too long is measured here rather than
        // spilling into other memory.
        char text[kErrorTextSize + 16];
        std::memset(text, '#', sizeof text);
        const int result = DecodeErrorCode(code, text);
        // The bounded search stays inside the array even if no terminator was written.
        const std::size_t length = strnlen(text, sizeof text);
        // Strictly less, because the terminator needs a byte too.
        ASSERT_LT(length, static_cast<std::size_t>(kErrorTextSize)) << "code " << code;
        if (result != 0) {
            EXPECT_EQ(result, -9999) << "code " << code;
            continue;
        }
        // The 81 composed codes are three modules with 27 each: errors 0 to 6 for motors 1 to 3
        // make 21, and errors 1 to 6 for all motors make 6. Error 0 is refused there, as -7300
        // shows.
        ++known;
        // Counted as known, but "no error" belongs to no block and has no prefix.
        if (code == 0) continue;
        const char* prefix = prefixOf(code);
        ASSERT_NE(prefix, nullptr) << "code " << code << " has a text outside every block: " << text;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // starts-with test.
        EXPECT_EQ(std::string(text).rfind(prefix, 0), 0u) << "code " << code << ": " << text;
    }
    // 0, 273 listed codes, -9999, 6 explicit and 81 composed selector codes.
    EXPECT_EQ(known, 362);
}

// Codes -5051 to -5064 must say the same as -5001 to -5014 under another prefix, so a text changed
// in one range has to be changed in the other.
TEST(ErrorTexts, OscillatorWithDelayRepeatsTheOscillatorTexts) {
    for (int i = 1; i <= 14; ++i) {
        char plain[kErrorTextSize];
        char delay[kErrorTextSize];
        ASSERT_EQ(DecodeErrorCode(-5000 - i, plain), 0);
        ASSERT_EQ(DecodeErrorCode(-5050 - i, delay), 0);
        // Dropping five characters removes "CKG: ", so -5001 and -5051 differ only in the prefix
        // put in front.
        EXPECT_EQ(std::string(delay), "CKGX: " + std::string(plain).substr(5)) << "code " << -5050 - i;
    }
}

// Callers may ask only whether a code is known. The three calls take a listed code, a refused
// selector code and a positive number, which reach their results differently.
TEST(ErrorTexts, NullTextIsLeftAloneWithTheSameResult) {
    EXPECT_EQ(DecodeErrorCode(-9006, nullptr), 0);
    EXPECT_EQ(DecodeErrorCode(-7240, nullptr), -9999);
    EXPECT_EQ(DecodeErrorCode(42, nullptr), -9999);
}

}  // namespace
