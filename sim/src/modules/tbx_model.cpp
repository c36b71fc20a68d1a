/*
 * Writes an image with two DAC commands and up to three blocks, and supplies the single DAC those
 * commands address. Table lengths can be copied into the constants block, so that it agrees with
 * the tables that follow it.
 */
#include <sim/modules/tbx_model.h>

#include <memory>

namespace sim::tbx {

namespace {

void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

// The code is cut to 12 bits below a fixed nibble of 7 and sent high byte first: 0x1234 becomes 72
// 34.
CommandEntry dacCommand(uint8_t selector, uint16_t code, const char* name) {
    const uint16_t word = static_cast<uint16_t>(0x7000 | (code & 0x0FFF));
    return {kDacAddress, {selector, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)}, name};
}

}  // namespace

TaggedBlock pointsBlock(const char* tag, const std::vector<Point>& points) {
    TaggedBlock b{tag, {}, static_cast<uint16_t>(points.size())};
    for (const Point& p : points) {
        put16(b.payload, static_cast<uint16_t>(p.value));
        put16(b.payload, p.code);
    }
    return b;
}

void writeImage(ImageBuilder& builder, const Content& c) {
    builder.commands({dacCommand(kTemperatureSelector, c.temperatureCode, "TmpSet"),
                      dacCommand(kBiasSelector, c.biasCode, "BiasSt")});
    std::vector<TaggedBlock> blocks;
    if (c.withUiConsts) {
        // Works on a copy, leaving the content untouched. Entries 7 and 8 take the table lengths
        // even when the tables themselves are left out.
        auto values = c.uiConsts;
        if (c.countsFromTables) {
            values[7] = static_cast<int16_t>(c.temperature.size());
            values[8] = static_cast<int16_t>(c.bias.size());
        }
        TaggedBlock ui{"UI_Consts", {}, static_cast<uint16_t>(values.size())};
        for (int16_t v : values) put16(ui.payload, static_cast<uint16_t>(v));
        blocks.push_back(ui);
    }
    if (c.withTemperatureTable) blocks.push_back(pointsBlock("UserTCtrl", c.temperature));
    if (c.withBiasTable) blocks.push_back(pointsBlock("UserBCtrl", c.bias));
    builder.taggedBlocks(std::move(blocks));
}

ModuleFamily family(const Content& content) {
    // Captured by value, so the content can be gone when the image is built.
    return {
        [content](const Plugin&, ImageBuilder& b) { writeImage(b, content); },
        [](const Plugin&) { return DeviceList{{kDacAddress, std::make_shared<Dac>()}}; },
    };
}

}  // namespace sim::tbx
