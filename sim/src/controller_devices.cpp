/*
 * Answers for I2C parts that hand out 16-bit words. A write selects an input, register or word,
 * and later reads return that selection high byte first through putWord(). Each write and read is
 * acknowledged, empty ones too.
 */
#include <sim/controller_devices.h>

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

void putWord(std::span<uint8_t> out, uint16_t w) {
    // A read longer than the register gives 0xFF behind it (the bus idles high).
    std::fill(out.begin(), out.end(), 0xFF);
    if (out.size() > 0) out[0] = static_cast<uint8_t>(w >> 8);
    if (out.size() > 1) out[1] = static_cast<uint8_t>(w);
}

}  // namespace

SupplyAdc::SupplyAdc(const std::array<uint8_t, kInputs>& controlBytes, const std::array<uint16_t, kInputs>& raw)
    : control_(controlBytes), raw_(raw) {}

bool SupplyAdc::write(std::span<const uint8_t> data) {
    if (data.empty()) return true;
    auto it = std::find(control_.begin(), control_.end(), data.back());
    // -1 marks a control byte that belongs to no input; reads then give 0xFFFF until a known byte
    // arrives.
    selected_ = it == control_.end() ? -1 : static_cast<int>(it - control_.begin());
    return true;
}

uint16_t SupplyAdc::reading(int input) const {
    return input == kLaserInput && !laserSupplyOn_ ? kSupplyOffReading : raw_.at(input);
}

bool SupplyAdc::read(std::span<uint8_t> out) {
    putWord(out, selected_ < 0 ? 0xFFFF : reading(selected_));
    return true;
}

bool TemperatureSensor::write(std::span<const uint8_t> data) {
    if (!data.empty()) pointer_ = data[0];
    return true;
}

bool TemperatureSensor::read(std::span<uint8_t> out) {
    putWord(out, pointer_ == 0 ? temperature_ : 0);
    return true;
}

void TemperatureSensor::setCelsius(double celsius) {
    const long steps = std::lround(celsius / 0.0625);
    // The 12-bit two's complement count sits in the upper bits: 25 degrees is 400 steps, 0x190,
    // stored as 0x1900; -1 degree is -16 steps, stored as 0xFF00.
    temperature_ = static_cast<uint16_t>(static_cast<uint16_t>(steps & 0x0FFF) << 4);
}

bool ControllerWordDevice::write(std::span<const uint8_t> data) {
    if (data.size() == 1) {
        if (data[0] == 0xF1) selected_ = 0;
        if (data[0] == 0xF2) selected_ = 1;
    } else if (data.size() >= 2) {
        // Longer writes are only recorded; reads keep returning words_.
        written_.push_back(static_cast<uint16_t>((data[0] << 8) | data[1]));
    }
    return true;
}

bool ControllerWordDevice::read(std::span<uint8_t> out) {
    putWord(out, words_[selected_]);
    return true;
}

}  // namespace sim
