// Slotlister against simulated devices: whole runs, their output and exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include <sim/controller_devices.h>

#include "slotlister/slotlister.h"
#include "tool_fixture.h"

using toolstest::Capture;
using toolstest::Contains;
using toolstest::Lines;

namespace {

constexpr int kOpenFailed = -3204;  // an index without a device

// Builds a fault rule for incoming firmware reads. It matches on the address a transfer starts at,
// so a longer read that begins earlier and covers the address is not hit.
sim::RequestMatch FwRead(uint16_t address) {
    sim::RequestMatch m;
    m.bmRequestType = 0xC0;
    m.bRequest = 0xA3;
    m.wValue = address;
    return m;
}

// Transfers of a device's log that match.
template <class Match>
size_t Transfers(sim::Device& d, Match match) {
    // Held in a local so that begin and end belong to the same vector, whatever vendor() returns.
    const std::vector<sim::Transfer> log = d.log().vendor();
    return size_t(std::count_if(log.begin(), log.end(), match));
}
// Matches an outgoing bus write whose entire payload is the two offset bytes, high byte first:
// 0x1804 is {0x18, 0x04}. The chip address is not compared, so seeks on all modules count
// together.
auto SeekTo(uint16_t offset) {
    return [offset](const sim::Transfer& t) {
        return !t.in() && t.bRequest == sim::kI2c && t.data == std::vector<uint8_t>{uint8_t(offset >> 8), uint8_t(offset)};
    };
}
// The counterpart of FwRead for searching the log. It too compares the start address only, so a
// table fetched inside a larger read is not counted.
auto FwReadOf(uint16_t address) {
    return [address](const sim::Transfer& t) { return t.in() && t.bRequest == sim::kFirmwareMemory && t.wValue == address; };
}

// Opened in binary mode so that newlines reach the comparison unchanged. A missing file gives an
// empty string and no error here.
std::string ReadGolden(const std::string& name) {
    std::ifstream in(std::string(TOOLS_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A large frame without uptime counters: the firmware's timer table is empty.
sim::DeviceDescription WithoutUptime() {
    // Heads carry uptime counters of their own, so both the module's and the head's must be
    // cleared to leave the timer table empty.
    sim::DeviceDescription d = sim::DeviceDescription::demo();
    for (auto& m : d.modules) {
        m.uptime.reset();
        if (m.head) m.head->uptime.reset();
    }
    return d;
}

// A small frame: controller, one driver with its head, one driver alone.
sim::DeviceDescription SmallFrame() {
    // Starts from the demo device and changes frame, backplane type and the third module, which
    // moves to slot 300 and loses its head. In this frame slot 300 is reached by path 04,00,00,
    // which TwoDevices relies on.
    sim::DeviceDescription d = sim::DeviceDescription::demo();
    d.frame = 'S';
    d.backplane.type = "BKPS";
    d.modules[2].slot = 300;
    d.modules[2].head.reset();
    return d;
}

// Runs the whole tool in-process and keeps its text with the banner, so that complete listings can
// be compared with the golden files.
class SlotlisterRun : public testsupport::SimFixture {
protected:
    struct Result {
        int code;
        std::string text;
        // Is 1 where the tool stopped at its "press RETURN" prompt and 0 where -NOWAIT kept it
        // from asking.
        long inputRead;
    };
    Result RunTool(std::vector<std::string> args) {
        Capture c;
        const int code = slotlister::RunSlotlister(args, c.console());
        return {code, c.text(), c.inputRead()};
    }
    // Used mostly on headings and separator lines, where the number of hits tells how many devices
    // or tables were listed.
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    // The trace lines of a code with its text as the error table has it.
    static std::string Trace(int code, const char* text, int site, const std::string& message) {
        // The site is the number the tool prints in its trace, so the expected values are part of
        // the output and have to follow the tool. Where a trace ends in a newline, the caller
        // passes it within the message.
        return "\n  Error in line: " + std::to_string(site) + ", error code: " + std::to_string(code) + ", msg: " + text +
               ". Additional Msg.: " + message;
    }
};

TEST_F(SlotlisterRun, DemoDeviceAsInTheGoldenListing) {
    AddDevice();
    const Result r = RunTool({"-NOWAIT"});
    // Compares the complete output, banner included, so a change in any line requires a new golden
    // file.
    EXPECT_EQ(r.text, ReadGolden("slotlister_demo.txt"));
    // Indexes 1 to 7 hold no device: the last open's result is the exit code.
    EXPECT_EQ(r.code, kOpenFailed);
    EXPECT_EQ(r.inputRead, 0);
}

// Format word and module ID of each entry come from the map reading of the run, which reads
// both in one transfer: the listing reads no module header of its own.
TEST_F(SlotlisterRun, EntriesAreListedFromTheMapReadingsHeaderReads) {
    sim::Device& d = AddDevice();
    // Drops what was logged before the run; the counts below would otherwise include transfers
    // that the listing did not cause.
    d.log().clear();
    const Result r = RunTool({"-NOWAIT"});
    EXPECT_EQ(r.text, ReadGolden("slotlister_demo.txt"));
    EXPECT_EQ(Transfers(d, SeekTo(0x1804)), 6u);  // one per map entry, by the map reading
    // The ID lies four bytes behind the format word, so the read started at 0x1804 already brings
    // it. A seek to 0x1808 would mean a second header read.
    EXPECT_EQ(Transfers(d, SeekTo(0x1808)), 0u);
}

// The firmware's map and timer tables are listed as the run's map reading read them: each is
// read once a run, their lengths and pointers come with the controller's words.
TEST_F(SlotlisterRun, MapTablesAreReadOnceARun) {
    sim::Device& d = AddDevice();
    d.log().clear();
    const Result r = RunTool({"-NOWAIT"});
    EXPECT_EQ(r.text, ReadGolden("slotlister_demo.txt"));
    // None of these words may be the start of a read of its own, since a longer read that begins
    // elsewhere brings them.
    for (uint16_t address : {sim::fw::kMapLength, sim::fw::kTimerLength, sim::fw::kMapAddress})
        EXPECT_EQ(Transfers(d, FwReadOf(address)), 0u) << std::hex << address;
    EXPECT_EQ(Transfers(d, FwReadOf(sim::fw::kMapTable)), 1u);
    EXPECT_EQ(Transfers(d, FwReadOf(sim::fw::kTimerTable)), 1u);
}

// The four supply tables lie one behind the other: one read brings them all.
TEST_F(SlotlisterRun, AdjacentSupplyTablesComeInOneRead) {
    sim::Device& d = AddDevice();
    d.log().clear();
    const Result r = RunTool({"-NOWAIT"});
    EXPECT_EQ(r.text, ReadGolden("slotlister_demo.txt"));
    const auto table = [](uint16_t address) { return FwReadOf(address); };
    // Four tables of 14 bytes make 56: they start at 0xD140, 0xD14E, 0xD15C and 0xD16A, each 14
    // behind the one before.
    EXPECT_EQ(Transfers(d, [](const sim::Transfer& t) { return FwReadOf(0xD140)(t) && t.wLength == 56; }), 1u);
    for (uint16_t address : {0xD14E, 0xD15C, 0xD16A}) EXPECT_EQ(Transfers(d, table(address)), 0u) << std::hex << address;
}

// An entry the map reading could not identify is read by the listing itself.
TEST_F(SlotlisterRun, AnEntryTheMapReadingMissedIsReadForTheListing) {
    sim::Device& d = AddDevice();
    // Only this one request fails. The listing's own read of the same header then succeeds, which
    // is why the ID still appears.
    d.faults().stallNth(2, sim::RequestMatch::i2c(0xA4));  // the backplane's header at map reading
    const Result r = RunTool({"-inst=0", "-nowait"});
    EXPECT_TRUE(Contains(r.text, "\t   Module ID    = 'BKPL'\n")) << r.text;
}

TEST_F(SlotlisterRun, SmallFrameAsInTheGoldenListing) {
    AddDevice(SmallFrame());
    const Result r = RunTool({"-inst=0", "-nowait"});
    EXPECT_EQ(r.text, ReadGolden("slotlister_small_frame.txt"));
    // With a single instance chosen, no empty index is opened afterwards, so the result stays 0,
    // unlike in the run over all devices.
    EXPECT_EQ(r.code, 0);
}

// The golden listings hold nothing but lines of the tool's formats.
TEST(SlotlisterGolden, EveryLineFollowsAFormat) {
    const char* names = "(ObjectNotEssential|ObjectMayDiffer|DaughterNotEssential|DaughterMayDiffer|IsSecurity|"
                        "HasUpTimeCounter|IsDaughter|IsBackplane)";
    const std::string volts = "[0-9A-F]{4} = [ -]*[0-9]+\\.[0-9]{2}V";
    const std::string sci = "[ -]*[0-9]\\.[0-9]{5}e[+-][0-9]{2}V";
    // The patterns are applied with regex_match and must cover the whole line, so trailing blanks
    // and column widths count as well.
    const std::vector<std::string> formats = {
        "",
        "        Slotlister from Orvex II - Family Device   ",
        "     ={47}",
        "        for WinUSB-Driver; LibVers 1\\.2\\.64\\.853/354",
        "\tinvoked with(out)? option -RESTART\\. Listing (devices [0-7] - [0-7]|device [0-7])\\.",
        "\tinst      Ser\\.No\\.      Product      Comment      ",
        "\t[0-7] {9}.{12} .{12} no error     ",
        "     ={53}",
        "     == USB Device: -inst=[0-7], Product-Type: .{12,} ==",
        "\tFW running with Version [0-9]+\\.[0-9]{2}\\.[0-9]+",
        "\t\\.\\.\\. last restart logged errcode  [ 0-9-]{8}   '[^']*'",
        "\t\\.\\.\\. last restart logged phase    [ 0-9-]{8}   '[^']*'",
        "\t\\.\\.\\. last restart logged location [ 0-9-]{8}",
        "\t\\.\\.\\. last restart logged condition           '.*'",
        "\t\\.\\.\\. last restart logged slot          [0-9]{3,}",
        "\t\\.\\.\\. last power-up's powersupply data:",
        "\t     ctrl loc\\. {17}min\\. {11}act\\. {11}max\\. {11}ADCScale \\[V\\]  ADCOffset \\[V\\] ",
        "\t   -{102}",
        "\t     [0-9A-F]{2}   .{21}" + volts + "  " + volts + "  " + volts + " " + sci + " " + sci,
        "\tmodule map size    = [ 0-9]{4} bytes",
        "\tmodule cnt size    = [ 0-9]{4} bytes",
        "\tmodule map entries = [ 0-9]{4}",
        "\tmodule cnt entries = [ 0-9]{4}",
        "\tlist of map entries:",
        "\tlist of timer entries:",
        "\tBackplane    \\(NoSlotNr; FRAM-Frmt\\.: [0-9A-F]+\\.[0-9A-F]{2}\\):",
        "\tModule [0-9]{3}   \\(Slot [0-9]{3}; FRAM-Frmt\\.: [0-9A-F]+\\.[0-9A-F]{2}\\):",
        "\t   Module ID    = '.{4}'",
        "\t   SerNum       = '.{0,12}'",
        "\t   MuxPath      = '[0-9A-F]{2},[0-9A-F]{2},[0-9A-F]{2}'",
        std::string("\t   Constraints  = 0x[0-9A-F]{2}     (i\\.e\\.: ") + names + "(, " + names + ")*)?",
        "\t<- Timer-Index  = [0-9]{3}",
        "\t   \\.\\.\\. this security module's actual powersupply data:",
        "\tTimer [0-9]{3}:",
        "\t-> Module-Index = [0-9]{3}",
        "\t   Timer-Val 0  = 0x[0-9A-F]{8};      \\(def\\.\\) Timer-Inc 0  = 0xFF",
        "\t   Timer-Val 1  = 0x[0-9A-F]{8};      \\(max\\.\\) Timer-Inc 1  = 0x[0-9A-F]{2}",
        "\t   Timer-Val 2  = 0x[0-9A-F]{8};      \\(max\\.\\) Timer-Inc 2  = 0x[0-9A-F]{2}",
        "\t   <empty>",
        "\\.\\.\\. ready!",
    };
    std::vector<std::regex> patterns;
    for (const auto& f : formats) patterns.emplace_back(f);
    for (const char* golden : {"slotlister_demo.txt", "slotlister_small_frame.txt"}) {
        const std::string text = ReadGolden(golden);
        // An unreadable golden file comes back empty and would otherwise pass the loop without a
        // single line checked.
        ASSERT_FALSE(text.empty()) << golden;
        int n = 0;
        for (const std::string& line : Lines(text)) {
            ++n;
            const bool known = std::any_of(patterns.begin(), patterns.end(),
                                           [&](const std::regex& p) { return std::regex_match(line, p); });
            EXPECT_TRUE(known) << golden << " line " << n << ": \"" << line << "\"";
        }
    }
}

TEST_F(SlotlisterRun, NoDeviceFound) {
    // Without -nowait the tool waits even when it has found nothing, hence the prompt in the text
    // and one input read.
    const Result r = RunTool({});
    EXPECT_EQ(r.code, slotlister::kNoDeviceFound);
    EXPECT_TRUE(Contains(r.text, "\tinst      Ser.No.      Product      Comment      \nno device found\n\npress RETURN\n"));
    EXPECT_EQ(r.inputRead, 1);
}

// The table shows a row for each of the eight indexes although only instance 0 is listed. The
// failed probes do not change the exit code, which stays 0.
TEST_F(SlotlisterRun, FailedProbesWithOuterr) {
    AddDevice();
    const Result r = RunTool({"-outerr", "-nowait", "-inst=0"});
    EXPECT_EQ(r.code, 0);
    const auto lines = Lines(r.text);
    const auto table = std::find(lines.begin(), lines.end(), "\tinst      Ser.No.      Product      Comment      ");
    // Has to stop the test when the heading is missing, because the rows are reached by indexing
    // from this iterator: device n stands at table[1 + n].
    ASSERT_NE(table, lines.end());
    EXPECT_EQ(table[1], "\t0         OX2-0001     Orvex II     no error     ");
    for (int dev = 1; dev < 8; ++dev) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "\t%d\tError -", dev);
        // rfind with position 0 can only match at the start, so this checks the beginning of the
        // row and leaves the error text open.
        EXPECT_EQ(table[1 + dev].rfind(prefix, 0), 0u) << table[1 + dev];
    }
}

TEST_F(SlotlisterRun, TwoDevices) {
    AddDevice();
    sim::DeviceDescription second = SmallFrame();
    // Gives the second device its own serial number, so that the two table rows can be told apart.
    second.serial = "OX2-0002";
    AddDevice(second);
    Result r = RunTool({"-nowait"});
    EXPECT_TRUE(Contains(r.text, "\t0         OX2-0001     Orvex II     no error     \n"
                                 "\t1         OX2-0002     Orvex II     no error     \n"));
    EXPECT_EQ(Count(r.text, "== USB Device: -inst="), 2u);
    EXPECT_TRUE(Contains(r.text, "== USB Device: -inst=1, Product-Type:     Orvex II =="));
    EXPECT_EQ(Count(r.text, "\tlist of timer entries:\n"), 2u);
    // Indexes 2 to 7 are empty, so the last failed open sets the exit code although both devices
    // were listed.
    EXPECT_EQ(r.code, kOpenFailed);

    r = RunTool({"-nowait", "-inst=1"});
    EXPECT_EQ(Count(r.text, "== USB Device: -inst="), 1u);
    EXPECT_TRUE(Contains(r.text, "\tinvoked without option -RESTART. Listing device 1.\n\n\n"));
    EXPECT_TRUE(Contains(r.text, "\t   MuxPath      = '04,00,00'\n"));  // slot 300 of the small frame
    EXPECT_EQ(r.code, 0);
}

TEST_F(SlotlisterRun, SingleInstanceWithoutDeviceIsTraced) {
    AddDevice();
    const Result r = RunTool({"-inst=2", "-nowait"});
    // The table of found devices covers the other indexes too, so device 0 is shown although only
    // instance 2 was asked for.
    EXPECT_TRUE(Contains(r.text, "\t0         OX2-0001     Orvex II     no error     \n"));
    EXPECT_TRUE(Contains(r.text, Trace(kOpenFailed, "USB: open failed", 582, "orvex2_USB_OpenDevice, device: 02\n") + "\n\n... ready!\n"));
    EXPECT_EQ(r.code, kOpenFailed);
    EXPECT_FALSE(Contains(r.text, "== USB Device"));
}

TEST_F(SlotlisterRun, RestartBeforeTheMap) {
    sim::Device& d = AddDevice();
    // Adding the device counts as its first start, so one restart by the tool brings the counter
    // to 2.
    ASSERT_EQ(d.startCount(), 1u);
    const Result r = RunTool({"-restart", "-inst=0", "-nowait"});
    EXPECT_TRUE(Contains(r.text, "\tinvoked with option -RESTART. Listing device 0.\n\n\n"));
    // Fixes the order: the version comes first, then the restart, then the record of the last
    // restart, which is therefore read from the newly started firmware.
    EXPECT_TRUE(Contains(r.text, "\tFW running with Version 2.01.112\n\n"
                                 "\trestarting FW (this may take up to 25 sec.)...\n\n"
                                 "\t... last restart logged errcode "));
    EXPECT_EQ(d.startCount(), 2u);
    EXPECT_TRUE(Contains(r.text, "\tmodule map entries =    6\n"));
    EXPECT_EQ(r.code, 0);

    // Without the switch the firmware keeps running.
    RunTool({"-inst=0", "-nowait"});
    // The counter is cumulative, so an unchanged 2 shows that this second run started nothing.
    EXPECT_EQ(d.startCount(), 2u);
}

TEST_F(SlotlisterRun, StuckAdcInputLeavesTheLiveTableOut) {
    sim::Device& d = AddDevice();
    auto* adc = d.find<sim::SupplyAdc>(0, 0x50);
    ASSERT_NE(adc, nullptr);
    adc->setRaw(3, 0xFFFF);  // every conversion of input 3 fails
    const Result r = RunTool({"-inst=0", "-nowait"});
    // The power-up table is the firmware's; the live reading fails on input 3.
    EXPECT_EQ(Count(r.text, "\t   " + std::string(102, '-') + "\n"), 1u);
    // The trace takes the place of the table, and the entry of module 002 follows directly.
    EXPECT_TRUE(Contains(r.text, "\t   ... this security module's actual powersupply data:\n" +
                                     Trace(-4003, "KGD: repeatedly measured voltage failure", 688,
                                           "GetVoltages(DEVIDX_CALL  mapDataTables.pMap[i].bPath) '01,00,00'\n") +
                                     "\n\tModule 002"))
        << r.text;
    // The failure is the running result, and the listing goes on.
    EXPECT_TRUE(Contains(r.text, "\tlist of timer entries:\n"));
    EXPECT_EQ(r.code, -4003);
}

TEST_F(SlotlisterRun, EmptyTimerTable) {
    AddDevice(WithoutUptime());
    const Result r = RunTool({"-inst=0", "-nowait"});
    // Only the counter size and count drop to zero; the six map entries stay, as the modules
    // themselves are unchanged.
    EXPECT_TRUE(Contains(r.text, "\tmodule cnt size    =    0 bytes\n\n\tmodule map entries =    6\n"
                                 "\tmodule cnt entries =    0\n"));
    EXPECT_TRUE(Contains(r.text, "\n\n\tlist of timer entries:\n\t   <empty>\n\n\n... ready!\n"));
    // Map entries name a timer only if there is one, so the line must be missing from all of them.
    EXPECT_FALSE(Contains(r.text, "Timer-Index"));
    EXPECT_EQ(r.code, 0);
}

// The logged phase decides, not the mere presence of an error: phases 10, 20 and -5 end the
// listing, while phase 30 with code -1030 is still listed. The last row is a record without an
// error.
TEST_F(SlotlisterRun, ErrorLoggedWhileMappingMakesTheMapUntrusted) {
    struct {
        int16_t phase, code;
        bool listed;
    } cases[] = {{10, -1010, false}, {20, -1020, false}, {-5, -1001, false}, {30, -1030, true}, {0, 0, true}};
    for (const auto& c : cases) {
        sim::Device& d = AddDevice();
        sim::LastErrorRecord e;
        e.phase = c.phase;
        e.location = 7;
        e.code = c.code;
        e.condition = "scan of muxer 2";
        // The path is printed as a slot: 21,00,00 must appear as slot 200.
        e.path = {0x21, 0x00, 0x00};
        d.setLastError(e);
        const Result r = RunTool({"-inst=0", "-nowait"});
        char line[128];
        // The code is right-aligned in eight columns, so -1010 comes with three blanks in front.
        std::snprintf(line, sizeof line, "\t... last restart logged errcode  %8d   '", int(c.code));
        EXPECT_TRUE(Contains(r.text, line)) << c.phase;
        EXPECT_TRUE(Contains(r.text, "\t... last restart logged location        7\n"
                                     "\t... last restart logged condition           'scan of muxer 2'\n"
                                     "\t... last restart logged slot          200\n\n\n"))
            << c.phase;
        const bool aborted = Contains(r.text, "\tFW running with probably invalid Version 2.01.112\n\taborting ...\n\n");
        // Abort message and map listing exclude each other, so the two checks have to give
        // opposite results in every row.
        EXPECT_EQ(aborted, !c.listed) << c.phase;
        EXPECT_EQ(Contains(r.text, "\tmodule map size    = "), c.listed) << c.phase;
        // Each row needs a fresh device at index 0, because the tool is always run with -inst=0.
        TearDown();
    }
}

TEST_F(SlotlisterRun, UnreadableLastErrorIsNotJudged) {
    sim::Device& d = AddDevice();
    sim::LastErrorRecord e;
    // Phase 10 would end the listing if the record could be read, so a listing that goes on proves
    // that the unread record was not judged.
    e.phase = 10;
    e.code = -1010;
    d.setLastError(e);
    d.faults().stallAll(FwRead(0xD100));  // the record itself
    const Result r = RunTool({"-inst=0", "-nowait"});
    // The fields keep their zero and empty values when the read fails, and they are still printed.
    EXPECT_TRUE(Contains(r.text, "\t... last restart logged errcode         0   ''\n"
                                 "\t... last restart logged phase           0   ''\n"
                                 "\t... last restart logged location        0\n"
                                 "\t... last restart logged condition           ''\n"
                                 "\t... last restart logged slot          000\n\n\n"));
    EXPECT_FALSE(Contains(r.text, "probably invalid"));
    EXPECT_TRUE(Contains(r.text, "\tlist of map entries:\n"));
}

// The listing of the last restart comes from one reading of the record: its pointer and the
// record itself are read once per run.
TEST_F(SlotlisterRun, LastErrorRecordIsReadOnce) {
    sim::Device& d = AddDevice();
    sim::LastErrorRecord e;
    e.phase = 30;
    e.location = 7;
    e.code = -1030;
    e.condition = "scan of muxer 2";
    e.path = {0x21, 0x00, 0x00};
    d.setLastError(e);
    // Cleared after the record is set, so that only reads made by the run are counted.
    d.log().clear();
    const Result r = RunTool({"-inst=0", "-nowait"});
    EXPECT_TRUE(Contains(r.text, "\t... last restart logged location        7\n"
                                 "\t... last restart logged condition           'scan of muxer 2'\n"
                                 "\t... last restart logged slot          200\n\n\n"));
    // Each comparison adds 0 or 1, so n is the number of reads that start at the address.
    const auto reads = [&](uint16_t address) {
        size_t n = 0;
        for (const auto& t : d.log().vendor()) n += t.in() && t.bRequest == 0xA3 && t.wValue == address;
        return n;
    };
    EXPECT_EQ(reads(0xD002), 1u);  // the record's pointer
    EXPECT_EQ(reads(0xD100), 1u);  // the record
}

// The controller's calibration is walked once a run, by map reading: the power-up table
// (scaling only) and the live table (both parts) take what it loaded.
TEST_F(SlotlisterRun, CalibrationWalksPerRun) {
    sim::Device& d = AddDevice();
    d.log().clear();
    const Result r = RunTool({"-inst=0", "-nowait"});
    // Both tables must be present, otherwise a single walk would prove nothing about sharing the
    // calibration.
    EXPECT_EQ(Count(r.text, "\t   " + std::string(102, '-') + "\n"), 2u);  // both tables listed
    // A walk is recognised by its first step, the seek to offset 0x1A10 on chip 0xAC. wValue
    // carries the address without its lowest bit, hence the shift to 0x56.
    size_t walks = 0;
    for (const auto& t : d.log().vendor())
        walks += !t.in() && t.bRequest == sim::kI2c && t.wValue == 0xAC >> 1 && t.data == std::vector<uint8_t>{0x1A, 0x10};
    EXPECT_EQ(walks, 1u);
}

TEST_F(SlotlisterRun, FailedPowerSupplyDataIsTracedAndLeftOut) {
    // Each round blocks a different read that the supply data needs: the ones starting at 0xD008,
    // at 0xD00E, and at the first table, 0xD140.
    for (uint16_t address : {uint16_t(0xD008), uint16_t(0xD00E), uint16_t(0xD140)}) {
        sim::Device& d = AddDevice();
        d.faults().stallAll(FwRead(address));
        const Result r = RunTool({"-inst=0", "-nowait"});
        const std::string header = "\t... last power-up's powersupply data:\n\n";
        const size_t at = r.text.find(header);
        ASSERT_NE(at, std::string::npos) << std::hex << address;
        const std::string after = r.text.substr(at + header.size());
        // Only the leading -3 of the code is fixed, because the exact transfer error does not
        // matter here.
        EXPECT_EQ(after.rfind("\n  Error in line: 619, error code: -3", 0), 0u) << after.substr(0, 120);
        // No table between the trace and the map.
        const size_t trace = after.find("Additional Msg.: orvex2_FW_GetPowerSupplyData\n\n\tmodule map size");
        EXPECT_NE(trace, std::string::npos);
        // The message is 45 characters long, 17 for its label and 28 for the function name. The
        // first newline behind it must therefore end the trace line, so nothing stands between
        // them. The search starts at 1 to pass the newline that opens the trace.
        EXPECT_EQ(after.find('\n', 1), trace + 45);
        // The live table of the controller still comes.
        EXPECT_EQ(Count(r.text, "\t   " + std::string(102, '-') + "\n"), 1u) << std::hex << address;
        // The next round sets its fault on a new device, so the stalls don't add up.
        TearDown();
    }
}

TEST_F(SlotlisterRun, SupplyTableAtTheEndOfControllerMemoryIsRefused) {
    sim::Device& d = AddDevice();
    // Stored high byte first. 0xFFF8 + 14 is 0x10006, six bytes past the end of a 16-bit address
    // space.
    const uint8_t pointer[2] = {0xFF, 0xF8};  // 14 bytes from there would wrap to 0x0000
    d.pokeControllerMemory(0xD00C, pointer);
    d.log().clear();
    const Result r = RunTool({"-inst=0", "-nowait"});
    EXPECT_TRUE(Contains(r.text, "\t... last power-up's powersupply data:\n\n" +
                                     Trace(-1005, "FW: mapsize error", 619, "orvex2_FW_GetPowerSupplyData\n") + "\n\tmodule map size"));
    // The pointer must be judged before it is used, so no read may start at the address it holds.
    for (const auto& t : d.log().vendor()) EXPECT_FALSE(t.bRequest == 0xA3 && t.wValue == 0xFFF8) << t;
}

// Accepted are exactly 1.05 and 2.01; the refused rows are close neighbours such as 1.04 and 1.06.
// The version word holds the major number in its high byte, so 0x0201 is shown as 2.01, followed
// by the build number in decimal.
TEST_F(SlotlisterRun, FirmwareVersions) {
    struct {
        uint16_t version;
        uint16_t build;
        const char* text;
        bool accepted;
    } cases[] = {{0x0201, 112, "2.01.112", true}, {0x0105, 419, "1.05.419", true}, {0x0104, 7, "1.04.7", false},
                 {0x0200, 3, "2.00.3", false},    {0x0106, 1, "1.06.1", false}};
    for (const auto& c : cases) {
        sim::DeviceDescription desc = sim::DeviceDescription::demo();
        desc.firmwareVersion = c.version;
        desc.firmwareBuild = c.build;
        AddDevice(desc);
        const Result r = RunTool({"-inst=0", "-nowait"});
        if (c.accepted) {
            EXPECT_TRUE(Contains(r.text, std::string("\tFW running with Version ") + c.text + "\n\n")) << c.text << r.text;
            EXPECT_EQ(r.code, 0) << c.text;
        } else {
            EXPECT_TRUE(Contains(r.text, std::string("\tWrong Firmware version! Expected: 1.05. or 2.01., found: ") +
                                             c.text + "!\n\n\n... ready!\n"))
                << c.text << r.text;
            // A wrong version ends the run with this code, and the text goes straight to the
            // closing line without a listing.
            EXPECT_EQ(r.code, -1007) << c.text;
        }
        TearDown();
    }
}

TEST_F(SlotlisterRun, UnreadableFirmwareVersionEndsTheTool) {
    sim::Device& d = AddDevice();
    d.faults().stallAll(FwRead(0xD000));
    const Result r = RunTool({"-nowait"});
    // The search stops after -3, leaving the rest of the transfer error open. The check below then
    // cuts at the end of this line to show that only the closing text follows.
    const size_t at = r.text.find("Could not identify firmware: ORVEX2_FWR_GetVersion failed (-3");
    ASSERT_NE(at, std::string::npos) << r.text;
    EXPECT_EQ(r.text.substr(r.text.find('\n', at)), "\n\n\n... ready!\n");
    EXPECT_EQ(r.code, slotlister::kFirmwareUnreadable);
}

TEST_F(SlotlisterRun, MapLengthsThatAreNoMultipleOfTheEntry) {
    // An entry takes 17 bytes: 34 holds exactly two of them, while 33 holds one, and the 16 bytes
    // left over are ignored.
    for (uint8_t length : {uint8_t(34), uint8_t(33)}) {
        sim::Device& d = AddDevice();
        // The length is a 16-bit word with its high byte first, so the small value goes into the
        // second byte.
        const uint8_t word[2] = {0, length};
        d.pokeControllerMemory(0xD010, word);
        const Result r = RunTool({"-inst=0", "-nowait"});
        char size[64];
        std::snprintf(size, sizeof size, "\tmodule map size    = %4d bytes\n", length);
        EXPECT_TRUE(Contains(r.text, size)) << int(length);
        const int entries = length / 17;
        char count[64];
        std::snprintf(count, sizeof count, "\tmodule map entries = %4d\n", entries);
        EXPECT_TRUE(Contains(r.text, count)) << int(length);
        // Each listed entry has one MuxPath line, so this checks that no partial entry is listed
        // beyond the printed count.
        EXPECT_EQ(Count(r.text, "\t   MuxPath      = "), size_t(entries)) << int(length);
        TearDown();
    }
}

TEST_F(SlotlisterRun, UnreadableMapTableListsNothing) {
    sim::Device& d = AddDevice();
    d.faults().stallAll(FwRead(0xD200));  // the first piece of the map table
    const Result r = RunTool({"-inst=0", "-nowait"});
    // Sizes and counts come from the length words and are still printed; the trace follows when
    // the table itself cannot be read.
    EXPECT_TRUE(Contains(r.text, "\tmodule cnt entries =    5\n\n  Error in line: 646"));
    EXPECT_TRUE(Contains(r.text, "ReadFwMapTables\n\n\n... ready!\n"));
    EXPECT_FALSE(Contains(r.text, "list of map entries"));
    EXPECT_LT(r.code, 0);
}

TEST_F(SlotlisterRun, ArgumentErrors) {
    sim::Device& d = AddDevice();
    d.log().clear();
    // Six arguments are one too many to be looked at singly. The tool shows its usage, waits for
    // RETURN and still ends with 0.
    Result r = RunTool({"-a", "-b", "-c", "-d", "-e", "-f"});
    EXPECT_TRUE(Contains(r.text, "\nToo many arguments!\n\nUsage:  Slotlister "));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.inputRead, 1);
    EXPECT_TRUE(d.log().vendor().empty()) << "no device is touched";

    // -nowait stands before the refused argument and so already holds: nothing is read from the
    // input. The same pair in reverse order below has to wait.
    r = RunTool({"-nowait", "nowait"});
    EXPECT_TRUE(Contains(r.text, "\nError in 2. parameter! Invalid parameter prefix!\n\nUsage:  Slotlister "));
    // The closing text has 13 characters: two newlines, ten for "... ready!" and a final newline.
    EXPECT_EQ(r.text.substr(r.text.size() - 13), "\n\n... ready!\n");
    EXPECT_EQ(r.code, slotlister::kArgumentError);
    EXPECT_EQ(r.inputRead, 0);

    r = RunTool({"nowait", "-nowait"});
    EXPECT_TRUE(Contains(r.text, "\nError in 1. parameter! Invalid parameter prefix!\n"));
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.inputRead, 1);

    r = RunTool({"-inst=8"});
    EXPECT_TRUE(Contains(r.text, "\nError in 1. parameter! Invalid device!\n"));
    r = RunTool({"-norestart", "-nowait", "/Restart"});
    EXPECT_TRUE(Contains(r.text, "\nError in 3. parameter! Ambiguous restart option found!\n"));
    EXPECT_EQ(r.code, -1);

    r = RunTool({"-HELP", "-nowait"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(Contains(r.text, "LibVers 1.2.64.853/354\n\n\nUsage:  Slotlister "));
    // Help ends the run before the line that names the devices to be listed.
    EXPECT_FALSE(Contains(r.text, "Listing device"));
    // The log was cleared once at the start of the test, so this covers all the runs above:
    // neither help nor an argument error reaches the device.
    EXPECT_TRUE(d.log().vendor().empty());
}

}  // namespace
