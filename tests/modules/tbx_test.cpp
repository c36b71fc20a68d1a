// The temperature and bias family against the simulator's module: limits, conversions through
// the module's tables, the set's exact traffic, and what failures leave behind.
#include <climits>

#include "pw_fixture.h"

namespace pwtest {
namespace {

constexpr uint8_t kDac = sim::tbx::kDacAddress;
constexpr size_t kTempData = 0x17;  // data bytes of the first command ("TmpSet")

class TbxTest : public PwFixture {
protected:
    uint16_t TemperatureOutput() { return Dac(kTbxSlot, kDac).output(sim::tbx::kTemperatureChannel); }
};

TEST_F(TbxTest, ConstantsFromTheModule) {
    sim::tbx::Content c;
    c.uiConsts = {12, 120, 600, 5, 0, 1000, 1, 0, 0};
    Start(c);
    int lo = 0, hi = 0, res = 0;
    ASSERT_EQ(ORVEX2_TBX_GetUIConstants(0, kTbxSlot, &lo, &hi, &res), 0);
    EXPECT_EQ(lo, 120);
    EXPECT_EQ(hi, 600);
    EXPECT_EQ(res, 5);
    EXPECT_EQ(ORVEX2_TBX_GetUIConstants(0, kPfxSlot, &lo, &hi, &res), -9022);
    EXPECT_EQ(ORVEX2_TBX_GetUIConstants(0, kTbxSlot, nullptr, &hi, &res), -9910);
}

TEST_F(TbxTest, MissingBlocksGiveTheirCodesAndNoOutput) {
    struct Case {
        bool ui, temperature, bias;
        int constants, getTemperature, getBias, set;
    } cases[] = {
        {true, true, false, -6753, 0, -6753, 0},
        {true, false, true, -6752, -6752, 0, -6752},
        {true, false, false, -6753, -6752, -6753, -6752},
        {false, true, true, -6751, -6751, -6751, -6751},
    };
    for (const Case& k : cases) {
        sim::tbx::Content c;
        c.withUiConsts = k.ui;
        c.withTemperatureTable = k.temperature;
        c.withBiasTable = k.bias;
        Start(c);
        int lo = -1, hi = -1, res = -1;
        EXPECT_EQ(ORVEX2_TBX_GetUIConstants(0, kTbxSlot, &lo, &hi, &res), k.constants);
        if (k.constants != 0) {
            EXPECT_EQ(lo, -1);
        }
        // The gets answer the same at every call, the first as the later ones.
        for (int round = 0; round < 2; ++round) {
            int t = -1, b = -1;
            EXPECT_EQ(ORVEX2_TBX_GetTemperature(0, kTbxSlot, &t), k.getTemperature);
            EXPECT_EQ(ORVEX2_TBX_GetBiasVoltage(0, kTbxSlot, &b), k.getBias);
            if (k.getTemperature != 0) {
            EXPECT_EQ(t, -1);
        }
            if (k.getBias != 0) {
            EXPECT_EQ(b, -1);
        }
        }
        const uint16_t before = TemperatureOutput();
        EXPECT_EQ(ORVEX2_TBX_SetTemperature(0, kTbxSlot, 250), k.set);
        if (k.set != 0) {
            EXPECT_EQ(TemperatureOutput(), before);
        }
        TearDown();
    }
}

TEST_F(TbxTest, TablesTheConversionsCannotUseAreRefused) {
    // Equal neighbours would divide by zero; one point has no segment; a count above what one
    // transfer carries, or more points than the block holds, is no table.
    sim::tbx::Content equal;
    equal.temperature = {{150, 0x100}, {150, 0x200}};
    sim::tbx::Content single;
    single.temperature = {{150, 0x100}};
    sim::tbx::Content tooMany;
    tooMany.countsFromTables = false;
    tooMany.uiConsts = {12, 150, 550, 1, 0, 1000, 1, 64, 3};
    sim::tbx::Content shortBlock;
    shortBlock.countsFromTables = false;
    shortBlock.uiConsts = {12, 150, 550, 1, 0, 1000, 1, 3, 3};  // the block holds 2
    for (const auto* c : {&equal, &single, &tooMany, &shortBlock}) {
        Start(*c);
        int t = -1;
        EXPECT_EQ(ORVEX2_TBX_GetTemperature(0, kTbxSlot, &t), -6752);
        EXPECT_EQ(t, -1);
        Device().log().clear();
        EXPECT_EQ(ORVEX2_TBX_SetTemperature(0, kTbxSlot, 300), -6752);
        EXPECT_TRUE(Traffic().empty());
        TearDown();
    }
}

TEST_F(TbxTest, SetWritesTheWordAndStoresTheImage) {
    Start();
    int t = 0;
    ASSERT_EQ(ORVEX2_TBX_GetTemperature(0, kTbxSlot, &t), 0);
    EXPECT_EQ(t, 350);  // power-up code 0x800
    Device().log().clear();

    ASSERT_EQ(ORVEX2_TBX_SetTemperature(0, kTbxSlot, 250), 0);
    const auto mem = Memory(kTbxSlot);
    const std::vector<uint8_t> crc = {mem[0x5DC], mem[0x5DD]};
    std::vector<Transfer> expected = {Transfer::i2cWrite(kDac, {0x08, 0x74, 0x80})};
    ExpectBlockWrite(expected, 0xAC, kTempData + 1, {0x74, 0x80});
    ExpectBlockWrite(expected, 0xAC, 0x5DC, crc);
    ExpectBlockWrite(expected, 0xAC, 0x600 + kTempData + 1, {0x74, 0x80});
    ExpectBlockWrite(expected, 0xAC, 0xBDC, crc);
    EXPECT_TRUE(SameTraffic(expected, Traffic()));
    EXPECT_EQ(TemperatureOutput(), 0x480);
    ASSERT_EQ(ORVEX2_TBX_GetTemperature(0, kTbxSlot, &t), 0);
    EXPECT_EQ(t, 250);

    // The same temperature again sends nothing.
    Device().log().clear();
    EXPECT_EQ(ORVEX2_TBX_SetTemperature(0, kTbxSlot, 250), 0);
    EXPECT_TRUE(Traffic().empty());
}

TEST_F(TbxTest, RangeChecks) {
    Start();
    int t = 0;
    ASSERT_EQ(ORVEX2_TBX_GetTemperature(0, kTbxSlot, &t), 0);
    Device().log().clear();
    for (int bad : {70000, INT_MIN, 32768}) EXPECT_EQ(ORVEX2_TBX_SetTemperature(0, kTbxSlot, bad), -6754) << bad;
    EXPECT_EQ(Device().log().size(), 0u);  // refused before any transfer
    for (int bad : {100, 149, 551}) EXPECT_EQ(ORVEX2_TBX_SetTemperature(0, kTbxSlot, bad), -6754) << bad;
    EXPECT_TRUE(Traffic().empty());  // only the path selection
    EXPECT_EQ(TemperatureOutput(), 0x800);
    EXPECT_EQ(ORVEX2_TBX_SetTemperature(0, kTbxSlot, 150), 0);
    EXPECT_EQ(TemperatureOutput(), 0x100);
    EXPECT_EQ(ORVEX2_TBX_SetTemperature(0, kPfxSlot, 150), -9022);
}

TEST_F(TbxTest, GetsHoldTheirLimits) {
    sim::tbx::Content c;
    c.temperatureCode = 0x050;  // below the first point: 130
    c.biasCode = 0x300;         // 250 per mille
    c.uiConsts = {12, 150, 550, 1, 300, 1000, 1, 0, 0};
    Start(c);
    int t = 0, b = 0;
    ASSERT_EQ(ORVEX2_TBX_GetTemperature(0, kTbxSlot, &t), 0);
    EXPECT_EQ(t, 150);
    ASSERT_EQ(ORVEX2_TBX_GetBiasVoltage(0, kTbxSlot, &b), 0);
    EXPECT_EQ(b, 300);
}

TEST_F(TbxTest, ExtrapolatedCodesStayAtTheDacsEnds) {
    // Limits wider than the table: the code is held at 0 or 0xFFF, not wrapped into 12 bits.
    sim::tbx::Content c;
    c.uiConsts = {12, 100, 600, 1, 0, 1000, 1, 0, 0};
    Start(c);
    ASSERT_EQ(ORVEX2_TBX_SetTemperature(0, kTbxSlot, 100), 0);
    EXPECT_EQ(TemperatureOutput(), 0x000);
    ASSERT_EQ(ORVEX2_TBX_SetTemperature(0, kTbxSlot, 600), 0);
    EXPECT_EQ(TemperatureOutput(), 0xFFF);
    EXPECT_EQ(Memory(kTbxSlot)[kTempData + 1], 0x7F);
}

TEST_F(TbxTest, FailedWriteLeavesCacheImageAndModule) {
    Start();
    int t = 0;
    ASSERT_EQ(ORVEX2_TBX_GetTemperature(0, kTbxSlot, &t), 0);
    const auto before = Memory(kTbxSlot);
    Device().faults().nakAddress(kDac);
    const int r = ORVEX2_TBX_SetTemperature(0, kTbxSlot, 250);
    EXPECT_LT(r, -3000);
    EXPECT_EQ(Memory(kTbxSlot), before);
    ASSERT_EQ(ORVEX2_TBX_GetTemperature(0, kTbxSlot, &t), 0);
    EXPECT_EQ(t, 350);
    // The retry sends again.
    Device().faults().nakAddress(kDac, false);
    Device().log().clear();
    ASSERT_EQ(ORVEX2_TBX_SetTemperature(0, kTbxSlot, 250), 0);
    ASSERT_FALSE(Traffic().empty());
    EXPECT_EQ(Traffic().front(), Transfer::i2cWrite(kDac, {0x08, 0x74, 0x80}));
    EXPECT_EQ(TemperatureOutput(), 0x480);
}

TEST_F(TbxTest, VolatileModeChangesTheModuleOnly) {
    Start();
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    const auto before = Memory(kTbxSlot);
    ASSERT_EQ(ORVEX2_TBX_SetTemperature(0, kTbxSlot, 450), 0);
    EXPECT_EQ(Memory(kTbxSlot), before);
    EXPECT_EQ(TemperatureOutput(), 0xB80);
    ASSERT_EQ(ORVEX2_FWR_RollBackToPermanentValues(0), 0);
    EXPECT_EQ(TemperatureOutput(), 0x800);
}

TEST_F(TbxTest, FailedLoadIsReadAgainNextTime) {
    Start();
    // The load walks the held image: its one transfer, the selection of the module's path,
    // fails, and nothing of the record counts as read.
    Device().faults().stallNth(1, sim::RequestMatch::request(sim::kI2c));
    int t = -1;
    EXPECT_LT(ORVEX2_TBX_GetTemperature(0, kTbxSlot, &t), -3000);
    EXPECT_EQ(t, -1);
    ASSERT_EQ(ORVEX2_TBX_GetTemperature(0, kTbxSlot, &t), 0);
    EXPECT_EQ(t, 350);
}

}  // namespace
}  // namespace pwtest
