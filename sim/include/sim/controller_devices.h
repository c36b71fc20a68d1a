// The devices on the controller module's bus besides its memory: the supply-monitor ADC
// (0x50), the temperature sensor (0x90) and the word device 0xB0.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <sim/i2c.h>

namespace sim {

// Supply-monitor ADC: a one-byte write selects an input by its control byte; a read returns
// the conversion of that input, high byte first, the 12-bit result in bits 4..15. A control
// byte that names no input reads 0xFFFF (a failed conversion). Input 5 watches the laser
// supply, which the controller switches off while the laser is locked.
class SupplyAdc final : public I2cDevice {
public:
    static constexpr int kInputs = 8;
    static constexpr int kLaserInput = 5;
    static constexpr uint16_t kSupplyOffReading = 0x0040;
    SupplyAdc(const std::array<uint8_t, kInputs>& controlBytes, const std::array<uint16_t, kInputs>& raw);
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;

    void setRaw(int input, uint16_t raw) { raw_.at(input) = raw; }
    uint16_t raw(int input) const { return raw_.at(input); }
    uint8_t controlByte(int input) const { return control_.at(input); }
    // What input `input` reads now (raw, or the off reading of a switched-off laser supply).
    uint16_t reading(int input) const;
    void setLaserSupply(bool on) { laserSupplyOn_ = on; }

private:
    std::array<uint8_t, kInputs> control_;
    std::array<uint16_t, kInputs> raw_;
    int selected_ = -1;
    bool laserSupplyOn_ = true;
};

// Temperature sensor: the first written byte selects a register; register 0 reads the
// temperature high byte first, two's complement in bits 4..15, 0.0625 degrees a step.
// Other registers read 0.
class TemperatureSensor final : public I2cDevice {
public:
    explicit TemperatureSensor(double celsius = 25.0) { setCelsius(celsius); }
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;
    void setCelsius(double celsius);

private:
    uint16_t temperature_ = 0;
    uint8_t pointer_ = 0;
};

// Device 0xB0 of the controller: the command byte 0xF1 or 0xF2 selects word A or word B,
// which the next read returns high byte first. Two-byte writes are words sent to the device;
// they are kept in order (what they do inside the controller is not modelled).
class ControllerWordDevice final : public I2cDevice {
public:
    ControllerWordDevice(uint16_t wordA, uint16_t wordB) : words_{wordA, wordB} {}
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;
    uint16_t word(int i) const { return words_.at(i); }
    const std::vector<uint16_t>& writtenWords() const { return written_; }

private:
    std::array<uint16_t, 2> words_;
    int selected_ = 0;
    std::vector<uint16_t> written_;
};

}  // namespace sim
