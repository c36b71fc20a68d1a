/*
 * Loads a module's constants and lists from its tagged memory blocks and gives bounded access to
 * them. Load checks the directory, reads "UI_Consts", takes the list counts from it, has Lists
 * allocate room for them and then fills all lists in a second walk over the chain. The order
 * matters, since the counts decide how much of each block is read.
 */
#include "ui_lists.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/byte_order.h"
#include "core/tagged_blocks.h"

namespace ui_lists {

// Offsets follow from the sizes before: 4 numbers of 4 bytes and 9 texts of 16 put the third list
// at byte 160. Pointers handed out earlier become invalid.
void Lists::Allocate(std::span<const ListSpec> specs, std::span<const int> counts) {
    Clear();
    size_t total = 0;
    for (size_t i = 0; i < specs.size(); ++i) {
        const int n = i < counts.size() ? std::max(counts[i], 0) : 0;
        offsets_.push_back(total);
        counts_.push_back(n);
        sizes_.push_back(specs[i].elementSize);
        total += size_t(n) * specs[i].elementSize;
    }
    block_.assign(total, 0);
}

void Lists::Clear() {
    block_.clear();
    offsets_.clear();
    counts_.clear();
    sizes_.clear();
}

const uint8_t* Lists::element(size_t list, int i) const {
    if (list >= counts_.size() || i < 0 || i >= counts_[list]) return nullptr;
    return block_.data() + offsets_[list] + size_t(i) * sizes_[list];
}

const char* Lists::text(size_t list, int i) const {
    const uint8_t* e = element(list, i);
    return e ? reinterpret_cast<const char*>(e) : "";
}

uint32_t Lists::number(size_t list, int i) const {
    const uint8_t* e = element(list, i);
    if (!e) return 0;
    uint32_t v = 0;
    // Starts at the highest byte, so E8 03 gives 0x03E8. The sign is not extended: FE FF reads as
    // 65534, and callers with signed values cast it back.
    for (int b = std::min<int>(sizes_[list], 4) - 1; b >= 0; --b) v = v << 8 | e[b];
    return v;
}

// With elements of 4 bytes, 05 "ABCDE" 01 "Z" gives "ABC" and "Z": pos moves past the whole text,
// also when it is cut.
void UnpackTexts(std::span<const uint8_t> packed, uint8_t* elements, int count, uint16_t elementSize) {
    if (elementSize == 0) return;
    size_t pos = 0;
    for (int i = 0; i < count && pos < packed.size(); ++i) {
        const size_t length = packed[pos++];
        const size_t available = std::min(length, packed.size() - pos);
        const size_t kept = std::min<size_t>(available, elementSize - 1u);
        uint8_t* e = elements + size_t(i) * elementSize;
        std::memset(e, 0, elementSize);
        std::memcpy(e, packed.data() + pos, kept);
        pos += available;
    }
}

int16_t Load(MemoryPort& port, const Layout& layout, uint8_t* consts, Lists& lists, int16_t missingCode) {
    lists.Clear();
    uint8_t dir[4] = {};
    if (int16_t r = port.Seek(uint16_t(tagged::kMainBlock + 0x10))) return r;
    if (int16_t r = port.Read(dir, sizeof dir)) return r;
    if (dir[0] != layout.blockCount) return missingCode;

    tagged::Query ui[] = {{"UI_Consts", consts, layout.constsSize}};
    if (int16_t r = tagged::Walk(port, tagged::kMainBlock, ui).code) return r;
    // A block too short for the numbers the family reads is no "UI_Consts" block.
    if (!ui[0].found || ui[0].payloadSize < layout.constsSize) return missingCode;

    std::vector<int> counts;
    for (size_t i = 0; i < layout.lists.size(); ++i) {
        const size_t at = layout.countsOffset + 2 * i;
        // A count that would lie beyond the bytes read is taken as 0.
        counts.push_back(at + 2 <= layout.constsSize ? byte_order::S16Le(consts + at) : 0);
    }
    lists.Allocate(layout.lists, counts);

    // Number lists are read into place; text lists into a buffer each, unpacked afterwards.
    std::vector<std::vector<uint8_t>> packed(layout.lists.size());
    std::vector<tagged::Query> queries;
    std::vector<size_t> listOf;
    for (size_t i = 0; i < layout.lists.size(); ++i) {
        // A query's size has 16 bits, so a larger list is read only up to 65535 bytes.
        const size_t bytes = std::min<size_t>(lists.bytes(i), std::numeric_limits<uint16_t>::max());
        if (bytes == 0) continue;
        uint8_t* room = lists.storage(i);
        if (layout.lists[i].form == Form::kTexts) {
            packed[i].assign(bytes, 0);
            room = packed[i].data();
        }
        queries.push_back({layout.lists[i].tag, room, uint16_t(bytes)});
        // Empty lists get no query, so query and list numbers can differ; listOf leads back.
        listOf.push_back(i);
    }
    if (!queries.empty()) {
        if (int16_t r = tagged::Walk(port, tagged::kMainBlock, queries).code) {
            // Numbers are read straight into the lists, so a failed walk may have filled some of
            // them.
            lists.Clear();
            return r;
        }
    }
    for (size_t q = 0; q < queries.size(); ++q) {
        const size_t i = listOf[q];
        if (!queries[q].found || layout.lists[i].form != Form::kTexts) continue;
        // The block may be shorter or longer than the buffer; only bytes really read are unpacked.
        const size_t read = std::min<size_t>(queries[q].payloadSize, packed[i].size());
        UnpackTexts(std::span(packed[i]).first(read), lists.storage(i), lists.count(i), layout.lists[i].elementSize);
    }
    return 0;
}

}  // namespace ui_lists
