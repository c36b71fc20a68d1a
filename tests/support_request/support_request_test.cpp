// The support-request text on simulated devices: its frame and closing CRC line (recomputed
// here), the option word, the sections of the demo device, module dumps, and the limits.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <sim/modules/pfx_model.h>
#include <sim/modules/tbx_model.h>

#include "core/support_computer.h"
#include "core/support_request.h"
#include "standin_fixture.h"

namespace {

// Creates support-request texts from simulated devices and holds them against literal lines,
// patterns and a checksum computed here. The fixture's Create calls the export on a padded buffer
// and Text reads the result up to its terminator, which the line helpers and CheckText then take
// apart. A full text needs a device opened with its map first, as OpenWithMap does. The
// SupportText tests at the end need no device: they drive the text writer and single section
// functions on local buffers.
constexpr unsigned kMarker = unsigned(ORVEX2_SUPPORT_INTERNAL_MARKER) << 16;
// 262145 bytes: 256 KiB of text and the terminator.
constexpr int kBufferSize = 0x40001;

// CRC-16, polynomial 0x1021, not reflected, start 0x1D0F, no final XOR: written here from the
// published definition, not taken from the library.
uint16_t Crc16(const std::string& s) {
    uint16_t crc = 0x1D0F;
    for (unsigned char c : s) {
        crc ^= uint16_t(c << 8);
        // The shift binds tighter than the XOR, and the cast drops the bit shifted out: 0x8000
        // becomes 0x10000, then 0x11021, and is kept as 0x1021.
        for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// Whatever follows the last line end is a line too, even when empty: "a\r\n" gives "a" and "", and
// an empty text gives one empty line. With the default line end a lone LF stays inside its line.
std::vector<std::string> Lines(const std::string& text, const std::string& eol = "\r\n") {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t n; (n = text.find(eol, at)) != std::string::npos; at = n + eol.size()) out.push_back(text.substr(at, n - at));
    out.push_back(text.substr(at));
    return out;
}

// Compares whole lines, so indentation and trailing blanks count.
bool HasLine(const std::string& text, const std::string& line) {
    for (const auto& l : Lines(text))
        if (l == line) return true;
    return false;
}

// The pattern must cover the whole line, as regex_match does not search within it.
bool HasLineMatching(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    for (const auto& l : Lines(text))
        if (std::regex_match(l, re)) return true;
    return false;
}

// What a checker does: the text from "<snip>" to "<snap>" with the template put back.
struct Check {
    // Stays false when a marker or a well-formed CRC line is absent; the other fields then keep
    // their defaults and mean nothing.
    bool found = false;
    long length = 0;
    unsigned crc = 0;
    std::string protectedText;
};
// The checksum cannot cover its own digits, so it is taken over the text with the unfilled format
// in their place. This reads the length and CRC printed in the text, then rebuilds that earlier
// state for the caller to measure and run through Crc16.
Check CheckText(const std::string& text) {
    Check c;
    const size_t snip = text.find("<snip>"), snap = text.find("<snap>");
    if (snip == std::string::npos || snap == std::string::npos) return c;
    // The 6 is the length of "<snap>", which belongs to the protected text.
    std::string body = text.substr(snip, snap + 6 - snip);
    const std::regex line("  Support Info CRC: \\(([0-9]+)\\|([0-9A-F]{4})\\)");
    std::smatch m;
    if (!std::regex_search(body, m, line)) return c;
    c.found = true;
    // Both numbers must be read before the replace below, because the match points into body and
    // is invalid once body changes.
    c.length = std::stol(m[1]);
    c.crc = unsigned(std::stoul(m[2], nullptr, 16));
    body.replace(size_t(m.position(0)), size_t(m.length(0)), "  Support Info CRC: (%5.5d|%4.4X)");
    c.protectedText = body;
    return c;
}

class SupportTest : public testsupport::SimFixture {
protected:
    // Returns the library's code and leaves the text in buffer_. A caller who passes a size must
    // hand the same one to CanaryIntact.
    int Create(unsigned options, const char* preamble = "Please help", const char* caller = "Beamdesk 1.2\r\nsecond line",
               int dev = 0, int size = kBufferSize) {
        // Sixteen bytes more than the library is told of. The refill on each call wipes the last
        // text and renews the canary.
        buffer_.assign(size_t(size) + 16, '\x5A');
        return ORVEX2_FWR_CreateSupportRequestText(dev, preamble, caller, options, size, buffer_.data());
    }
    std::string Text() const { return std::string(buffer_.data()); }
    // The canary bytes behind the buffer stay untouched.
    bool CanaryIntact(int size) const {
        for (size_t i = size_t(size); i < buffer_.size(); ++i)
            if (buffer_[i] != '\x5A') return false;
        return true;
    }
    // The text without the creation time, which differs between calls.
    static std::string WithoutTime(std::string s) {
        // The closing line goes as well as the time: its CRC covers the creation time and so
        // changes with it.
        s = std::regex_replace(s, std::regex("Created: [0-9: ;.-]+"), "Created: T");
        return std::regex_replace(s, std::regex("CRC: \\([0-9]+\\|[0-9A-F]+\\)"), "CRC: (C)");
    }
    std::vector<char> buffer_;
};

TEST_F(SupportTest, FullTextHasFrameAndAClosingLineAChecker_Accepts) {
    OpenWithMap();
    ASSERT_EQ(Create(0), 0);
    const std::string text = Text();
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(text.rfind("Please help\r\n<snip>\r\n\r\n*****", 0), 0u) << text.substr(0, 80);
    EXPECT_TRUE(HasLine(text, "***                        Service Request                        ***"));
    EXPECT_TRUE(HasLineMatching(text, R"(\*\*\*               Created: \d{4}-\d\d-\d\d; \d\d:\d\d:\d\d\.\d{3}               \*\*\*)"));
    EXPECT_TRUE(HasLine(text, "Comprehensive System Info:"));
    EXPECT_TRUE(HasLine(text, "  * Beamdesk 1.2"));
    EXPECT_TRUE(HasLine(text, "    second line"));
    EXPECT_TRUE(HasLine(text, "  * DLL:            Orvex2_Lib.dll"));
    EXPECT_TRUE(HasLine(text, "    Vers/USB-Lib:   1.2.32.853/354"));
    EXPECT_TRUE(HasLine(text, "Computer:"));
    EXPECT_TRUE(HasLine(text, "BlockProtection:"));
    // Keeps the subtraction below from wrapping round on a short text.
    ASSERT_GE(text.size(), 8u);
    EXPECT_EQ(text.substr(text.size() - 8), "\r\n<snap>");
    // Every line ends in CR LF: no LF stands alone.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "at " << i;
        }

    const Check c = CheckText(text);
    ASSERT_TRUE(c.found);
    // The template's number fields "%5.5d" and "%4.4X" take five characters each. Filled, they
    // take five digits and four, hence the one character of difference checked below.
    EXPECT_EQ(c.length, long(c.protectedText.size()));
    EXPECT_EQ(c.crc, Crc16(c.protectedText));
    // The finished text is one character shorter than what the CRC covers.
    EXPECT_EQ(text.size() - text.find("<snip>"), c.protectedText.size() - 1);
}

TEST_F(SupportTest, UpperOptionBitsNeedTheMarker) {
    OpenWithMap();
    // Without the computer section, whose free memory changes between calls.
    ASSERT_EQ(Create(0x0008), 0);
    const std::string plain = WithoutTime(Text());
    // These bits are all above the low four, and without the marker in the upper half they must
    // change nothing.
    ASSERT_EQ(Create(0x1800 | 0x0600 | 0x8000 | 0x0008), 0);
    EXPECT_EQ(WithoutTime(Text()), plain);
}

TEST_F(SupportTest, OptionBitsLeaveOutTheirParts) {
    OpenWithMap();
    struct Case {
        unsigned options;
        std::vector<std::string> absent;
        std::vector<std::string> present;
    };
    // Each row sets one option bit, with the marker where the bit needs it. 0x0200 drops the snip
    // and snap lines together with the CRC, while 0x0400 drops the CRC and keeps them. The 0x0800
    // row has nothing to be absent and asks only for the Mux-Path line.
    const Case cases[] = {
        {0x0001, {"Please help"}, {"<snip>", "<snap>"}},
        {0x0002, {"Comprehensive System Info:", "***                        Service Request                        ***"}, {"Calling Software:"}},
        {0x0008, {"Computer:", "  Memory:"}, {"BlockProtection:"}},
        {kMarker | 0x0100, {"Calling Software:", "Vers/USB-Lib:"}, {"List of Velmora Laser Devices:"}},
        {kMarker | 0x0200, {"<snip>", "<snap>", "BlockProtection:", "Support Info CRC"}, {"Computer:"}},
        {kMarker | 0x0400, {"BlockProtection:", "Support Info CRC"}, {"<snip>", "<snap>"}},
        {kMarker | 0x0800, {}, {"    Mux-Path:       00,00,00"}},
        {kMarker | 0x8000, {"    Label:", "    Temperature:", "    UT_1:"}, {"  Installed Modules (Overview):", "    Type:           KGD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.options);
        ASSERT_EQ(Create(c.options), 0);
        const std::string text = Text();
        // Searches for substrings, not whole lines, so a label counts wherever it stands and
        // whatever value follows it.
        for (const auto& s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << s;
        for (const auto& s : c.present) EXPECT_NE(text.find(s), std::string::npos) << s;
    }
}

TEST_F(SupportTest, VerbatimCallingSoftwareKeepsTheTextAndDropsBullets) {
    OpenWithMap();
    ASSERT_EQ(Create(0x0004, "", "raw\r\n\r\ntext"), 0);
    const std::string text = Text();
    EXPECT_EQ(text.rfind("<snip>", 0), 0u);  // an empty preamble writes nothing
    // One long string pins the order as well: the caller's empty line survives, and neither the
    // DLL line nor the version line is indented.
    EXPECT_NE(text.find("-----------------\r\n\r\nraw\r\n\r\ntext\r\n\r\nDLL:            Orvex2_Lib.dll\r\nVers/USB-Lib:"), std::string::npos);
}

TEST_F(SupportTest, CallingSoftwareLinesWithoutEmptyOnes) {
    OpenWithMap();
    ASSERT_EQ(Create(0, "", "first\r\n\r\nsecond"), 0);
    // The empty line is dropped, the first line gets the bullet and the next one is indented to
    // match.
    EXPECT_NE(Text().find("\r\n\r\n  * first\r\n    second\r\n\r\n  * DLL:"), std::string::npos);
    ASSERT_EQ(Create(0, "", ""), 0);
    // With no calling text the DLL line loses its bullet, but the version line keeps its four
    // blanks.
    EXPECT_NE(Text().find("-----------------\r\n\r\nDLL:            Orvex2_Lib.dll\r\n    Vers/USB-Lib:"), std::string::npos);
}

TEST_F(SupportTest, DemoDeviceSectionsFollowTheFormats) {
    OpenWithMap();
    // 0x1000 adds the decoded form to the uptime counters, which the UT_1 line below needs;
    // without it only the raw value is printed.
    ASSERT_EQ(Create(kMarker | 0x1000), 0) << Text();
    const std::string t = Text();
    const char* lines[] = {
        "List of Velmora Laser Devices:",
        " +---------+---------------+------------+------------------------------+",
        " | USB-Idx | Product/Model | Serial No. | State                        |",
        " |    0    | Orvex II      | OX2-0001   | current device (open)        |",
        "Velmora Laser Device:",
        "  * Orvex II",
        "    USB-Idx.:       0",
        "    SerNo.:         BPL-25000001",
        "    Working Mode:   \"stay permanent\"",
        "    Frametype:      Large Frame",
        "    Last FW Error:  0 (no error)",
        "  Installed Modules:",
        "  * Backplane:",
        "    Type:           BKPL",
        "    SerNo.:         BPL-25000001",
        "  * Slot 000:",
        "    Type:           KGD",
        "    SerNo.:         KGD-21000042",
        "  * Slot 100:",
        "    Type:           HDX",
        "    SerNo.:         HDX-21000317",
        "    Int. Voltages:                        min.      cur.      max.",
    };
    // Looks for each line on its own, so the order of the list is not checked.
    for (const char* l : lines) EXPECT_TRUE(HasLine(t, l)) << l;
    // Laser heads are secondary modules: no section of their own.
    EXPECT_EQ(t.find("HQA-21000555"), std::string::npos);
    EXPECT_TRUE(HasLineMatching(t, R"(    FW-Version:     \d+\.\d+\.\d+)"));
    EXPECT_TRUE(HasLineMatching(t, R"(    Format Vers\.:   [0-9A-F]+\.[0-9A-F]{2})"));
    // The literal is split after \xB0 because a hex escape takes every hex digit that follows: the
    // C and the F would become part of the number.
    EXPECT_TRUE(HasLineMatching(t, "    Temperature:    [ 0-9.-]{4}\xB0" "C  = [ 0-9.-]{5}\xB0" "F"));
    // The group at the end is optional, so a line passes with or without the warning that a
    // voltage is out of its limits.
    EXPECT_TRUE(HasLineMatching(t, R"(      line [0-7] [ (][ -~]{21}:    [ 0-9.-]{5}V    [ 0-9.-]{5}V    [ 0-9.-]{5}V(  too (high|low)!)?)"));
    // 918000 units of 5/255 minutes: 18000 minutes, 300 hours.
    EXPECT_TRUE(HasLine(t, "    UT_1:           0x000E01F0   =>     918000 units =   300:00h total  uptime"));
    EXPECT_TRUE(HasLineMatching(t, R"(    UT_3:           0x[0-9A-F]{8}   => [ 0-9]{10} units = [ 0-9.]{8}% power load factor \(100%\*ut_3/ut_2\))"));
    EXPECT_TRUE(HasLineMatching(t, R"(    \| Physical:  \| [ 0-9]{13} \| [ 0-9]{13} \|)"));
    // Accepts either word size, since the answer depends on the machine that runs the test.
    EXPECT_TRUE(HasLineMatching(t, R"(    Software is running (in 32bit technology \(WOW64\) )?on a (32|64)-bit OS)"));
    EXPECT_TRUE(HasLine(t, "  Software Modules Running:"));
}

TEST_F(SupportTest, RawUptimeCountersWithoutDecoding) {
    OpenWithMap();
    ASSERT_EQ(Create(0), 0);
    // As whole lines are compared, this also proves that nothing follows the raw value.
    EXPECT_TRUE(HasLine(Text(), "    UT_1:           0x000E01F0"));
}

TEST_F(SupportTest, TooSmallBufferFailsWithoutWritingPastIt) {
    OpenWithMap();
    // Leaves out the computer section, whose free memory could alter the length between this call
    // and those below.
    ASSERT_EQ(Create(0x0008), 0);
    const int full = int(Text().size());
    // The size counts the terminator, so even a size equal to the text's length is one too small.
    for (int size : {1, 10, 200, full / 2, full}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(Create(0x0008, "Please help", "Beamdesk 1.2\r\nsecond line", 0, size), -2024);
        EXPECT_TRUE(CanaryIntact(size));
        // A failed call still leaves a terminated text inside the given size; at size 1 that can
        // only be the empty text.
        EXPECT_LT(std::strlen(buffer_.data()), size_t(size));
    }
    // The template line, one character longer than the filled one, must fit before it is filled.
    EXPECT_EQ(Create(0x0008, "Please help", "Beamdesk 1.2\r\nsecond line", 0, full + 1), -2024);
    // If the finished text had 5000 characters, the template would need 5001 and a terminator:
    // 5001 bytes fail and 5002 are the least that work.
    EXPECT_EQ(Create(0x0008, "Please help", "Beamdesk 1.2\r\nsecond line", 0, full + 2), 0);
}

TEST_F(SupportTest, CallingSoftwareBeyondTheWorkBufferFails) {
    OpenWithMap();
    // The result buffer has ample room for 1600 characters, so the error comes from the smaller
    // buffer in which the calling text is prepared.
    const std::string big(1600, 'x');
    EXPECT_EQ(Create(0, "", big.c_str()), -2024);
}

TEST_F(SupportTest, NoDeviceOrNoMap) {
    EXPECT_EQ(Create(0), -9006);
    // The 9 is the device index, not the size.
    EXPECT_EQ(Create(0, "", "", 9), -9006);
    AddDevice();
    // Opened but without a map, which has its own error code. The text is then empty although
    // Create filled the buffer with other bytes, so the call did write a terminator.
    Open(0);
    EXPECT_EQ(Create(0), -9020);
    EXPECT_EQ(Text(), "");
}

TEST_F(SupportTest, AnotherOpenDeviceIsListedButNotDescribed) {
    sim::DeviceDescription second = sim::DeviceDescription::demo();
    second.serial = "OX2-0002";
    second.backplane.serial = "BPL-25000002";
    OpenWithMap();
    // Added but not opened: its row says "ready", while device 0 is the open one that the text
    // describes.
    AddDevice(second);
    ASSERT_EQ(Create(0), 0);
    const std::string t = Text();
    EXPECT_TRUE(HasLine(t, " |    0    | Orvex II      | OX2-0001   | current device (open)        |"));
    EXPECT_TRUE(HasLine(t, " |    1    | Orvex II      | OX2-0002   | ready                        |"));
    EXPECT_TRUE(HasLine(t, "Current Device:"));
    EXPECT_TRUE(HasLine(t, "  * Orvex II"));
}

// TBX and PFX beside the controller.
TEST_F(SupportTest, TemperatureBiasAndPulseWaveformDumps) {
    // The families must be registered before OpenWithMap builds the device that holds their
    // modules. The fixture's teardown puts the registry back for the next test.
    sim::registerModuleFamily("TBX", sim::tbx::family({}));
    sim::registerModuleFamily("PFX", sim::pfx::family(sim::pfx::demoContent()));
    sim::DeviceDescription d = sim::DeviceDescription::demo();
    // Keeps only the controller in slot 0, so that slots 100 and 200 are free for the two modules.
    d.modules.resize(1);
    sim::ModuleDescription tbx;
    tbx.slot = 100, tbx.type = "TBX", tbx.serial = "TBX-25000101";
    sim::ModuleDescription pfx;
    pfx.slot = 200, pfx.type = "PFX", pfx.serial = "PFX-25000202";
    d.modules.push_back(tbx);
    d.modules.push_back(pfx);
    OpenWithMap(d);
    ASSERT_EQ(Create(0), 0);
    const std::string t = Text();
    EXPECT_TRUE(HasLine(t, "  * QTL 250"));
    EXPECT_TRUE(HasLineMatching(t, "    Thermal Adjust: [ 0-9.-]{4}\xB0" "C  = [ 0-9.-]{5}\xB0" "F"));
    EXPECT_TRUE(HasLineMatching(t, "    Voltage Bias:   -?[0-9]+\x89"));
    EXPECT_TRUE(HasLine(t, "    Wave 1: General Timebase Related Values"));
    EXPECT_TRUE(HasLine(t, "      |          [] |        [ns] |        [mV] |     [mV/\xB5s] |"));
    EXPECT_TRUE(HasLine(t, "    Wave 2: DAC Calibration points (Pulse Amplitude)"));
    EXPECT_TRUE(HasLine(t, "    Wave 1:       +-------------+-------------+"));
    EXPECT_TRUE(HasLineMatching(t, R"(      \|           0 \| [ 0-9]{11} \| [ 0-9]{11} \| [ 0-9]{11} \|)"));
    EXPECT_TRUE(HasLineMatching(t, R"(      \| [ 0-9]{11} \|      0x[0-9A-F]{4} \|)"));
    EXPECT_TRUE(HasLine(t, "    Wave 1: Delay Calibration Points (Time Base Index = 0)"));
    const Check c = CheckText(t);
    // Checks the CRC again because this text holds bytes above 0x7F in its unit signs.
    ASSERT_TRUE(c.found);
    EXPECT_EQ(c.crc, Crc16(c.protectedText));
}

// --- pieces on their own ---------------------------------------------------------------------

TEST(SupportText, LongTextShowsSixDigitsAndStillChecks) {
    std::vector<char> buf(200000);
    support::Text t(buf.data(), buf.size(), "\n");
    ASSERT_EQ(t.Append("<snip>\n\n"), 0);
    // Takes the protected length past 99999. The template's five digits are a minimum width, so
    // the number grows to six.
    ASSERT_EQ(t.Append(std::string(100000, 'a').c_str()), 0);
    ASSERT_EQ(support::CloseText(t, 0, true), 0);
    const std::string text(buf.data());
    const Check c = CheckText(text);
    ASSERT_TRUE(c.found);
    EXPECT_EQ(c.length, long(c.protectedText.size()));
    EXPECT_GE(c.length, 100000);
    EXPECT_EQ(c.crc, Crc16(c.protectedText));
    // Six digits fill the template's room: the finished text is as long as the protected one.
    EXPECT_EQ(text.size(), c.protectedText.size());
}

TEST(SupportText, AppendsFitOrFailWhole) {
    char buf[8];
    support::Text t(buf, sizeof buf, "\r\n");
    // Seven characters and the terminator fill the eight bytes exactly.
    EXPECT_EQ(t.Append("1234567"), 0);
    // A piece that does not fit is left out whole, and the text before it stays as it was.
    EXPECT_EQ(t.Append("8"), -2024);
    EXPECT_STREQ(buf, "1234567");
    EXPECT_EQ(t.Format("%d", 5), -2024);
    t.Truncate(2);
    // The room counts the terminator, so "abcd" needs 5. It fails at 4 even though the buffer, cut
    // back to "12", could hold the six characters.
    EXPECT_EQ(t.FormatIn(4, "%s", "abcd"), -2024);  // the piece's own room
    EXPECT_EQ(t.FormatIn(5, "%s", "abcd"), 0);
    EXPECT_STREQ(buf, "12abcd");
}

TEST(SupportText, LinesSplitByTheLineEnd) {
    char buf[128];
    support::Text lf(buf, sizeof buf, "\n");
    // Empty lines are dropped; the first line kept gets the first prefix and the later ones the
    // second.
    ASSERT_EQ(support::AppendSplitLines(lf, "a\r\nb\n\nc", "* ", "  "), 0);
    EXPECT_STREQ(buf, "* a\r\n  b\n  c\n");  // under Wine a CR stays in its line
    char buf2[128];
    support::Text crlf(buf2, sizeof buf2, "\r\n");
    // With CR LF as the line end, a lone CR and a lone LF each split as well. The empty first line
    // does not use up the bullet, which goes to "a".
    ASSERT_EQ(support::AppendSplitLines(crlf, "\r\na\rb\n", "* ", "  "), 0);
    EXPECT_STREQ(buf2, "* a\r\n  b\r\n");
}

TEST(SupportText, OptionWord) {
    EXPECT_EQ(support::DecodeOptions(0xFFFF), 0x000Fu);
    // Even with the marker bits 4 to 7 are dropped, which leaves 0xFF0F of 0xFFFF.
    EXPECT_EQ(support::DecodeOptions(kMarker | 0xFFFF), 0xFF0Fu);
    // An upper half other than the marker counts as none, so 0x0200 is masked away.
    EXPECT_EQ(support::DecodeOptions(0x12340000u | 0x0200), 0u);
}

TEST(SupportText, ProcessorCounts) {
    struct Case {
        int n, l, packages, cores;
        // In these rows the packages are the first number divided by the second, but at least one:
        // 16 and 8 give 2, 8 and 16 give 1. Where the second number is the larger, the cores are
        // half the first, so 8 and 16 give 4; otherwise they equal it.
        bool halved;
    } cases[] = {{8, 1, 8, 8, false}, {8, 16, 1, 4, true}, {4, 8, 1, 2, true}, {2, 3, 1, 1, true}, {16, 8, 2, 16, false}};
    for (const Case& c : cases) {
        const auto r = support::CountProcessors(c.n, c.l);
        EXPECT_EQ(r.packages, c.packages) << c.n << "/" << c.l;
        EXPECT_EQ(r.cores, c.cores) << c.n << "/" << c.l;
        EXPECT_EQ(r.halved, c.halved) << c.n << "/" << c.l;
    }
}

TEST(SupportText, ComputerSectionUnderWine) {
    support::ComputerInfo info;
    // Family, model and stepping are left unset and must print as 0.
    info.processors = 4;
    std::strcpy(info.vendor, "GenuineIntel");
    std::strcpy(info.osVersion, "6.1.0");
    info.os64 = true;
    info.modules = {{"libc.so.6", "???"}, {"orvex2_lib.dll", "1.2.32.853"}};
    std::vector<char> buf(4096);
    support::Text t(buf.data(), buf.size(), "\n");
    ASSERT_EQ(support::AppendComputerInfo(t, info, true), 0);
    const std::string s(buf.data());
    EXPECT_NE(s.find("\n    4 CPU(s), 4 Core(s),  GenuineIntel, Family: 0, Model: 0, Stepping: 0\n"), std::string::npos);
    EXPECT_NE(s.find("    Software is running on a 64-bit OS\n    OS Version:    6.1.0\n    Running on Linux/Wine\n\n\n"),
              std::string::npos);
    // Short names and versions are padded to the column width, so the borders line up in every
    // row.
    EXPECT_NE(s.find("    +--------------------+--------------+\n"
                     "    |  SW-Module Name    |  Version     |\n"
                     "    +--------------------+--------------+\n"
                     "    |  libc.so.6         |  ???         |\n"
                     "    |  orvex2_lib.dll    |  1.2.32.853  |\n"
                     "    +--------------------+--------------+\n"),
              std::string::npos)
        << s;
    // The section must take its line end from the Text it writes to, here a plain LF.
    EXPECT_EQ(s.find('\r'), std::string::npos);
}

}  // namespace
