/*
 * Packs numbers and texts into tagged blocks, low byte first, with the count in entries rather
 * than bytes.
 */
#include <sim/modules/ui_blocks.h>

namespace sim {

TaggedBlock numbers16Block(const std::string& tag, const std::vector<int>& values) {
    TaggedBlock b{tag, {}, static_cast<uint16_t>(values.size())};
    for (int v : values) {
        b.payload.push_back(static_cast<uint8_t>(v));
        // Shifting as unsigned keeps the pattern of negative values: -2 is stored as FE FF. Bits
        // above the 16th are dropped.
        b.payload.push_back(static_cast<uint8_t>(static_cast<unsigned>(v) >> 8));
    }
    return b;
}

TaggedBlock numbers32Block(const std::string& tag, const std::vector<uint32_t>& values) {
    TaggedBlock b{tag, {}, static_cast<uint16_t>(values.size())};
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) b.payload.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

TaggedBlock packedTextBlock(const std::string& tag, const std::vector<std::string>& texts) {
    TaggedBlock b{tag, {}, static_cast<uint16_t>(texts.size())};
    for (const std::string& t : texts) {
        // The length is a single byte, so a text may have at most 255 characters.
        b.payload.push_back(static_cast<uint8_t>(t.size()));
        b.payload.insert(b.payload.end(), t.begin(), t.end());
    }
    return b;
}

// Removes every block with the tag; without a match the list stays as it is.
void removeBlock(std::vector<TaggedBlock>& blocks, const std::string& tag) {
    std::erase_if(blocks, [&](const TaggedBlock& b) { return b.tag == tag; });
}

}  // namespace sim
