// The image builder: CRC-16 check values, block layout and seals, module-data files.
#include <sim/crc16.h>
#include <sim/image_builder.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Runs the CRC over a part of the image. When the range includes the stored CRC, high byte first
// at its end, an intact block gives 0.
uint16_t crcOf(const std::vector<uint8_t>& image, size_t at, size_t length, uint16_t start = 0xFFFF) {
    return sim::crc16(start, std::span(image).subspan(at, length));
}

// The tests below compare fixed offsets and sizes that follow from these values, so a longer name
// or more data here shifts them. The command with device 0x00 and no data covers the shortest
// entry.
sim::ImageBuilder sample() {
    sim::ImageBuilder b;
    b.type("HDX").serial("HDX-0042").label("driver").memo("memo text").formatVersion(0x0102);
    b.commands({{0x18, {0x01, 0x02, 0x03}, "DAC1"}, {0x00, {}, ""}, {0x70, {0x10}, "REG"}});
    b.taggedBlocks({{"PwScaleOff", {1, 2, 3, 4, 5, 6, 7, 8}, 2}, {"UI_Consts", {9}, 0}});
    b.calibrationCommands({{0x18, {0xAA}, "CALIBRATE1"}});
    b.uptime({1000, 200, 30, 4, 5});
    return b;
}

}  // namespace

TEST(SimCrc16, CheckValues) {
    // A start of 0xFFFF acts as 0x1D0F: empty data gives 0x1D0F, and "abc" gives 0x8CDA from
    // either. Other starts are used as they are, so empty data returns 0x1234 unchanged.
    struct Case {
        uint16_t start;
        const char* data;
        uint16_t crc;
    } cases[] = {
        {0xFFFF, "123456789", 0xE5CC}, {0x0000, "123456789", 0x31C3}, {0xFFFF, "abc", 0x8CDA},
        {0xFFFF, "", 0x1D0F},          {0x1234, "", 0x1234},          {0x1D0F, "abc", 0x8CDA},
    };
    for (const auto& c : cases) EXPECT_EQ(sim::crc16(c.start, bytes(c.data)), c.crc) << c.data << " from " << c.start;
}

TEST(SimCrc16, ContinuesPieceByPieceUnlessARunningValueIsFFFF) {
    const auto data = bytes("123456789");
    // The CRC of the first four bytes becomes the start for the other five. Had it come out as
    // 0xFFFF, the second call would have taken it as the special start and gone on from 0x1D0F.
    const uint16_t first = sim::crc16(0xFFFF, std::span(data).first(4));
    EXPECT_EQ(sim::crc16(first, std::span(data).subspan(4)), 0xE5CC);
}

TEST(SimImageBuilder, EveryBlockHeaderAndTimerBlockIsSealed) {
    const auto image = sample().build();
    ASSERT_EQ(image.size(), 8192u);
    // Each block takes 0x600 bytes: 0x5DC of content, 2 of CRC and a timer block of 0x22 with its
    // own CRC. The header of 0x200 bytes sits between the fourth block and the last, at 0x1800.
    for (size_t block : {0x0000, 0x0600, 0x0C00, 0x1200, 0x1A00}) {
        SCOPED_TRACE(block);
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + block, image.begin() + block + 4),
                  (std::vector<uint8_t>{0xFF, 0x00, 0xAA, 0x55}));
        EXPECT_EQ(crcOf(image, block, 0x5DE), 0) << "block with its CRC checks to 0";
        const uint16_t stored = static_cast<uint16_t>((image[block + 0x5DC] << 8) | image[block + 0x5DD]);
        EXPECT_EQ(stored, crcOf(image, block, 0x5DC));
        const uint16_t timerStart = 0xFFFF;
        EXPECT_EQ(crcOf(image, block + 0x5DE, 0x22, timerStart), 0) << "timer block";
    }
    EXPECT_EQ(crcOf(image, 0x1800, 0x200), 0) << "header";
    // The back-up block is the main block.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x600, image.begin() + 0x600));
}

TEST(SimImageBuilder, LaserHeadTimerBlocksAreSealedFromZero) {
    // The zero start holds for the first two blocks only, main and back-up, whose timer blocks lie
    // at 0x05DE and 0x0BDE.
    const auto image = sim::ImageBuilder().type("HQA").timerCrcStart(0).timerData({1, 2, 3}).build();
    EXPECT_EQ(crcOf(image, 0x05DE, 0x22, 0), 0);
    EXPECT_EQ(crcOf(image, 0x0BDE, 0x22, 0), 0);
    EXPECT_EQ(image[0x0BDE], 1) << "back-up copy of the head data";
    EXPECT_EQ(crcOf(image, 0x11DE, 0x22, 0xFFFF), 0) << "the other timer blocks keep the usual start";
}

TEST(SimImageBuilder, HeaderFieldsAndListsSitWhereTheFirmwareReadsThem) {
    const auto image = sample().build();
    auto text = [&](size_t at, size_t n) { return std::string(image.begin() + at, image.begin() + at + n); };
    // Type and serial are padded with spaces, to 4 and 12 characters, but the label with zero
    // bytes to 8.
    EXPECT_EQ(text(0x1808, 4), "HDX ");
    EXPECT_EQ(text(0x1818, 12), "HDX-0042    ");
    EXPECT_EQ(text(0x1810, 8), std::string("driver\0\0", 8));
    EXPECT_EQ(text(0x197C, 9), "memo text");
    EXPECT_EQ(image[0x1804], 0x01);
    EXPECT_EQ(image[0x1805], 0x02);
    EXPECT_EQ(image[0x180F], 1) << "uptime flag";

    // Directory head and command list of the main block.
    const std::vector<uint8_t> head = {2, 3, 20, 0};  // 2 tagged blocks, 3 commands, 20 bytes
    // The list length is stored low byte first, here {20, 0}, while the format version above has
    // its high byte first.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x10, image.begin() + 0x14), head);
    // An entry holds its own total length, the device, the data count, the data and the name. The
    // first is 3 + 3 + 4 = 10 bytes, the empty one 3, the last 3 + 1 + 3 = 7, together 20.
    const std::vector<uint8_t> list = {10, 0x18, 3, 1, 2, 3, 'D', 'A', 'C', '1', 3, 0x00, 0,
                                       7,  0x70, 1, 0x10, 'R', 'E', 'G'};
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x14, image.begin() + 0x14 + 20), list);
    // First tagged block right behind the list: size 24 low byte first, tag, count 2.
    const size_t chain = 0x14 + 20;
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + chain, image.begin() + chain + 4), (std::vector<uint8_t>{24, 0, 0, 0}));
    EXPECT_EQ(text(chain + 4, 10), "PwScaleOff");
    EXPECT_EQ(image[chain + 14], 2);
    EXPECT_EQ(image[chain + 16], 1);
    EXPECT_EQ(text(chain + 24 + 4, 10), std::string("UI_Consts\0", 10));

    // Calibration list in the header.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x1834, image.begin() + 0x1838), (std::vector<uint8_t>{0, 1, 14, 0}));
    // The name follows three head bytes and one data byte, hence + 4.
    EXPECT_EQ(text(0x1838 + 4, 10), "CALIBRATE1");

    // Uptime counters at 0x05F0: increments, then scaled, active, total high byte first.
    const std::vector<uint8_t> counters = {5, 4, 0, 0, 0, 30, 0, 0, 0, 200, 0, 0, 0x03, 0xE8};
    // The counters are stored in the reverse of the order uptime() takes them: 5 and 4 first, 1000
    // = 0x03E8 last.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x05F0, image.begin() + 0x05FE), counters);

    EXPECT_EQ(sim::readCommandList(image, 0x0000), (std::vector<sim::CommandEntry>{
                                                       {0x18, {0x01, 0x02, 0x03}, "DAC1"}, {0x00, {}, ""}, {0x70, {0x10}, "REG"}}));
    EXPECT_EQ(sim::readCommandList(image, 0x0C00), sim::readCommandList(image, 0x0000)) << "presets take the layout";
    EXPECT_EQ(image[0x0C0F], 0) << "an unsaved preset is not valid";
}

TEST(SimImageBuilder, RefusesWhatDoesNotFit) {
    struct Case {
        const char* what;
        std::function<void(sim::ImageBuilder&)> make;
    } cases[] = {
        {"61 data bytes", [](auto& b) { b.commands({{0x18, std::vector<uint8_t>(61), "X"}}); }},
        {"power-up name of 7", [](auto& b) { b.commands({{0x18, {1}, "SEVENCH"}}); }},
        {"calibration name of 11", [](auto& b) { b.calibrationCommands({{0x18, {1}, "ELEVENCHARS"}}); }},
        {"tag of 11", [](auto& b) { b.taggedBlocks({{"ELEVENCHARS", {}, 0}}); }},
        {"list beyond 1415 bytes",
         [](auto& b) { b.commands(std::vector<sim::CommandEntry>(24, {0x18, std::vector<uint8_t>(60), "N"})); }},
        {"chain beyond the comment", [](auto& b) { b.taggedBlocks({{"BIG", std::vector<uint8_t>(1500), 0}}); }},
        {"entry of 69 bytes", [](auto& b) { b.commands({{0x18, std::vector<uint8_t>(60), "SIXCH6"}}); }},
        {"calibration beyond the memo",
         [](auto& b) { b.calibrationCommands(std::vector<sim::CommandEntry>(6, {0x18, std::vector<uint8_t>(60), "C"})); }},
    };
    // The setters have to take the oversized values without complaint: make() runs outside
    // EXPECT_THROW, and only build() may refuse.
    for (const auto& c : cases) {
        sim::ImageBuilder b;
        c.make(b);
        EXPECT_THROW(b.build(), std::invalid_argument) << c.what;
    }
    // The largest list that fits: 20 entries of 68 bytes and one of 55 (1415 bytes).
    std::vector<sim::CommandEntry> list(20, {0x18, std::vector<uint8_t>(60), "NAME1"});
    // The entry is 3 + 47 + 5 = 55 bytes, and 20 * 68 + 55 = 1415.
    list.push_back({0x18, std::vector<uint8_t>(47), "NAME1"});
    EXPECT_NO_THROW(sim::ImageBuilder().commands(list).build());
    // A bad preset number is refused by preset() itself, before any build().
    EXPECT_THROW(sim::ImageBuilder().preset(3, {}, ""), std::invalid_argument);
}

TEST(SimImageBuilder, TheModuleDataFileIsTheImage) {
    const std::string path = "sim_image_builder_test.bin";  // in the test's build folder
    const auto b = sample();
    b.writeFile(path);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Windows doesn't delete a file that is still open, so the stream is closed first. Removing
    // the file before the comparison leaves nothing behind if that fails.
    in.close();
    std::remove(path.c_str());
    // The image is built a second time here, so this also requires that build() gives the same
    // bytes on every call.
    EXPECT_EQ(file, b.build());
    EXPECT_THROW(b.writeFile("no/such/folder/file.bin"), std::runtime_error);
}
