// The laser-head driver's conversions without a device: fine step and percent to DAC and back,
// the scale block's stand-ins and refusals, the settings byte and the decode texts.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "modules/family_write.h"
#include "modules/hdx/hdx_worker.h"
#include "orvex2_lib.h"

namespace {

using hdx::Scale;

Scale Custom(int bits, int lo, int hi, int zero, int end, int perPercent) {
    Scale s;
    s.dacBits = bits;
    s.stepLo = lo;
    s.stepHi = hi;
    s.scaleZero = zero;
    s.scaleEnd = end;
    s.stepsPerPercent = perPercent;
    return s;
}

struct ToDacCase {
    const char* what;
    Scale scale;
    int fineStep;
    // True adds half the range before dividing, false truncates. On the device a fine-step set
    // rounds (500 gives 2048) and a percent set truncates (50 % gives 2047).
    bool rounded;
    uint16_t dac;
};

TEST(HdxConversion, FineStepToDac) {
    const Scale d;  // 12 bits, range 1000
    // The lowest step is subtracted first: (500 - 100) * 1023 + 400 = 409600, divided by the range
    // of 800 gives 512. Steps outside 100 to 900 end at 0 or 1023.
    const Scale tenBits = Custom(10, 100, 900, 0, 800, 8);
    // Step 1000 would come to 1000 * 4095 / 500 = 8190, which does not fit 12 bits, so the result
    // has to be capped at 4095.
    const Scale narrow = Custom(12, 0, 1000, 0, 500, 10);  // the steps reach past the scale's end
    const ToDacCase cases[] = {
        {"zero", d, 0, true, 0},
        {"one step", d, 1, true, 4},
        {"half", d, 500, true, 2048},
        {"full", d, 1000, true, 4095},
        {"half truncated", d, 500, false, 2047},
        {"ten truncated", d, 10, false, 40},
        {"below the lowest step", tenBits, 50, true, 0},
        {"middle of ten bits", tenBits, 500, true, 512},
        {"highest step", tenBits, 900, true, 1023},
        {"above the highest step", tenBits, 950, true, 1023},
        {"never above the resolution", narrow, 1000, true, 4095},
        {"never above the resolution truncated", narrow, 700, false, 4095},
    };
    for (const auto& c : cases) EXPECT_EQ(hdx::FineStepToDac(c.scale, c.fineStep, c.rounded), c.dac) << c.what;
}

TEST(HdxConversion, DacToFineStepAndPercent) {
    const Scale d;
    // Rounded to the nearest step: (2048 * 1000 + 2047) / 4095 = 500.
    EXPECT_EQ(hdx::DacToFineStep(d, 2048), 500);
    EXPECT_EQ(hdx::DacToFineStep(d, 4095), 1000);
    EXPECT_EQ(hdx::DacToFineStep(d, 0), 0);
    EXPECT_EQ(hdx::DacToFineStep(d, 0xF800), 1000) << "bits above the resolution are no part of the value";
    EXPECT_EQ(hdx::DacToPercent(d, 2047), 50);
    EXPECT_EQ(hdx::DacToPercent(d, 4095), 100);
    // This edge fits a fine step that is truncated on the way to the percent: 20 * 1000 / 4095
    // gives 4, and (4 + 5) / 10 is 0, while 21 gives 5 and so 1 %.
    EXPECT_EQ(hdx::DacToPercent(d, 20), 0);
    EXPECT_EQ(hdx::DacToPercent(d, 21), 1);  // 5 fine steps round up
    const Scale tenBits = Custom(10, 100, 900, 0, 800, 8);
    EXPECT_EQ(hdx::DacToFineStep(tenBits, 512), 100 + (512 * 800 + 511) / 1023);
    // This comes to 113: the percent value is not capped at 100 when the steps per percent do not
    // match the highest step.
    EXPECT_EQ(hdx::DacToPercent(tenBits, 1023), (900 + 4) / 8);
    // Every fine step comes back from its DAC value.
    for (int step = 0; step <= 1000; ++step) ASSERT_EQ(hdx::DacToFineStep(d, hdx::FineStepToDac(d, step, true)), step);
}

// Builds the payload as 16-bit fields, low byte first, in the order bits, lowest step, highest
// step, origin, end, steps per percent. Fields left out stay zero; the list must not exceed the
// payload's size.
std::optional<Scale> FromFields(std::initializer_list<int> fields) {
    uint8_t payload[hdx::kScalePayload] = {};
    int i = 0;
    for (int v : fields) {
        payload[i++] = uint8_t(v);
        // The cast to uint16_t keeps the two's complement pattern, so -4 is stored as FC FF.
        payload[i++] = uint8_t(uint16_t(v) >> 8);
    }
    return hdx::ScaleFromPayload(payload);
}

TEST(HdxScaleBlock, ZeroFieldsTakeTheirStandIns) {
    const auto s = FromFields({0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->dacBits, 12);
    EXPECT_EQ(s->stepLo, 0);
    EXPECT_EQ(s->stepHi, 1000);
    EXPECT_EQ(s->scaleZero, 0);
    EXPECT_EQ(s->scaleEnd, 1000);
    EXPECT_EQ(s->stepsPerPercent, 10);
    const auto t = FromFields({10, 100, 900, 50, 850, 8});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->max(), 1023u);
    // The range is end minus origin, 850 - 50, not the span of the steps.
    EXPECT_EQ(t->range(), 800u);
}

TEST(HdxScaleBlock, ValuesThatDescribeNoScaleAreRefused) {
    const struct {
        const char* what;
        std::initializer_list<int> fields;
    } cases[] = {
        {"resolution above 16 bits", {17, 0, 1000, 0, 1000, 10}},
        {"negative resolution", {-4, 0, 1000, 0, 1000, 10}},
        {"negative lowest step", {12, -5, 1000, 0, 1000, 10}},
        {"highest step below the lowest", {12, 500, 400, 0, 1000, 10}},
        {"zero range", {12, 0, 1000, 1000, 0, 10}},
        {"end below the origin", {12, 0, 1000, 600, 500, 10}},
        {"negative steps per percent", {12, 0, 1000, 0, 1000, -10}},
    };
    for (const auto& c : cases) EXPECT_FALSE(FromFields(c.fields)) << c.what;
}

// The mode sits in the low three bits over a constant 0x78, and any non-zero pulse value tried
// sets bit 7: 0x80 | 0x78 | 3 = 0xFB.
TEST(HdxSettings, ByteOfModeAndPulse) {
    EXPECT_EQ(hdx::SettingsByte(0, 0), 0x78);
    EXPECT_EQ(hdx::SettingsByte(7, 0), 0x7F);
    EXPECT_EQ(hdx::SettingsByte(3, 1), 0xFB);
    EXPECT_EQ(hdx::SettingsByte(5, 7), 0xFD);
}

TEST(HdxDecode, FrequencyModeAndHeadTypeTexts) {
    const struct {
        int index;
        const char* text;
        int code;
    } modes[] = {{-1, "unknown freq. / trig. mode", -6001}, {0, "80 MHz (int.)", 0},       {1, "40 MHz (int.)", 0},
                 {2, "20 MHz (int.)", 0},                   {3, "10 MHz (int.)", 0},       {4, " 5 MHz (int.)", 0},
                 {5, " 2.5 MHz (int.)", 0},                 {6, "rising  edge (ext.)", 0}, {7, "falling edge (ext.)", 0},
                 {8, "unknown freq. / trig. mode", -6001}};
    for (const auto& c : modes) {
        char text[ORVEX2_HDX_FREQ_TRIG_TEXT_SIZE];
        // Filling the buffer shows that the call writes its own terminator, also when it returns
        // an error.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(ORVEX2_HDX_DecodeFreqTrigMode(c.index, text), c.code);
        EXPECT_STREQ(text, c.text);
    }
    const struct {
        int type;
        const char* text;
        int code;
    } heads[] = {{0, "failure", 0}, {1, "LED", 0}, {2, "LASER", 0}, {3, "none", 0}, {4, "unknown head type", -6003},
                 {-1, "unknown head type", -6003}};
    for (const auto& c : heads) {
        char text[ORVEX2_HEAD_TYPE_TEXT_SIZE] = "";
        EXPECT_EQ(ORVEX2_HDX_DecodeHeadType(c.type, text), c.code);
        EXPECT_STREQ(text, c.text);
    }
    // Without a text buffer the code for an unknown type still comes back.
    EXPECT_EQ(ORVEX2_HDX_DecodeHeadType(9, nullptr), -6003);
}

TEST(FamilyWrite, BothUsbPathsReportAnUnacknowledgedTransferAlike) {
    EXPECT_TRUE(family_write::NotAcknowledged(-3210));  // WinUSB: failed control transfer
    EXPECT_TRUE(family_write::NotAcknowledged(-3211));  // bridge onto libusb: failed vendor command
    // A failed path selection must stay an error; taken for a missing head, it would let a set
    // pass that never reached its driver.
    EXPECT_FALSE(family_write::NotAcknowledged(-3007));
    EXPECT_FALSE(family_write::NotAcknowledged(0));
}

}  // namespace
