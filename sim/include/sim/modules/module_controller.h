// The settings register of the laser-driver modules' own microcontroller (I2C 0x70): one byte
// written, the same byte read back with bits 5..6 replaced by the type of head the module
// senses on its head connector.
#pragma once

#include <cstdint>
#include <span>

#include <sim/i2c.h>

namespace sim {

class SettingsRegister final : public I2cDevice {
public:
    static constexpr uint8_t kHeadTypeMask = 0x60;

    SettingsRegister(uint8_t settings, uint8_t headType) : settings_(settings) { setHeadType(headType); }
    // Exactly one byte; anything else is not acknowledged.
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;

    uint8_t settings() const { return settings_; }
    size_t writes() const { return writes_; }
    // 0..3; the module reports it in bits 5..6.
    void setHeadType(uint8_t type) { headType_ = static_cast<uint8_t>(type & 3); }
    uint8_t headType() const { return headType_; }

private:
    uint8_t settings_;
    uint8_t headType_ = 0;
    size_t writes_ = 0;
};

}  // namespace sim
