// The chain of tagged data blocks behind the command list of a parameter block: the one reader
// every module family uses to fetch its constants by tag.
//
// Directory head at block + 0x10: block count, command count, command-list length (16 bits,
// low byte first). The chain starts at block + 0x14 + that length; each block is a 16-byte head
// (32-bit size of head and payload, low byte first; tag of at most 10 characters, zero-padded;
// 16-bit element count) followed by its payload.
//
// The walk trusts nothing it reads: a block smaller than its head or reaching past the block's
// data area (which ends where the comment begins) ends the walk as if the chain ended there,
// and no payload is read beyond its own record or beyond the room the family gave for it.
#pragma once

#include <cstdint>
#include <span>

#include "memory_port.h"

namespace tagged {

inline constexpr uint16_t kHeadSize = 16;
inline constexpr uint16_t kTagLength = 10;
// The chain may use the block up to its comment field.
inline constexpr uint16_t kChainLimit = 0x059C;
// Directories of the main block and of the default block (the controller's constants).
inline constexpr uint16_t kMainBlock = 0x0000;
inline constexpr uint16_t kDefaultBlock = 0x1A00;

// One tag a family wants, with the room for its payload.
struct Query {
    const char* tag = nullptr;   // at most 10 characters
    uint8_t* payload = nullptr;  // receives min(payloadSize, capacity) bytes
    uint16_t capacity = 0;
    // Filled by the walk for the first block carrying the tag:
    bool found = false;          // set once the payload has arrived
    uint32_t payloadSize = 0;    // size from the head minus 16
    uint16_t elementCount = 0;   // the head's element count
};

struct WalkResult {
    int16_t code = 0;          // 0 or the first transfer failure
    uint16_t visited = 0;      // block heads read
    bool malformed = false;    // the chain broke its bounds and the walk stopped there
};

// Walks the chain of the parameter block at blockStart and fills every query it finds. Ends
// when all queries are found, after the directory's block count, at a malformed block, or at
// the first failed transfer. Finding nothing is not an error: the family decides.
WalkResult Walk(MemoryPort& port, uint16_t blockStart, std::span<Query> queries);

// True when the 10-byte tag field names tag (compared over 10 bytes, tag zero-padded).
bool TagMatches(const uint8_t field[kTagLength], const char* tag);

}  // namespace tagged
