/*
 * Decodes three-byte writes, a channel mask and a 12-bit code below a command nibble, into
 * outputs; other commands only raise the write count, and reads fail.
 */
#include <sim/modules/quad_dac.h>

namespace sim {

bool QuadDac::write(std::span<const uint8_t> data) {
    if (data.size() != 3) return false;
    ++writes_;
    const uint16_t word = static_cast<uint16_t>(data[1] << 8 | data[2]);
    if ((word >> 12) != kWriteAndUpdate) return true;
    for (int ch = 0; ch < kChannels; ++ch)
        if (data[0] & (1 << ch)) outputs_[ch] = static_cast<uint16_t>(word & 0x0FFF);
    return true;
}

bool QuadDac::read(std::span<uint8_t>) { return false; }

}  // namespace sim
