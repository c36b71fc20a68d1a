#include "memory_port.h"

#include <cstring>

#include "vendor_requests.h"

int16_t DeviceMemoryPort::Seek(uint16_t offset) {
    const uint8_t frame[2] = {uint8_t(offset >> 8), uint8_t(offset)};
    return I2C_Write(dev_, address_, frame, sizeof frame);
}

int16_t DeviceMemoryPort::Read(uint8_t* data, uint16_t length) {
    // Pieces of 62 bytes while at least 64 remain, then the rest (at most 63) in one transfer,
    // as the memory block read does.
    uint16_t pos = 0;
    while (length - pos >= 64) {
        if (int16_t r = I2C_Receive(dev_, address_, data + pos, kMemPiece)) return r;
        pos += kMemPiece;
    }
    if (pos < length) return I2C_Receive(dev_, address_, data + pos, uint8_t(length - pos));
    return 0;
}

bool CachingMemoryPort::Serve(uint8_t* data, uint16_t length) const {
    auto inside = [&](uint32_t start, size_t size) { return position_ >= start && position_ + length <= start + size; };
    if (inside(0, image_.size())) {
        std::memcpy(data, image_.data() + position_, length);
        return true;
    }
    for (const Piece& p : read_)
        if (inside(p.offset, p.bytes.size())) {
            std::memcpy(data, p.bytes.data() + (position_ - p.offset), length);
            return true;
        }
    return false;
}

int16_t CachingMemoryPort::Seek(uint16_t offset) {
    if (offset != position_) pointerKnown_ = false;
    position_ = offset;
    return 0;
}

int16_t CachingMemoryPort::Read(uint8_t* data, uint16_t length) {
    if (length == 0 || Serve(data, length)) {
        // Served reads move only this port's position: the memory's pointer stays behind.
        pointerKnown_ = false;
        position_ += length;
        return 0;
    }
    int16_t r = 0;
    if (!pointerKnown_ || requestsSeen_ != VendorRequestsSent()) r = device_.Seek(uint16_t(position_));
    if (r == 0) r = device_.Read(data, length);
    pointerKnown_ = r == 0;
    requestsSeen_ = VendorRequestsSent();
    if (r != 0) return r;
    read_.push_back({position_, std::vector<uint8_t>(data, data + length)});
    position_ += length;
    return 0;
}
