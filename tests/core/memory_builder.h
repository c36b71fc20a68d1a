// Test-side writer of module-memory images: just enough layout to feed the parsers with well-
// formed and deliberately broken contents. Written for the tests, independent of the library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct MemoryBuilder {
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x2000, 0);

    void le16(uint32_t at, uint16_t v) {
        mem[at] = uint8_t(v);
        mem[at + 1] = uint8_t(v >> 8);
    }
    void le32(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) mem[at + i] = uint8_t(v >> (8 * i));
    }

    // Directory head of a parameter block.
    void directory(uint32_t block, uint8_t tagCount, uint8_t cmdCount, uint16_t listLength) {
        mem[block + 0x10] = tagCount;
        mem[block + 0x11] = cmdCount;
        le16(block + 0x12, listLength);
    }

    // A command entry at `at`; returns the offset behind it.
    uint32_t command(uint32_t at, uint8_t device, const std::vector<uint8_t>& data, const std::string& name) {
        mem[at] = uint8_t(3 + data.size() + name.size());
        mem[at + 1] = device;
        mem[at + 2] = uint8_t(data.size());
        std::copy(data.begin(), data.end(), &mem[at + 3]);
        std::copy(name.begin(), name.end(), &mem[at + 3 + data.size()]);
        return at + 3 + uint32_t(data.size() + name.size());
    }

    // A raw entry head (for broken entries).
    void rawHead(uint32_t at, uint8_t length, uint8_t device, uint8_t dataLength) {
        mem[at] = length;
        mem[at + 1] = device;
        mem[at + 2] = dataLength;
    }

    // A tagged block at `at` with the given size field; returns at + payload + 16.
    uint32_t tagged(uint32_t at, const std::string& tag, const std::vector<uint8_t>& payload,
                    uint16_t elements = 0, int64_t sizeField = -1) {
        le32(at, sizeField < 0 ? uint32_t(16 + payload.size()) : uint32_t(sizeField));
        std::memset(&mem[at + 4], 0, 10);
        std::memcpy(&mem[at + 4], tag.data(), std::min<size_t>(tag.size(), 10));
        le16(at + 14, elements);
        if (!payload.empty()) std::memcpy(&mem[at + 16], payload.data(), payload.size());
        return at + 16 + uint32_t(payload.size());
    }
};
