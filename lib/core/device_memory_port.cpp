#include "memory_port.h"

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
