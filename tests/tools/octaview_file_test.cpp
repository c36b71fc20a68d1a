// Octaview on files: whole runs with their exact output and exit codes.
#include <gtest/gtest.h>

#include <numeric>

#include "octaview/octaview.h"
#include "tool_fixture.h"

using toolstest::Capture;
using toolstest::Contains;
using toolstest::Lines;
using toolstest::ScratchDir;

namespace {

// Runs the whole tool inside the test process and checks what it prints, returns and writes.
// RunTool hands an argument list to RunOctaview with a captured console and gathers exit code,
// text and the number of input characters read. The OctaviewFile fixture supplies a scratch folder
// with a 100-byte input in which the value of a byte equals its position, so a dumped value shows
// where it was read. Arguments are read from left to right and a bad one ends the run, so such a
// run shows the ready line only if -nowait stands before the bad argument.
const std::string kBanner =
    "\n       Octaview v1.4  from Orvex II - Family Device  \n"
    "     ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
    "        for WinUSB-Driver; LibVers 1.2.64.853/354\n\n";
const std::string kReady = "\n\n... ready!\n";
// Ends a run that has not read -nowait, failed runs included; kReady takes its place once the
// switch has been read.
const std::string kPrompt = "\n\npress RETURN\n";

// Takes the usage text from the tool itself, so comparisons with it check where the text appears.
// Its wording is checked only in part, in the first test.
std::string Usage() {
    Capture c;
    octaview::PrintUsage(c.console());
    return c.text();
}

std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t(0));
    return v;
}

struct Result {
    int code;
    std::string text;
    // Separates a run that waited for RETURN, which takes one character, from one that took none.
    long inputRead;
};

Result RunTool(std::vector<std::string> args) {
    Capture c;
    const int code = octaview::RunOctaview(args, c.console());
    return {code, c.text(), c.inputRead()};
}

class OctaviewFile : public ::testing::Test {
protected:
    // dir_ must stay declared before f100_: members are initialized in that order, and f100_ is
    // made by writing through dir_. GoogleTest builds a new fixture object for each test, so each
    // starts with its own f100.bin.
    ScratchDir dir_;
    std::string f100_ = dir_.write("f100.bin", Counting(100));
};

TEST(OctaviewUsage, TextAndWrongArgumentCounts) {
    const std::string usage = Usage();
    EXPECT_EQ(usage.substr(0, 10), "\nUsage:\n\n ");
    EXPECT_TRUE(Contains(usage, "\t\t                         but the commas are mandatory!!!)\n\tinto\n"));
    EXPECT_EQ(Lines(usage).back(), "\t         -nowait    :  disengages the final wait for <RETURN> behaviour");
    EXPECT_EQ(Lines(usage).size(), 33u);

    // No argument and more than 7 give the usage text, end with 0 and wait for RETURN.
    for (const auto& args : {std::vector<std::string>{},
                             std::vector<std::string>{"a", "-b", "-b", "-b", "-b", "-b", "-b", "-NOWAIT"}}) {
        // The second list has eight arguments. Their number is tested before they are read, so the
        // file name a gives no error and -NOWAIT does not stop the prompt.
        const Result r = RunTool(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.text, kBanner + usage + kPrompt);
        EXPECT_EQ(r.inputRead, 1);
    }
}

TEST_F(OctaviewFile, WholeFileToTheScreen) {
    // -LEN=0 stands for the rest of the file. Without it the default of 8192 bytes would be
    // refused for an input of 100.
    const Result r = RunTool({f100_, "-LEN=0", "-NOWAIT"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.inputRead, 0);
    const std::string expected = kBanner + "dumping file '" + f100_ + "' \n\tfrom position 0x0 on\n\tnext 100 bytes\n" +
                                 "\tto the screen:\n\n" +
                                 " 0x00000000 :   00010203   04050607   08090A0B   0C0D0E0F :  !................!\n"
                                 " 0x00000010 :   10111213   14151617   18191A1B   1C1D1E1F :  !................!\n"
                                 " 0x00000020 :   20212223   24252627   28292A2B   2C2D2E2F :  ! !\"#$%&'()*+,-./!\n"
                                 " 0x00000030 :   30313233   34353637   38393A3B   3C3D3E3F :  !0123456789:;<=>?!\n"
                                 " 0x00000040 :   40414243   44454647   48494A4B   4C4D4E4F :  !@ABCDEFGHIJKLMNO!\n"
                                 " 0x00000050 :   50515253   54555657   58595A5B   5C5D5E5F :  !PQRSTUVWXYZ[\\]^_!\n"
                                 " 0x00000060 :   60616263" +
                                 std::string(33, ' ') + " :  !`abc!\n" + kReady;
    EXPECT_EQ(r.text, expected);
}

TEST_F(OctaviewFile, PromptReadsOneCharacter) {
    Capture c("xy\n");
    EXPECT_EQ(octaview::RunOctaview({f100_, "-len=0"}, c.console()), 0);
    EXPECT_EQ(c.text().substr(c.text().size() - kPrompt.size()), kPrompt);
    EXPECT_EQ(c.inputRead(), 1);
}

TEST_F(OctaviewFile, RangesInsideTheFile) {
    // The range may end exactly at the end of the file: 0x10 with 84 gives 100 and passes. Start
    // 40 leaves 60 bytes, which are three full lines and one of 12, thus 4 lines. Start 100 with
    // length 0 is an empty rest and succeeds without a dump line.
    struct {
        const char* adr;
        const char* len;
        const char* next;  // the "next ... bytes" line
        size_t dumpLines;
        const char* firstLabel;
    } cases[] = {
        {"-ADR=16", "-LEN=16", "\tnext 16 bytes", 1, " 0x00000010 :"},
        {"-ADR=40", "-LEN=0", "\tnext 60 bytes", 4, " 0x00000028 :"},
        {"-ADR=0x10", "-LEN=84", "\tnext 84 bytes", 6, " 0x00000010 :"},
        {"-ADR=$10", "-LEN=1", "\tnext 1 bytes", 1, " 0x00000010 :"},
        {"-ADR=10H", "-LEN=100", nullptr, 0, nullptr},  // 16 + 100 > 100
        {"-ADR=XYZ", "-LEN=100", "\tnext 100 bytes", 7, " 0x00000000 :"},
        {"-ADR=100", "-LEN=0", "\tnext 0 bytes", 0, nullptr},
    };
    for (const auto& c : cases) {
        const Result r = RunTool({f100_, c.adr, c.len, "-NOWAIT"});
        if (!c.next) {
            EXPECT_EQ(r.code, octaview::kRangeRefused) << c.adr << " " << c.len;
            continue;
        }
        EXPECT_EQ(r.code, 0) << c.adr << " " << c.len;
        const auto lines = Lines(r.text);
        const auto at = std::find(lines.begin(), lines.end(), std::string(c.next));
        ASSERT_NE(at, lines.end()) << c.adr << " " << c.len << "\n" << r.text;
        // "to the screen:", an empty line, then the dump, two empty lines and "... ready!".
        const size_t dumpLines = size_t(lines.end() - at) - 1 - 2 - 3;
        EXPECT_EQ(dumpLines, c.dumpLines) << c.adr << " " << c.len;
        if (c.firstLabel) {
            // at[0] is the byte count, at[1] the screen line and at[2] the empty one, so the dump
            // starts at at[3].
            EXPECT_EQ(at[3].substr(0, 13), c.firstLabel) << c.adr;
        }
    }
}

TEST_F(OctaviewFile, RangeBeyondTheFileIsRefused) {
    // 0xFFFFFFFF + 1 wraps to 0 in 32 bits, which would seem to lie inside the file. The length
    // 0x100000000 shows as 4294967295 because numbers saturate. Start 101 is refused even with
    // length 0, while start 100, the very end of the file, is accepted in the test above.
    struct {
        const char* adr;
        const char* len;
        const char* shown;  // length and start as the message shows them
    } cases[] = {
        {"-ADR=0", "-LEN=8192", "8192 bytes starting at position 0\n"},  // the default length
        {"-ADR=101", "-LEN=0", "0 bytes starting at position 101\n"},   // tested before 0 becomes the rest
        {"-ADR=1", "-LEN=100", "100 bytes starting at position 1\n"},
        // start + length would wrap around 32 bits and pass a summed check.
        {"-ADR=0xFFFFFF00", "-LEN=0x200", "512 bytes starting at position 4294967040\n"},
        {"-ADR=0xFFFFFFFF", "-LEN=1", "1 bytes starting at position 4294967295\n"},
        {"-ADR=0", "-LEN=0x100000000", "4294967295 bytes starting at position 0\n"},
    };
    for (const auto& c : cases) {
        const Result r = RunTool({f100_, c.adr, c.len, "-NOWAIT"});
        EXPECT_EQ(r.code, 7) << c.adr << " " << c.len;
        EXPECT_EQ(r.text, kBanner + "\ncannot dump " + c.shown + "from an input file of only 100 bytes length\n" + kReady)
            << c.adr << " " << c.len;
    }
}

TEST_F(OctaviewFile, ToAnOutputFile) {
    const std::string out = dir_.file("out.txt");
    const Result r = RunTool({f100_, out, "-ADR=16", "-LEN=20", "-nowait"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, kBanner + "dumping file '" + f100_ + "' \n\tfrom position 0x10 on\n\tnext 20 bytes\n" +
                          "\tto output file '" + out + "'\n\n" + kReady);
    // The file holds the dump lines alone, as the header went to the console. 20 bytes from
    // position 16 are one full line and the four bytes 0x20 to 0x23.
    EXPECT_EQ(dir_.read("out.txt"),
              " 0x00000010 :   10111213   14151617   18191A1B   1C1D1E1F :  !................!\n"
              " 0x00000020 :   20212223" +
                  std::string(33, ' ') + " :  ! !\"#!\n");
}

TEST_F(OctaviewFile, BinaryCopiesTheBytes) {
    const std::string out = dir_.file("out.bin");
    // Switches and names may be mixed: the first name is the input and the second the output,
    // wherever they stand. From position 90, shown as 0x5A, the rest is 10 bytes.
    const Result r = RunTool({"-B", f100_, "-adr=90", "-len=0", out, "-nowait"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(Contains(r.text, "dumping file '" + f100_ + "' as binary stream\n\tfrom position 0x5A on\n"));
    const std::string bytes = dir_.read("out.bin");
    ASSERT_EQ(bytes.size(), 10u);
    for (size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(uint8_t(bytes[i]), 90 + i);

    // To the screen the bytes follow the header lines as they are.
    const Result screen = RunTool({f100_, "-bin", "-adr=0x41", "-len=3", "-nowait"});
    // No line break follows the raw bytes; the two after ABC belong to the ready text.
    EXPECT_TRUE(Contains(screen.text, "\tto the screen:\n\nABC\n\n... ready!\n"));
}

TEST_F(OctaviewFile, FileNameErrors) {
    const std::string missing = dir_.file("missing.bin");
    Result r = RunTool({missing, "-nowait"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.text, kBanner + "\ncannot open input file\n" + kPrompt);  // -nowait was not read yet

    r = RunTool({"-nowait", missing});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.text, kBanner + "\ncannot open input file\n" + kReady);

    r = RunTool({"-nowait", f100_, dir_.file("no/such/folder/out.txt")});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.text, kBanner + "\ncannot open output file\n" + kReady);

    r = RunTool({"-nowait", f100_, dir_.file("a.txt"), dir_.file("b.txt")});
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.text, kBanner + "\ntoo many filenames\n" + kReady);
    // The surplus name is refused without creating a file under it.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("b.txt")));
}

// Inputs and outputs that would harm the input or report a failed dump as done: each gives its
// code and message, and the input file keeps its bytes.
TEST_F(OctaviewFile, HostileFilesAreRefused) {
    const std::string huge = dir_.file("huge.bin");
    {
        // 4 GiB and 16 bytes, sparse: nothing of it is ever read.
        std::ofstream(huge, std::ios::binary).put(0);
        // The size is 4294967312, 16 bytes more than 32-bit positions can address, so the limit
        // lies inside the file.
        std::filesystem::resize_file(huge, (uint64_t{1} << 32) + 16);
    }
    std::filesystem::create_symlink(f100_, dir_.file("link.bin"));
    std::filesystem::create_hard_link(f100_, dir_.file("hard.bin"));
    std::filesystem::create_directory(dir_.file("folder"));
    // The hard link case names the link as input and f100.bin as output: the names differ, and
    // only the identity of the file reveals the clash. /dev/full is the Linux device on which
    // writes fail for lack of space; buffered output may meet that failure only when it is
    // flushed. The range 0xFFFFFFF0 with 0x20 ends exactly at the end of the huge file, so it is
    // the 32-bit limit that refuses it.
    struct {
        const char* what;
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {"same name", {f100_, f100_, "-LEN=0"}, 3, "\ncannot open output file\n\tit is the input file\n"},
        {"symbolic link", {f100_, dir_.file("link.bin"), "-LEN=0"}, 3, "\ncannot open output file\n\tit is the input file\n"},
        {"hard link", {dir_.file("hard.bin"), f100_, "-LEN=0"}, 3, "\ncannot open output file\n\tit is the input file\n"},
        {"full disk", {f100_, "/dev/full", "-LEN=0"}, 8, "\ncannot write output file\n"},
        {"full disk, binary", {f100_, "/dev/full", "-LEN=0", "-B"}, 8, "\ncannot write output file\n"},
        {"folder", {dir_.file("folder"), "-LEN=0"}, 1, "\ncannot open input file\n\tit is neither a file nor a device\n"},
        {"rest beyond 32 bits", {huge, "-LEN=0"}, 7,
         "\ncannot dump 4294967312 bytes starting at position 0\n\ta dump ends at position 0xFFFFFFFF\n"},
        {"end beyond 32 bits", {huge, "-ADR=0xFFFFFFF0", "-LEN=0x20"}, 7,
         "\ncannot dump 32 bytes starting at position 4294967280\n\ta dump ends at position 0xFFFFFFFF\n"},
    };
    const std::vector<uint8_t> original = Counting(100);
    for (auto& c : cases) {
        // Placed first so that it is read before the argument that fails; otherwise the run would
        // end with the prompt.
        c.args.insert(c.args.begin(), "-NOWAIT");
        const Result r = RunTool(c.args);
        EXPECT_EQ(r.code, c.code) << c.what;
        const size_t at = r.text.find(c.message);
        EXPECT_NE(at, std::string::npos) << c.what << "\n" << r.text;
        EXPECT_EQ(r.text.substr(r.text.size() - kReady.size()), kReady) << c.what;
        // Checked after each case, since simply opening f100.bin for writing would empty it before
        // any error could be noticed.
        EXPECT_EQ(dir_.read("f100.bin"), std::string(original.begin(), original.end())) << c.what;
    }
    EXPECT_EQ(std::filesystem::file_size(huge), (uint64_t{1} << 32) + 16);

    // The last byte a dump can show is still dumped.
    const Result r = RunTool({huge, "-ADR=0xFFFFFFF0", "-LEN=0x10", "-NOWAIT"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(Contains(r.text, " 0xFFFFFFF0 :   00000000")) << r.text;
}

TEST_F(OctaviewFile, FileNameAfterPathIsTheOutput) {
    // After -PATH= the first name is the output file and a second one is too many; the error
    // comes before any device is opened, and the failed run leaves no file behind.
    const Result r = RunTool({"-nowait", "-path=11,21", dir_.file("a.txt"), dir_.file("b.txt")});
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.file("")), {}), 1);  // f100.bin alone
}

// The dump goes to a new file beside the output, renamed over it only when complete: a run that
// fails keeps the old output, and a link keeps pointing to the file that takes the dump.
TEST_F(OctaviewFile, AFailedRunKeepsTheOldOutput) {
    const std::vector<uint8_t> old{'o', 'l', 'd'};
    const std::string out = dir_.write("existing.bin", old);
    // The runs fail at different points: when no device is found, at the range check (90 + 20 is
    // beyond 100), and at an argument read after the output name was taken. The first case counts
    // on the run finding no device.
    struct {
        const char* name;
        std::vector<std::string> args;
        int code;
    } const cases[] = {
        {"no device", {"-nowait", "-PATH=11,21", out}, 10},
        {"range past the input", {"-nowait", f100_, out, "-ADR=90", "-LEN=20"}, 7},
        {"a switch after the output", {"-nowait", f100_, out, "-x"}, 6},
    };
    for (const auto& c : cases) {
        const Result r = RunTool(c.args);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.text;
        EXPECT_EQ(dir_.read("existing.bin"), "old") << c.name;
        // The two entries are f100.bin and existing.bin; a third would be a leftover of the failed
        // run.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.file("")), {}), 2) << c.name;
    }
    const std::string link = dir_.file("link.bin");
    std::filesystem::create_symlink(out, link);
    EXPECT_EQ(RunTool({"-nowait", "-b", f100_, link, "-LEN=3"}).code, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // The explicit length is needed because the literal begins with a zero byte, which would
    // otherwise end the string at once.
    EXPECT_EQ(dir_.read("existing.bin"), std::string("\0\1\2", 3));
    // The link itself is the third entry, so the successful run leaves no extra file either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.file("")), {}), 3);
}

TEST_F(OctaviewFile, SwitchErrors) {
    Result r = RunTool({"-nowait", f100_, "-x"});
    EXPECT_EQ(r.code, 6);
    EXPECT_EQ(r.text, kBanner + "\nillegal switch\n" + kReady);

    // A path error prints the usage text after its message, unlike the illegal switch above. In 15
    // the channel 5 is above 4; in 81 below, the address 8 is above 7.
    r = RunTool({"-nowait", "-path=15,21"});
    EXPECT_EQ(r.code, 12);
    EXPECT_EQ(r.text, kBanner + "\nillegal specification for 1. muxer channel!\n\n" + Usage() + kReady);

    r = RunTool({"-nowait", "-path=11,81"});
    EXPECT_EQ(r.code, 12);
    EXPECT_EQ(r.text, kBanner + "\nillegal specification for 2. muxer address!\n\n" + Usage() + kReady);

    // The channel rule also holds for 17,21.
    r = RunTool({"-nowait", "-path=17,21"});
    EXPECT_EQ(r.code, 12);
    EXPECT_TRUE(Contains(r.text, "\nillegal specification for 1. muxer channel!\n\n"));
}

TEST_F(OctaviewFile, NoSourceIsAReadError) {
    // Neither a file name nor -PATH= is given. The run is not stopped for that while reading its
    // arguments; it ends with the USB read error and without the usage text.
    const Result r = RunTool({"-nowait", "-len=16"});
    EXPECT_EQ(r.code, 11);
    EXPECT_EQ(r.text, kBanner + "\nUSB read error!\n" + kReady);
}

}  // namespace
