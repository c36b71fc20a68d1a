// The COM_ exports on the simulator's demo device: header texts, format version, slot paths,
// and the controller's calibration behind a broken tag chain.
#include <gtest/gtest.h>

#include <cstring>

#include "modules/kgd/kgd_worker.h"
#include "standin_fixture.h"

namespace coretest {
namespace {

// Calls the exported functions by device index and checks both the return code and the text or
// number handed back. A test starts from OpenWithMap when the calls look a slot up, or from
// AddDevice and Open when it requests the map itself or needs none. Bytes written into the
// simulated memory are seen by the next export call that reads them, so the order of write, open
// and call decides what a test proves.
class ComTest : public testsupport::SimFixture {};

TEST_F(ComTest, SerialNumbersOfModulesHeadsAndBackplane) {
    OpenWithMap();
    char serial[ORVEX2_SERIAL_TEXT_SIZE] = {};
    EXPECT_EQ(ORVEX2_COM_GetSerialNumber(0, 100, 1, serial), 0);
    EXPECT_STREQ(serial, "HDX-21000317");
    EXPECT_EQ(ORVEX2_COM_GetSerialNumber(0, 100, 0, serial), 0);
    EXPECT_STREQ(serial, "HQA-21000555");
    EXPECT_EQ(ORVEX2_COM_GetSerialNumber(0, -1, 1, serial), 0);
    EXPECT_STREQ(serial, "BPL-25000001");
    // The demo device has no module in slot 300. Index 3 is not open, and it is paired with the
    // filled slot 100 so that only the index can cause the second code.
    EXPECT_EQ(ORVEX2_COM_GetSerialNumber(0, 300, 1, serial), -9009);
    EXPECT_EQ(ORVEX2_COM_GetSerialNumber(3, 100, 1, serial), -9006);
}

TEST_F(ComTest, SupplementaryTextsFromTheHeader) {
    sim::Device& d = OpenWithMap();
    auto mem = d.memory(200)->bytes();
    // The literal has 21 characters and the field 20, so one trailing blank is dropped and no
    // terminator is stored; the date follows directly at 0x1824. The label loses its outer blanks
    // and everything from the // on.
    std::memcpy(&mem[0x1810], "  DRV-A //internal   ", 20);
    std::memcpy(&mem[0x1824], "20250401", 8);
    std::memcpy(&mem[0x182C], "rev C   ", 8);
    std::memset(&mem[0x197C], 0, 128);
    std::memcpy(&mem[0x197C], "calibrated at 25 C", 18);
    char label[ORVEX2_SHORT_INFO_SIZE], date[ORVEX2_SHORT_INFO_SIZE], revision[ORVEX2_SHORT_INFO_SIZE];
    char memo[ORVEX2_MEMO_SIZE];
    ASSERT_EQ(ORVEX2_COM_GetSupplementaryInfos(0, 200, 1, label, date, revision, memo), 0);
    EXPECT_STREQ(label, "DRV-A");
    EXPECT_STREQ(date, "20250401");
    EXPECT_STREQ(revision, "rev C");
    EXPECT_STREQ(memo, "calibrated at 25 C");
    std::memset(&mem[0x197C], 'm', 128);  // a memo without end is cut at 128 characters
    ASSERT_EQ(ORVEX2_COM_GetSupplementaryInfos(0, 200, 1, label, date, revision, memo), 0);
    EXPECT_EQ(std::strlen(memo), 128u);
}

TEST_F(ComTest, FormatVersionAndTypeTexts) {
    sim::Device& d = OpenWithMap();
    d.memory(100)->bytes()[0x1804] = 0x02;
    d.memory(100)->bytes()[0x1805] = 0x07;
    uint16_t version = 0;
    // The high byte is stored first: 0x02 at 0x1804 and 0x07 at 0x1805 read as 0x0207.
    EXPECT_EQ(ORVEX2_COM_GetFormatVersion(0, 100, 1, &version), 0);
    EXPECT_EQ(version, 0x0207);
    char text[ORVEX2_MODULE_TYPE_TEXT_SIZE];
    EXPECT_EQ(ORVEX2_COM_DecodeModuleType(0x28, text), 0);
    EXPECT_STREQ(text, "secondary module, type laser head (fast)");
    char abbr[ORVEX2_MODULE_ABBR_SIZE];
    EXPECT_EQ(ORVEX2_COM_DecodeModuleTypeAbbr(0x4E, abbr), 0);
    EXPECT_STREQ(abbr, "RDX8");
}

TEST_F(ComTest, SlotPathTextNeedsNoMapAndRefusesOutsideSlots) {
    AddDevice();
    Open(0);
    char text[ORVEX2_SLOT_PATH_TEXT_SIZE] = "keep";
    // Slot -1 stands for the backplane when a serial number is asked for, but it has no path here.
    // A refused call must leave the caller's text untouched.
    EXPECT_EQ(ORVEX2_COM_Slot2PathString(0, -1, text), -9008);
    EXPECT_EQ(ORVEX2_COM_Slot2PathString(0, 1000, text), -9008);
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(ORVEX2_COM_Slot2PathString(0, 215, text), 0);
    EXPECT_STREQ(text, "21,11,64");
    EXPECT_EQ(ORVEX2_COM_Slot2PathString(1, 215, text), -9006);
}

TEST_F(ComTest, ControllerWithABrokenChainReportsItsBlocksMissing) {
    sim::Device& d = AddDevice();
    // The first tagged block of the controller's default block claims a size below its head.
    auto mem = d.memory(0)->bytes();
    // The offset is stored low byte first and counts from 0x1A14, so bytes 0x10 0x00 would put the
    // first block at 0x1A24.
    const unsigned list = mem[0x1A12] | mem[0x1A13] << 8;
    const unsigned first = 0x1A14 + list;
    mem[first] = 8;
    mem[first + 1] = mem[first + 2] = mem[first + 3] = 0;
    Open(0);
    int count = 0;
    EXPECT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);  // the map counts as read
    T_KGD_VoltageRanges record{};
    EXPECT_EQ(kgd::KGD_LoadVoltageCalibration(0, 0, &record), -4001);
}

TEST_F(ComTest, RestartWhosePipePolicyFailsStillWaitsForTheFirmware) {
    sim::Device& d = AddDevice();
    Open(0);
    d.setRestartWindow(std::chrono::milliseconds(600));
    // Armed only after Open, so that the failure hits the restart requested by the 1 in the next
    // call.
    standin::Failures().pipePolicy = true;
    int count = 0;
    EXPECT_EQ(ORVEX2_FWR_GetModuleMap(0, 1, &count), 0);
    standin::Failures().pipePolicy = false;
    EXPECT_EQ(count, 6);
    // The fixture's clock counts the time slept: exactly the 600 ms window, neither skipped nor
    // lengthened by the failure.
    EXPECT_EQ(clock_.slept(), 600u);
}

TEST_F(ComTest, MapInfoRereadsTheMapLength) {
    sim::Device& d = OpenWithMap();
    int slot = 0;
    uint8_t a = 0, b = 0, c = 0;
    // Armed after the map was read, so the stall hits the length read made by the info call
    // itself.
    d.faults().stallNth(1, {0xC0, sim::kFirmwareMemory, 0xD010, std::nullopt});
    EXPECT_LT(ORVEX2_FWR_GetModuleInfoByMapIdx(0, 1, &slot, &a, &b, &c), -3000);
    const uint8_t shorter[2] = {0x00, 34};  // the firmware now reports two entries
    d.pokeControllerMemory(0xD010, shorter);
    EXPECT_EQ(ORVEX2_FWR_GetModuleInfoByMapIdx(0, 1, &slot, &a, &b, &c), 0);
    // Index 2 was valid in the map read at opening; the new length of two entries leaves only 0
    // and 1.
    EXPECT_EQ(ORVEX2_FWR_GetModuleInfoByMapIdx(0, 2, &slot, &a, &b, &c), -9910);
}

}  // namespace
}  // namespace coretest
