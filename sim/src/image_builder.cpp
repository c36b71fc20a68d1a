/*
 * Lays out a module-data image in memory: a main block and its backup, two presets, a header and a
 * default block, each protected by a CRC. Chained setters collect the content, and build() writes
 * it out without changing the builder, so it can be called repeatedly. The timer area behind each
 * block has its own CRC and is filled and sealed last. Most multi-byte counts and lengths are
 * stored low byte first, but CRCs, the format version and the uptime values high byte first.
 * readCommandList() goes the other way and recovers a block's commands from an image.
 */
#include <sim/image_builder.h>

#include <sim/crc16.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace sim {
namespace {

constexpr size_t kMain = 0x0000, kBackup = 0x0600, kPreset1 = 0x0C00, kPreset2 = 0x1200, kHeader = 0x1800,
                 kDefault = 0x1A00;
// Offsets within a block. The timer area follows the block's CRC directly (0x5DC + 2 = 0x5DE) and
// ends at 0x600, where the next block starts.
constexpr size_t kTimerBlock = 0x5DE, kTimerSize = 0x22;
// Also relative to the block, unlike the header offsets below, which count from the start of the
// image.
constexpr size_t kListStart = 0x14, kCommentAt = 0x59C, kCrcAt = 0x5DC;
constexpr size_t kCalibrationAt = 0x1838, kMemoAt = 0x197C, kHeaderCrcAt = 0x19FE;
// The list area ends at 20 + 1415 = 1435, one byte before the comment at 0x59C = 1436.
constexpr size_t kMaxData = 60, kMaxEntry = 68, kMaxList = 1415;
constexpr uint8_t kMarker[4] = {0xFF, 0x00, 0xAA, 0x55};  // 0x55AA00FF, low byte first

// Fills exactly `field` bytes. Longer text is cut, and text that fills the field has no
// terminator.
void putText(std::vector<uint8_t>& image, size_t at, size_t field, const std::string& text, uint8_t pad) {
    for (size_t i = 0; i < field; ++i) image[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : pad;
}

void putBigEndian16(std::vector<uint8_t>& image, size_t at, uint16_t v) {
    image[at] = static_cast<uint8_t>(v >> 8);
    image[at + 1] = static_cast<uint8_t>(v);
}

void putLittleEndian(std::vector<uint8_t>& image, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// CRC of `length` bytes from `at`, stored high byte first right behind them.
void sealCrc(std::vector<uint8_t>& image, size_t at, size_t length, uint16_t start) {
    // Has to come after the last change to the covered bytes, or the stored CRC no longer matches.
    putBigEndian16(image, at + length, crc16(start, std::span(image).subspan(at, length)));
}

// Writes a command list at `at`; returns its length. `limit` is the first byte it may not use.
size_t putCommands(std::vector<uint8_t>& image, size_t at, size_t limit, const std::vector<CommandEntry>& list,
                   size_t maxName, const char* where) {
    // The callers store the count in a single byte.
    if (list.size() > 255) throw std::invalid_argument(std::string(where) + ": more than 255 commands");
    size_t pos = at;
    for (const auto& c : list) {
        if (c.data.size() > kMaxData || c.name.size() > maxName)
            throw std::invalid_argument(std::string(where) + ": command \"" + c.name + "\" has " +
                                        std::to_string(c.data.size()) + " data bytes and a name of " +
                                        std::to_string(c.name.size()) + " characters");
        // The length counts its own byte. Two data bytes and the name "ON" make 3 + 2 + 2 = 7; the
        // name's length is not stored, a reader gets it back as 7 - 3 - 2.
        const size_t length = 3 + c.data.size() + c.name.size();
        // The entry limit can bite before the other two: 60 data bytes leave room for a name of 5
        // characters, as 3 + 60 + 5 = 68.
        if (length > kMaxEntry || pos + length > limit)
            throw std::invalid_argument(std::string(where) + ": command list does not fit");
        image[pos] = static_cast<uint8_t>(length);
        image[pos + 1] = c.device;
        image[pos + 2] = static_cast<uint8_t>(c.data.size());
        std::copy(c.data.begin(), c.data.end(), image.begin() + pos + 3);
        std::copy(c.name.begin(), c.name.end(), image.begin() + pos + 3 + c.data.size());
        pos += length;
    }
    return pos - at;
}

}  // namespace

ImageBuilder& ImageBuilder::type(std::string v) { type_ = std::move(v); return *this; }
ImageBuilder& ImageBuilder::serial(std::string v) { serial_ = std::move(v); return *this; }
ImageBuilder& ImageBuilder::label(std::string v) { label_ = std::move(v); return *this; }
ImageBuilder& ImageBuilder::releaseDate(std::string v) { releaseDate_ = std::move(v); return *this; }
ImageBuilder& ImageBuilder::revision(std::string v) { revision_ = std::move(v); return *this; }
ImageBuilder& ImageBuilder::memo(std::string v) { memo_ = std::move(v); return *this; }
ImageBuilder& ImageBuilder::formatVersion(uint16_t v) { formatVersion_ = v; return *this; }
ImageBuilder& ImageBuilder::powerUpMode(uint8_t v) { powerUpMode_ = v; return *this; }
ImageBuilder& ImageBuilder::uptime(UptimeCounters v) { uptime_ = v; return *this; }
ImageBuilder& ImageBuilder::backplaneLayout(bool on) { backplane_ = on; return *this; }
ImageBuilder& ImageBuilder::timerCrcStart(uint16_t v) { timerCrcStart_ = v; return *this; }
// These commands also end up in presets that were not set, and in the default block unless it was
// given its own content.
ImageBuilder& ImageBuilder::commands(std::vector<CommandEntry> v) { main_.commands = std::move(v); return *this; }
ImageBuilder& ImageBuilder::taggedBlocks(std::vector<TaggedBlock> v) { main_.tagged = std::move(v); return *this; }
ImageBuilder& ImageBuilder::comment(std::string v) { main_.comment = std::move(v); return *this; }
ImageBuilder& ImageBuilder::calibrationCommands(std::vector<CommandEntry> v) { calibration_ = std::move(v); return *this; }

ImageBuilder& ImageBuilder::timerData(std::vector<uint8_t> bytes) {
    // The last two of the timer area's 0x22 bytes belong to its CRC.
    if (bytes.size() > 0x20) throw std::invalid_argument("timer data: at most 32 bytes");
    timerData_ = std::move(bytes);
    return *this;
}

ImageBuilder& ImageBuilder::defaultCommands(std::vector<CommandEntry> v) {
    // The first default setter copies the main commands and tagged blocks as they are now, so
    // later changes to the main block do not reach the default one. Set the main content first.
    if (!default_) default_ = Block{main_.commands, main_.tagged, {}, true};
    default_->commands = std::move(v);
    return *this;
}

ImageBuilder& ImageBuilder::defaultTaggedBlocks(std::vector<TaggedBlock> v) {
    if (!default_) default_ = Block{main_.commands, main_.tagged, {}, true};
    default_->tagged = std::move(v);
    return *this;
}

ImageBuilder& ImageBuilder::preset(int number, std::vector<CommandEntry> list, std::string text, bool valid) {
    if (number != 1 && number != 2) throw std::invalid_argument("presets are numbered 1 and 2");
    presets_[number - 1] = Block{std::move(list), {}, std::move(text), valid};
    return *this;
}

// Writes everything up to the block's CRC; the timer area behind it is left to build().
void ImageBuilder::writeBlock(std::vector<uint8_t>& image, size_t at, const Block& block) const {
    std::copy(std::begin(kMarker), std::end(kMarker), image.begin() + at);
    image[at + 0x0F] = block.valid ? 1 : 0;
    if (block.tagged.size() > 255) throw std::invalid_argument("more than 255 tagged blocks");
    // The list goes first because its length decides where the tagged blocks start.
    const size_t listLength =
        putCommands(image, at + kListStart, at + kListStart + kMaxList, block.commands, 6, "power-up list");
    image[at + 0x10] = static_cast<uint8_t>(block.tagged.size());
    image[at + 0x11] = static_cast<uint8_t>(block.commands.size());
    putLittleEndian(image, at + 0x12, static_cast<uint32_t>(listLength), 2);
    size_t pos = at + kListStart + listLength;
    for (const auto& t : block.tagged) {
        // 16 bytes of head: 4 for the size, which includes the head, 10 for the tag and 2 for the
        // count.
        const size_t size = 16 + t.payload.size();
        if (t.tag.size() > 10) throw std::invalid_argument("tag \"" + t.tag + "\" is longer than 10 characters");
        if (pos + size > at + kCommentAt) throw std::invalid_argument("tagged block \"" + t.tag + "\" does not fit");
        putLittleEndian(image, pos, static_cast<uint32_t>(size), 4);
        putText(image, pos + 4, 10, t.tag, 0);
        putLittleEndian(image, pos + 14, t.count, 2);
        std::copy(t.payload.begin(), t.payload.end(), image.begin() + pos + 16);
        pos += size;
    }
    putText(image, at + kCommentAt, 64, block.comment, 0);
    sealCrc(image, at, kCrcAt, 0xFFFF);
}

std::vector<uint8_t> ImageBuilder::build() const {
    std::vector<uint8_t> image(kImageSize, 0x00);

    writeBlock(image, kMain, main_);
    std::copy_n(image.begin() + kMain, kBlockSize, image.begin() + kBackup);
    // A preset that was not set still gets a well-formed block with the main commands, but its
    // valid flag is 0.
    for (int i = 0; i < 2; ++i)
        writeBlock(image, i == 0 ? kPreset1 : kPreset2, presets_[i] ? *presets_[i] : Block{main_.commands, {}, {}, false});
    writeBlock(image, kDefault, default_ ? *default_ : main_);

    // Header.
    std::copy(std::begin(kMarker), std::end(kMarker), image.begin() + kHeader);
    putBigEndian16(image, kHeader + 0x04, formatVersion_);
    putText(image, kHeader + 0x08, 4, type_, ' ');
    image[kHeader + 0x0F] = uptime_ ? 1 : 0;
    putText(image, kHeader + 0x10, 8, label_, 0);
    putText(image, kHeader + 0x18, 12, serial_, ' ');
    putText(image, kHeader + 0x24, 8, releaseDate_, 0);
    putText(image, kHeader + 0x2C, 8, revision_, 0);
    image[kHeader + 0x34] = powerUpMode_;
    // Calibration entries may have names of up to 10 characters, against 6 in the power-up lists,
    // and must end before the memo.
    const size_t calLength = putCommands(image, kCalibrationAt, kMemoAt, calibration_, 10, "calibration list");
    image[kHeader + 0x35] = static_cast<uint8_t>(calibration_.size());
    putLittleEndian(image, kHeader + 0x36, static_cast<uint32_t>(calLength), 2);
    putText(image, kMemoAt, 128, memo_, 0);
    sealCrc(image, kHeader, kHeaderCrcAt - kHeader, 0xFFFF);

    // Timer blocks; the main one carries the timer data and the uptime counters.
    const size_t mainTimer = kMain + kTimerBlock;
    // Goes in before the uptime counters, which overwrite it from offset 0x12 on unless the
    // backplane layout is chosen.
    std::copy(timerData_.begin(), timerData_.end(), image.begin() + mainTimer);
    if (uptime_) {
        // Both addresses lie 0x12 into a timer area: 0x05DE + 0x12 in the main block, 0x17DE +
        // 0x12 in preset 2. The 14 bytes of counters end right before the CRC at offset 0x20.
        const size_t at = backplane_ ? 0x17F0 : 0x05F0;
        image[at] = uptime_->inc2;
        image[at + 1] = uptime_->inc1;
        const uint32_t values[3] = {uptime_->scaled, uptime_->active, uptime_->total};
        for (int i = 0; i < 3; ++i)
            for (int b = 0; b < 4; ++b) image[at + 2 + 4 * i + b] = static_cast<uint8_t>(values[i] >> (24 - 8 * b));
    }
    // The backup block was copied before the timer data existed, so this part follows separately.
    // Counters in the backplane layout are not in the main block and so not in the backup.
    std::copy_n(image.begin() + mainTimer, 0x20, image.begin() + kBackup + kTimerBlock);
    for (size_t block : {kMain, kBackup, kPreset1, kPreset2, kDefault}) {
        // The configurable start value applies to the main and backup timer areas; the others
        // start from 0xFFFF.
        const bool head = block == kMain || block == kBackup;
        sealCrc(image, block + kTimerBlock, kTimerSize - 2, head ? timerCrcStart_ : 0xFFFF);
    }
    return image;
}

void ImageBuilder::writeFile(const std::string& path) const {
    const auto image = build();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // A failed open leaves the stream in a failed state too, so one check covers opening and
    // writing.
    if (!out) throw std::runtime_error("cannot write the module-data file " + path);
}

// Returns the entries up to the first malformed one. Neither the marker nor the CRC is checked.
std::vector<CommandEntry> readCommandList(std::span<const uint8_t> image, size_t block) {
    std::vector<CommandEntry> list;
    if (block + kCommentAt > image.size()) return list;
    const size_t count = image[block + 0x11];
    const size_t length = image[block + 0x12] | (image[block + 0x13] << 8);
    // A stored length that is too large is cut at the comment, which the check above has placed
    // within the image.
    const size_t end = std::min(block + kListStart + length, block + kCommentAt);
    size_t pos = block + kListStart;
    for (size_t k = 0; k < count; ++k) {
        if (pos + 3 > end) break;
        const size_t l = image[pos], n = image[pos + 2];
        // A length below 3 could stop the walk from advancing, and data longer than its entry
        // would put the name's end before its start.
        if (l < 3 || 3 + n > l || pos + l > end) break;
        CommandEntry c;
        c.device = image[pos + 1];
        c.data.assign(image.begin() + pos + 3, image.begin() + pos + 3 + n);
        c.name.assign(image.begin() + pos + 3 + n, image.begin() + pos + l);
        list.push_back(std::move(c));
        pos += l;
    }
    return list;
}

}  // namespace sim
