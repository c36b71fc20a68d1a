// Small helpers for the simulator's own tests: vendor requests and I2C transfers as the host
// sends them.
#pragma once

#include <sim/device.h>

#include <optional>
#include <vector>

namespace simtest {

inline int request(sim::Device& d, uint8_t type, uint8_t req, uint16_t value, uint16_t length, uint8_t* data) {
    const uint8_t setup[8] = {type, req, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), 0, 0,
                              static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    return d.control(setup, data);
}

// An IN request; the answer, or nothing when the request failed.
inline std::optional<std::vector<uint8_t>> in(sim::Device& d, uint8_t req, uint16_t value, uint16_t length) {
    std::vector<uint8_t> data(length);
    const int r = request(d, 0xC0, req, value, length, data.data());
    if (r < 0) return std::nullopt;
    data.resize(static_cast<size_t>(r));
    return data;
}

inline int out(sim::Device& d, uint8_t req, uint16_t value, std::vector<uint8_t> data = {}) {
    return request(d, 0x40, req, value, static_cast<uint16_t>(data.size()), data.data());
}

inline bool i2cWrite(sim::Device& d, uint8_t address8, std::vector<uint8_t> data) {
    return out(d, 0xAF, address8 >> 1, std::move(data)) >= 0;
}

inline std::optional<std::vector<uint8_t>> i2cRead(sim::Device& d, uint8_t address8, uint16_t length) {
    return in(d, 0xAF, address8 >> 1, length);
}

// Reads `length` bytes of the memory at address8 from offset (one pointer write, one read).
inline std::optional<std::vector<uint8_t>> memRead(sim::Device& d, uint8_t address8, uint16_t offset, uint16_t length) {
    if (!i2cWrite(d, address8, {static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)})) return std::nullopt;
    return i2cRead(d, address8, length);
}

inline uint16_t word(const std::vector<uint8_t>& v) { return static_cast<uint16_t>((v.at(0) << 8) | v.at(1)); }

inline std::vector<uint8_t> bytes(const char* text) { return {text, text + std::char_traits<char>::length(text)}; }

}  // namespace simtest
