// The I2C world inside a frame: devices on bus segments, the multiplexer tree that connects
// the segments to the controller's own bus, and the module memories.
//
// Addresses are 8-bit (bit 0 is the read/write bit and is ignored for lookup), as the frame's
// documentation writes them: 0xE0..0xEE multiplexers, 0xAC module memory, 0xAE laser-head
// memory, 0xA4/0xA8 backplane memories, 0xA2 boot memory, 0x10..0x90 module devices.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace sim {

// A multiplexer path: one byte per level, level 1 first; byte = (n << 4) | channel, n = the
// multiplexer number (address 0xE0 + 2n), channel 1..4; a 0 byte ends the path.
using Path = std::array<uint8_t, 3>;

// "21,11,64" <-> path. parsePath throws std::invalid_argument on anything else.
std::string formatPath(const Path& path);
Path parsePath(const std::string& text);

// Where the frame puts a slot: the path of slot `slot` in a small ('S') or large ('L') frame,
// levels without a multiplexer left out (slot 1 is 01,42,00). Throws std::invalid_argument for
// a slot the frame does not have (tens digit 9, above 389 small / 989 large, negative).
Path pathForSlot(int slot, char frame);
// The slot number the frame gives a path (the inverse of pathForSlot on its results).
int slotOfPath(const Path& path);

// One device on a bus segment.
class I2cDevice {
public:
    virtual ~I2cDevice() = default;
    // A write transfer: the bytes after the address byte. False: the device did not acknowledge.
    virtual bool write(std::span<const uint8_t> data) = 0;
    // A read transfer of out.size() bytes. False: not acknowledged.
    virtual bool read(std::span<uint8_t> out) = 0;
};

// A non-volatile memory with a two-byte address pointer (high byte first). A write sets the
// pointer from its first two bytes and stores the rest from there on; reads go on from the
// pointer; the pointer advances with every byte and wraps at the end (the address bits above
// the memory's size are ignored, as the parts do). A write-protected memory acknowledges
// writes and keeps its content: only a read-back shows the protection.
class Memory final : public I2cDevice {
public:
    static constexpr size_t kModuleSize = 0x2000;   // module, laser-head and backplane memories
    static constexpr size_t kBootSize = 0x10000;    // boot memory 0xA2

    explicit Memory(size_t size = kModuleSize);
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;

    size_t size() const { return bytes_.size(); }
    std::span<uint8_t> bytes() { return bytes_; }
    std::span<const uint8_t> bytes() const { return bytes_; }
    // Replaces the content; a shorter image leaves the rest as it was, a longer one is cut.
    void load(std::span<const uint8_t> image);
    uint32_t pointer() const { return pointer_; }
    void setWriteProtected(bool on) { writeProtected_ = on; }
    bool writeProtected() const { return writeProtected_; }

private:
    std::vector<uint8_t> bytes_;
    uint32_t pointer_ = 0;
    bool writeProtected_ = false;
};

// A 4-channel multiplexer: one control byte, bit 2 = enable, bits 0..1 = channel - 1; 0 closes
// it. Every written byte replaces the control byte; a read returns it (bits 4..7, the interrupt
// inputs, read as 0).
class Multiplexer final : public I2cDevice {
public:
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;
    uint8_t control() const { return control_; }
    // The enabled channel 1..4, or 0 when closed.
    int openChannel() const { return (control_ & 0x04) ? (control_ & 0x03) + 1 : 0; }
    void close() { control_ = 0; }

private:
    uint8_t control_ = 0;
};

// A transfer that more than one reachable device answered: a fault of the caller's path
// selection (or of the frame's build). Tests assert that none ever happens.
struct BusClash {
    uint8_t address8 = 0;
    size_t devices = 0;      // how many devices took part
    bool write = false;
    bool operator==(const BusClash&) const = default;
};

// The bus tree. Segment 0 is the controller's own bus; every multiplexer adds four segments,
// one per channel. A device takes part in a transfer only while its segment is reachable:
// every multiplexer on the way from the controller has the right channel enabled.
// Not locked: sim::Device serialises all access to its bus.
class I2cBus {
public:
    using Segment = int;
    static constexpr Segment kRoot = 0;

    // Puts a multiplexer on a segment; returns its index.
    int addMultiplexer(Segment on, uint8_t address8);
    // The segment behind channel 1..4 of multiplexer `mux`.
    Segment channelSegment(int mux, int channel) const;
    // The segment at the end of a path, creating the multiplexers on the way. Throws
    // std::invalid_argument for a path byte without channel before its end.
    Segment segmentFor(const Path& path);
    void attach(Segment on, uint8_t address8, std::shared_ptr<I2cDevice> device);

    // A transfer as the controller puts it on its bus. False: nobody acknowledged.
    bool write(uint8_t address8, std::span<const uint8_t> data);
    bool read(uint8_t address8, std::span<uint8_t> out);
    // The firmware's own access to one segment, whatever the multiplexers say (its map scan
    // and the replay of the power-up commands).
    bool writeOn(Segment on, uint8_t address8, std::span<const uint8_t> data);
    bool readOn(Segment on, uint8_t address8, std::span<uint8_t> out);

    bool reachable(Segment segment) const;
    void closeAllMultiplexers();
    // The device attached at that address on that segment (multiplexers included), or null.
    I2cDevice* deviceOn(Segment on, uint8_t address8) const;
    Multiplexer& multiplexer(int index) { return *muxes_.at(index).device; }

    // Fault: no device at this address acknowledges (a dead module, a missing part).
    void setNak(uint8_t address8, bool on);
    const std::vector<BusClash>& clashes() const { return clashes_; }
    void clearClashes() { clashes_.clear(); }

private:
    struct Node {
        Segment on;
        uint8_t address;
        std::shared_ptr<I2cDevice> device;
    };
    struct Mux {
        Segment on;
        uint8_t address;
        std::shared_ptr<Multiplexer> device;
        std::array<Segment, 4> channels;
    };
    std::vector<I2cDevice*> participants(uint8_t address8, bool onlyOn, Segment on) const;
    bool transfer(std::vector<I2cDevice*> devices, uint8_t address8, bool write,
                  std::span<const uint8_t> data, std::span<uint8_t> out);

    std::vector<Node> nodes_;
    std::vector<Mux> muxes_;
    std::vector<std::pair<int, int>> segmentOwner_{{-1, 0}};  // segment -> (mux, channel)
    std::set<uint8_t> nak_;
    std::vector<BusClash> clashes_;
};

}  // namespace sim
