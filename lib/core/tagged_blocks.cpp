/*
 * Reads a block's directory to find where its chain begins, then steps from head to head by the
 * size each one states and hands payloads to queries with matching tags. A failed transfer returns
 * at once with its code, while a chain that breaks its bounds only sets malformed. Queries filled
 * before either stop stay filled.
 */
#include "tagged_blocks.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"

namespace tagged {

bool TagMatches(const uint8_t field[kTagLength], const char* tag) {
    uint8_t wanted[kTagLength] = {};
    std::memcpy(wanted, tag, strnlen(tag, kTagLength));
    return std::memcmp(field, wanted, kTagLength) == 0;
}

WalkResult Walk(MemoryPort& port, uint16_t blockStart, std::span<Query> queries) {
    WalkResult result;
    uint8_t dir[4];
    if ((result.code = port.Seek(uint16_t(blockStart + 0x10))) != 0) return result;
    if ((result.code = port.Read(dir, sizeof dir)) != 0) return result;
    const unsigned count = dir[0];
    const uint32_t listLength = byte_order::U16Le(dir + 2);
    const uint32_t limit = uint32_t(blockStart) + kChainLimit;

    uint32_t position = uint32_t(blockStart) + 0x14 + listLength;
    // Queries already marked found on entry are not searched again.
    size_t missing = std::count_if(queries.begin(), queries.end(), [](const Query& q) { return !q.found; });
    for (unsigned k = 0; k < count && missing > 0; ++k) {
        if (position + kHeadSize > limit) {
            result.malformed = true;
            break;
        }
        uint8_t head[kHeadSize];
        if ((result.code = port.Seek(uint16_t(position))) != 0) return result;
        if ((result.code = port.Read(head, sizeof head)) != 0) return result;
        ++result.visited;
        const uint32_t size = byte_order::U32Le(head);
        // The check above keeps position below limit, so the subtraction cannot wrap; a size under
        // 16 would wrap the payload size.
        if (size < kHeadSize || size > limit - position) {
            result.malformed = true;
            break;
        }
        // Seeks are absolute, so a payload skipped or read in part cannot shift the next head:
        // 0x34 with size 0x18 leads to 0x4C.
        position += size;
        for (Query& q : queries) {
            if (q.found || !TagMatches(head + 4, q.tag)) continue;
            q.payloadSize = size - kHeadSize;
            q.elementCount = byte_order::U16Le(head + 14);
            // The read position stands right behind the head.
            const uint16_t n = uint16_t(std::min<uint32_t>(q.payloadSize, q.capacity));
            if (n > 0 && (result.code = port.Read(q.payload, n)) != 0) return result;
            // Found only with its payload: a caller may use what a failed walk found before.
            q.found = true;
            --missing;
            break;
        }
    }
    return result;
}

}  // namespace tagged
