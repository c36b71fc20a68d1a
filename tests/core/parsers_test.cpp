// The module-memory parsers on images held in memory: tagged-block walk, command lists, the
// store's run splitting and the type tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "core/command_lists.h"
#include "memory_builder.h"
#include "core/memory_port.h"
#include "core/module_image.h"
#include "core/module_types.h"
#include "core/tagged_blocks.h"

namespace {

// A port that fails its n-th transfer (Seek or Read), to see failures pass through.
class FailingPort final : public MemoryPort {
public:
    // failAt counts from 1 over Seek and Read together. One value therefore names a single point
    // in the whole transfer sequence, whichever kind of call happens there.
    FailingPort(std::span<const uint8_t> mem, unsigned failAt) : inner_(mem), failAt_(failAt) {}
    // The counter goes up before the compare, and the failing call never reaches inner_, so its
    // position stays put. Only that one call fails; later ones are forwarded again, so a caller
    // that ignored the error would carry on unnoticed.
    int16_t Seek(uint16_t o) override { return ++n_ == failAt_ ? int16_t(-3006) : inner_.Seek(o); }
    int16_t Read(uint8_t* d, uint16_t l) override { return ++n_ == failAt_ ? int16_t(-3006) : inner_.Read(d, l); }

private:
    BufferMemoryPort inner_;
    unsigned failAt_;
    unsigned n_ = 0;
};

// ---- tagged blocks ------------------------------------------------------------------------

TEST(TaggedWalk, FirstBlockWantedCostsTwoPositionsAndThreeReads) {
    MemoryBuilder b;
    b.directory(0, 2, 0, 0);
    // tagged() returns the address behind the block it wrote, which is where the next one has to
    // start for the chain to hold together.
    uint32_t at = b.tagged(0x14, "ADCScale", {1, 2, 3, 4});
    b.tagged(at, "Other", {9});
    BufferMemoryPort port(b.mem);
    uint8_t payload[4] = {};
    // A query carries the tag, the destination and its room. Walk writes its results back into the
    // same array, so q is both input and output.
    tagged::Query q[] = {{"ADCScale", payload, sizeof payload}};
    auto r = tagged::Walk(port, 0, q);
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.malformed);
    EXPECT_TRUE(q[0].found);
    EXPECT_EQ(q[0].payloadSize, 4u);
    // One seek goes to the directory and one to the first block; the reads are directory, head and
    // payload. Any extra transfer would mean the walk went on to "Other" although nothing was left
    // to find.
    EXPECT_EQ(port.seeks(), 2u);
    EXPECT_EQ(port.reads(), 3u);
    EXPECT_EQ(payload[3], 4);
}

// A payload whose read fails is not found; the blocks found before it keep theirs.
TEST(TaggedWalk, AFailedPayloadReadLeavesItsQueryNotFound) {
    MemoryBuilder b;
    b.directory(0, 2, 0, 0);
    uint32_t at = b.tagged(0x14, "First", {1, 2});
    b.tagged(at, "Second", {3, 4});
    uint8_t first[2] = {}, second[2] = {};
    tagged::Query q[] = {{"First", first, sizeof first}, {"Second", second, sizeof second}};
    // Seek and directory, seek, head and payload of the first, seek and head of the second,
    // then its payload fails.
    FailingPort port(b.mem, 8);
    EXPECT_EQ(tagged::Walk(port, 0, q).code, -3006);
    EXPECT_TRUE(q[0].found);
    EXPECT_EQ(first[1], 2);
    EXPECT_FALSE(q[1].found);
}

TEST(TaggedWalk, ChainStartsBehindTheCommandList) {
    MemoryBuilder b;
    // The list length of 7 is the command below: 3 fixed bytes, 2 of data and 2 of name. The chain
    // then begins at 0x1A14 + 7 = 0x1A1B.
    b.directory(0x1A00, 1, 1, 7);
    b.command(0x1A14, 0x20, {1, 2}, "AB");
    b.tagged(0x1A14 + 7, "ADC_Input", {5, 'a', 'b', 'c', 'd', 'e'}, 1);
    BufferMemoryPort port(b.mem);
    uint8_t payload[16] = {};
    tagged::Query q[] = {{"ADC_Input", payload, sizeof payload}};
    auto r = tagged::Walk(port, 0x1A00, q);
    EXPECT_EQ(r.code, 0);
    ASSERT_TRUE(q[0].found);
    EXPECT_EQ(q[0].elementCount, 1);
    EXPECT_EQ(q[0].payloadSize, 6u);
    EXPECT_EQ(payload[1], 'a');
}

// One memory layout with the outcome expected from a search for "Want". found and malformed are
// separate because a chain may end cleanly without the tag.
struct ChainCase {
    // Also becomes part of the test name, where only blanks are replaced, so keep to letters,
    // digits and blanks and make each name unique.
    const char* name;
    void (*build)(MemoryBuilder&);
    bool found;
    bool malformed;
};

const ChainCase kChains[] = {
    {"size below head", [](MemoryBuilder& b) {
         b.directory(0, 2, 0, 0);
         // The last argument overrides the size stored in the head. "Want" behind it is intact,
         // yet must stay unfound because the walk cannot trust the step that leads there.
         uint32_t at = b.tagged(0x14, "X", {}, 0, 8);
         b.tagged(at, "Want", {1});
     }, false, true},
    {"size zero would revisit", [](MemoryBuilder& b) {
         // A step of zero would land on the same block for all 200 counted rounds. The limit on
         // visited in the test body catches a walk that relies on the count alone.
         b.directory(0, 200, 0, 0);
         b.tagged(0x14, "X", {}, 0, 0);
     }, false, true},
    {"size past the block", [](MemoryBuilder& b) {
         b.directory(0, 2, 0, 0);
         // 0x14 + 0x10000 cut to 16 bits is 0x14 again, so a bounds check on a narrowed sum would
         // miss this.
         b.tagged(0x14, "X", {}, 0, 0x10000);
     }, false, true},
    {"wanted block crosses the comment", [](MemoryBuilder& b) {
         b.directory(0, 1, 0, 0);
         // The block would end at 0x59D, one byte over the limit of 0x59C. Having the right tag
         // does not help: the bounds decide before the match counts.
         b.tagged(0x14, "Want", {}, 0, 0x59C - 0x14 + 1);
     }, false, true},
    {"wanted block ends at the comment", [](MemoryBuilder& b) {
         b.directory(0, 1, 0, 0);
         // The end is exactly 0x59C. The limit is exclusive, so this is the largest block accepted
         // at 0x14.
         b.tagged(0x14, "Want", {}, 0, 0x59C - 0x14);
     }, true, false},
    {"list length pushes the chain out", [](MemoryBuilder& b) {
         // The chain would start at 0x14 + 0x590 = 0x5A4, already behind 0x59C, so it is malformed
         // before any block is looked at.
         b.directory(0, 1, 0, 0x590);
     }, false, true},
    {"count ends the chain", [](MemoryBuilder& b) {
         // The count of 1 covers only "X". The valid "Want" behind it is outside the chain, and
         // ending there is no error.
         b.directory(0, 1, 0, 0);
         uint32_t at = b.tagged(0x14, "X", {1});
         b.tagged(at, "Want", {1});
     }, false, false},
    {"count zero", [](MemoryBuilder& b) { b.directory(0, 0, 0, 0); }, false, false},
    {"longer tag is another tag", [](MemoryBuilder& b) {
         b.directory(0, 1, 0, 0);
         // Guards against a prefix compare, which would accept the first four characters.
         b.tagged(0x14, "WantMore", {1});
     }, false, false},
    {"tag with stray bytes after its zero", [](MemoryBuilder& b) {
         b.directory(0, 1, 0, 0);
         // The explicit length of 6 keeps the embedded zero and the X behind it. A compare that
         // stopped at the zero would take this for "Want".
         b.tagged(0x14, std::string("Want\0X", 6), {1});
     }, false, false},
};

// GoogleTest finds this overload through the parameter's type and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class TaggedChains : public ::testing::TestWithParam<ChainCase> {};

TEST_P(TaggedChains, StopsAtBrokenBoundsAndFindsOnlyRealTags) {
    MemoryBuilder b;
    GetParam().build(b);
    BufferMemoryPort port(b.mem);
    uint8_t payload[8] = {};
    tagged::Query q[] = {{"Want", payload, sizeof payload}};
    auto r = tagged::Walk(port, 0, q);
    // Broken bounds are reported through malformed alone; code stays 0 because every transfer
    // succeeded.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(q[0].found, GetParam().found);
    EXPECT_EQ(r.malformed, GetParam().malformed);
    EXPECT_LE(r.visited, 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TaggedChains, ::testing::ValuesIn(kChains),
                         [](const auto& info) {
                             // GoogleTest allows no blanks in parameterised test names, so they
                             // become underscores.
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST(TaggedWalk, PayloadIsBoundByTheRoomGiven) {
    MemoryBuilder b;
    b.directory(0, 1, 0, 0);
    std::vector<uint8_t> big(40, 0xAB);
    b.tagged(0x14, "Want", big);
    BufferMemoryPort port(b.mem);
    std::array<uint8_t, 24> room{};  // 16 for the payload, 8 guard bytes
    // The query is told of 16 bytes although the array has 24, so an overrun lands in the guard
    // bytes and not outside the array.
    tagged::Query q[] = {{"Want", room.data(), 16}};
    tagged::Walk(port, 0, q);
    EXPECT_TRUE(q[0].found);
    // payloadSize gives the size stored in the module, not the bytes copied. A caller detects
    // truncation by comparing it with its room: 40 against 16.
    EXPECT_EQ(q[0].payloadSize, 40u);
    EXPECT_EQ(room[15], 0xAB);
    EXPECT_EQ(room[16], 0);
}

TEST(TaggedWalk, ShortPayloadFillsOnlyItsOwnBytes) {
    MemoryBuilder b;
    b.directory(0, 2, 0, 0);
    uint32_t at = b.tagged(0x14, "Want", {7, 7});
    b.tagged(at, "Next", {1, 1, 1, 1});
    BufferMemoryPort port(b.mem);
    std::array<uint8_t, 8> room{};
    // The room is larger than the payload here, so the read must take the smaller of the two, 2
    // bytes. Reading all 8 would pull in the start of "Next".
    tagged::Query q[] = {{"Want", room.data(), 8}};
    tagged::Walk(port, 0, q);
    EXPECT_EQ(q[0].payloadSize, 2u);
    EXPECT_EQ(room[1], 7);
    EXPECT_EQ(room[2], 0);
}

TEST(TaggedWalk, FirstOccurrenceWinsAndWalkEndsWhenAllFound) {
    MemoryBuilder b;
    b.directory(0, 4, 0, 0);
    uint32_t at = b.tagged(0x14, "A", {1});
    at = b.tagged(at, "B", {2});
    at = b.tagged(at, "A", {3});
    b.tagged(at, "C", {4});
    BufferMemoryPort port(b.mem);
    uint8_t a = 0, bb = 0;
    tagged::Query q[] = {{"A", &a, 1}, {"B", &bb, 1}};
    auto r = tagged::Walk(port, 0, q);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(bb, 2);
    // Both queries are satisfied after two of the four blocks, so the second "A" is never reached
    // and cannot overwrite the first value.
    EXPECT_EQ(r.visited, 2u);
}

TEST(TaggedWalk, TransferFailurePassesThrough) {
    MemoryBuilder b;
    b.directory(0, 2, 0, 0);
    uint32_t at = b.tagged(0x14, "A", {1});
    b.tagged(at, "Want", {2});
    // Reaching the value of "Want" takes at least seven transfers: seek and directory, seek and
    // head of "A", then seek, head and payload. Each of the first five is thus sure to happen and
    // to fail in its turn.
    for (unsigned failAt = 1; failAt <= 5; ++failAt) {
        FailingPort port(b.mem, failAt);
        uint8_t v = 0;
        tagged::Query q[] = {{"Want", &v, 1}};
        EXPECT_EQ(tagged::Walk(port, 0, q).code, -3006) << failAt;
    }
}

// ---- command lists ------------------------------------------------------------------------

TEST(CommandList, ReadsEntriesWithTheirOffsets) {
    MemoryBuilder b;
    uint32_t at = b.command(0x14, 0x30, {0x01, 0x02}, "INT");
    at = b.command(at, 0x00, {}, "");
    at = b.command(at, 0x40, std::vector<uint8_t>(60, 9), "");
    // Written last because the list length is known only now: 8 + 3 + 63 = 74 bytes. The entries
    // start at 0x14, 0x1C and 0x1F.
    b.directory(0, 0, 3, uint16_t(at - 0x14));
    BufferMemoryPort port(b.mem);
    std::vector<cmdlist::PowerUpEntry> list;
    ASSERT_EQ(cmdlist::ReadPowerUpList(port, 0, list), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].offset(), 0x14);
    EXPECT_EQ(list[0].length, 8);
    EXPECT_EQ(list[0].dataLength, 2);
    EXPECT_STREQ(list[0].name, "INT");
    EXPECT_EQ(list[1].offset(), 0x1C);
    EXPECT_EQ(list[2].offset(), 0x1F);
    EXPECT_EQ(list[2].data[59], 9);
}

// The head bytes and the list length are set independently, so a case can contradict itself in
// ways the builder's command() would not produce.
struct ListCase {
    const char* name;
    uint8_t length, device, dataLength;
    uint16_t listLength;
    bool calibration;
    bool ok;
};

// An entry's length covers 3 fixed bytes, the data and the name, so the name gets what is left: 9
// - 3 - 0 = 6. Most limits come as a pair, the last value accepted and the first refused. The
// longest lists hold one entry of 3 bytes, which shows that bytes left over behind the counted
// entries are allowed.
const ListCase kLists[] = {
    {"shortest entry", 3, 0x20, 0, 3, false, true},
    {"length below three", 2, 0x20, 0, 3, false, false},
    {"length 68", 68, 0x20, 60, 68, false, true},
    {"length above 68", 69, 0x20, 60, 69, false, false},
    {"data above 60", 67, 0x20, 61, 67, false, false},
    {"data beyond entry", 5, 0x20, 3, 5, false, false},
    {"power-up name of 6", 9, 0x20, 0, 9, false, true},
    {"power-up name of 7", 10, 0x20, 0, 10, false, false},
    {"calibration name of 10", 13, 0x20, 0, 13, true, true},
    {"calibration name of 11", 14, 0x20, 0, 14, true, false},
    {"entry beyond list", 8, 0x20, 2, 7, false, false},
    {"power-up list too long", 3, 0x20, 0, 1416, false, false},
    {"power-up list longest", 3, 0x20, 0, 1415, false, true},
    {"calibration list too long", 3, 0x20, 0, 325, true, false},
    {"calibration list longest", 3, 0x20, 0, 324, true, true},
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class CommandLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(CommandLists, RefusesWhatBreaksTheLimits) {
    const ListCase& c = GetParam();
    MemoryBuilder b;
    // Both kinds share the layout from here on: count at +1, list length at +2, first entry at +4.
    // Only the position of the head differs.
    const uint32_t head = c.calibration ? 0x1834 : 0x10;
    b.mem[head + 1] = 1;
    b.le16(head + 2, c.listLength);
    b.rawHead(head + 4, c.length, c.device, c.dataLength);
    BufferMemoryPort port(b.mem);
    int16_t r;
    // Two dummy entries go in beforehand. A size of 1 afterwards proves the list was replaced, not
    // appended to; a size of 2 proves a refused read left it alone.
    size_t before = 2;
    if (c.calibration) {
        std::vector<cmdlist::CalibrationEntry> list(before);
        r = cmdlist::ReadCalibrationList(port, list);
        EXPECT_EQ(list.size(), c.ok ? 1u : before);
        if (!c.ok) {
            EXPECT_EQ(r, -2201);
        }
    } else {
        std::vector<cmdlist::PowerUpEntry> list(before);
        r = cmdlist::ReadPowerUpList(port, 0, list);
        EXPECT_EQ(list.size(), c.ok ? 1u : before);
        if (!c.ok) {
            EXPECT_EQ(r, -2101);
        }
    }
    EXPECT_EQ(r == 0, c.ok);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLists, ::testing::ValuesIn(kLists),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

TEST(CommandList, SecondEntryCrossingTheListIsRefused) {
    MemoryBuilder b;
    uint32_t at = b.command(0x14, 0x30, {1}, "A");
    b.command(at, 0x30, {1, 2, 3}, "B");
    // The list is 5 + 4 = 9 bytes long. The second head fits in the remaining 4, but the entry
    // does not. The valid first entry must not be handed out either.
    b.directory(0, 0, 2, uint16_t(at - 0x14 + 4));  // the second entry needs 7
    BufferMemoryPort port(b.mem);
    std::vector<cmdlist::PowerUpEntry> list;
    EXPECT_EQ(cmdlist::ReadPowerUpList(port, 0, list), -2101);
    EXPECT_TRUE(list.empty());
}

// ---- store runs ---------------------------------------------------------------------------

std::vector<image::Run> RunsFor(std::initializer_list<unsigned> changed) {
    image::WorkingImage img;
    // Flipping all bits changes the byte whatever it held. Naming an index twice would undo the
    // change.
    for (unsigned i : changed) img.work[i] ^= 0xFF;
    return image::ChangedRuns(img);
}

TEST(StoreRuns, SixtyTwoBytesApartIsOneRun) {
    // 0x03D is 61, so the run spans bytes 0 to 61. The 60 unchanged bytes between are included,
    // which saves a second run.
    auto runs = RunsFor({0x000, 0x03D});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].offset, 0);
    EXPECT_EQ(runs[0].length, 62);
}

TEST(StoreRuns, SixtyThreeBytesApartAreTwoRuns) {
    // Joining these would take 63 bytes, one over the longest run, so each changed byte stands
    // alone and the gap is left out.
    auto runs = RunsFor({0x000, 0x03E});
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].offset, 0);
    EXPECT_EQ(runs[0].length, 1);
    EXPECT_EQ(runs[1].offset, 0x03E);
    EXPECT_EQ(runs[1].length, 1);
}

TEST(StoreRuns, LastBytesOfTheBlock) {
    auto runs = RunsFor({0x5DC, 0x5DD});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].offset, 0x5DC);
    EXPECT_EQ(runs[0].length, 2);
}

TEST(StoreRuns, EverythingChangedGivesAtMostTwentyFiveRuns) {
    image::WorkingImage img;
    img.work.fill(1);
    auto runs = image::ChangedRuns(img);
    // A run holds at most 62 bytes, so 24 of them cover only 1488 and the rest of the block needs
    // one more.
    EXPECT_EQ(runs.size(), 25u);
    EXPECT_EQ(runs.back().offset + runs.back().length, image::kBlockSize);
}

TEST(StoreRuns, CommandsOutsideTheImageAreLeftOut) {
    image::WorkingImage img;
    std::vector<cmdlist::PowerUpEntry> cur(2), perm(2);
    cur[0].offsetHi = 0x00, cur[0].offsetLo = 0x14, cur[0].dataLength = 2, cur[0].data[0] = 5;
    cur[1].offsetHi = 0x1A, cur[1].offsetLo = 0x14, cur[1].dataLength = 2, cur[1].data[0] = 5;
    // perm starts as a copy so that the two lists differ in nothing but the first data byte of
    // each command.
    perm = cur;
    perm[0].data[0] = 4;
    perm[1].data[0] = 4;
    unsigned outside = 0;
    EXPECT_TRUE(image::ApplyCommands(img, cur, perm, &outside));
    EXPECT_EQ(outside, 0u);  // a command of the default block is not the image's
    // The data lies behind the 3 fixed bytes of the entry: 0x14 + 3 = 0x17.
    EXPECT_EQ(img.work[0x17], 5);
    EXPECT_EQ(std::count(img.work.begin(), img.work.end(), 0), image::kBlockSize - 1);
}

TEST(StoreRuns, CommandReachingTheCrcIsOutside) {
    image::WorkingImage img;
    std::vector<cmdlist::PowerUpEntry> cur(1), perm(1);
    // The data begins at 0x5D8 + 3 = 0x5DB, so its second byte falls on 0x5DC. That is enough to
    // count the command as outside and make the call return false.
    cur[0].offsetHi = 0x05, cur[0].offsetLo = 0xD8, cur[0].dataLength = 2, cur[0].data[1] = 1;
    unsigned outside = 0;
    EXPECT_FALSE(image::ApplyCommands(img, cur, perm, &outside));
    EXPECT_EQ(outside, 1u);
}

// ---- module types -------------------------------------------------------------------------

TEST(ModuleTypes, AbbreviationsDecodeByTheFirstMatchingRow) {
    // The fourth character matters for some rows only: CKGX and CKGA differ, while "HDX " and
    // "HDXZ" give the same type. Text without a row yields 0xFF.
    const std::pair<const char*, int> cases[] = {
        {"CKGX", 0x51}, {"CKGA", 0x50}, {"RDX8", 0x4E}, {"RDX1", 0x46}, {"HQ_ ", 0x29},
        {"BKPQ", 0xFF}, {"KGT ", 0x42}, {"HDT ", 0x42}, {"HDX ", 0x70}, {"HDXZ", 0x70},
        {"BKPL", 0xC8}, {"\0\0\0\0", 0xFF},
    };
    for (auto [abbr, type] : cases) EXPECT_EQ(modtype::FromAbbreviation(abbr), type) << abbr;
}

TEST(ModuleTypes, TextsAndAbbreviations) {
    // A type without a row gives fixed fallback texts, never a null pointer.
    EXPECT_STREQ(modtype::Text(0x30), "unknown moduletype");
    EXPECT_STREQ(modtype::Abbreviation(0x30), "????");
    EXPECT_STREQ(modtype::Abbreviation(0x29), "HQ_");
    EXPECT_STREQ(modtype::Abbreviation(0x51), "CKGX");
    // Not the exact reverse of decoding: "RDX1" decodes to 0x46, but 0x46 gives "RDX" without the
    // digit.
    EXPECT_STREQ(modtype::Abbreviation(0x46), "RDX");
    EXPECT_STREQ(modtype::Text(0xC0), "primary backplane  (small)");
    EXPECT_STREQ(modtype::Text(0x40), "primary module,   type KGD 614");
}

}  // namespace

// ---- module-data file ---------------------------------------------------------------------

#include <fstream>

#include "scratch_dir.h"

namespace {

std::string WriteFile(const testsupport::ScratchDir& dir, const char* name, size_t size) {
    const std::string path = dir.file(name);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << std::string(size, '\x5A');
    return path;
}

TEST(ModuleDataFile, OnlyAWholeImageIsAccepted) {
    testsupport::ScratchDir dir;
    std::array<uint8_t, kModuleMemorySize> data;
    // Differs from the 0x5A in the files, so a refused read that still copied data would show.
    data.fill(1);
    // The returned string lives until the whole expression ends, so the c_str() pointer stays
    // valid during the call.
    EXPECT_EQ(image::ReadModuleDataFile(WriteFile(dir, "short.bin", 8191).c_str(), data), -2302);
    EXPECT_EQ(image::ReadModuleDataFile(WriteFile(dir, "long.bin", 8193).c_str(), data), -2302);
    EXPECT_EQ(image::ReadModuleDataFile(WriteFile(dir, "empty.bin", 0).c_str(), data), -2302);
    EXPECT_EQ(data[0], 1);  // refused files leave the buffer alone
    EXPECT_EQ(image::ReadModuleDataFile(dir.file("does-not-exist.bin").c_str(), data), -2301);
    EXPECT_EQ(image::ReadModuleDataFile(nullptr, data), -2301);
    EXPECT_EQ(image::ReadModuleDataFile(WriteFile(dir, "good.bin", 8192).c_str(), data), 0);
    EXPECT_EQ(data[8191], 0x5A);
}

}  // namespace

// ---- header texts and slot paths ----------------------------------------------------------

#include "core/module_texts.h"

namespace {

TEST(ModuleTexts, SerialIsTrimmedAtBothEnds) {
    const uint8_t raw[12] = {' ', ' ', ' ', ' ', 'A', 'B', 'C', '1', '2', '3', ' ', ' '};
    char serial[modtext::kSerialTextSize];
    modtext::SerialText(raw, serial);
    EXPECT_STREQ(serial, "ABC123");
    // All 12 characters are used and the field has no terminator, so the reader must stop by
    // length and add the zero itself.
    const uint8_t full[12] = {'X', 'Y', 'Z', '0', '1', '2', '3', '4', '5', '6', '7', '8'};
    modtext::SerialText(full, serial);
    EXPECT_STREQ(serial, "XYZ012345678");
}

TEST(ModuleTexts, SupplementaryFieldsDropRemarks) {
    uint8_t raw[modtext::kSupplementarySize] = {};
    // The copied lengths leave out the literals' terminators. The label loses its leading blank
    // and everything from "//" on; the revision "B2 //x  " is cut to "B2 " and then trimmed.
    std::memcpy(raw, " HDX//remark", 12);
    std::memcpy(raw + 20, "20240131", 8);
    std::memcpy(raw + 28, "B2 //x  ", 8);
    char label[9], date[9], revision[9];
    modtext::SupplementaryTexts(raw, label, date, revision);
    EXPECT_STREQ(label, "HDX");
    EXPECT_STREQ(date, "20240131");
    EXPECT_STREQ(revision, "B2");
}

TEST(ModuleTexts, LabelRunsOnIntoTheNextFieldsButKeepsEight) {
    uint8_t raw[modtext::kSupplementarySize];
    // No zero, blank or "//" occurs anywhere, so only the limit of eight characters keeps each
    // text within its 9-byte buffer.
    std::memset(raw, 'L', sizeof raw);
    char label[9], date[9], revision[9];
    modtext::SupplementaryTexts(raw, label, date, revision);
    EXPECT_STREQ(label, "LLLLLLLL");
    EXPECT_STREQ(date, "LLLLLLLL");
    EXPECT_STREQ(revision, "LLLLLLLL");
}

// The frame changes only the first field: slot 215 gives 21 for 'L' and 03 for 'S', with 11,64 in
// both. A frame of 0 is accepted as well.
TEST(SlotPathText, DigitTablesPerFrame) {
    const struct {
        int slot;
        char frame;
        const char* text;
    } cases[] = {
        {0, 'L', "01,00,00"},   {215, 'L', "21,11,64"}, {215, 'S', "03,11,64"}, {203, 'S', "03,00,44"},
        {302, 'L', "22,00,61"}, {999, 'L', "34,00,74"}, {190, 0, "02,00,00"},
    };
    for (const auto& c : cases) {
        char text[modtext::kSlotPathTextSize] = {};
        EXPECT_EQ(modtext::SlotToPathText(c.slot, c.frame, text), 0);
        EXPECT_STREQ(text, c.text) << c.slot;
    }
}

TEST(SlotPathText, SlotsOutsideTheTablesAreRefused) {
    // 1000 is the first slot above the accepted range, whose last value, 999, is covered by the
    // test before.
    for (int slot : {-1, -2, 1000, 1322, 99999}) {
        char text[modtext::kSlotPathTextSize] = "keep";
        EXPECT_EQ(modtext::SlotToPathText(slot, 'L', text), -9008) << slot;
        // A refused slot must not leave a partly written path behind.
        EXPECT_STREQ(text, "keep");
    }
}

}  // namespace
