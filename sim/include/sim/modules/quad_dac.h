// The quad DAC that several modules carry (the multi-laser driver, the temperature and bias
// module, the pulse-waveform module): one part, one model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <sim/i2c.h>

namespace sim {

// A write of three bytes, a channel selector (bit n selects channel n) and a word high byte
// first whose upper nibble is the command and whose lower 12 bits the value. Command 7 writes
// the selected channels and updates their outputs; other commands are taken and do nothing.
// Other lengths are not acknowledged.
class QuadDac final : public I2cDevice {
public:
    static constexpr int kChannels = 4;
    static constexpr uint8_t kWriteAndUpdate = 0x7;

    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;  // not acknowledged: the part has no read-back

    uint16_t output(int channel) const { return outputs_.at(channel); }
    size_t writes() const { return writes_; }

private:
    std::array<uint16_t, kChannels> outputs_{};
    size_t writes_ = 0;
};

}  // namespace sim
