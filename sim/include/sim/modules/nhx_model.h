// The multi-laser driver NHX as the module behaves: two quad DACs (0x1A for emitters 1 and 2,
// 0x1C for emitters 3 and 4; per emitter a power channel and a delay channel), its settings
// register at 0x70, and what its memory carries: the power-up commands (the intensity byte
// that no device receives, the settings byte, one command per DAC channel) and the power
// tables, DAC values per intensity sample point for every emitter and mode.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <sim/i2c.h>
#include <sim/image_builder.h>
#include <sim/module_family.h>
#include <sim/modules/module_controller.h>
#include <sim/modules/quad_dac.h>

namespace sim::nhx {

constexpr uint8_t kDacA = 0x1A;
constexpr uint8_t kDacB = 0x1C;
constexpr uint8_t kSettingsAddress = 0x70;
constexpr uint8_t kHeadFailure = 0, kHeadLed = 1, kHeadLaser = 2;

// One DAC channel of the module and the tables that drive it.
struct Channel {
    uint8_t device;
    uint8_t selector;
    const char* name;        // its power-up command's name
    const char* pulsedTable;
    const char* continuousTable;
};
// The eight channels, in the order of the module's power-up list.
const std::array<Channel, 8>& channels();
// The thirteen table tags: sample points first.
const std::array<const char*, 13>& tableTags();

struct Content {
    bool pulsed = false;
    uint8_t headType = kHeadLaser;
    bool withHeader = true;                 // the "UserRadPwr" block
    std::vector<int16_t> samplePoints;      // per mille of full intensity
    std::map<std::string, std::vector<int16_t>> tables;  // tag -> DAC value per sample point
};
// Sample points 0, 250, 500, 750, 1000 with a table for every tag.
Content demoContent();

// The module's commands (intensity 0, every channel at its table's first value) and blocks.
void writeImage(ImageBuilder& builder, const Content& content);
ModuleFamily family(const Content& content = demoContent());

}  // namespace sim::nhx
