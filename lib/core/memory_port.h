// Sequential access to one module memory, the way the module parsers see it: set the read
// position, then read on from there. The device implementation talks I2C through the current
// multiplexer path; the buffer implementation serves an image held in memory (tests, the fuzz
// target, the module-data file). Every parser of module memory reads through this interface
// only, so the same bounds checks guard device answers and file contents alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Size of every module memory (and of the module-data file).
inline constexpr uint32_t kModuleMemorySize = 0x2000;

class MemoryPort {
public:
    virtual ~MemoryPort() = default;
    // Sets the read position; 0 or a negative code.
    virtual int16_t Seek(uint16_t offset) = 0;
    // Reads length bytes from the read position on; the position advances. 0 or a negative code.
    virtual int16_t Read(uint8_t* data, uint16_t length) = 0;
};

// The memory of a module on the device, at the 8-bit I2C address given. The caller has selected
// the module's multiplexer path. A read moves 62 bytes a transfer, the last up to 63.
class DeviceMemoryPort final : public MemoryPort {
public:
    DeviceMemoryPort(int dev, uint8_t address8) : dev_(dev), address_(address8) {}
    int16_t Seek(uint16_t offset) override;
    int16_t Read(uint8_t* data, uint16_t length) override;

private:
    int dev_;
    uint8_t address_;
};

// An image in memory. Reads past its end fail with -2021 and deliver nothing.
class BufferMemoryPort final : public MemoryPort {
public:
    explicit BufferMemoryPort(std::span<const uint8_t> image) : image_(image) {}
    int16_t Seek(uint16_t offset) override;
    int16_t Read(uint8_t* data, uint16_t length) override;
    // Number of Seek and Read calls so far (the traffic a device would see).
    unsigned seeks() const { return seeks_; }
    unsigned reads() const { return reads_; }

private:
    std::span<const uint8_t> image_;
    size_t pos_ = 0;
    unsigned seeks_ = 0;
    unsigned reads_ = 0;
};
