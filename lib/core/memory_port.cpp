/*
 * Serves seeks and reads from an image in memory, moving the position only on success and counting
 * failed calls too.
 */
#include "memory_port.h"

#include <algorithm>
#include <cstring>

#include "module_codes.h"

int16_t BufferMemoryPort::Seek(uint16_t offset) {
    ++seeks_;
    if (offset >= image_.size()) return err::kI2cAddress;
    pos_ = offset;
    return 0;
}

int16_t BufferMemoryPort::Read(uint8_t* data, uint16_t length) {
    ++reads_;
    // pos_ never passes the image size, so the subtraction cannot wrap.
    if (length > image_.size() - pos_) return err::kFramBlockRead;
    std::memcpy(data, image_.data() + pos_, length);
    pos_ += length;
    return 0;
}
