// The visible-UV/IR laser family against the simulator's trigger and pump controllers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <sim/modules/ui_blocks.h>

#include "modules/kyr_dov/kyr_dov_worker.h"
#include "orvex2_lib.h"
#include "vis_fixture.h"

namespace vistest {
namespace {

using sim::kyr_dov::PumpController;
using sim::kyr_dov::TriggerController;

// The simulator logs and matches the pump and trigger controllers by these addresses. Both accept
// a register number followed by a 16-bit value, but in opposite byte orders: trigger registers
// take the high byte first, pump registers the low byte first, as the expected transfers below
// show.
constexpr uint8_t kTrigger = sim::kyr_dov::kTriggerController;
constexpr uint8_t kPump = sim::kyr_dov::kPump;

// A level is first rounded to a multiple of levelStep, then scaled so that levelSpan covers the
// whole 16-bit range around 0x8000. With step 50 and span 5000, 1000 mV gives 32768 + 1000 * 65536
// / 5000 = 45875.2, hence 0xB333, and -1000 mV gives 19660.8, which rounds to 0x4CCD. 1020 mV
// rounds to 1000 first and so shares its code.
TEST(KyrDovCodes, LevelCodes) {
    kyr_dov::UiConsts ui{};
    ui.levelStep = 50;
    ui.levelSpan = 5000;
    struct Case {
        int mv;
        uint16_t code;
    } cases[] = {{1000, 0xB333}, {-1000, 0x4CCD}, {0, 0x8000}, {50, 0x828F}, {-50, 0x7D71}, {1020, 0xB333}};
    for (const Case& c : cases) {
        uint16_t code = 0;
        ASSERT_TRUE(kyr_dov::LevelCode(ui, c.mv, &code)) << c.mv;
        EXPECT_EQ(code, c.code) << c.mv;
    }
    // Decoding snaps back to the step grid: 0x8001 is less than a tenth of a millivolt above zero
    // and still reads as 0.
    for (auto [code, mv] : {std::pair{0xB333, 1000}, {0x4CCD, -1000}, {0x8000, 0}, {0x8001, 0}, {0x828F, 50}}) {
        int level = 7;
        ASSERT_TRUE(kyr_dov::LevelOfCode(ui, uint16_t(code), &level));
        EXPECT_EQ(level, mv) << std::hex << code;
    }
    uint16_t code = 0;
    // 2600 mV would need 32768 + 34078, which is above 65535, so the conversion fails rather than
    // wrap around.
    EXPECT_FALSE(kyr_dov::LevelCode(ui, 2600, &code));  // beyond half the span: no 16-bit code
    int level = 0;
    // Step and span both act as divisors, so a zero in either has to make the conversion fail.
    ui.levelStep = 0;
    EXPECT_FALSE(kyr_dov::LevelCode(ui, 100, &code));
    EXPECT_FALSE(kyr_dov::LevelOfCode(ui, 0x9000, &level));
    ui.levelStep = 50;
    ui.levelSpan = 0;
    EXPECT_FALSE(kyr_dov::LevelCode(ui, 100, &code));
}

TEST(KyrDovCodes, PumpStateText) {
    char text[2048];
    // 0x1289 has bits 0, 3, 7, 9 and 12 set. The low byte feeds the eight named lines, lowest bit
    // first, which makes On, Locked and Wait true. The high byte has no names and is printed
    // shifted down, as 0x12.
    ASSERT_EQ(kyr_dov::KYR_DOV_FormatPumpState(0x1289, text, sizeof text, 4), 0);
    const std::string expected =
        "     * Pump On         : true\r\n"
        "     * Pump Power Hi   : false\r\n"
        "     * Pump Oven OT    : false\r\n"
        "     * Pump Locked     : true\r\n"
        "     * Pump MC Lock    : false\r\n"
        "     * Pump MC SetLock : false\r\n"
        "     * Pump Control    : false\r\n"
        "     * Wait            : true\r\n"
        "     * not named states: 0x12\r\n";
    EXPECT_EQ(std::string(text), expected);

    // A buffer that ends inside the third line keeps the two before it.
    const size_t room = std::strlen("     * Pump On         : true\r\n     * Pump Power Hi   : false\r\n") + 10;
    // The ten spare characters cannot hold a third line. The formatter must report the shortage
    // with -2024, yet leave a terminated text made of whole lines, never a line cut in the middle.
    char small[128];
    EXPECT_EQ(kyr_dov::KYR_DOV_FormatPumpState(0x0001, small, room, 4), -2024);
    EXPECT_EQ(std::string(small), "     * Pump On         : true\r\n     * Pump Power Hi   : false\r\n");
    // A line over 79 characters does not fit.
    EXPECT_EQ(kyr_dov::KYR_DOV_FormatPumpState(0, text, sizeof text, 60), -2024);
    EXPECT_STREQ(text, "");
}

class KyrDovTest : public VisFixture {
protected:
    TriggerController& Trigger(int slot = kKyrSlot) { return Part<TriggerController>(slot, kTrigger); }
    PumpController& Pump(int slot = kKyrSlot) { return Part<PumpController>(slot, kPump); }
};

// Constants are found through a directory whose block count must match exactly. One block too few
// and one too many are both tried, and each must block reading the ranges as well as setting the
// trigger, before the controller receives anything.
TEST_F(KyrDovTest, DirectoryOfOtherSizeIsRefused) {
    for (int change : {-1, 1}) {
        auto setup = sim::kyr_dov::setupOf();
        if (change < 0) setup.blocks.pop_back();
        if (change > 0) setup.blocks.push_back(sim::numbers16Block("Spare", {1}));
        Start(sim::slv::setupOf(), setup);
        int a = 0, b = 0, c = 0;
        EXPECT_EQ(ORVEX2_KYR_DOV_GetTrigLevelRange(0, kKyrSlot, &a, &b, &c), kyr_dov::kNoConstants) << change;
        EXPECT_EQ(ORVEX2_KYR_DOV_SetTriggerData(0, kKyrSlot, 1, -1, -1), kyr_dov::kNoConstants);
        EXPECT_TRUE(Trigger().writes.empty());
        // The other laser is not concerned.
        EXPECT_EQ(ORVEX2_KYR_DOV_GetTrigLevelRange(0, kDovSlot, &a, &b, &c), 0);
        // Each pass starts its own device, so the previous one has to be taken down here. The test
        // framework calls TearDown once more after the body, so the fixture has to tolerate a
        // second call.
        TearDown();
    }
}

TEST_F(KyrDovTest, RangesAndDeviceType) {
    Start();
    int mx = 0, mn = 0, st = 0;
    // The outputs come in the order maximum, minimum, step.
    ASSERT_EQ(ORVEX2_KYR_DOV_GetTrigLevelRange(0, kKyrSlot, &mx, &mn, &st), 0);
    EXPECT_EQ(std::tuple(mx, mn, st), std::tuple(1000, -1000, 50));
    ASSERT_EQ(ORVEX2_KYR_DOV_GetIntensityRange(0, kKyrSlot, &mx, &mn, &st), 0);
    EXPECT_EQ(std::tuple(mx, mn, st), std::tuple(1000, 0, 5));
    char type[33];
    uint8_t cw = 0, fan = 0;
    ASSERT_EQ(ORVEX2_KYR_DOV_GetDeviceType(0, kKyrSlot, type, &cw, &fan), 0);
    EXPECT_STREQ(type, "KYR 405 nm");
    EXPECT_EQ(cw, 1);
    EXPECT_EQ(fan, 1);
    // The visible-IR type runs the same family; other modules do not.
    EXPECT_EQ(ORVEX2_KYR_DOV_GetDeviceType(0, kDovSlot, type, &cw, &fan), 0);
    // A module of another type gives -9023, whereas a null output pointer on a fitting module
    // gives -9910.
    EXPECT_EQ(ORVEX2_KYR_DOV_GetDeviceType(0, kSlvSlot, type, &cw, &fan), -9023);
    EXPECT_EQ(ORVEX2_KYR_DOV_GetDeviceType(0, kKyrSlot, nullptr, &cw, &fan), -9910);
}

// The name is cut to 32 characters, leaving the last byte of type[33] for the terminator. The CW
// and fan flags come from the second text: "+CW" alone sets cw and clears fan, which starts at 1
// here so that the clearing shows. Without the options text the type cannot be read at all, and
// the fan calls are refused on both modules without a write to the pump.
TEST_F(KyrDovTest, DeviceTypeTextsAreBounded) {
    auto content = sim::kyr_dov::Content{};
    content.deviceType = {std::string(40, 'K'), "+CW"};
    auto dov = sim::kyr_dov::Content{};
    dov.ui.counts[0] = 1;  // no options text
    dov.deviceType = {"DOV 780 nm"};
    Start(sim::slv::setupOf(), sim::kyr_dov::setupOf(content), sim::kyr_dov::setupOf(dov));
    char type[33];
    uint8_t cw = 0, fan = 1;
    ASSERT_EQ(ORVEX2_KYR_DOV_GetDeviceType(0, kKyrSlot, type, &cw, &fan), 0);
    EXPECT_EQ(std::string(type), std::string(32, 'K'));
    EXPECT_EQ(cw, 1);
    EXPECT_EQ(fan, 0);
    EXPECT_EQ(ORVEX2_KYR_DOV_GetDeviceType(0, kDovSlot, type, &cw, &fan), kyr_dov::kNoDeviceType);
    EXPECT_EQ(ORVEX2_KYR_DOV_SetFan(0, kKyrSlot, 1), kyr_dov::kUnsupportedOption);
    EXPECT_EQ(ORVEX2_KYR_DOV_GetFan(0, kDovSlot, &fan), kyr_dov::kUnsupportedOption);
    EXPECT_TRUE(Pump().writes.empty());
}

TEST_F(KyrDovTest, DecodeFreqTrigModeTable) {
    Start();
    struct Case {
        int source, divider;
        int result;
        const char* text;
        int hz;
        // dl comes back set for the internal sources 0 and 1, and tl for the external sources 2
        // and 4. A frequency of -1 means that the mode has no fixed one.
        uint8_t dl, tl;
    } cases[] = {
        {0, -1, 0, "int. high", -1, 1, 0},        {0, 2, 0, "20 MHz", 20000000, 1, 0},
        {1, 0, 0, "1 MHz", 1000000, 1, 0},         {1, 5, 0, "10 kHz", 10000, 1, 0},
        {2, 99, 0, "ext. rising", -1, 0, 1},       {4, -5, 0, "ext. NIM", -1, 0, 1},
        {0, 6, kyr_dov::kIllegalDivider, "", 0, 0, 0}, {1, -2, kyr_dov::kIllegalDivider, "", 0, 0, 0},
        {5, 0, kyr_dov::kIllegalSource, "", 0, 0, 0},  {-1, 0, kyr_dov::kIllegalSource, "", 0, 0, 0},
    };
    // For sources 0 and 1 the divider must lie in -1 to 5, where -1 selects the constant high
    // level. External sources ignore it, so even 99 and -5 are accepted there.
    for (const Case& c : cases) {
        char text[16] = "";
        int hz = 0;
        uint8_t dl = 0, tl = 0;
        ASSERT_EQ(ORVEX2_KYR_DOV_DecodeFreqTrigMode(0, kKyrSlot, c.source, c.divider, text, &hz, &dl, &tl), c.result)
            << c.source << "/" << c.divider;
        if (c.result != 0) continue;
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(hz, c.hz);
        EXPECT_EQ(dl, c.dl);
        EXPECT_EQ(tl, c.tl);
    }
}

// In SetTriggerData, -1 means "leave this value alone" for source, divider and level alike. A
// changed value has to end up in three places: the controller, the cached command and the module
// memory.
TEST_F(KyrDovTest, TriggerDataRoundTrip) {
    Start();
    int s = 9, d = 9, l = 9;
    ASSERT_EQ(ORVEX2_KYR_DOV_GetTriggerData(0, kKyrSlot, &s, &d, &l), 0);
    EXPECT_EQ(std::tuple(s, d, l), std::tuple(0, 1, 0));

    const int k = EntryFor(kKyrSlot, kTrigger, 0x32);
    ClearTraffic();
    // Only the level is given, so exactly one transfer may go out: register 0x32 with 0xB333, high
    // byte first.
    ASSERT_EQ(ORVEX2_KYR_DOV_SetTriggerData(0, kKyrSlot, -1, -1, 1000), 0);
    EXPECT_TRUE(SameTraffic({Transfer::i2cWrite(kTrigger, {0x32, 0xB3, 0x33})}, TakeTrafficTo(kTrigger)));
    EXPECT_EQ(CachedData(kKyrSlot, k), (std::vector<uint8_t>{0x32, 0xB3, 0x33}));
    EXPECT_EQ(StoredData(kKyrSlot, k), (std::vector<uint8_t>{0x32, 0xB3, 0x33}));
    ASSERT_EQ(ORVEX2_KYR_DOV_GetTriggerData(0, kKyrSlot, &s, &d, &l), 0);
    EXPECT_EQ(l, 1000);

    // The divider is written and read back even though source 2 is external and does not use it
    // for its mode text.
    ASSERT_EQ(ORVEX2_KYR_DOV_SetTriggerData(0, kKyrSlot, 2, 4, -1000), 0);
    EXPECT_EQ(Trigger().values[0x30], 0xA000);
    EXPECT_EQ(Trigger().values[0x31], 0x7000);
    EXPECT_EQ(Trigger().values[0x32], 0x4CCD);
    ASSERT_EQ(ORVEX2_KYR_DOV_GetTriggerData(0, kKyrSlot, &s, &d, &l), 0);
    EXPECT_EQ(std::tuple(s, d, l), std::tuple(2, 4, -1000));

    // Nothing to change: no traffic.
    ClearTraffic();
    ASSERT_EQ(ORVEX2_KYR_DOV_SetTriggerData(0, kKyrSlot, -1, -1, -1), 0);
    // Repeating the current values is silent because they are compared with what is already held.
    ASSERT_EQ(ORVEX2_KYR_DOV_SetTriggerData(0, kKyrSlot, 2, 4, -1000), 0);
    EXPECT_TRUE(TakeTrafficTo(kTrigger).empty());
}

// All three values are checked before the first one is sent. In the first call source 1 is legal,
// but divider 6 is not, so source 1 must not reach the controller either. Only -1 means "keep"; -2
// counts as an illegal source.
TEST_F(KyrDovTest, IllegalTriggerValueChangesNothing) {
    Start();
    const auto cache = Cache(kKyrSlot);
    const auto memory = Memory(kKyrSlot);
    EXPECT_EQ(ORVEX2_KYR_DOV_SetTriggerData(0, kKyrSlot, 1, 6, -1), kyr_dov::kIllegalDivider);
    EXPECT_EQ(ORVEX2_KYR_DOV_SetTriggerData(0, kKyrSlot, 5, -1, -1), kyr_dov::kIllegalSource);
    EXPECT_EQ(ORVEX2_KYR_DOV_SetTriggerData(0, kKyrSlot, 1, -1, 1001), kyr_dov::kIllegalLevel);
    EXPECT_EQ(ORVEX2_KYR_DOV_SetTriggerData(0, kKyrSlot, -2, -1, -1), kyr_dov::kIllegalSource);
    EXPECT_TRUE(Trigger().writes.empty());
    EXPECT_EQ(Memory(kKyrSlot), memory);
    for (size_t k = 0; k < cache.size(); ++k) EXPECT_EQ(std::memcmp(&cache[k], &Cache(kKyrSlot)[k], sizeof cache[k]), 0);
}

// The cache may take a new value only after the controller has accepted it. If it were updated
// earlier, the retry below would find nothing to change and send nothing, leaving the controller
// on its old value.
TEST_F(KyrDovTest, RefusedWriteLeavesCacheAndMemory) {
    Start();
    const auto memory = Memory(kKyrSlot);
    const int k = EntryFor(kKyrSlot, kTrigger, 0x31);
    const auto before = CachedData(kKyrSlot, k);
    Trigger().refuse = true;
    EXPECT_LT(ORVEX2_KYR_DOV_SetTriggerData(0, kKyrSlot, 3, 2, 500), -3000);
    EXPECT_EQ(CachedData(kKyrSlot, k), before);
    EXPECT_EQ(Memory(kKyrSlot), memory);
    // Once the controller takes it again, the same call sends again.
    Trigger().refuse = false;
    ASSERT_EQ(ORVEX2_KYR_DOV_SetTriggerData(0, kKyrSlot, 3, 2, 500), 0);
    EXPECT_EQ(Trigger().values[0x31], 0xA000);
    EXPECT_EQ(StoredData(kKyrSlot, k), (std::vector<uint8_t>{0x31, 0xA0, 0x00}));
}

// A value that cannot be matched does not stop the others from being reported. The source comes
// back as -1, the divider keeps its proper 1, and the level falls back to 0, since 0xF000 stands
// for about 2187 mV against a limit of 1000. The return code still tells that something was not
// found.
TEST_F(KyrDovTest, TriggerDataWithValuesOfNoList) {
    auto content = sim::kyr_dov::Content{};
    content.source = 0x2800;  // between two source values, beyond the tolerance
    content.level = 0xF000;   // beyond the level limits
    Start(sim::slv::setupOf(), sim::kyr_dov::setupOf(content));
    int s = 9, d = 9, l = 9;
    EXPECT_EQ(ORVEX2_KYR_DOV_GetTriggerData(0, kKyrSlot, &s, &d, &l), kyr_dov::kTriggerNotFound);
    EXPECT_EQ(std::tuple(s, d, l), std::tuple(-1, 1, 0));
}

TEST_F(KyrDovTest, IntensityFromTheCachedCommand) {
    Start();
    int v = 0;
    ASSERT_EQ(ORVEX2_KYR_DOV_GetIntensity(0, kKyrSlot, &v), 0);
    EXPECT_EQ(v, 500);
    ClearTraffic();
    // 500 is already the cached value, so nothing goes out apart from multiplexer traffic, which
    // the helper filters away.
    ASSERT_EQ(ORVEX2_KYR_DOV_SetIntensity(0, kKyrSlot, 500), 0);
    EXPECT_TRUE(testsupport::WithoutMuxTraffic(device_->log().all()).empty());
    ASSERT_EQ(ORVEX2_KYR_DOV_SetIntensity(0, kKyrSlot, 700), 0);
    EXPECT_EQ(Pump().intensity, 700);
    const int k = EntryFor(kKyrSlot, kPump, 0x05);
    // 700 is 0x02BC, stored low byte first behind the register number.
    EXPECT_EQ(StoredData(kKyrSlot, k), (std::vector<uint8_t>{0x05, 0xBC, 0x02}));
    EXPECT_EQ(ORVEX2_KYR_DOV_SetIntensity(0, kKyrSlot, 1001), kyr_dov::kIllegalIntensity);
    EXPECT_EQ(ORVEX2_KYR_DOV_SetIntensity(0, kKyrSlot, -1), kyr_dov::kIllegalIntensity);
}

// The last command of the default setup is the intensity command; dropping it leaves nothing to
// read from or write to. The output is zeroed on this failure. The range check comes before the
// search for the command, so 2000 is reported as illegal and not as missing.
TEST_F(KyrDovTest, IntensityWithoutItsCommand) {
    auto setup = sim::kyr_dov::setupOf();
    setup.commands.pop_back();
    Start(sim::slv::setupOf(), setup);
    int v = 9;
    EXPECT_EQ(ORVEX2_KYR_DOV_GetIntensity(0, kKyrSlot, &v), kyr_dov::kNoIntensity);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(ORVEX2_KYR_DOV_SetIntensity(0, kKyrSlot, 100), kyr_dov::kNoIntensity);
    EXPECT_EQ(ORVEX2_KYR_DOV_SetIntensity(0, kKyrSlot, 2000), kyr_dov::kIllegalIntensity);
}

// Working mode 2 separates the two copies: the pump and the cached command follow the new value,
// while the module memory must stay byte for byte as it was.
TEST_F(KyrDovTest, OutsideStayPermanentTheCacheChangesButNotTheMemory) {
    Start();
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    const auto memory = Memory(kKyrSlot);
    ASSERT_EQ(ORVEX2_KYR_DOV_SetIntensity(0, kKyrSlot, 250), 0);
    EXPECT_EQ(Pump().intensity, 250);
    EXPECT_EQ(CachedData(kKyrSlot, EntryFor(kKyrSlot, kPump, 0x05)), (std::vector<uint8_t>{0x05, 250, 0}));
    EXPECT_EQ(Memory(kKyrSlot), memory);
}

TEST_F(KyrDovTest, FanSwitchAndPumpRegisters) {
    Start();
    uint8_t running = 1;
    ASSERT_EQ(ORVEX2_KYR_DOV_GetFan(0, kKyrSlot, &running), 0);
    EXPECT_EQ(running, 0);
    const auto memory = Memory(kKyrSlot);
    ClearTraffic();
    ASSERT_EQ(ORVEX2_KYR_DOV_SetFan(0, kKyrSlot, 1), 0);
    // Switching the fan on writes 100 to pump register 0x03, low byte first.
    EXPECT_TRUE(SameTraffic({Transfer::i2cWrite(kPump, {0x03, 100, 0})}, TakeTrafficTo(kPump)));
    ASSERT_EQ(ORVEX2_KYR_DOV_GetFan(0, kKyrSlot, &running), 0);
    EXPECT_EQ(running, 1);
    EXPECT_EQ(Memory(kKyrSlot), memory);  // the fan lives in the pump controller only

    uint32_t value = 0;
    // Register 0x05 takes the intensity but is not readable through this call. Whenever a read
    // fails, the value becomes 0xFFFFFFFF, so a stale result cannot pass for a fresh one.
    EXPECT_EQ(kyr_dov::KYR_DOV_ReadPumpRegister(0, MapIdx(kKyrSlot), 0x05, &value), kyr_dov::kIllegalPumpRegister);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    ASSERT_EQ(kyr_dov::KYR_DOV_ReadPumpRegister(0, MapIdx(kKyrSlot), 0x00, &value), 0);
    EXPECT_EQ(value, 0x4B595201u);
    // Register 0x00 delivers a full 32-bit value, while this one is 16 bits wide and must arrive
    // without sign extension, as 0xBEEF and not 0xFFFFBEEF.
    Pump().registers[0x1C] = 0xBEEF;
    ASSERT_EQ(kyr_dov::KYR_DOV_ReadPumpRegister(0, MapIdx(kKyrSlot), 0x1C, &value), 0);
    EXPECT_EQ(value, 0xBEEFu);

    Pump().refuse = true;
    // The flag starts at 1 to prove that a failed read clears it.
    running = 1;
    EXPECT_LT(ORVEX2_KYR_DOV_GetFan(0, kKyrSlot, &running), -3000);
    EXPECT_EQ(running, 0);
    EXPECT_LT(kyr_dov::KYR_DOV_ReadPumpRegister(0, MapIdx(kKyrSlot), 0x02, &value), -3000);
    EXPECT_EQ(value, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace vistest
