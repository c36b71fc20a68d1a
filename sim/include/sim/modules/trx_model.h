// The seed module TRX as the module behaves: a one-byte port at 0x7E whose value selects the
// trigger source (and whose sequences 0xFF 0x07 / 0xFF 0xFE open and close the memory's write
// protection), a trigger-level DAC at 0x18 taking 0x08, 0x70 | code high nibble, code low byte,
// and its memory: one power-up command for each, and ten tagged blocks ("UI_Consts" and the
// nine lists of sources and tables).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <sim/i2c.h>
#include <sim/image_builder.h>
#include <sim/module_family.h>

namespace sim::trx {

constexpr uint8_t kPortAddress = 0x7E;
constexpr uint8_t kDacAddress = 0x18;

class Port final : public I2cDevice {
public:
    explicit Port(uint8_t value) : value_(value) {}
    // One byte; anything else is not acknowledged.
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;
    uint8_t value() const { return value_; }
    bool memoryOpen() const { return open_; }
    const std::vector<uint8_t>& written() const { return written_; }

private:
    uint8_t value_;
    bool open_ = false;
    std::vector<uint8_t> written_;
};

class TriggerDac final : public I2cDevice {
public:
    explicit TriggerDac(uint16_t code) : code_(code) {}
    // Exactly 0x08, 0x7h, ll; anything else is not acknowledged.
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;
    uint16_t code() const { return code_; }
    size_t writes() const { return writes_; }

private:
    uint16_t code_;
    size_t writes_ = 0;
};

struct Source {
    std::string name;
    uint32_t frequency;
    int16_t command;   // the port value
    bool usesLevel;
};

struct LevelPoint {
    int16_t mv;
    uint16_t code;
};

struct Content {
    int16_t lowest = -5000, highest = 5000, step = 50;
    std::vector<Source> sources = {
        {"internal 80 MHz", 80000000, 0x01, false},
        {"ext. rising", 0, 0x02, true},
        {"ext. falling", 0, 0x04, true},
    };
    std::vector<LevelPoint> levels = {{-5000, 0}, {5000, 4000}};
    uint8_t port = 0x01;          // power-up port value
    uint16_t code = 2000;         // power-up DAC code
    bool levelCommand = true;     // the power-up list carries the DAC command
    bool constsBlock = true;      // "UI_Consts" present
    int extraBlocks = 0;          // blocks beyond the ten (a directory of another size)
};

// The 44 bytes of "UI_Consts" as the content gives them (counts of the lists included).
std::vector<uint8_t> constsPayload(const Content& content);
void writeImage(ImageBuilder& builder, const Content& content);
ModuleFamily family(const Content& content = {});

}  // namespace sim::trx
