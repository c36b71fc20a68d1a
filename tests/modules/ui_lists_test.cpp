// The laser families' constants and lists read from a module memory image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sim/image_builder.h>
#include <sim/modules/ui_blocks.h>

#include "core/byte_order.h"
#include "core/memory_port.h"
#include "modules/ui_lists.h"

namespace {

using ui_lists::Form;

// The number is the size of one element in bytes. A text of 6 keeps five characters and its
// terminator.
constexpr ui_lists::ListSpec kSpecs[] = {{"Texts", 6, Form::kTexts}, {"Words", 2, Form::kNumbers}, {"Longs", 4, Form::kNumbers}};
// Two numbers, then the three counts.
constexpr ui_lists::Layout kLayout{4, 10, 4, kSpecs};

std::vector<uint8_t> Image(std::vector<sim::TaggedBlock> blocks) {
    return sim::ImageBuilder().type("SLV").taggedBlocks(std::move(blocks)).build();
}

// The blocks hold three texts, three words and two longs whatever counts are passed, so a test can
// make the constants disagree with the data.
std::vector<sim::TaggedBlock> Blocks(std::vector<int> counts) {
    // As 16-bit numbers these two fill bytes 0 to 3. The three counts follow from byte 4 and make
    // ten bytes, the size of the callers' consts buffers.
    std::vector<int> ui{7, -3};
    ui.insert(ui.end(), counts.begin(), counts.end());
    return {sim::numbers16Block("UI_Consts", ui), sim::packedTextBlock("Texts", {"ab", "longer text", ""}),
            sim::numbers16Block("Words", {1, 0xFFFF, 3}), sim::numbers32Block("Longs", {80000000, 5})};
}

// -77 is handed in as the code for a directory or constants that do not fit, so the tests can tell
// that refusal from other results.
int16_t Load(const std::vector<uint8_t>& image, uint8_t* consts, ui_lists::Lists& lists) {
    BufferMemoryPort port(image);
    return ui_lists::Load(port, kLayout, consts, lists, -77);
}

TEST(UiLists, ListsAsTheConstantsCountThem) {
    uint8_t consts[10] = {};
    ui_lists::Lists lists;
    // The second count is 2 although the block holds three words; the constants decide, and the
    // third word is not offered.
    ASSERT_EQ(Load(Image(Blocks({3, 2, 2})), consts, lists), 0);
    EXPECT_EQ(byte_order::S16Le(consts), 7);
    EXPECT_EQ(byte_order::S16Le(consts + 2), -3);
    EXPECT_STREQ(lists.text(0, 0), "ab");
    EXPECT_STREQ(lists.text(0, 1), "longe");  // cut to its element
    EXPECT_STREQ(lists.text(0, 2), "");
    EXPECT_STREQ(lists.text(0, 3), "");       // outside the list
    EXPECT_EQ(lists.number(1, 1), 0xFFFFu);
    EXPECT_EQ(lists.number(1, 2), 0u);        // the constants count two
    EXPECT_EQ(lists.number(2, 0), 80000000u);
    EXPECT_EQ(lists.element(2, -1), nullptr);
    EXPECT_EQ(lists.count(1), 2);
}

TEST(UiLists, CountsBeyondTheBlocksReadAsZero) {
    uint8_t consts[10] = {};
    ui_lists::Lists lists;
    // Each list gets the length its count asks for, and what the block cannot fill reads as zero
    // or empty text. Of eight words, index 2 is still the block's 3 and index 7 is 0.
    ASSERT_EQ(Load(Image(Blocks({5, 8, -4})), consts, lists), 0);
    EXPECT_EQ(lists.count(1), 8);
    EXPECT_EQ(lists.number(1, 2), 3u);
    EXPECT_EQ(lists.number(1, 7), 0u);
    EXPECT_STREQ(lists.text(0, 4), "");
    EXPECT_EQ(lists.count(2), 0);  // a negative count gives an empty list
    EXPECT_EQ(lists.number(2, 0), 0u);
}

TEST(UiLists, WrongDirectoryOrMissingConstants) {
    uint8_t consts[10] = {};
    ui_lists::Lists lists;
    auto blocks = Blocks({3, 3, 2});
    // A fifth block is enough for a refusal, even with the four expected ones in place.
    blocks.push_back(sim::numbers16Block("Spare", {1}));
    EXPECT_EQ(Load(Image(blocks), consts, lists), -77);
    blocks = Blocks({3, 3, 2});
    // One missing letter makes the constants unfindable, while the number of blocks stays right.
    blocks[0].tag = "UI_Const";
    EXPECT_EQ(Load(Image(blocks), consts, lists), -77);
    blocks = Blocks({3, 3, 2});
    // Eight of the ten bytes leave the third count without data.
    blocks[0].payload.resize(8);  // too short for the counts
    EXPECT_EQ(Load(Image(blocks), consts, lists), -77);
    EXPECT_EQ(lists.count(0), 0);
}

TEST(UiLists, MissingListStaysEmptyAndAFailedReadKeepsNothing) {
    uint8_t consts[10] = {};
    ui_lists::Lists lists;
    auto blocks = Blocks({3, 3, 2});
    // Renaming keeps the directory at four blocks, so loading succeeds. The list keeps its count
    // of 2 from the constants and its numbers read as 0.
    blocks[3].tag = "Other";
    ASSERT_EQ(Load(Image(blocks), consts, lists), 0);
    EXPECT_EQ(lists.count(2), 2);
    EXPECT_EQ(lists.number(2, 0), 0u);

    auto image = Image(Blocks({3, 3, 2}));
    // The lists object still holds the earlier successful load. After the failed read it must be
    // empty, so that no old values pass for those of this image.
    image.resize(0x60);  // ends inside the chain
    EXPECT_NE(Load(image, consts, lists), 0);
    EXPECT_EQ(lists.lists(), 0u);
}

TEST(UiLists, UnpackStopsAtTheEndOfTheData) {
    // The second length byte claims nine characters but only two follow, and the third text has no
    // length byte at all.
    const uint8_t packed[] = {3, 'a', 'b', 'c', 9, 'x', 'y'};
    uint8_t elements[3 * 4];
    // The fill makes a missing terminator visible and shows which elements were written. "abc"
    // with its terminator fills its four bytes exactly.
    std::memset(elements, 0x55, sizeof elements);
    ui_lists::UnpackTexts(packed, elements, 3, 4);
    EXPECT_STREQ(reinterpret_cast<char*>(elements), "abc");
    EXPECT_STREQ(reinterpret_cast<char*>(elements + 4), "xy");
    EXPECT_EQ(elements[8], 0x55);  // not reached
}

}  // namespace
