/*
 * Models an I2C bus whose multiplexers split it into a tree of segments. Slot numbers turn into
 * three-byte paths, and segmentFor() walks such a path from the root, adding multiplexers as it
 * needs them, to give the segment where attach() puts a device. Reads and writes first collect the
 * devices that answer an address, then hand the bytes to transfer(). Multiplexers answer on the
 * bus like other devices, so a write to one changes which segments later transfers reach;
 * writeOn() and readOn() go to one segment whatever the multiplexers are set to.
 */
#include <sim/i2c.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace sim {

std::string formatPath(const Path& path) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X,%02X,%02X", path[0], path[1], path[2]);
    return text;
}

Path parsePath(const std::string& text) {
    Path path{};
    unsigned b[3];
    char tail = 0;
    // The tail catches text behind a short number: "1,11,641" has eight characters but converts
    // four items, so it is refused.
    if (text.size() != 8 || std::sscanf(text.c_str(), "%2x,%2x,%2x%c", &b[0], &b[1], &b[2], &tail) != 3)
        throw std::invalid_argument("a path reads like 21,11,64, not \"" + text + "\"");
    for (int i = 0; i < 3; ++i) path[i] = static_cast<uint8_t>(b[i]);
    return path;
}

namespace {

// Path byte per decimal digit of a slot; 0 = no multiplexer for this digit.
// Hundreds 2 and 3 sit on 0xE0 in a small frame and on 0xE4 in a large one; so do units 2
// and 3 on 0xE8 (small) and 0xEC (large).
constexpr uint8_t kHundreds[2][10] = {{0x01, 0x02, 0x03, 0x04, 0x23, 0x24, 0x31, 0x32, 0x33, 0x34},
                                      {0x01, 0x02, 0x21, 0x22, 0x23, 0x24, 0x31, 0x32, 0x33, 0x34}};
// Tens digits 0 and 9 have no multiplexer; pathForSlot() refuses slots that would need the 9.
constexpr uint8_t kTens[10] = {0x00, 0x11, 0x12, 0x13, 0x14, 0x51, 0x52, 0x53, 0x54, 0x00};
constexpr uint8_t kUnits[2][10] = {{0x00, 0x42, 0x43, 0x44, 0x63, 0x64, 0x71, 0x72, 0x73, 0x74},
                                   {0x00, 0x42, 0x61, 0x62, 0x63, 0x64, 0x71, 0x72, 0x73, 0x74}};

// Slot digits a multiplexer's channels stand for: base + (channel - 1) * factor.
struct SlotWeight {
    uint8_t address;
    int base;
    int factor;
};
constexpr SlotWeight kLevel1[] = {{0xE0, 0, 100}, {0xE4, 200, 100}, {0xE6, 600, 100}};
constexpr SlotWeight kLevel2[] = {{0xE2, 10, 10}, {0xEA, 50, 10}, {0xE8, 0, 1}, {0xEC, 2, 1}, {0xEE, 6, 1}};
constexpr SlotWeight kLevel3[] = {{0xE8, 0, 1}, {0xEC, 2, 1}, {0xEE, 6, 1}};

template <size_t N>
int weigh(const SlotWeight (&table)[N], uint8_t b) {
    // Bits 4 to 6 pick the multiplexer and the low bits its channel: 0x64 is channel 4 of 0xEC,
    // which weighs 2 + 3 * 1 = 5.
    const uint8_t address = static_cast<uint8_t>(0xE0 + 2 * ((b >> 4) & 7));
    const int c = b & 7;
    for (const auto& w : table)
        if (w.address == address) return w.base + (c > 0 ? c - 1 : 0) * w.factor;
    return 0;
}

}  // namespace

// Looks up one byte per decimal digit: slot 316 in a large frame gives 22,11,71.
Path pathForSlot(int slot, char frame) {
    const bool small = frame == 'S';
    const int limit = small ? 389 : 989;
    // Without the check on the last two digits, slot 95 would get the same path as slot 5, because
    // tens digit 9 maps to 0.
    if (slot < 0 || slot > limit || slot % 100 > 89)
        throw std::invalid_argument("the " + std::string(small ? "small" : "large") + " frame has no slot " +
                                    std::to_string(slot));
    const uint8_t digits[3] = {kHundreds[small ? 0 : 1][slot / 100], kTens[(slot / 10) % 10],
                               kUnits[small ? 0 : 1][slot % 10]};
    Path path{};
    int level = 0;
    // Zero digits are closed up, since segmentFor() stops at the first 0 byte. Slot 205 in a large
    // frame becomes 21,64,00, with the units byte on level 2; that is why kLevel2 also lists the
    // units multiplexers.
    for (uint8_t b : digits)
        if (b != 0) path[level++] = b;
    return path;
}

// Needs no frame size, because both rows of the digit tables decode through the same weights: 0x03
// and 0x21 both give 200.
int slotOfPath(const Path& path) {
    // A 0 byte weighs nothing at any level.
    return weigh(kLevel1, path[0]) + weigh(kLevel2, path[1]) + weigh(kLevel3, path[2]);
}

// --- Memory --------------------------------------------------------------------------------

Memory::Memory(size_t size) : bytes_(size, 0xFF) {}

// The first two bytes set the pointer, high byte first; it stays where the transfer ends, so a
// later read() goes on from there.
bool Memory::write(std::span<const uint8_t> data) {
    if (data.size() < 2) return true;  // an address byte alone changes nothing
    pointer_ = static_cast<uint32_t>(((data[0] << 8) | data[1]) % bytes_.size());
    for (uint8_t b : data.subspan(2)) {
        // A protected memory still acknowledges and moves its pointer; the bytes are just dropped.
        if (!writeProtected_) bytes_[pointer_] = b;
        pointer_ = static_cast<uint32_t>((pointer_ + 1) % bytes_.size());
    }
    return true;
}

bool Memory::read(std::span<uint8_t> out) {
    for (uint8_t& b : out) {
        b = bytes_[pointer_];
        pointer_ = static_cast<uint32_t>((pointer_ + 1) % bytes_.size());
    }
    return true;
}

// Ignores write protection and leaves the pointer alone. A longer image is cut, a shorter one
// leaves the remaining bytes as they were.
void Memory::load(std::span<const uint8_t> image) {
    std::copy_n(image.begin(), std::min(image.size(), bytes_.size()), bytes_.begin());
}

// --- Multiplexer ---------------------------------------------------------------------------

bool Multiplexer::write(std::span<const uint8_t> data) {
    // The last byte of a transfer wins, and an empty write keeps the current setting.
    if (!data.empty()) control_ = data.back() & 0x07;
    return true;
}

bool Multiplexer::read(std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), control_);
    return true;
}

// --- I2cBus --------------------------------------------------------------------------------

int I2cBus::addMultiplexer(Segment on, uint8_t address8) {
    const int index = static_cast<int>(muxes_.size());
    Mux mux{on, static_cast<uint8_t>(address8 & 0xFE), std::make_shared<Multiplexer>(), {}};
    // A segment's number is its index in segmentOwner_, where reachable() finds the multiplexer
    // and 1-based channel above it.
    for (int c = 0; c < 4; ++c) {
        mux.channels[c] = static_cast<Segment>(segmentOwner_.size());
        segmentOwner_.push_back({index, c + 1});
    }
    muxes_.push_back(std::move(mux));
    return index;
}

I2cBus::Segment I2cBus::channelSegment(int mux, int channel) const {
    return muxes_.at(mux).channels.at(channel - 1);
}

I2cBus::Segment I2cBus::segmentFor(const Path& path) {
    Segment segment = kRoot;
    for (uint8_t b : path) {
        if (b == 0) break;
        const uint8_t address = static_cast<uint8_t>(0xE0 + 2 * ((b >> 4) & 7));
        const int channel = b & 0x0F;
        if (channel < 1 || channel > 4)
            throw std::invalid_argument("path " + formatPath(path) + " names a multiplexer without a channel");
        int found = -1;
        // The segment must match too, as the same address may sit on several segments.
        for (size_t i = 0; i < muxes_.size(); ++i)
            if (muxes_[i].on == segment && muxes_[i].address == address) found = static_cast<int>(i);
        if (found < 0) found = addMultiplexer(segment, address);
        segment = channelSegment(found, channel);
    }
    return segment;
}

// Two devices may share a segment and address; transfer() then records a clash.
void I2cBus::attach(Segment on, uint8_t address8, std::shared_ptr<I2cDevice> device) {
    nodes_.push_back({on, static_cast<uint8_t>(address8 & 0xFE), std::move(device)});
}

// Climbs from the segment to the root; one multiplexer set to another channel cuts it off.
bool I2cBus::reachable(Segment segment) const {
    while (segment != kRoot) {
        const auto [mux, channel] = segmentOwner_.at(segment);
        if (muxes_[mux].device->openChannel() != channel) return false;
        segment = muxes_[mux].on;
    }
    return true;
}

std::vector<I2cDevice*> I2cBus::participants(uint8_t address8, bool onlyOn, Segment on) const {
    std::vector<I2cDevice*> found;
    const uint8_t address = address8 & 0xFE;
    // A muted address has no participants on any segment, so its transfers fail.
    if (nak_.count(address)) return found;
    auto takesPart = [&](Segment s) { return onlyOn ? s == on : reachable(s); };
    for (const auto& n : nodes_)
        if (n.address == address && takesPart(n.on)) found.push_back(n.device.get());
    for (const auto& m : muxes_)
        if (m.address == address && takesPart(m.on)) found.push_back(m.device.get());
    return found;
}

// The device list is complete before the first byte is delivered, so a write that switches a
// multiplexer takes effect from the next transfer on.
bool I2cBus::transfer(std::vector<I2cDevice*> devices, uint8_t address8, bool write,
                      std::span<const uint8_t> data, std::span<uint8_t> out) {
    if (devices.empty()) return false;
    if (devices.size() > 1) clashes_.push_back({static_cast<uint8_t>(address8 & 0xFE), devices.size(), write});
    bool acknowledged = false;
    if (write) {
        for (I2cDevice* d : devices) acknowledged |= d->write(data);
        return acknowledged;
    }
    // Open-drain bus: several senders give the AND of their bits.
    std::vector<uint8_t> mine(out.size());
    // Senders of 0x0F and 0x3C leave 0x0C. If every device refuses, the buffer stays 0xFF; with no
    // device at all it is not touched.
    std::fill(out.begin(), out.end(), 0xFF);
    for (I2cDevice* d : devices) {
        if (!d->read(mine)) continue;
        acknowledged = true;
        for (size_t i = 0; i < out.size(); ++i) out[i] &= mine[i];
    }
    return acknowledged;
}

bool I2cBus::write(uint8_t address8, std::span<const uint8_t> data) {
    return transfer(participants(address8, false, kRoot), address8, true, data, {});
}

bool I2cBus::read(uint8_t address8, std::span<uint8_t> out) {
    return transfer(participants(address8, false, kRoot), address8, false, {}, out);
}

bool I2cBus::writeOn(Segment on, uint8_t address8, std::span<const uint8_t> data) {
    return transfer(participants(address8, true, on), address8, true, data, {});
}

bool I2cBus::readOn(Segment on, uint8_t address8, std::span<uint8_t> out) {
    return transfer(participants(address8, true, on), address8, false, {}, out);
}

void I2cBus::closeAllMultiplexers() {
    for (auto& m : muxes_) m.device->close();
}

// Looks past multiplexer settings and muted addresses; null when nothing sits there.
I2cDevice* I2cBus::deviceOn(Segment on, uint8_t address8) const {
    const uint8_t address = address8 & 0xFE;
    for (const auto& n : nodes_)
        if (n.on == on && n.address == address) return n.device.get();
    for (const auto& m : muxes_)
        if (m.on == on && m.address == address) return m.device.get();
    return nullptr;
}

void I2cBus::setNak(uint8_t address8, bool on) {
    if (on)
        nak_.insert(address8 & 0xFE);
    else
        nak_.erase(address8 & 0xFE);
}

}  // namespace sim
