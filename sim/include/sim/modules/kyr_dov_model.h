// The visible-UV (KYR) and visible-IR (DOV) lasers as the modules behave. The trigger
// controller at 0x18 takes three-byte settings [command, value high, value low] (0x30 divider,
// 0x31 trigger source, 0x32 trigger level); the pump controller at 0x26 answers register reads
// (write the register number, read its bytes, low byte first), takes the intensity as
// [0x05, low, high] and the fan switch as [0x03, low, high], which sets the fan PWM (0x08).
//
// The memory carries "UI_Consts" (twenty-three 16-bit numbers) and ten lists as tagged blocks,
// and the power-up commands of the three trigger settings and the intensity.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <sim/i2c.h>
#include <sim/image_builder.h>
#include <sim/module_family.h>

namespace sim::kyr_dov {

constexpr uint8_t kTriggerController = 0x18;
constexpr uint8_t kPump = 0x26;

class TriggerController final : public I2cDevice {
public:
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;
    // The last value of each command (0x30, 0x31, 0x32).
    std::map<uint8_t, uint16_t> values;
    std::vector<std::vector<uint8_t>> writes;
    bool refuse = false;  // acknowledges nothing
};

class PumpController final : public I2cDevice {
public:
    PumpController();
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;
    std::map<uint8_t, uint32_t> registers;  // readable registers
    uint16_t intensity = 0;
    std::vector<std::vector<uint8_t>> writes;
    bool refuse = false;

private:
    uint8_t pointer_ = 0;
};

// "UI_Consts" in the order of the block.
struct UiConsts {
    int16_t moduleConstant = 12;
    int16_t minLevel = -1000, maxLevel = 1000, levelStep = 50, levelSpan = 5000;
    int16_t minIntensity = 0, maxIntensity = 1000, intensityStep = 5;
    int16_t fanOff = 0, fanOn = 100;
    int16_t unused = 25;
    int16_t sourceTolerance = 5120, dividerTolerance = 4096;
    int16_t counts[10] = {2, 5, 5, 5, 5, 6, 6, 6, 6, 6};
};

TaggedBlock uiConstsBlock(const UiConsts& ui);

struct Content {
    UiConsts ui;
    std::vector<std::string> deviceType{"KYR 405 nm", "+FAN+CW"};
    std::vector<std::string> sources{"int. high", "int. low", "ext. rising", "ext. falling", "ext. NIM"};
    std::vector<int> sourceValues{0x1000, 0x4000, 0x7000, 0xA000, 0xD000};
    std::vector<int> dividerFlags{1, 1, 0, 0, 0};
    std::vector<int> levelFlags{0, 0, 1, 1, 1};
    std::vector<std::string> dividersHi{"80 MHz", "40 MHz", "20 MHz", "10 MHz", "5 MHz", "2.5 MHz"};
    std::vector<std::string> dividersLo{"1 MHz", "500 kHz", "250 kHz", "100 kHz", "50 kHz", "10 kHz"};
    std::vector<uint32_t> frequenciesHi{80000000, 40000000, 20000000, 10000000, 5000000, 2500000};
    std::vector<uint32_t> frequenciesLo{1000000, 500000, 250000, 100000, 50000, 10000};
    std::vector<int> dividerValues{0x0000, 0x2800, 0x5000, 0x7800, 0xA000, 0xC800};
    // Power-up values of the commands.
    uint16_t divider = 0x2800, source = 0x1000, level = 0x8000, intensity = 500;
};

std::vector<TaggedBlock> blocks(const Content& content);
// [0x30, divider] "TrDiv", [0x31, source] "TrSrc", [0x32, level] "TrLvl" for 0x18 (values
// high byte first) and [0x05, intensity] "Intens" for 0x26 (low byte first).
std::vector<CommandEntry> commands(const Content& content);

struct Setup {
    Content content;
    std::vector<TaggedBlock> blocks;
    std::vector<CommandEntry> commands;
};
Setup setupOf(Content content = {});
// The visible-IR laser's default: the visible-UV one's content with its own device type.
Content dovContent();

// The family of either type abbreviation ("KYR" or "DOV").
ModuleFamily family(Setup setup = setupOf());

}  // namespace sim::kyr_dov
