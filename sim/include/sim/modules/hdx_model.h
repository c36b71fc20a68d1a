// The laser-head driver HDX as the module behaves: its intensity DAC at 0x18, its settings
// register at 0x70 (frequency/trigger mode in bits 0..2, pulsed mode in bit 7, head type read
// back in bits 5..6: "none" while no head is plugged in), and what its memory carries: one power-up command for each of the two
// devices and the scale block "PwScaleOff". The laser head behind it is a memory of its own at
// 0xAE on the same bus segment (the device places it; see sim::ModuleDescription::head).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <sim/i2c.h>
#include <sim/image_builder.h>
#include <sim/module_family.h>
#include <sim/modules/module_controller.h>

namespace sim::hdx {

constexpr uint8_t kDacAddress = 0x18;
constexpr uint8_t kSettingsAddress = 0x70;

// Head types the settings register reports.
constexpr uint8_t kHeadFailure = 0, kHeadLed = 1, kHeadLaser = 2, kHeadNone = 3;

// Laser-head memory: the reference value, the byte the driver writes the head's intensity to,
// the head block sealed by a CRC-16 with start value 0 behind its 32 bytes, and its copy.
constexpr uint16_t kHeadIntensity = 0x05F0;
constexpr uint16_t kHeadReference = 0x05F1;
constexpr uint16_t kHeadBlock = 0x05DE;
constexpr uint16_t kHeadBlockData = 0x20;
constexpr uint16_t kHeadBlockCopy = 0x0BDE;

// The intensity DAC: a write of two bytes (the DAC word, most significant first) sets the
// output; a read returns the word. Other lengths are not acknowledged.
class IntensityDac final : public I2cDevice {
public:
    explicit IntensityDac(uint16_t word = 0, int bits = 12) : word_(word), bits_(bits) {}
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;

    uint16_t word() const { return word_; }                 // as last written
    uint16_t output() const { return static_cast<uint16_t>(word_ & ((1u << bits_) - 1)); }
    size_t writes() const { return writes_; }

private:
    uint16_t word_;
    int bits_;
    size_t writes_ = 0;
};

// The six numbers of "PwScaleOff" (int16 each, low byte first in the payload).
struct Scale {
    int16_t dacBits = 12;
    int16_t stepLo = 0;
    int16_t stepHi = 1000;
    int16_t scaleZero = 0;
    int16_t scaleEnd = 1000;
    int16_t stepsPerPercent = 10;
};

struct Content {
    uint16_t dac = 0;              // power-up DAC word
    uint8_t settings = 0x78;       // power-up settings byte: 80 MHz, continuous
    std::optional<Scale> scale = Scale{};  // none: the memory has no scale block
    uint8_t headType = kHeadLaser;  // what the module senses with a head plugged in; none without
};

TaggedBlock scaleBlock(const Scale& scale);
// The module's commands and tagged blocks.
void writeImage(ImageBuilder& builder, const Content& content);
// The family as the device registers it: the content above, a 12-bit DAC.
ModuleFamily family(const Content& content = {});

}  // namespace sim::hdx
