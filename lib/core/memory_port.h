// Sequential access to one module memory, the way the module parsers see it: set the read
// position, then read on from there. The device implementation talks I2C through the current
// multiplexer path; the buffer implementation serves an image held in memory (tests, the fuzz
// target, the module-data file). Every parser of module memory reads through this interface
// only, so the same bounds checks guard device answers and file contents alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// The memory of a module on the device for one operation that reads it alone: reads that lie
// inside bytes it holds (an image of the memory from offset 0 handed in, and whatever it read
// itself) are served from them; the rest goes to the device, seeking only when the memory's
// pointer stands elsewhere or another request reached the bus since this port's last one. A
// seek is only taken note of; its check and failure arrive with the read that needs it. The
// caller has selected the module's multiplexer path, and the held image must be what the
// memory holds.
//
// With a read-ahead end, every read from the device takes whole pieces on up to that end, and
// a read that begins inside or shortly behind what the last one brought goes on from where
// the memory's pointer stands: a walk over a chain that the caller knows lies below the end
// then costs one seek and a read per 62 bytes of it.
class CachingMemoryPort final : public MemoryPort {
public:
    CachingMemoryPort(int dev, uint8_t address8, std::span<const uint8_t> image = {}, uint32_t readAheadEnd = 0)
        : device_(dev, address8), image_(image), readAheadEnd_(readAheadEnd) {}
    int16_t Seek(uint16_t offset) override;
    int16_t Read(uint8_t* data, uint16_t length) override;
    void ReadAheadTo(uint32_t end) { readAheadEnd_ = end; }
    // Bytes just read from the memory at offset, to be served as well.
    void Hold(uint32_t offset, std::span<const uint8_t> bytes) {
        if (!bytes.empty()) read_.push_back({offset, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }

private:
    struct Piece {
        uint32_t offset;
        std::vector<uint8_t> bytes;
    };
    bool Serve(uint8_t* data, uint16_t length) const;

    DeviceMemoryPort device_;
    std::span<const uint8_t> image_;
    uint32_t readAheadEnd_;
    std::vector<Piece> read_;
    uint32_t position_ = 0;
    uint32_t pointer_ = 0;       // where the memory's pointer stands ...
    bool pointerKnown_ = false;
    uint32_t requestsSeen_ = 0;  // ... as long as no request went out since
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
