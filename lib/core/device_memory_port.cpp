/*
 * Reads module memory over I2C, either directly or through a cache. The caching port only notes a
 * seek, answers reads from the held image or earlier pieces, and goes to the device for the rest.
 * It tracks the device's read pointer to save seeks.
 */
#include "memory_port.h"

#include <algorithm>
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
    // For 126 bytes this gives 62, 62 and 2; for 125 it gives 62 and 63.
    while (length - pos >= 64) {
        if (int16_t r = I2C_Receive(dev_, address_, data + pos, kMemPiece)) return r;
        pos += kMemPiece;
    }
    if (pos < length) return I2C_Receive(dev_, address_, data + pos, uint8_t(length - pos));
    return 0;
}

// The whole request must lie within the image, which starts at offset 0, or within one piece;
// neighbouring pieces are not joined.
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
    position_ = offset;
    return 0;
}

int16_t CachingMemoryPort::Read(uint8_t* data, uint16_t length) {
    if (length == 0 || Serve(data, length)) {
        position_ += length;
        return 0;
    }
    // Any vendor request sent since the last read may have moved the device's pointer, so it
    // counts as known only if the counter has not changed.
    const bool pointerHere = pointerKnown_ && requestsSeen_ == VendorRequestsSent();
    // Reading on through a gap shorter than a piece costs no more than a seek.
    Piece* last = read_.empty() ? nullptr : &read_.back();
    const bool goOn = readAheadEnd_ && pointerHere && last && last->offset + last->bytes.size() == pointer_ &&
                      position_ >= last->offset && position_ < pointer_ + kMemPiece;
    const uint32_t from = goOn ? pointer_ : position_;
    uint32_t to = position_ + length;
    if (readAheadEnd_ > to) {
        // Rounds up to whole pieces: 3 wanted bytes become 62 and 70 become 124, cut at the
        // read-ahead end.
        const uint32_t pieces = (to - from + kMemPiece - 1) / kMemPiece;
        to = std::min<uint32_t>(readAheadEnd_, from + pieces * kMemPiece);
    }
    std::vector<uint8_t> bytes(to - from);
    int16_t r = 0;
    if (!pointerHere || pointer_ != from) r = device_.Seek(uint16_t(from));
    if (r == 0) r = device_.Read(bytes.data(), uint16_t(bytes.size()));
    // After a failure the pointer is unknown, which forces a seek next time.
    pointerKnown_ = r == 0;
    pointer_ = to;
    requestsSeen_ = VendorRequestsSent();
    if (r != 0) return r;
    if (goOn)
        last->bytes.insert(last->bytes.end(), bytes.begin(), bytes.end());
    else
        read_.push_back({from, std::move(bytes)});
    // Now succeeds from the piece just stored or extended, even if the request began in its older
    // part.
    Serve(data, length);
    position_ += length;
    return 0;
}
