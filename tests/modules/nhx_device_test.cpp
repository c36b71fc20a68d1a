// The multi-laser driver family against the simulator's driver: interpolated words on every
// DAC channel in both modes, the settings byte, the intensity kept in its command, the power
// tables the module may lack or carry broken, and failed writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sim/faults.h>

#include "driver_fixture.h"
#include "orvex2_lib.h"

namespace hdxtest {
namespace {

using sim::QuadDac;

constexpr int kSlot = 300;
// These are 8-bit bus addresses. The transfer log holds them shifted right by one, so filters and
// comparisons have to shift before they match.
constexpr uint8_t kDacA = 0x1A, kDacB = 0x1C, kSettings = 0x70, kIntensity = 0x00;

// Sample points 0, 500, 1000; every table is linear, so 25 % lies halfway to the middle point.
// Power at 25 %: pulsed 600, 700, 800, 900, continuous 200, 400, 600, 800; delays 1001..1004.
sim::nhx::Content Linear() {
    // Sample points are in tenths of a percent, so 25 % is looked up at 250. For laser 1 in pulsed
    // mode this gives 100 + 1000 * 250 / 500 = 600.
    sim::nhx::Content c;
    c.samplePoints = {0, 500, 1000};
    for (int n = 1; n <= 4; ++n) {
        const auto e = std::to_string(n);
        const int16_t p = int16_t(100 * n);
        c.tables["PulsPower" + e] = {p, int16_t(p + 1000), int16_t(p + 2000)};
        c.tables["ContPower" + e] = {0, int16_t(400 * n), int16_t(800 * n)};
        c.tables["PulsDelay" + e] = {int16_t(1000 + n), int16_t(1000 + n), int16_t(1000 + n)};
    }
    return c;
}

sim::DeviceDescription WithNhx(const sim::nhx::Content& content = Linear()) {
    // The family is registered with this test's content before the description names a module of
    // type NHX, so each test chooses its own tables.
    sim::registerModuleFamily("NHX", sim::nhx::family(content));
    auto d = sim::DeviceDescription::demo();
    sim::ModuleDescription m;
    m.slot = kSlot;
    m.type = "NHX";
    m.serial = "NHX-21000901";
    d.modules.push_back(m);
    return d;
}

// The eight channel outputs: DAC 0x1A channels 0..3, then DAC 0x1C.
using Outputs = std::array<uint16_t, 8>;

class NhxTest : public DriverFixture {
protected:
    QuadDac& DacIn(uint8_t address8) { return Part<QuadDac>(kSlot, address8); }
    // This reads what the simulated DACs really put out, not what the library believes it sent;
    // CachedWord gives the library's side.
    Outputs Channels() {
        Outputs o{};
        for (int ch = 0; ch < 4; ++ch) {
            o[size_t(ch)] = DacIn(kDacA).output(ch);
            o[size_t(ch + 4)] = DacIn(kDacB).output(ch);
        }
        return o;
    }
    size_t DacWrites() { return DacIn(kDacA).writes() + DacIn(kDacB).writes(); }
    // The cached DAC command of device and selector.
    uint16_t CachedWord(uint8_t device, uint8_t selector) {
        // A command's data is the selector followed by the word, high byte first. The low 12 bits
        // of the word carry the DAC value and the upper four are 0x7, so 200 is cached as 0x70C8.
        // A missing command fails the test instead of passing as a zero word.
        for (const auto& e : Module(kSlot).cmds.current)
            if (e.device == device && e.data[0] == selector) return uint16_t(e.data[1] << 8 | e.data[2]);
        ADD_FAILURE() << "no command for " << int(device) << "/" << int(selector);
        return 0;
    }
    // The fields start with values a successful call does not return, so an output that was left
    // unwritten shows up in the comparison.
    struct Reported {
        uint8_t pulsed = 9;
        int head = -1;
        uint8_t percent = 255;
        int result = 1;
    };
    Reported Get() {
        Reported r;
        r.result = ORVEX2_NHX_GetParameters(0, kSlot, &r.pulsed, &r.head, &r.percent);
        return r;
    }
    uint8_t Settings() { return Part<sim::SettingsRegister>(kSlot, kSettings).settings(); }
    std::vector<sim::Transfer> DacTraffic() {
        std::vector<sim::Transfer> out;
        for (const auto& t : Dev().log().vendor())
            if (t.bRequest == sim::kI2c && (t.wValue == kDacA >> 1 || t.wValue == kDacB >> 1)) out.push_back(t);
        return out;
    }
};

TEST_F(NhxTest, InterpolatedWordsReachEveryChannelInBothModes) {
    OpenWithMap(WithNhx());
    ASSERT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 0, 25), 0);
    // On each DAC the first two channels carry power and the last two carry delays in swapped
    // order: 0x1A has power 1, power 2, delay 2, delay 1, and 0x1C has the same for lasers 3 and
    // 4.
    EXPECT_EQ(Channels(), (Outputs{200, 400, 1002, 1001, 600, 800, 1004, 1003}));
    EXPECT_EQ(Settings(), 0x57);
    EXPECT_EQ(CachedWord(kDacA, 1), 0x7000 | 200);
    Reported r = Get();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.pulsed, 0);
    EXPECT_EQ(r.head, 2);
    EXPECT_EQ(r.percent, 25);

    ASSERT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 3, 25), 0);  // above 1 counts as pulsed
    EXPECT_EQ(Channels(), (Outputs{600, 700, 1002, 1001, 800, 900, 1004, 1003}));
    // Pulsed mode is the top bit of the settings byte: 0x57 becomes 0xD7. The remaining bits must
    // survive the change, which is why the reported head stays at 2.
    EXPECT_EQ(Settings(), 0xD7);
    r = Get();
    EXPECT_EQ(r.pulsed, 1);
    EXPECT_EQ(r.head, 2);
    // Working mode 0: the module memory holds it all, its block CRC intact.
    EXPECT_EQ(Stored(kSlot, kIntensity), std::vector<uint8_t>{25});
    EXPECT_EQ(Stored(kSlot, kSettings), std::vector<uint8_t>{0xD7});
    EXPECT_TRUE(MainBlockIntact(kSlot));
    EXPECT_TRUE(Dev().bus().clashes().empty());
}

TEST_F(NhxTest, TheWordsOfATwoSegmentTable) {
    auto c = Linear();
    c.tables["PulsPower1"] = {0, 2000, 4000};
    OpenWithMap(WithNhx(c));
    ASSERT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 1, 25), 0);
    EXPECT_EQ(CachedWord(kDacA, 1), 0x73E8);  // 1000.5 truncated
    ASSERT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 1, 100), 0);
    EXPECT_EQ(CachedWord(kDacA, 1), 0x7FA0);
    // At 100 % the lookup falls exactly on the last sample point, so the last table value, 4000 or
    // 0xFA0, must come out unchanged.
    EXPECT_EQ(DacIn(kDacA).output(0), 4000);
}

TEST_F(NhxTest, TheSameSetTwiceSendsNothing) {
    OpenWithMap(WithNhx());
    ASSERT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 1, 60), 0);
    Dev().log().clear();
    ASSERT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 1, 60), 0);
    EXPECT_TRUE(Dev().log().vendor().empty()) << sim::describe(Dev().log().vendor());
}

// Each word is compared with its cached one before it is sent. The delay tables do not depend on
// the mode, so at an equal percentage only selectors 1 and 2 of each DAC differ between continuous
// and pulsed operation.
TEST_F(NhxTest, SwitchingTheModeRewritesThePowerChannelsOnly) {
    OpenWithMap(WithNhx());
    ASSERT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 0, 25), 0);
    Dev().log().clear();
    ASSERT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 1, 25), 0);
    std::vector<std::pair<uint16_t, uint8_t>> written;  // device, selector
    for (const auto& t : DacTraffic()) written.push_back({uint16_t(t.wValue << 1), t.data.at(0)});
    const std::vector<std::pair<uint16_t, uint8_t>> power = {{kDacA, 1}, {kDacA, 2}, {kDacB, 1}, {kDacB, 2}};
    EXPECT_EQ(written, power);
}

TEST_F(NhxTest, ArgumentsAreCheckedBeforeAnyTransfer) {
    OpenWithMap(WithNhx());
    EXPECT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 0, 101), -6501);
    EXPECT_EQ(ORVEX2_NHX_SetParameters(0, 100, 0, 50), -9013);  // a laser-head driver
    uint8_t pulsed = 0, percent = 0;
    EXPECT_EQ(ORVEX2_NHX_GetParameters(0, kSlot, &pulsed, nullptr, &percent), -9910);
    EXPECT_TRUE(Dev().log().vendor().empty());
}

// The missing header is reported by the first read only; later reads succeed with zero intensity.
// Setting has no such grace: it needs the tables, so it fails with -6502 and leaves DACs, settings
// and stored intensity alone.
TEST_F(NhxTest, WithoutHeaderBlockTheFirstGetReportsItAndNoSetDrivesTheDacs) {
    auto c = Linear();
    c.withHeader = false;
    OpenWithMap(WithNhx(c));
    EXPECT_EQ(Get().result, -6502);
    const Reported r = Get();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.percent, 0);
    EXPECT_EQ(r.pulsed, 0);
    const size_t writes = DacWrites();
    EXPECT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 1, 50), -6502);
    EXPECT_EQ(DacWrites(), writes);
    EXPECT_EQ(Settings(), 0x57);
    EXPECT_EQ(Get().percent, 0);
    EXPECT_EQ(Stored(kSlot, kIntensity), std::vector<uint8_t>{0});
}

TEST_F(NhxTest, UnusableTablesAreRefusedBeforeAnyWrite) {
    // Interpolation needs at least two strictly rising sample points; equal neighbours would make
    // a segment of zero width and a division by zero. Bad points already fail the first read,
    // while a short table shows only when a set needs it, hence firstGet 0 in the last case.
    const struct {
        const char* what;
        std::vector<int16_t> points;
        const char* shortTable;  // a table with one value too few
        uint8_t pulsed;
        int firstGet;
    } cases[] = {
        {"one sample point", {0}, nullptr, 0, -6502},
        {"equal neighbours", {0, 500, 500}, nullptr, 0, -6502},
        {"falling points", {0, 600, 500}, nullptr, 1, -6502},
        {"a short power table", {0, 500, 1000}, "PulsPower3", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto content = Linear();
        content.samplePoints = c.points;
        // Every table is brought to the length of the point list, so that the points are the only
        // fault unless a short table is asked for.
        for (auto& [tag, values] : content.tables) values.resize(c.points.size(), values.empty() ? 0 : values.back());
        if (c.shortTable) content.tables[c.shortTable].pop_back();
        OpenWithMap(WithNhx(content));
        EXPECT_EQ(Get().result, c.firstGet);
        const Outputs before = Channels();
        const size_t writes = DacWrites();
        EXPECT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, c.pulsed, 40), -6502);
        EXPECT_EQ(DacWrites(), writes);
        EXPECT_EQ(Channels(), before);
        EXPECT_EQ(Settings(), 0x57);
        EXPECT_EQ(Get().percent, 0);
        // The next case needs a fresh device with its own tables, and a first read that has not
        // happened yet.
        Restart();
    }
    // Continuous operation does not need the short pulsed table.
    auto content = Linear();
    content.tables["PulsPower3"].pop_back();
    OpenWithMap(WithNhx(content));
    EXPECT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 0, 25), 0);
    EXPECT_EQ(Channels(), (Outputs{200, 400, 1002, 1001, 600, 800, 1004, 1003}));
}

TEST_F(NhxTest, OutsideItsSamplePointsTheTableIsHeld) {
    auto c = Linear();
    // The points cover only 20 % to 80 %. Extending the line would give 100 - 6.5 * 200 = -1200 at
    // 0 % and 5300 at 100 %, neither of which fits a 12-bit word, so the end values are held
    // instead.
    c.samplePoints = {200, 800};
    for (auto& [tag, values] : c.tables) values = {100, 4000};
    OpenWithMap(WithNhx(c));
    ASSERT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 0, 0), 0);
    EXPECT_EQ(DacIn(kDacA).output(0), 100) << "0 % must not drive the DAC near full scale";
    ASSERT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 0, 100), 0);
    EXPECT_EQ(DacIn(kDacA).output(0), 4000);
    ASSERT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 0, 50), 0);
    EXPECT_EQ(DacIn(kDacA).output(0), 2050);  // halfway: 100 + 3900 / 2
}

TEST_F(NhxTest, AFailedDacWriteUndoesTheWholeSet) {
    sim::Device& d = OpenWithMap(WithNhx());
    ASSERT_EQ(Get().result, 0);
    // The bytes are copied because the comparison after the failed call needs the old content.
    const auto memory = std::vector<uint8_t>(MemoryOf(kSlot).bytes().begin(), MemoryOf(kSlot).bytes().end());
    const Outputs before = Channels();
    // The second channel of 0x1A refuses its word.
    d.faults().add({{0x40, sim::kI2c, std::nullopt, kDacA}, sim::FaultAction::Stall, 1, 1});
    EXPECT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 0, 25), -3210);
    EXPECT_EQ(CachedWord(kDacA, 1), 0x7000) << "the channel that took its word was put back";
    EXPECT_EQ(CachedWord(kDacA, 2), 0x7000) << "the refused word stays out of the cache";
    EXPECT_EQ(CachedWord(kDacB, 2), 0x7000);
    EXPECT_EQ(Channels(), before);
    EXPECT_EQ(Get().percent, 0) << "the intensity is kept only when every write went out";
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), MemoryOf(kSlot).bytes().begin())) << "nothing stored";

    d.faults().clear();
    // The same call now has to send everything again, which works only because the failed attempt
    // left no new word in the cache.
    ASSERT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 0, 25), 0);
    EXPECT_EQ(Channels(), (Outputs{200, 400, 1002, 1001, 600, 800, 1004, 1003}));
    EXPECT_EQ(Get().percent, 25);
    EXPECT_EQ(Stored(kSlot, kIntensity), std::vector<uint8_t>{25});
    EXPECT_TRUE(MainBlockIntact(kSlot));
}

TEST_F(NhxTest, FastUpdatingLeavesTheModuleMemoryUntilStored) {
    OpenWithMap(WithNhx());
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    ASSERT_EQ(ORVEX2_NHX_SetParameters(0, kSlot, 1, 75), 0);
    EXPECT_EQ(DacIn(kDacA).output(0), 1600);  // 100 + 1000 + 1000 / 2
    EXPECT_EQ(Stored(kSlot, kIntensity), std::vector<uint8_t>{0});
    EXPECT_EQ(Stored(kSlot, kSettings), std::vector<uint8_t>{0x57});
    // Storing brings the cached commands into the module memory, so the intensity and the settings
    // byte, held back until now, arrive together.
    ASSERT_EQ(ORVEX2_FWR_StoreAsPermanentValues(0), 0);
    EXPECT_EQ(Stored(kSlot, kIntensity), std::vector<uint8_t>{75});
    EXPECT_EQ(Stored(kSlot, kSettings), std::vector<uint8_t>{0xD7});
}

}  // namespace
}  // namespace hdxtest
