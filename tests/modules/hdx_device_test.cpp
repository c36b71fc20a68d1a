// The laser-head driver family against the simulator's drivers and heads: the DAC, the
// settings register, the head memory with its seal and copy, the scale block, a driver
// without head, two drivers whose heads must each get their own writes, and failed writes at
// every step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sim/crc16.h>
#include <sim/faults.h>

#include "driver_fixture.h"
#include "orvex2_lib.h"

namespace hdxtest {
namespace {

using testsupport::SameTraffic;
using testsupport::WithoutMuxTraffic;
using sim::Transfer;
using sim::hdx::IntensityDac;

constexpr int kFirst = 100;
constexpr int kSecond = 200;
constexpr uint8_t kDac = 0x18, kSettings = 0x70, kHead = 0xAE;

class HdxTest : public DriverFixture {
protected:
    IntensityDac& DacIn(int slot) { return Part<IntensityDac>(slot, kDac); }
    sim::SettingsRegister& SettingsIn(int slot) { return Part<sim::SettingsRegister>(slot, kSettings); }
    uint8_t& HeadByte(int slot, uint16_t at) { return HeadOf(slot).bytes()[at]; }
    std::vector<uint8_t> HeadBytes(int slot, uint16_t at, size_t n) {
        auto b = HeadOf(slot).bytes().subspan(at, n);
        return {b.begin(), b.end()};
    }
    // The head block carries its CRC (start value 0) behind its 32 bytes, and its copy is equal.
    void ExpectHeadSealed(int slot) {
        const auto block = HeadBytes(slot, 0x05DE, 0x22);
        EXPECT_EQ(sim::crc16(0, std::span(block).first(0x20)), block[0x20] << 8 | block[0x21]);
        EXPECT_EQ(HeadBytes(slot, 0x0BDE, 0x22), block);
    }
    int FineStep(int slot) {
        uint16_t step = 0xFFFF;
        EXPECT_EQ(ORVEX2_HDX_GetIntensityFineStep(0, slot, &step), 0);
        return step;
    }
    void FastUpdating() { ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0); }
};

TEST_F(HdxTest, FineStepReachesTheDacTheHeadAndTheModuleMemory) {
    OpenWithMap();
    HeadByte(kFirst, 0x05F1) = 200;  // the head's reference value
    const auto headBefore = HeadBytes(kFirst, 0, 0x2000);
    ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kFirst, 500), 0);
    // The head memory changes at the intensity byte, the block's CRC and the copy only.
    const auto headAfter = HeadBytes(kFirst, 0, 0x2000);
    for (size_t at = 0; at < headAfter.size(); ++at) {
        const bool written = at == 0x05F0 || at == 0x05FE || at == 0x05FF || (at >= 0x0BDE && at < 0x0C00);
        if (!written) {
            ASSERT_EQ(headAfter[at], headBefore[at]) << "head memory changed at " << at;
        }
    }
    EXPECT_EQ(DacIn(kFirst).word(), 2048);
    EXPECT_EQ(Cached(kFirst, kDac), Word(2048));
    EXPECT_EQ(Stored(kFirst, kDac), Word(2048));
    EXPECT_EQ(Stored(kFirst, kDac, 0x600), Word(2048));  // the back-up block
    EXPECT_TRUE(MainBlockIntact(kFirst));
    EXPECT_EQ(HeadByte(kFirst, 0x05F0), 100);  // 200 * 500 / 1000
    ExpectHeadSealed(kFirst);
    EXPECT_EQ(FineStep(kFirst), 500);
    EXPECT_TRUE(Dev().bus().clashes().empty());
}

TEST_F(HdxTest, TheDacIsWrittenOnceTheHeadEveryTime) {
    OpenWithMap();
    FastUpdating();
    HeadByte(kFirst, 0x05F1) = 200;
    const auto sealBefore = HeadBytes(kFirst, 0x05FE, 2);
    const auto copyBefore = HeadBytes(kFirst, 0x0BDE, 0x22);
    EXPECT_EQ(FineStep(kFirst), 0);  // reads the scale block
    Dev().log().clear();
    const uint8_t held = HeadByte(kFirst, 0x05F0);
    ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kFirst, 500), 0);
    // The head's intensity byte and its reference in one read, then the new intensity.
    auto head = [](uint8_t intensity) {
        return std::vector<Transfer>{Transfer::i2cWrite(kHead, {0x05, 0xF0}), Transfer::i2cRead(kHead, {intensity, 200}),
                                     Transfer::i2cWrite(kHead, {0x05, 0xF0, 100})};
    };
    std::vector<Transfer> expected = {Transfer::i2cWrite(kDac, {0x08, 0x00})};
    for (const Transfer& t : head(held)) expected.push_back(t);
    EXPECT_TRUE(SameTraffic(expected, WithoutMuxTraffic(Dev().log().vendor())));

    Dev().log().clear();
    ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kFirst, 500), 0);
    EXPECT_TRUE(SameTraffic(head(100), WithoutMuxTraffic(Dev().log().vendor())));
    // Fast updating: the module memory and the head block stay as they were.
    EXPECT_EQ(Stored(kFirst, kDac), Word(0));
    EXPECT_EQ(HeadBytes(kFirst, 0x05FE, 2), sealBefore);
    EXPECT_EQ(HeadBytes(kFirst, 0x0BDE, 0x22), copyBefore);
}

// A head that already holds the byte keeps its block: no new seal, no new copy.
TEST_F(HdxTest, AHeadThatHoldsItsByteKeepsItsSeal) {
    OpenWithMap();
    HeadByte(kFirst, 0x05F1) = 200;
    ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kFirst, 500), 0);
    ExpectHeadSealed(kFirst);
    Dev().log().clear();
    ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kFirst, 500), 0);
    const std::vector<Transfer> expected = {Transfer::i2cWrite(kHead, {0x05, 0xF0}), Transfer::i2cRead(kHead, {100, 200}),
                                            Transfer::i2cWrite(kHead, {0x05, 0xF0, 100})};
    EXPECT_TRUE(SameTraffic(expected, WithoutMuxTraffic(Dev().log().vendor())));
    ExpectHeadSealed(kFirst);
}

// A seal that failed is not forgotten: the next set seals the head, although its byte stays.
TEST_F(HdxTest, ASealThatFailedFollowsAtTheNextSet) {
    OpenWithMap();
    HeadByte(kFirst, 0x05F1) = 200;
    // To the head: offset and read of the byte, its write, then the block read for the seal
    // (offset twice, read) and the seal's write.
    Dev().faults().stallNth(7, sim::RequestMatch::i2c(kHead));
    EXPECT_NE(ORVEX2_HDX_SetIntensityFineStep(0, kFirst, 500), 0);
    Dev().faults().clear();
    ASSERT_EQ(HeadByte(kFirst, 0x05F0), 100);
    const auto block = HeadBytes(kFirst, 0x05DE, 0x20);
    ASSERT_NE(sim::crc16(0, std::span(block)), HeadByte(kFirst, 0x05FE) << 8 | HeadByte(kFirst, 0x05FF));
    ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kFirst, 500), 0);
    ExpectHeadSealed(kFirst);
}

TEST_F(HdxTest, ArgumentsAreCheckedBeforeAnyTransfer) {
    OpenWithMap();
    EXPECT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kFirst, 1001), -6002);
    EXPECT_EQ(ORVEX2_HDX_SetPulseParameters(0, kFirst, 8, 0), -6001);
    EXPECT_EQ(ORVEX2_HDX_SetParameters(0, kFirst, 8, 0, 50), -6001);
    EXPECT_EQ(ORVEX2_HDX_SetParameters(0, kFirst, 0, 0, 101), -6002);
    EXPECT_EQ(ORVEX2_HDX_GetIntensityFineStep(0, kFirst, nullptr), -9910);
    int idx = 0, head = 0;
    uint8_t pulsed = 0;
    EXPECT_EQ(ORVEX2_HDX_GetPulseParameters(0, kFirst, &idx, nullptr, &head), -9910);
    EXPECT_EQ(ORVEX2_HDX_GetParameters(0, kFirst, &idx, &pulsed, &head, nullptr), -9910);
    EXPECT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, 0, 500), -9012);   // the controller
    EXPECT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, 300, 500), -9009);  // an empty slot
    EXPECT_TRUE(Dev().log().vendor().empty()) << sim::describe(Dev().log().vendor());
}

TEST_F(HdxTest, PulsedAndContinuousModes) {
    OpenWithMap();
    const struct {
        uint32_t mode;
        uint8_t pulsed;
        uint8_t settings;
        uint8_t pulsedBack;
    } cases[] = {{3, 1, 0xFB, 1}, {6, 7, 0xFE, 1}, {6, 0, 0x7E, 0}, {0, 0, 0x78, 0}, {7, 1, 0xFF, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        ASSERT_EQ(ORVEX2_HDX_SetPulseParameters(0, kFirst, c.mode, c.pulsed), 0);
        EXPECT_EQ(SettingsIn(kFirst).settings(), c.settings);
        EXPECT_EQ(Cached(kFirst, kSettings), std::vector<uint8_t>{c.settings});
        EXPECT_EQ(Stored(kFirst, kSettings), std::vector<uint8_t>{c.settings});
        int idx = -1, head = -1;
        uint8_t pulsed = 9;
        ASSERT_EQ(ORVEX2_HDX_GetPulseParameters(0, kFirst, &idx, &pulsed, &head), 0);
        EXPECT_EQ(idx, int(c.mode));
        EXPECT_EQ(pulsed, c.pulsedBack);
        EXPECT_EQ(head, 2);
    }
    // The same settings again: nothing to send.
    Dev().log().clear();
    ASSERT_EQ(ORVEX2_HDX_SetPulseParameters(0, kFirst, 7, 1), 0);
    EXPECT_TRUE(Dev().log().vendor().empty());
}

TEST_F(HdxTest, HeadTypesAsTheModuleReportsThem) {
    OpenWithMap();
    const char* texts[] = {"failure", "LED", "LASER", "none"};
    for (uint8_t type = 0; type < 4; ++type) {
        SettingsIn(kFirst).setHeadType(type);
        int idx = -1, head = -1;
        uint8_t pulsed = 9;
        ASSERT_EQ(ORVEX2_HDX_GetPulseParameters(0, kFirst, &idx, &pulsed, &head), 0);
        EXPECT_EQ(head, type);
        EXPECT_EQ(idx, 0);
        char text[ORVEX2_HEAD_TYPE_TEXT_SIZE] = "";
        EXPECT_EQ(ORVEX2_HDX_DecodeHeadType(head, text), 0);
        EXPECT_STREQ(text, texts[type]);
    }
}

TEST_F(HdxTest, PercentSetsModeDacAndHead) {
    OpenWithMap();
    HeadByte(kFirst, 0x05F1) = 200;
    ASSERT_EQ(ORVEX2_HDX_SetParameters(0, kFirst, 2, 1, 50), 0);
    EXPECT_EQ(DacIn(kFirst).word(), 2047);  // 500 * 4095 / 1000, truncated as it always was
    EXPECT_EQ(SettingsIn(kFirst).settings(), 0xFA);
    EXPECT_EQ(HeadByte(kFirst, 0x05F0), 100);  // 200 * 50 / 100
    ExpectHeadSealed(kFirst);
    EXPECT_EQ(Stored(kFirst, kDac), Word(2047));
    EXPECT_EQ(Stored(kFirst, kSettings), std::vector<uint8_t>{0xFA});
    int idx = -1, head = -1;
    uint8_t pulsed = 9, percent = 0;
    ASSERT_EQ(ORVEX2_HDX_GetParameters(0, kFirst, &idx, &pulsed, &head, &percent), 0);
    EXPECT_EQ(idx, 2);
    EXPECT_EQ(pulsed, 1);
    EXPECT_EQ(head, 2);
    EXPECT_EQ(percent, 50);
    EXPECT_EQ(FineStep(kFirst), 500);
    ASSERT_EQ(ORVEX2_HDX_SetParameters(0, kFirst, 2, 1, 100), 0);
    EXPECT_EQ(DacIn(kFirst).word(), 4095);
}

// Drivers whose memories carry the scale block given (or none).
sim::DeviceDescription WithScale(std::optional<sim::hdx::Scale> scale) {
    sim::hdx::Content content;
    content.scale = scale;
    sim::registerModuleFamily("HDX", sim::hdx::family(content));
    return sim::DeviceDescription::demo();
}

sim::hdx::Scale ScaleOf(int16_t bits, int16_t lo, int16_t hi, int16_t zero, int16_t end) {
    sim::hdx::Scale s;
    s.dacBits = bits;
    s.stepLo = lo;
    s.stepHi = hi;
    s.scaleZero = zero;
    s.scaleEnd = end;
    return s;
}

TEST_F(HdxTest, TheModulesScaleBlockDrivesTheDac) {
    const struct {
        const char* what;
        std::optional<sim::hdx::Scale> scale;
        int fineStep;
        uint16_t dac;
        uint8_t percent;
        uint16_t percentDac;
    } cases[] = {
        {"no block: the defaults", std::nullopt, 500, 2048, 100, 4095},
        {"ten bits from step 100", ScaleOf(10, 100, 900, 0, 800), 500, 512, 5, 0},  // 5 % lies below step 100
        {"zero range: the defaults", ScaleOf(12, 0, 1000, 1000, 0), 500, 2048, 100, 4095},
        {"a scale shorter than the steps", ScaleOf(12, 0, 1000, 0, 500), 250, 2048, 100, 4095},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenWithMap(WithScale(c.scale));
        ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kFirst, uint16_t(c.fineStep)), 0);
        EXPECT_EQ(DacIn(kFirst).word(), c.dac);
        ASSERT_EQ(ORVEX2_HDX_SetParameters(0, kFirst, 0, 0, c.percent), 0);
        EXPECT_EQ(DacIn(kFirst).word(), c.percentDac) << "never below 0 nor above the resolution";
        Restart();
    }
}

// The scale block lies in the main block, which the working image holds since map reading.
TEST_F(HdxTest, TheScaleBlockComesFromTheWorkingImage) {
    OpenWithMap(WithScale(ScaleOf(10, 100, 900, 0, 800)));
    EXPECT_EQ(FineStep(kFirst), 100);  // the DAC's 0 at the scale's lowest step
    EXPECT_TRUE(SameTraffic({}, WithoutMuxTraffic(Dev().log().vendor())));  // the path selected, nothing read
    ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kFirst, 500), 0);
    EXPECT_EQ(DacIn(kFirst).word(), 512);
}

TEST_F(HdxTest, DriverWithoutHead) {
    auto desc = sim::DeviceDescription::demo();
    desc.modules.at(2).head.reset();  // slot 200
    OpenWithMap(desc);
    SettingsIn(kSecond).setHeadType(3);
    const auto otherHead = HeadBytes(kFirst, 0x0580, 0x80);
    ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kSecond, 700), 0);
    ASSERT_EQ(ORVEX2_HDX_SetParameters(0, kSecond, 1, 0, 30), 0);
    EXPECT_EQ(DacIn(kSecond).word(), 1228);  // 300 * 4095 / 1000
    EXPECT_EQ(Stored(kSecond, kDac), Word(1228));
    // One attempt at the head per set, nothing after it: no seal, no copy.
    size_t headTransfers = 0;
    for (const auto& t : Dev().log().vendor())
        if (t.bRequest == sim::kI2c && t.wValue == kHead >> 1) {
            ++headTransfers;
            EXPECT_EQ(t.result, sim::kStall) << sim::describe(t);
        }
    EXPECT_EQ(headTransfers, 2u);
    EXPECT_EQ(HeadBytes(kFirst, 0x0580, 0x80), otherHead);
    int idx = -1, head = -1;
    uint8_t pulsed = 9;
    ASSERT_EQ(ORVEX2_HDX_GetPulseParameters(0, kSecond, &idx, &pulsed, &head), 0);
    EXPECT_EQ(head, 3);
}

TEST_F(HdxTest, EachDriverWritesItsOwnHead) {
    OpenWithMap();
    HeadByte(kFirst, 0x05F1) = 200;
    HeadByte(kSecond, 0x05F1) = 100;
    ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kFirst, 500), 0);
    ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kSecond, 300), 0);  // the second driver's path is selected now
    EXPECT_EQ(HeadByte(kFirst, 0x05F0), 100);
    EXPECT_EQ(HeadByte(kSecond, 0x05F0), 30);
    // The first driver again with its DAC unchanged: its own head takes the write.
    HeadByte(kFirst, 0x05F0) = 0xEE;
    ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kFirst, 500), 0);
    EXPECT_EQ(HeadByte(kFirst, 0x05F0), 100);
    EXPECT_EQ(HeadByte(kSecond, 0x05F0), 30);
    ExpectHeadSealed(kFirst);
    ExpectHeadSealed(kSecond);
    // The same with the percent setting.
    HeadByte(kFirst, 0x05F0) = 0xEE;
    ASSERT_EQ(ORVEX2_HDX_SetParameters(0, kSecond, 0, 0, 30), 0);
    ASSERT_EQ(ORVEX2_HDX_SetParameters(0, kFirst, 0, 0, 50), 0);
    ASSERT_EQ(ORVEX2_HDX_SetParameters(0, kSecond, 0, 0, 30), 0);
    HeadByte(kFirst, 0x05F0) = 0xEE;
    ASSERT_EQ(ORVEX2_HDX_SetParameters(0, kFirst, 0, 0, 50), 0);
    EXPECT_EQ(HeadByte(kFirst, 0x05F0), 100);
    EXPECT_EQ(HeadByte(kSecond, 0x05F0), 30);
    EXPECT_TRUE(Dev().bus().clashes().empty());
}

TEST_F(HdxTest, VolatileModesLeaveMemoryAndHeadBlockAlone) {
    OpenWithMap();
    FastUpdating();
    HeadByte(kFirst, 0x05F1) = 200;
    const auto sealBefore = HeadBytes(kFirst, 0x05FE, 2);
    const auto copyBefore = HeadBytes(kFirst, 0x0BDE, 0x22);
    ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kFirst, 800), 0);
    ASSERT_EQ(ORVEX2_HDX_SetPulseParameters(0, kFirst, 1, 1), 0);
    EXPECT_EQ(DacIn(kFirst).word(), 3276);
    EXPECT_EQ(Stored(kFirst, kDac), Word(0));
    EXPECT_EQ(Stored(kFirst, kSettings), std::vector<uint8_t>{0x78});
    EXPECT_EQ(HeadBytes(kFirst, 0x05FE, 2), sealBefore);
    EXPECT_EQ(HeadBytes(kFirst, 0x0BDE, 0x22), copyBefore);
    // Stored as permanent values, the module memory takes them.
    ASSERT_EQ(ORVEX2_FWR_StoreAsPermanentValues(0), 0);
    EXPECT_EQ(Stored(kFirst, kDac), Word(3276));
    EXPECT_EQ(Stored(kFirst, kSettings), std::vector<uint8_t>{0xF9});
}

// A fault at one step of a fine-step set, what the call then gives, and whether the new value
// stays (the fault came after the module memory took it).
struct FaultStep {
    const char* what;
    sim::RequestMatch match;
    size_t nth;
    size_t times;
    int result;
    bool kept;
};

sim::RequestMatch I2c(uint8_t type, uint8_t address8) { return {type, sim::kI2c, std::nullopt, address8}; }

TEST_F(HdxTest, AFailedSetIsUndoneAndARetrySendsAgain) {
    const FaultStep steps[] = {
        {"path selection", I2c(0x40, 0xE0), 0, 0, -3007, false},
        {"DAC write", I2c(0x40, kDac), 0, 1, -3210, false},
        {"head probe, with a head plugged in", I2c(0x40, kHead), 0, 1, -3210, false},
        {"head read", I2c(0xC0, kHead), 0, 1, -3210, false},
        {"head intensity write", I2c(0x40, kHead), 1, 1, -3210, false},
        {"store of the module memory", I2c(0x40, 0xAC), 0, 1, -2020, false},
        {"head block read for the seal", I2c(0xC0, kHead), 1, 1, -2021, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        sim::Device& d = OpenWithMap();
        HeadByte(kFirst, 0x05F1) = 200;
        const auto headBefore = HeadBytes(kFirst, 0x05DE, 0x22);
        const auto copyBefore = HeadBytes(kFirst, 0x0BDE, 0x22);
        ASSERT_EQ(FineStep(kFirst), 0);  // the scale is read before the fault is set
        ASSERT_EQ(FineStep(kSecond), 0);  // and another path selected
        d.faults().add({s.match, sim::FaultAction::Stall, s.nth, s.times});

        EXPECT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kFirst, 500), s.result);
        const uint16_t dac = s.kept ? 2048 : 0;
        EXPECT_EQ(DacIn(kFirst).word(), dac);
        EXPECT_EQ(Cached(kFirst, kDac), Word(dac)) << "the cache follows the DAC";
        EXPECT_EQ(Stored(kFirst, kDac), Word(dac));
        EXPECT_EQ(FineStep(kFirst), s.kept ? 500 : 0);
        EXPECT_TRUE(MainBlockIntact(kFirst));
        if (!s.kept) {
            EXPECT_EQ(HeadBytes(kFirst, 0x05DE, 0x22), headBefore) << "the head block as it was";
        }
        EXPECT_EQ(HeadBytes(kFirst, 0x0BDE, 0x22), copyBefore) << "no copy of an unsealed head block";

        d.faults().clear();
        ASSERT_EQ(ORVEX2_HDX_SetIntensityFineStep(0, kFirst, 500), 0);
        EXPECT_EQ(DacIn(kFirst).word(), 2048);
        EXPECT_EQ(Stored(kFirst, kDac), Word(2048));
        EXPECT_EQ(HeadByte(kFirst, 0x05F0), 100);
        ExpectHeadSealed(kFirst);
        EXPECT_NE(HeadBytes(kFirst, 0x05DE, 0x22), headBefore);
        Restart();
    }
}

TEST_F(HdxTest, AFailedPartOfThePercentSetUndoesTheOthers) {
    sim::Device& d = OpenWithMap();
    // The settings byte goes first in the list; the DAC write fails.
    d.faults().add({I2c(0x40, kDac), sim::FaultAction::Stall, 0, 1});
    EXPECT_EQ(ORVEX2_HDX_SetParameters(0, kFirst, 4, 1, 40), -3210);
    EXPECT_EQ(SettingsIn(kFirst).settings(), 0x78) << "the settings byte put back";
    EXPECT_EQ(Cached(kFirst, kSettings), std::vector<uint8_t>{0x78});
    EXPECT_EQ(Cached(kFirst, kDac), Word(0));
    EXPECT_EQ(Stored(kFirst, kSettings), std::vector<uint8_t>{0x78});
    EXPECT_EQ(Stored(kFirst, kDac), Word(0));
    d.faults().clear();
    ASSERT_EQ(ORVEX2_HDX_SetParameters(0, kFirst, 4, 1, 40), 0);
    EXPECT_EQ(DacIn(kFirst).word(), 1638);  // 400 * 4095 / 1000
    EXPECT_EQ(Stored(kFirst, kSettings), std::vector<uint8_t>{0xFC});
    EXPECT_EQ(Stored(kFirst, kDac), Word(1638));
}

}  // namespace
}  // namespace hdxtest
