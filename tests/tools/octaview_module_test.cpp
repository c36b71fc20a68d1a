// Octaview on module memories of simulated devices: the memory devices of -DEV=, the path,
// the instance, and the device errors.
#include <gtest/gtest.h>

#include <algorithm>

#include "octaview/dump_writer.h"
#include "octaview/octaview.h"
#include "tool_fixture.h"

using toolstest::Capture;
using toolstest::Contains;
using toolstest::Lines;

namespace {

// The closing text follows refused runs as well as successful dumps, so the exact comparisons
// below append it in both cases.
const std::string kReady = "\n\n... ready!\n";

// Builds the expected dump with the tool's own WriteDumpLine, handing it the whole range in one
// call. The comparisons therefore check which bytes are shown and from which start. A change of
// the line format alters both sides alike.
std::string DumpOf(uint32_t start, std::span<const uint8_t> bytes) {
    Capture c;
    octaview::WriteDumpLine(c.console().out, start, uint32_t(bytes.size()), bytes.data());
    return c.text();
}

// What follows the banner of a module dump to the screen.
std::string ModuleDump(const char* kind, const char* path, int inst, uint32_t start, std::span<const uint8_t> bytes) {
    // snprintf cuts a heading that is too long instead of writing past the buffer, and the
    // comparison would then fail. Keep the buffer larger than the longest kind and path in use.
    char head[256];
    std::snprintf(head, sizeof head,
                  "dumping %s at muxpath '%s' of inst. %d\n\tfrom position 0x%X on\n\tnext %zu bytes\n"
                  "\tto the screen:\n\n",
                  kind, path, inst, unsigned(start), bytes.size());
    return head + DumpOf(start, bytes) + kReady;
}

// Runs the tool in-process against simulated devices. A test adds its devices first, runs the
// tool, then compares the text with bytes taken straight from the simulated memory.
class OctaviewModule : public testsupport::SimFixture {
protected:
    struct Result {
        int code;
        std::string text;
    };
    // Each call has its own Capture, so the texts of successive runs in one test don't mix. The
    // exit code is taken before the text is cut.
    Result RunTool(std::vector<std::string> args) {
        Capture c;
        const int code = octaview::RunOctaview(args, c.console());
        std::string text = c.text();
        // The result starts right behind the first newline pair at index 1 or later. Where three
        // newlines stand in a row, one of them stays at the front, which is why the expected error
        // texts begin with a newline. Without a pair the whole text is returned.
        const size_t banner = text.find("\n\n", 1);  // the banner ends with the version line
        return {code, banner == std::string::npos ? text : text.substr(text.find("\n\n", banner) + 2)};
    }
    // The span points into the simulated memory and copies nothing, so the device must outlive it
    // and from + n must lie within the memory.
    static std::span<const uint8_t> Bytes(sim::Memory* m, size_t from, size_t n) { return m->bytes().subspan(from, n); }
    // Asks about device index 0 only, which is enough for a test with a single simulated device.
    size_t OpenHandlesAfter() {
        uint8_t open = 0;
        ORVEX2_USB_IsOpenDevice(0, &open);
        return open;
    }
};

// Each row runs against the same device with its own memory, path and range. The rows also mix the
// case of the switches, and "-PATH=21," shows that path parts left out are read as zero, giving
// 21,00,00.
TEST_F(OctaviewModule, MemoryDevicesOfTheDemoDevice) {
    sim::Device& d = AddDevice();
    struct {
        const char* dev;
        const char* path;
        // Slot and primary flag pick the memory the dump is compared with: 100 with false is the
        // head at path 2,0, and -1 is the backplane.
        int slot;
        bool primary;
        const char* kind;
        const char* shown;
        // The start goes to the tool in hexadecimal and the length in decimal, so 0x1800 and 0x40
        // become -ADR=0x1800 and -LEN=64. The last row ends exactly at 0x2000, since 0x1FF0 + 0x10
        // = 0x2000.
        uint32_t start, length;
    } cases[] = {
        {"-DEV=M", "-PATH=1,0", 0, true, "standard module", "01,00,00", 0x1800, 0x40},
        {"-dev=l", "-path=2,0", 100, false, "laser head", "02,00,00", 0x1800, 0x30},
        {"-DEV=X", "-PATH=21,", 200, true, "standard module", "21,00,00", 0, 100},
        {"-DEV=B", "-PATH=0,0", -1, true, "primary backplane", "00,00,00", 0x1800, 0x20},
        {"-DEV=M", "-PATH=1,0", 0, true, "standard module", "01,00,00", 0x1FF0, 0x10},
    };
    for (const auto& c : cases) {
        char adr[32], len[32];
        std::snprintf(adr, sizeof adr, "-ADR=0x%X", unsigned(c.start));
        std::snprintf(len, sizeof len, "-LEN=%u", unsigned(c.length));
        const Result r = RunTool({c.path, c.dev, adr, len, "-NOWAIT"});
        EXPECT_EQ(r.code, 0) << c.dev << " " << c.path << "\n" << r.text;
        sim::Memory* m = d.memory(c.slot, c.primary);
        // Must stop the test here, because Bytes dereferences the pointer on the next line.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(r.text, ModuleDump(c.kind, c.shown, 0, c.start, Bytes(m, c.start, c.length))) << c.dev << " " << c.path;
        // The tool closes the device after the read.
        EXPECT_EQ(OpenHandlesAfter(), 0u);
    }
}

TEST_F(OctaviewModule, ModuleMemoryToAFileAndAsBinary) {
    toolstest::ScratchDir dir;
    sim::Device& d = AddDevice();
    const std::string out = dir.file("head.txt");
    // The output file is the argument without a switch and may stand between the others. With no
    // -adr given, the dump starts at 0x0.
    Result r = RunTool({"-path=2,0", out, "-dev=L", "-len=48", "-nowait"});
    ASSERT_EQ(r.code, 0) << r.text;
    // Written out in full because ModuleDump ends its heading with the screen as the target. The
    // dump lines go to the file alone, so the closing text follows the heading directly.
    EXPECT_EQ(r.text, "dumping laser head at muxpath '02,00,00' of inst. 0\n\tfrom position 0x0 on\n\tnext 48 bytes\n"
                      "\tto output file '" + out + "'\n\n" + kReady);
    EXPECT_EQ(dir.read("head.txt"), DumpOf(0, Bytes(d.memory(100, false), 0, 48)));

    // With -b the file gets the raw bytes: the four from 0x1808 on are exactly "KGD ", with no
    // offsets or text column.
    r = RunTool({"-path=1,0", dir.file("kgd.bin"), "-b", "-adr=0x1808", "-len=4", "-nowait"});
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(Contains(r.text, "dumping standard module at muxpath '01,00,00' of inst. 0as binary stream\n"));
    EXPECT_EQ(dir.read("kgd.bin"), "KGD ");
}

TEST_F(OctaviewModule, BootMemoryReachesBeyondTheModuleMemory) {
    sim::DeviceDescription desc = sim::DeviceDescription::demo();
    // The description has to be changed before AddDevice, which builds the device from it.
    desc.modules[1].bootMemory = true;  // the driver in slot 100
    sim::Device& d = AddDevice(desc);
    auto* boot = d.find<sim::Memory>(100, 0xA2);
    ASSERT_NE(boot, nullptr);
    // Writes 0xA0 up to 0xDF, 64 different values, so a dump shifted by even one byte would not
    // match.
    for (size_t i = 0; i < 64; ++i) boot->bytes()[0x8000 + i] = uint8_t(0xA0 + i);

    const Result r = RunTool({"-path=2,0", "-dev=E", "-adr=0x8000", "-len=64", "-nowait"});
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.text, ModuleDump("boot EEPROM", "02,00,00", 0, 0x8000, Bytes(boot, 0x8000, 64)));

    // Every other memory refuses a start above 0x2000.
    const Result refused = RunTool({"-path=2,0", "-dev=M", "-adr=0x2001", "-len=16", "-nowait"});
    // 0x2001 is the first start above the limit. The refusal is reported as a read error.
    EXPECT_EQ(refused.code, octaview::kUsbReadError);
    EXPECT_EQ(refused.text, "\nUSB read error!\n" + kReady);
}

TEST_F(OctaviewModule, InstanceChoosesTheDevice) {
    AddDevice();
    sim::DeviceDescription second = sim::DeviceDescription::demo();
    second.serial = "OX2-0002";
    // The new serial number is twelve characters long, which is the -len=12 read at 0x1818. The
    // dump thus shows which of the two devices was opened.
    second.modules[0].serial = "KGD-99999999";
    sim::Device& d2 = AddDevice(second);
    const Result r = RunTool({"-inst=1", "-path=1,0", "-adr=0x1818", "-len=12", "-nowait"});
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.text, ModuleDump("standard module", "01,00,00", 1, 0x1818, Bytes(d2.memory(0), 0x1818, 12)));
    // The comparison above takes its bytes from the device itself. This literal confirms that they
    // really carry the second device's serial number.
    EXPECT_TRUE(Contains(r.text, "!KGD-99999999!"));

    // 9 is no instance: instance 0 stays.
    const Result r0 = RunTool({"-inst=9", "-path=1,0", "-adr=0x1818", "-len=12", "-nowait"});
    EXPECT_TRUE(Contains(r0.text, "of inst. 0\n"));
    EXPECT_TRUE(Contains(r0.text, "!KGD-21000042!"));
}

TEST_F(OctaviewModule, ActivePathIsTheOneTheDeviceHasSelected) {
    AddDevice();
    const Result r = RunTool({"-path=ACTIVE", "-adr=0x1808", "-len=4", "-nowait"});
    ASSERT_EQ(r.code, 0) << r.text;
    // The dumped memory is the one at the path the line names.
    const auto lines = Lines(r.text);
    ASSERT_GE(lines.size(), 6u);
    const std::string head = lines[0];
    const size_t at = head.find("muxpath '");
    ASSERT_NE(at, std::string::npos);
    unsigned p0 = 0, p1 = 0, p2 = 0;
    // sscanf counts conversions only, so 3 means that all path parts were read as hexadecimal.
    ASSERT_EQ(std::sscanf(head.c_str() + at, "muxpath '%2X,%2X,%2X'", &p0, &p1, &p2), 3) << head;
    EXPECT_NE(p0, 0u) << "some module is selected";
    const sim::Path path{uint8_t(p0), uint8_t(p1), uint8_t(p2)};
    sim::Device& d = *devices_[0];
    const sim::ModuleSite* site = d.siteOf(sim::slotOfPath(path), true);
    ASSERT_NE(site, nullptr);
    // The four bytes at 0x1808 are the start of the module's type, and "!" opens the text column
    // of the dump line.
    EXPECT_TRUE(Contains(lines[5], "!" + site->plugin.type.substr(0, 4)));
}

// The rows exceed the limit by length, by start, by the sum (65520 + 32 = 65552) and by a length
// of exactly 65536, which 16 bits cannot hold.
TEST_F(OctaviewModule, ModuleRangeMustFitSixteenBits) {
    sim::Device& d = AddDevice();
    // Offsets and lengths travel as 16 bits: what does not fit is refused before the device
    // is touched, instead of reading one range and labelling another.
    struct {
        const char* adr;
        const char* len;
        const char* shown;
    } cases[] = {
        {"-ADR=0", "-LEN=70000", "70000 bytes starting at position 0"},
        {"-ADR=0x10010", "-LEN=16", "16 bytes starting at position 65552"},
        {"-ADR=0xFFF0", "-LEN=0x20", "32 bytes starting at position 65520"},
        {"-ADR=0", "-LEN=0x10000", "65536 bytes starting at position 0"},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so that the check at the end of the loop sees the transfers of
        // this run alone.
        d.log().clear();
        const Result r = RunTool({"-path=1,0", c.adr, c.len, "-nowait"});
        EXPECT_EQ(r.code, octaview::kRangeRefused) << c.adr << " " << c.len;
        EXPECT_EQ(r.text, std::string("\ncannot dump ") + c.shown + "\nfrom a module memory of only 65536 bytes length\n" +
                              kReady);
        EXPECT_TRUE(d.log().vendor().empty()) << c.adr << " " << c.len;
    }
}

TEST_F(OctaviewModule, DeviceErrors) {
    // No device has been added yet, so the open of the default instance fails. The second half
    // repeats this with one device present and an index beyond it.
    Result r = RunTool({"-path=1,0", "-len=16", "-nowait"});
    EXPECT_EQ(r.code, octaview::kCannotOpenUsb);
    EXPECT_EQ(r.text, "\ncannot open USB device as input stream!\n" + kReady);

    AddDevice();
    r = RunTool({"-inst=3", "-path=1,0", "-len=16", "-nowait"});
    EXPECT_EQ(r.code, octaview::kCannotOpenUsb);
}

TEST_F(OctaviewModule, MapReadFailure) {
    sim::Device& d = AddDevice();
    // The rule stalls every 0xA3 request, so the run fails at the map, before any path is
    // selected.
    d.faults().stallAll(sim::RequestMatch::request(0xA3));
    const Result r = RunTool({"-path=1,0", "-len=16", "-nowait"});
    EXPECT_EQ(r.code, octaview::kNoMapData);
    EXPECT_EQ(r.text, "\ncannot get map data from USB device!\n" + kReady);
}

TEST_F(OctaviewModule, PathSelectionFailure) {
    // A dry run counts the selecting writes to multiplexer 0xE0; on the second device the
    // tool's own selection, the last of them, fails.
    auto muxWrites = [](sim::Device& d) {
        size_t n = 0;
        for (const auto& t : d.log().vendor())
            if (t.bRequest == 0xAF && !t.in() && (t.wValue << 1) == 0xE0) ++n;
        return n;
    };
    sim::Device& first = AddDevice();
    ASSERT_EQ(RunTool({"-path=1,0", "-len=16", "-nowait"}).code, 0);
    const size_t writes = muxWrites(first);
    ASSERT_GT(writes, 0u);
    // Called by hand so that the next device takes index 0, the tool's default. The reference
    // first must not be used after this; its count is already kept in writes.
    TearDown();

    sim::Device& d = AddDevice();
    sim::FaultRule rule;
    rule.match = sim::RequestMatch::i2c(0xE0);
    // Narrows the rule to outgoing requests, the same ones muxWrites counts. Otherwise skip would
    // count other transfers and the wrong one would fail.
    rule.match.bmRequestType = 0x40;
    // With three writes counted, two pass and the third fails. The ASSERT_GT above keeps the
    // unsigned subtraction from wrapping at zero.
    rule.skip = writes - 1;
    d.faults().add(rule);
    const Result r = RunTool({"-path=1,0", "-len=16", "-nowait"});
    EXPECT_EQ(r.code, octaview::kPathError);
    EXPECT_EQ(r.text, "\ncannot set path to input module!\n" + kReady);
}

TEST_F(OctaviewModule, PathThroughAnUnknownMultiplexerIsRefused) {
    // The demo device's map knows 0xE0 and 0xE4 on level 1 and nothing below. A path through
    // any other multiplexer would dump the module selected before under the requested label.
    AddDevice();
    // The first path fails at its first part; the others have a known first part and fail at the
    // second.
    for (const char* path : {"-PATH=31,", "-PATH=1,11,", "-PATH=21,51,", "-PATH=1,30,"}) {
        ASSERT_EQ(RunTool({"-path=1,0", "-len=4", "-nowait"}).code, 0);  // the controller selected
        const Result r = RunTool({path, "-len=16", "-nowait"});
        EXPECT_EQ(r.code, octaview::kPathError) << path;
        EXPECT_EQ(r.text, "\ncannot set path to input module!\n" + kReady) << path;
    }
}

TEST_F(OctaviewModule, FileComesFirstWhenBothAreGiven) {
    toolstest::ScratchDir dir;
    // 0x55 is the letter U, so a text column of sixteen U can only come from the file. The row is
    // expected even with -len=0.
    const std::string in = dir.write("in.bin", std::vector<uint8_t>(32, 0x55));
    AddDevice();
    // With an input file and -PATH= the device is opened and its path set, but the file is dumped.
    const Result r = RunTool({in, "-path=1,0", "-len=0", "-nowait"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(Contains(r.text, "dumping file '" + in + "' \n"));
    EXPECT_TRUE(Contains(r.text, "!UUUUUUUUUUUUUUUU!"));
}

}  // namespace
