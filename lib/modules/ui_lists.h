// The user-interface constants and lists that the laser modules keep as tagged blocks: one
// "UI_Consts" block of 16-bit numbers (low byte first), among them the entry count of every
// list, and one block per list, holding numbers (low byte first) or packed texts (one length
// byte, then that many characters).
//
// Everything here comes from module memory and is bounded before use: counts below 0 give
// empty lists, an element outside its list reads as 0 or "", packed texts are cut to their
// element and stop where the block's data ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/error_codes.h"
#include "core/memory_port.h"
#include "core/module_map.h"
#include "modules/family_write.h"

namespace ui_lists {

enum class Form : uint8_t { kNumbers, kTexts };

struct ListSpec {
    const char* tag;       // at most 10 characters
    uint16_t elementSize;  // numbers: 2 or 4; texts: the room of one NUL-terminated text
    Form form;
};

// The lists of one module, back to back in one zero-filled allocation.
class Lists {
public:
    // Room for counts[i] elements of specs[i] (negative counts give empty lists).
    void Allocate(std::span<const ListSpec> specs, std::span<const int> counts);
    void Clear();

    size_t lists() const { return counts_.size(); }
    int count(size_t list) const { return list < counts_.size() ? counts_[list] : 0; }
    // Element i of a list, or null outside it.
    const uint8_t* element(size_t list, int i) const;
    // Element i of a text list; "" outside it.
    const char* text(size_t list, int i) const;
    // Element i of a number list (low byte first, its element size); 0 outside it.
    uint32_t number(size_t list, int i) const;

    uint8_t* storage(size_t list) { return block_.data() + offsets_[list]; }
    size_t bytes(size_t list) const { return size_t(counts_[list]) * sizes_[list]; }

private:
    std::vector<uint8_t> block_;
    std::vector<size_t> offsets_;
    std::vector<int> counts_;
    std::vector<uint16_t> sizes_;
};

// Unpacks packed texts into count elements of elementSize bytes: each a length byte and that
// many characters, stored NUL-terminated and cut to elementSize - 1 characters. Stops at the
// end of packed; the elements not reached stay as they are.
void UnpackTexts(std::span<const uint8_t> packed, uint8_t* elements, int count, uint16_t elementSize);

// How a family's module memory holds its constants.
struct Layout {
    uint8_t blockCount;      // the directory holds exactly this many blocks
    uint16_t constsSize;     // bytes of "UI_Consts" the family reads
    uint16_t countsOffset;   // offset in "UI_Consts" of the first list's count (16 bits each)
    std::span<const ListSpec> lists;
};

// Reads the constants of the main block through port (the caller has selected the module's
// path): the directory's block count, "UI_Consts" into consts (layout.constsSize bytes), then
// every list whose tag the chain holds. A directory of another size, or no "UI_Consts" block
// with the bytes the family reads, gives missingCode; a failed transfer its code. A list whose
// tag is missing stays zero-filled. On failure lists is left empty.
int16_t Load(MemoryPort& port, const Layout& layout, uint8_t* consts, Lists& lists, int16_t missingCode);

// The constants record of map entry m for a family whose record (Record, kept on the map
// entry) has `loaded` and `lists`: selects the module's path and, at the first call, loads
// the constants from the module memory at memory8 (from the working image where it holds
// them) and hands the "UI_Consts" bytes to decode(raw, record), which sets the family's own
// fields. A failure leaves the record not loaded; on success *out points to it.
template <class Record, class Decode>
int16_t ReadRecord(int dev, int m, uint8_t memory8, const Layout& layout, int16_t missingCode, Record** out,
                   Decode decode) {
    map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    Record& c = map::RecordOf<Record>(*mod);
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    if (!c.loaded) {
        std::vector<uint8_t> raw(layout.constsSize);
        CachingMemoryPort port = map::HeldImagePort(dev, *mod, memory8);
        if (int16_t r = Load(port, layout, raw.data(), c.lists, missingCode)) return r;
        decode(raw.data(), c);
        c.loaded = true;
    }
    *out = &c;
    return 0;
}

}  // namespace ui_lists
