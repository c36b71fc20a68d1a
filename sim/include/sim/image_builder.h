// Writes module memories (and module-data files, which hold the same 8192 bytes):
//
//   0x0000 main parameter block   0x05DE its timer block
//   0x0600 back-up block          0x0BDE its timer block
//   0x0C00 first preset block     0x11DE its timer block
//   0x1200 second preset block    0x17DE its timer block
//   0x1800 header
//   0x1A00 default block          0x1FDE its timer block
//
// A parameter block (0x5DE bytes): marker FF 00 AA 55, valid flag at 0x0F, directory head at
// 0x10 (tagged-block count, command count, command-list length low byte first), the command
// list from 0x14 and the tagged blocks behind it, comment (64 bytes) at 0x59C, CRC-16 of
// 0x000..0x5DB at 0x5DC high byte first. Timer blocks: 32 data bytes and their CRC-16.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

// One I2C command of a command list: sent to `device` (8-bit address, 0 = none) as one write
// of `data`; `name` tells like entries apart (at most 6 characters, 10 in calibration lists).
struct CommandEntry {
    uint8_t device = 0;
    std::vector<uint8_t> data;
    std::string name;
    bool operator==(const CommandEntry&) const = default;
};

// One tagged data block: tag of at most 10 characters, element count, payload.
struct TaggedBlock {
    std::string tag;
    std::vector<uint8_t> payload;
    uint16_t count = 0;
    bool operator==(const TaggedBlock&) const = default;
};

// The firmware's uptime counters of a module (the 14 bytes at 0x05F0, at 0x17F0 for
// backplanes): increments 2 and 1, then values 2, 1 and 0 (0 = total power-up time,
// 1 = active time, 2 = scaled time), numbers high byte first.
struct UptimeCounters {
    uint32_t total = 0;
    uint32_t active = 0;
    uint32_t scaled = 0;
    uint8_t inc1 = 0;
    uint8_t inc2 = 0;
    bool operator==(const UptimeCounters&) const = default;
};

class ImageBuilder {
public:
    static constexpr size_t kImageSize = 0x2000;
    static constexpr size_t kBlockSize = 0x5DE;

    // Header fields. Texts are cut to their field; type and serial are padded with blanks,
    // the other texts with zero bytes.
    ImageBuilder& type(std::string abbreviation);   // 4 characters at 0x1808
    ImageBuilder& serial(std::string serial);       // 12 characters at 0x1818
    ImageBuilder& label(std::string text);          // 8 at 0x1810
    ImageBuilder& releaseDate(std::string text);    // 8 at 0x1824
    ImageBuilder& revision(std::string text);       // 8 at 0x182C
    ImageBuilder& memo(std::string text);           // 128 at 0x197C
    ImageBuilder& formatVersion(uint16_t version);  // high byte major, at 0x1804
    ImageBuilder& powerUpMode(uint8_t mode);        // 0: main block's list at power-up, else default's
    // Uptime counters (and the header's flag at 0x180F); the backplane layout puts them at 0x17F0.
    ImageBuilder& uptime(UptimeCounters counters);
    ImageBuilder& backplaneLayout(bool on = true);
    // Start value of the main and back-up timer blocks' CRC (laser heads use 0).
    ImageBuilder& timerCrcStart(uint16_t start);
    // Data bytes 0x00..0x1F of the main timer block (and its back-up copy); the uptime
    // counters, when set, overwrite bytes 0x12..0x1F.
    ImageBuilder& timerData(std::vector<uint8_t> bytes);

    // Main block (copied to the back-up block): power-up commands, tagged blocks, comment.
    ImageBuilder& commands(std::vector<CommandEntry> list);
    ImageBuilder& taggedBlocks(std::vector<TaggedBlock> blocks);
    ImageBuilder& comment(std::string text);
    // Default block; without these it carries the main block's commands and tagged blocks.
    ImageBuilder& defaultCommands(std::vector<CommandEntry> list);
    ImageBuilder& defaultTaggedBlocks(std::vector<TaggedBlock> blocks);
    // Presets 1 and 2; without this a preset holds the main block's commands, not valid.
    ImageBuilder& preset(int number, std::vector<CommandEntry> list, std::string comment, bool valid = true);
    ImageBuilder& calibrationCommands(std::vector<CommandEntry> list);

    // The 8192-byte image. Throws std::invalid_argument when something does not fit (a command
    // of more than 60 data bytes, a list or chain that overruns its block, a name too long, ...).
    std::vector<uint8_t> build() const;
    // build() written to a file; throws std::runtime_error when the file cannot be written.
    void writeFile(const std::string& path) const;

private:
    struct Block {
        std::vector<CommandEntry> commands;
        std::vector<TaggedBlock> tagged;
        std::string comment;
        bool valid = true;
    };
    void writeBlock(std::vector<uint8_t>& image, size_t at, const Block& block) const;

    std::string type_ = "????", serial_, label_, releaseDate_, revision_, memo_;
    uint16_t formatVersion_ = 0x0100;
    uint8_t powerUpMode_ = 0;
    std::optional<UptimeCounters> uptime_;
    bool backplane_ = false;
    uint16_t timerCrcStart_ = 0xFFFF;
    std::vector<uint8_t> timerData_;
    Block main_;
    std::optional<Block> default_;
    std::optional<Block> presets_[2];
    std::vector<CommandEntry> calibration_;
};

// Reads the command list of the parameter block at `block` back from an image (for tests and
// the firmware's replay). Stops at the first entry that does not fit its block.
std::vector<CommandEntry> readCommandList(std::span<const uint8_t> image, size_t block);

}  // namespace sim
