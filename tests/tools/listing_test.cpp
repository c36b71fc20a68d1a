// Slotlister's printed forms from given data: the voltage table, map entries, constraint
// names, the timer list and the error trace.
#include <gtest/gtest.h>

#include <cstring>

#include "slotlister/listing.h"
#include "tool_fixture.h"

using namespace slotlister;
using toolstest::Capture;
using toolstest::Lines;

namespace {

// Checks the text that the slot listing functions print, by giving them hand-built data and
// comparing the captured output with literal strings. SampleTables and Entry build the input:
// seven voltage inputs, and raw 17-byte map entries. A Capture supplies the stream that the print
// function writes to, and its text is then compared whole or cut up by Lines. Whether a voltage
// input counts as signed follows from its control word, so MarkSignedInputs has to run again after
// a control word changes.
SupplyTables SampleTables() {
    SupplyTables t;
    const char* names[7] = {"+5V digital", "+15V", "-15V", "+24V", "+3.3V", "laser supply", "fan"};
    for (int i = 0; i < 7; ++i) {
        t.cal.wADCControl[i] = uint16_t(0x80 + 0x10 * i);
        t.cal.wMinVoltage[i] = 0x0100;
        t.cal.wMaxVoltage[i] = 0x0F00;
        t.actual[i] = 0x0800;
        t.cal.fADCScale[i] = 0.01f;
        t.cal.fADCOffset[i] = 0.0f;
        std::snprintf(t.cal.cADCInpNam[i], sizeof t.cal.cADCInpNam[i], "%s", names[i]);
    }
    MarkSignedInputs(t.cal);
    return t;
}

TEST(VoltageTable, HeaderSeparatorAndRows) {
    Capture c;
    PrintVoltageTable(c.console().out, SampleTables());
    const auto lines = Lines(c.text());
    // Header, separator and seven rows: input i stands in lines[i + 2], so input 6 with control
    // 0x80 + 0x60 = E0 is in lines[8].
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "\t     ctrl loc.                 min.           act.           max.           ADCScale [V]  "
                        "ADCOffset [V] ");
    EXPECT_EQ(lines[1], "\t   " + std::string(102, '-'));
    // 0x100 counts of 16 are 16 steps of 0.01 V.
    EXPECT_EQ(lines[2], "\t     80   +5V digital          0100 =  0.16V  0800 =  1.28V  0F00 =  2.40V  1.00000e-02V  "
                        "0.00000e+00V");
    EXPECT_EQ(lines[8].substr(0, 32), "\t     E0   fan                  ");
}

// The reading 0xFFF0 is printed once as signed and once as unsigned. Signed it is -16, one step of
// 16 below zero and so -0.01 V; unsigned it is 65520, or 4095 steps and 40.95 V.
TEST(VoltageTable, SignedInputShowsANegativeVoltage) {
    SupplyTables t = SampleTables();
    t.cal.wADCControl[2] = 0x04 | 0xA0;
    t.actual[2] = 0xFFF0;
    // SampleTables set the marks from the old control words, so they must be renewed between this
    // change and the printing.
    MarkSignedInputs(t.cal);
    Capture c;
    PrintVoltageTable(c.console().out, t);
    const std::string row = Lines(c.text())[4];
    EXPECT_NE(row.find("FFF0 = -0.01V"), std::string::npos) << row;

    // The same reading of an unsigned input is near full scale.
    t.cal.wADCControl[2] = 0xA0;
    MarkSignedInputs(t.cal);
    Capture u;
    PrintVoltageTable(u.console().out, t);
    EXPECT_NE(Lines(u.text())[4].find("FFF0 = 40.95V"), std::string::npos) << Lines(u.text())[4];
}

TEST(Constraints, NamesFromBitSevenDown) {
    EXPECT_EQ(ConstraintNames(0x00), "");
    EXPECT_EQ(ConstraintNames(0xE0), "i.e.: IsBackplane, IsDaughter, HasUpTimeCounter");
    EXPECT_EQ(ConstraintNames(0x01), "i.e.: ObjectNotEssential");
    EXPECT_EQ(ConstraintNames(0xFF),
              "i.e.: IsBackplane, IsDaughter, HasUpTimeCounter, IsSecurity, DaughterMayDiffer, DaughterNotEssential, "
              "ObjectMayDiffer, ObjectNotEssential");
}

// Builds a raw map entry: path in bytes 0 to 2, constraints in 3, serial number in 4 to 15, timer
// index in 16. The path may have at most three bytes, since the constraints overwrite a fourth. A
// serial longer than 12 characters is cut; a shorter one is followed by the zeros of the initial
// fill.
std::vector<uint8_t> Entry(std::initializer_list<uint8_t> path, uint8_t constraints, const char* serial, uint8_t timer) {
    std::vector<uint8_t> e(17, 0);
    std::copy(path.begin(), path.end(), e.begin());
    e[3] = constraints;
    std::memcpy(e.data() + 4, serial, std::min<size_t>(12, std::strlen(serial)));
    e[16] = timer;
    return e;
}

TEST(MapEntry, ModuleAndBackplane) {
    Capture c;
    const auto module = Entry({0x02, 0x00, 0x00}, 0x30, "HDX-21000317", 4);
    PrintMapEntry(c.console().out, EntryInfo{3, 100, 0x0102, "HDX "}, module.data());
    EXPECT_EQ(c.text(),
              "\n\tModule 003   (Slot 100; FRAM-Frmt.: 1.02):\n"
              "\t   Module ID    = 'HDX '\n"
              "\t   SerNum       = 'HDX-21000317'\n"
              "\t   MuxPath      = '02,00,00'\n"
              "\t   Constraints  = 0x30     i.e.: HasUpTimeCounter, IsSecurity\n"
              "\t<- Timer-Index  = 004\n");

    Capture b;
    const auto backplane = Entry({0x00, 0x00, 0x00}, 0x80, "BPL-25000001", 0);
    // Index and slot are 0 here, and the heading shows Backplane and NoSlotNr in place of numbers.
    // With timer 0 and no HasUpTimeCounter bit, the Timer-Index line is left out.
    PrintMapEntry(b.console().out, EntryInfo{0, 0, 0x0A0F, "BKPL"}, backplane.data());
    EXPECT_EQ(b.text(),
              "\n\tBackplane    (NoSlotNr; FRAM-Frmt.: A.0F):\n"
              "\t   Module ID    = 'BKPL'\n"
              "\t   SerNum       = 'BPL-25000001'\n"
              "\t   MuxPath      = '00,00,00'\n"
              "\t   Constraints  = 0x80     i.e.: IsBackplane\n");

    // A serial that fills its 12 characters is not read past; one with a zero ends there.
    Capture s;
    // The temporary entry lives until the end of the full expression, so its data pointer holds
    // for the call but not beyond it.
    PrintMapEntry(s.console().out, EntryInfo{1, 5, 0, "????"}, Entry({0x01, 0x46, 0}, 0x00, "AB", 0).data());
    EXPECT_NE(s.text().find("SerNum       = 'AB'\n"), std::string::npos);
    EXPECT_NE(s.text().find("Constraints  = 0x00     \n"), std::string::npos);
    EXPECT_NE(s.text().find("(Slot 005; FRAM-Frmt.: 0.00)"), std::string::npos);
}

TEST(TimerList, EmptyAndDecoded) {
    Capture e;
    PrintTimerList(e.console().out, nullptr, 0);
    EXPECT_EQ(e.text(), "\t   <empty>\n");

    // Fields as the controller keeps them: high byte first.
    const uint8_t raw[16] = {0x07, 0x05, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0A, 0x0B, 0x0C,
                             0x12, 0x34, 0x56, 0x78, 0x00, 0x03};
    // Byte 0 is inc2 and byte 1 inc1, then come three four-byte values from val2 down to val0 and
    // a two-byte module index. Bytes 2 to 5 are 00 00 01 02 and give 0x102; read low byte first
    // they would give 0x02010000.
    const TimerEntry t = DecodeTimerEntry(raw);
    EXPECT_EQ(t.inc2, 0x07);
    EXPECT_EQ(t.inc1, 0x05);
    EXPECT_EQ(t.val2, 0x00000102u);
    EXPECT_EQ(t.val1, 0x000A0B0Cu);
    EXPECT_EQ(t.val0, 0x12345678u);
    EXPECT_EQ(t.moduleIndex, 3);
    Capture c;
    // The raw entry has no byte for increment 0, so the 0xFF in its line does not come from the
    // data.
    PrintTimerList(c.console().out, raw, 1);
    EXPECT_EQ(c.text(),
              "\n\tTimer 000:\n"
              "\t-> Module-Index = 003\n"
              "\t   Timer-Val 0  = 0x12345678;      (def.) Timer-Inc 0  = 0xFF\n"
              "\t   Timer-Val 1  = 0x000A0B0C;      (max.) Timer-Inc 1  = 0x05\n"
              "\t   Timer-Val 2  = 0x00000102;      (max.) Timer-Inc 2  = 0x07\n");
}

TEST(ErrorTrace, NothingForZeroElseCodeTextAndMessage) {
    Capture z;
    PrintErrorTrace(z.console().out, 0, 560, "parseCmdArgs\n");
    EXPECT_EQ(z.text(), "");
    Capture c;
    // The message is a printf format with its own arguments: %02d turns 3 into 03.
    PrintErrorTrace(c.console().out, -9006, 582, "orvex2_USB_OpenDevice, device: %02d\n", 3);
    EXPECT_EQ(c.text(), "\n  Error in line: 582, error code: -9006, msg: LIB: unknown USB handle. Additional Msg.: "
                        "orvex2_USB_OpenDevice, device: 03\n");
}

TEST(Usage, Lines) {
    Capture c;
    PrintUsage(c.console().out);
    const auto lines = Lines(c.text());
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[1], "Usage:  Slotlister [-HELP] [-INST=<i>] [-RESTART] [-NOWAIT] [-OUTERR]");
    EXPECT_NE(lines[4].find("-INST="), std::string::npos);
    EXPECT_NE(lines[4].find("0..7 or all"), std::string::npos);
    EXPECT_EQ(lines.back(), "\t+ prompts for a <RETURN> (default; disengageable by switch -NOWAIT)");
}

}  // namespace
