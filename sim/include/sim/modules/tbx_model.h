// The temperature and bias module TBX as the module behaves: one quad DAC at 0x1C whose
// channel 3 (selector 0x08) sets the temperature and channel 0 (selector 0x01) the bias
// voltage, and what its memory carries: one power-up command per channel and the blocks
// "UI_Consts" (nine numbers), "UserTCtrl" and "UserBCtrl" (calibration points: user value,
// DAC code).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <sim/image_builder.h>
#include <sim/module_family.h>
#include <sim/modules/quad_dac.h>

namespace sim::tbx {

constexpr uint8_t kDacAddress = 0x1C;
constexpr uint8_t kTemperatureSelector = 0x08;
constexpr uint8_t kBiasSelector = 0x01;
constexpr int kTemperatureChannel = 3;
constexpr int kBiasChannel = 0;

// The module's DAC is the same part as the multi-laser driver's.
using Dac = QuadDac;

struct Point {
    int16_t value;   // 0.1 degC or per mille
    uint16_t code;   // DAC code
};

struct Content {
    // UI_Consts: module constant, temperature min/max/resolution (0.1 degC), bias
    // min/max/resolution (per mille), then the point counts. pointCounts false: the counts
    // below are written as given instead of the tables' sizes.
    std::array<int16_t, 9> uiConsts = {12, 150, 550, 1, 0, 1000, 1, 0, 0};
    bool countsFromTables = true;
    bool withUiConsts = true;
    bool withTemperatureTable = true;
    bool withBiasTable = true;
    std::vector<Point> temperature = {{150, 0x100}, {550, 0xF00}};
    std::vector<Point> bias = {{0, 0x000}, {500, 0x600}, {1000, 0xFFF}};
    // Power-up codes of the two channels (command bits 0x7).
    uint16_t temperatureCode = 0x800;
    uint16_t biasCode = 0x600;
};

TaggedBlock pointsBlock(const char* tag, const std::vector<Point>& points);
// The module's commands ("TmpSet" for channel 3, "BiasSt" for channel 0) and tagged blocks.
void writeImage(ImageBuilder& builder, const Content& content);
// The family as a device registers it: the content above, the DAC with the power-up codes.
ModuleFamily family(const Content& content = {});

}  // namespace sim::tbx
