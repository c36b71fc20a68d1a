// The supercontinuum families' pure parts: partner slots, firmware frames, state texts, the
// selector's error codes, snapping and the pump's boost rule, the description text.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "modules/agx/agx_worker.h"
#include "modules/bpx/bpx_worker.h"
#include "modules/transport48.h"
#include "orvex2_lib.h"

namespace {

// The slot's last non-zero digit sets the step between candidates: hundreds for 300, tens for 310,
// ones for 311. A slot is never its own partner. The next round slot closes the list for 310 (400)
// and 311 (320), but 990 gets no 1000.
TEST(Transport48, PartnerCandidatesByTheSlotsDigits) {
    EXPECT_EQ(t48::PartnerCandidates(300), (std::vector<int>{100, 200, 400, 500, 600, 700, 800, 900}));
    EXPECT_EQ(t48::PartnerCandidates(310), (std::vector<int>{320, 330, 340, 350, 360, 370, 380, 390, 400}));
    EXPECT_EQ(t48::PartnerCandidates(311), (std::vector<int>{312, 313, 314, 315, 316, 317, 318, 319, 320}));
    EXPECT_EQ(t48::PartnerCandidates(990), (std::vector<int>{910, 920, 930, 940, 950, 960, 970, 980}));
}

// The buffer must have the full frame size, since BuildFrame is given only a pointer to it.
std::vector<uint8_t> Frame(uint16_t k, const std::vector<uint8_t>& file) {
    std::vector<uint8_t> f(t48::kFrameSize);
    t48::BuildFrame(k, file, f.data());
    return f;
}

// A frame is 64 bytes, six of header and up to 58 of file. 58 bytes thus fill one data frame, and
// the 59th needs a second.
TEST(Transport48, FirmwareFramesOfFiftyEightAndFiftyNineBytes) {
    std::vector<uint8_t> file(58);
    for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i + 1);
    EXPECT_EQ(t48::FrameCount(58), 1);
    std::vector<uint8_t> head(64, 0);
    // Frame 0 carries no file data: only the mark 0x11 and, in byte 4, the number of data frames
    // to follow.
    head[0] = 0x11, head[4] = 1;
    EXPECT_EQ(Frame(0, file), head);
    auto one = Frame(1, file);
    // Byte 2 is the frame's number, byte 4 the total and byte 5 the count of file bytes in this
    // frame.
    EXPECT_EQ((std::vector<uint8_t>(one.begin(), one.begin() + 6)), (std::vector<uint8_t>{0x11, 0, 1, 0, 1, 58}));
    EXPECT_TRUE(std::equal(file.begin(), file.end(), one.begin() + 6));

    file.push_back(0xEE);
    EXPECT_EQ(t48::FrameCount(59), 2);
    auto two = Frame(2, file);
    std::vector<uint8_t> last(64, 0);
    last[0] = 0x11, last[2] = 2, last[4] = 2, last[5] = 1, last[6] = 0xEE;
    EXPECT_EQ(two, last);  // nothing from beyond the file
    // 262144 / 58 is 4519.7, rounded up so the last 42 bytes get a frame.
    EXPECT_EQ(t48::FrameCount(0x40000), 4520);
}

// Two of the selector's bits read the other way round: 0x40 and 0x100 give a text when they are
// clear. State 0 therefore lists two conditions, and 0x140 is "OK". For the pump a set 0x40 means
// write-protected.
TEST(Transport48, StateTexts) {
    char text[ORVEX2_BPX_STATE_TEXT_SIZE];
    struct Case {
        bool selector;
        int state;
        const char* text;
    } cases[] = {
        {false, 0, "OK"},
        {false, 0x13, "initialising, busy, errorcode pending"},
        {false, 0x60, "updating firmware, FRAM write-protected"},
        {false, 0x8C, "unknown state 0x8c"},
        {false, 0x41, "initialising, FRAM write-protected"},
        {true, 0, "FRAM write-protected, unknown GUI ranges"},
        {true, 0x140, "OK"},
        {true, 0x1CF, "initialising, busy, wavelength set, bandwidth set, calibration mode"},
        {true, 0x340, "unknown state 0x200"},
        {true, 0x130, "errorcode pending, updating firmware, FRAM write-protected"},
    };
    for (const Case& c : cases) {
        // Filled with a non-zero character so that a missing terminator shows.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(c.selector ? ORVEX2_BPX_DecodeModuleState(c.state, text) : ORVEX2_AGX_DecodeModuleState(c.state, text), 0);
        EXPECT_STREQ(text, c.text) << std::hex << c.state;
    }
}

// The word's top digit is the module, the next the motor, and the low byte the error counted down
// from 0x100. The code is -(7200 + 100 * module + 10 * motor + error): 0x23FC gives 7200 + 200 +
// 30 + 4, so -7434.
TEST(Selector, ComposedHardwareCodes) {
    struct Case {
        uint16_t word;
        int code;
    } cases[] = {
        {0x00FF, -7201},  // module 0, all motors, init timeout
        {0x11FE, -7312},  // module 1, motor 1, plausi check
        {0x00F9, -7207},  // module 0, I2C failure
        {0x23FC, -7434},  // module 2, motor 3
        {0x14FE, -7302},  // a motor above 3: the module's code
        {0x34FB, -7105},  // module 3 and up with such a motor: the short code
        {0x31FE, -7212},  // module 3 and up counts as module 0
    };
    for (const Case& c : cases) EXPECT_EQ(bpx::ComposedError(c.word), c.code) << std::hex << c.word;
    // The short code uses the low byte alone: 0x100 - 0xF2 is 14, taken from -7100.
    EXPECT_EQ(bpx::ShortError(0x00F2), -7114);
}

// The same composition with error 2. A module above 2 counts as 0 and a motor above 3 drops out,
// so 5 and 9 give plain -7202.
TEST(Selector, ArgumentCodes) {
    EXPECT_EQ(bpx::ArgumentCode(0, 1), -7212);
    EXPECT_EQ(bpx::ArgumentCode(1, 2), -7322);
    EXPECT_EQ(bpx::ArgumentCode(2, 3), -7432);
    EXPECT_EQ(bpx::ArgumentCode(5, 9), -7202);
    EXPECT_EQ(bpx::ArgumentCode(255, 255), -7202);
}

// The grid starts at the lower limit and a tie goes up: 399 lies 799 above -400, or 399.5 steps,
// and becomes 400. A step of 0 leaves the value as it is.
TEST(Selector, SnappingToTheGrid) {
    struct Case {
        int64_t v, lower, upper, step, out;
    } cases[] = {
        {399, -400, 400, 2, 400}, {398, -400, 400, 2, 398}, {450, -400, 400, 2, 400}, {-450, -400, 400, 2, -400},
        {700400, 200000, 1000000, 1000, 700000}, {700500, 200000, 1000000, 1000, 701000},
        {6, 0, 7, 4, 7},  // the nearest grid point beyond the limit gives the limit
        {5, 0, 10, 0, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(bpx::Snap(c.v, c.lower, c.upper, c.step), c.out) << c.v;
}

// A value outside the range lands 11000 beyond the nearer limit, not on it; one inside is kept.
TEST(Selector, ToggleWavelengthOutsideTheRangeMovesBeyondIt) {
    EXPECT_EQ(bpx::MovedToggle(1, 200000, 1000000, 20000), 189000);
    EXPECT_EQ(bpx::MovedToggle(2000000, 200000, 1000000, 20000), 1011000);
    EXPECT_EQ(bpx::MovedToggle(600000, 200000, 1000000, 20000), 600000);
}

// Without the flag a wavelength above the limit is refused; with it 700000 passes a limit of
// 600000. Zero is refused either way.
TEST(Selector, BoostRule) {
    EXPECT_TRUE(bpx::BoostAllowed(500000, 600000, false));
    EXPECT_FALSE(bpx::BoostAllowed(700000, 600000, false));
    EXPECT_FALSE(bpx::BoostAllowed(0, 600000, false));
    EXPECT_TRUE(bpx::BoostAllowed(700000, 600000, true));
    EXPECT_TRUE(bpx::BoostAllowed(600000, 600000, true));
    EXPECT_FALSE(bpx::BoostAllowed(0, 0, true));
}

// The largest raw value must give the largest float rather than infinity.
TEST(Selector, IntensityScaleStaysFinite) {
    EXPECT_FLOAT_EQ(bpx::IntensityOf(0), 0.1f);
    EXPECT_NEAR(bpx::IntensityOf(8976), 1.0f, 0.001f);
    EXPECT_EQ(bpx::IntensityOf(0xFFFFFFFF), FLT_MAX);
}

TEST(Selector, ModuleTypeTexts) {
    char text[ORVEX2_BPX_MODULE_TYPE_TEXT_SIZE];
    EXPECT_EQ(ORVEX2_BPX_DecodeModuleType(1, text), 0);
    EXPECT_STREQ(text, "Semrock Module");
    EXPECT_EQ(ORVEX2_BPX_DecodeModuleType(2, text), 0);
    EXPECT_STREQ(text, "Unknown Module");
}

TEST(Pump, DescriptionIsCutAtTheCommentAndTrimmed) {
    struct Case {
        const char* raw;
        const char* text;
    } cases[] = {
        {"  Velmora QUENRA  // pump", "Velmora QUENRA"},
        {"Velmora QUENRA", "Velmora QUENRA"},
        {"//", ""},
        {"   ", ""},
        {"0123456789012345678901234567890123456789", "01234567890123456789012345678901"},
    };
    for (const Case& c : cases) {
        // No terminator is guaranteed in the raw bytes: the last case has 40 characters, of which
        // 32 fit and fill the array.
        uint8_t raw[agx::kDescriptionSize] = {};
        std::memcpy(raw, c.raw, std::min<size_t>(std::strlen(c.raw), sizeof raw));
        char text[agx::kDescriptionSize + 1];
        std::memset(text, 'x', sizeof text);
        agx::TidyDescription(raw, text);
        EXPECT_STREQ(text, c.text);
        // The rest of the buffer must be zeros up to its last byte, so nothing of the cut comment
        // or the old contents remains.
        for (size_t i = std::strlen(text); i <= agx::kDescriptionSize; ++i) EXPECT_EQ(text[i], 0);
    }
}

TEST(Pump, RecordsHaveTheirLayout) {
    // Checked when compiling: a field or padding that changes a record's size stops the build
    // before a test runs.
    static_assert(sizeof(T_AGX_SensorData) == 18);
    static_assert(sizeof(T_AGX_TemperatureAdjust) == 12);
    SUCCEED();
}

}  // namespace
