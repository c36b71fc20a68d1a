// Tagged blocks of the laser modules' user-interface data, as the module's maker writes them:
// "UI_Consts" as 16-bit numbers, lists of 16- or 32-bit numbers (low byte first) and lists of
// packed texts (a length byte, then the characters).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sim/image_builder.h>

namespace sim {

TaggedBlock numbers16Block(const std::string& tag, const std::vector<int>& values);
TaggedBlock numbers32Block(const std::string& tag, const std::vector<uint32_t>& values);
TaggedBlock packedTextBlock(const std::string& tag, const std::vector<std::string>& texts);

// Removes the block with this tag (when there is one).
void removeBlock(std::vector<TaggedBlock>& blocks, const std::string& tag);

}  // namespace sim
