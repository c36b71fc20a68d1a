// Firmware pages of the oscillator with delay: erase on a sector's first page, data frames,
// CRC on the way in and out, bounded waits on the virtual clock; and the preset recall's own
// replay for this module type.
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>

#include "osc_fixture.h"
#include "orvex2_lib.h"

namespace osctest {
namespace {

class CkgxPagesTest : public CkgxFixture {
protected:
    static T_CKGX_FW_PAGE Pattern(uint8_t seed) {
        T_CKGX_FW_PAGE p;
        for (size_t i = 0; i < sizeof p.data; ++i) p.data[i] = uint8_t(seed + i * 7);
        return p;
    }
    // The controller's flash commands and data frames since the last call.
    std::vector<std::vector<uint8_t>> FlashTraffic() {
        auto& c = Controller(kCkgxSlot);
        std::vector<std::vector<uint8_t>> out;
        for (const auto& w : c.writes)
            if (!w.empty() && (w[0] == 0x30 || w[0] == 0x31)) out.push_back(w);
        c.writes.clear();
        return out;
    }
};

TEST_F(CkgxPagesTest, WritingTheFirstPageOfASectorErasesItFirst) {
    Start();
    auto& c = Controller(kCkgxSlot);
    c.writes.clear();
    const T_CKGX_FW_PAGE page = Pattern(3);
    ASSERT_EQ(ORVEX2_CKGX_FWWritePage(0, kCkgxSlot, 0x0100, &page), 0);
    const auto sent = FlashTraffic();
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{0x30, 0x30, 0x01, 0x00, 0x00}));
    EXPECT_EQ(sent[1], (std::vector<uint8_t>{0x30, 0x20, 0x01, 0x00, 0x00}));
    for (size_t f = 2; f < 7; ++f) {
        EXPECT_EQ(sent[f].size(), 53u);
        EXPECT_EQ(sent[f][0], 0x31);
    }
    // The last frame: 48 data bytes, the CRC high byte first, two zero bytes.
    EXPECT_EQ(sent[6][51], 0);
    EXPECT_EQ(sent[6][52], 0);
    EXPECT_EQ(c.erasedSectors, (std::vector<uint16_t>{1}));

    const T_CKGX_FW_PAGE next = Pattern(9);
    ASSERT_EQ(ORVEX2_CKGX_FWWritePage(0, kCkgxSlot, 0x0101, &next), 0);
    EXPECT_EQ(c.erasedSectors.size(), 1u);
    for (const auto& [number, expected] : {std::pair{0x0100, page}, std::pair{0x0101, next}}) {
        T_CKGX_FW_PAGE back{};
        ASSERT_EQ(ORVEX2_CKGX_FWReadPage(0, kCkgxSlot, number, &back), 0);
        EXPECT_EQ(std::memcmp(back.data, expected.data, sizeof back.data), 0) << number;
    }
    EXPECT_TRUE(Lines().empty());
}

TEST_F(CkgxPagesTest, OnlyTheLowSixteenBitsNameThePage) {
    Start();
    const T_CKGX_FW_PAGE page = Pattern(1);
    ASSERT_EQ(ORVEX2_CKGX_FWWritePage(0, kCkgxSlot, 0x10005, &page), 0);
    EXPECT_EQ(Controller(kCkgxSlot).pages.count(5), 1u);
    EXPECT_TRUE(Controller(kCkgxSlot).erasedSectors.empty());
}

TEST_F(CkgxPagesTest, APageWhoseCrcFailsLeavesTheBufferAlone) {
    Start();
    auto& c = Controller(kCkgxSlot);
    const T_CKGX_FW_PAGE stored = Pattern(5);
    c.storePage(7, std::span<const uint8_t, 256>(stored.data, 256));
    c.pages[7][100] ^= 0x01;
    T_CKGX_FW_PAGE back = Pattern(0xEE);
    const T_CKGX_FW_PAGE before = back;
    EXPECT_EQ(ORVEX2_CKGX_FWReadPage(0, kCkgxSlot, 7, &back), -5081);
    EXPECT_EQ(std::memcmp(back.data, before.data, sizeof back.data), 0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"\nPageIdx=7, bExpectCRC=1, iBytesRead=260, RetVal=-5081"}));
    // An erased page has no valid CRC either.
    EXPECT_EQ(ORVEX2_CKGX_FWReadPage(0, kCkgxSlot, 0x2000, &back), -5081);
}

TEST_F(CkgxPagesTest, AWriteThatLosesAFrameSendsNoMore) {
    Start();
    auto& c = Controller(kCkgxSlot);
    c.refuseDataFrame = 2;
    c.writes.clear();
    const T_CKGX_FW_PAGE page = Pattern(2);
    EXPECT_LT(ORVEX2_CKGX_FWWritePage(0, kCkgxSlot, 0x0203, &page), -3000);
    const auto sent = FlashTraffic();
    ASSERT_EQ(sent.size(), 3u);  // the write command and the two frames before the lost one
    EXPECT_EQ(c.pages.count(0x0203), 0u);
}

TEST_F(CkgxPagesTest, AModuleThatStaysBusyEndsTheErase) {
    Start();
    auto& c = Controller(kCkgxSlot);
    c.busyReads = 1000000;
    const uint64_t before = clock_.slept();
    const T_CKGX_FW_PAGE page = Pattern(4);
    EXPECT_EQ(ORVEX2_CKGX_FWWritePage(0, kCkgxSlot, 0x0300, &page), -5076);
    EXPECT_EQ(clock_.slept() - before, 2000u * 5u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"\nSectorErase: PageIdx=768, Status=2, RetVal=-5076"}));
}

TEST_F(CkgxPagesTest, AHardwareErrorAfterTheWriteReachesTheCaller) {
    Start();
    auto& c = Controller(kCkgxSlot);
    c.state = 0x10;
    c.errorWord = -13;
    const T_CKGX_FW_PAGE page = Pattern(4);
    EXPECT_EQ(ORVEX2_CKGX_FWWritePage(0, kCkgxSlot, 0x0301, &page), -5113);
    EXPECT_EQ(Lines().back(), "\nPageWrite: PageIdx=769, bAddCRC=1, iBytesWritten=260, Status=16, RetVal=-5113");
}

TEST_F(CkgxPagesTest, PresetRecallWaitsForEachCommand) {
    Start();
    auto& c = Controller(kCkgxSlot);
    c.writes.clear();
    const int reads = c.statusReads;
    ASSERT_EQ(ORVEX2_COM_RecallPreset(0, kCkgxSlot, 1, 1), 0);
    size_t commands = 0;
    for (const auto& e : Module(kCkgxSlot).cmds.current) commands += e.device != 0 ? 1 : 0;
    // One status read before the replay and at least one behind every command.
    EXPECT_GE(c.statusReads - reads, int(commands) + 1);
    EXPECT_NE(std::find(c.writes.begin(), c.writes.end(), std::vector<uint8_t>{0x0F, 0, 1, 0}), c.writes.end());
}

TEST_F(CkgxPagesTest, RecallToleratesTheDelayErrorsOfItsPassingStates) {
    Start();
    auto& c = Controller(kCkgxSlot);
    c.state = 0x10;
    c.errorWord = -11;  // coarse delay set error: tolerated while recalling
    EXPECT_EQ(ORVEX2_COM_RecallPreset(0, kCkgxSlot, 1, 1), 0);
    c.errorWord = -8;
    EXPECT_EQ(ORVEX2_COM_RecallPreset(0, kCkgxSlot, 1, 1), -5108);
}

}  // namespace
}  // namespace osctest
