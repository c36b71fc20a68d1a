/*
 * Models a module with four emitters, driven by two DACs with four outputs each, and a settings
 * register. channels() ties each output to its calibration tables, demoContent fills such tables,
 * and writeImage turns them into start commands and tagged blocks. Names in channels(),
 * tableTags() and the content have to match, since a missing table gives a start value of 0 and no
 * block, not an error.
 */
#include <sim/modules/nhx_model.h>

#include <algorithm>
#include <memory>

namespace sim::nhx {

// The selector has one bit per output, and the delay outputs run in reverse: 4 is Dly2 and 8 is
// Dly1. Delays name the same table for both modes.
const std::array<Channel, 8>& channels() {
    static const std::array<Channel, 8> k = {{
        {kDacA, 1, "Pwr1", "PulsPower1", "ContPower1"},
        {kDacA, 2, "Pwr2", "PulsPower2", "ContPower2"},
        {kDacA, 4, "Dly2", "PulsDelay2", "PulsDelay2"},
        {kDacA, 8, "Dly1", "PulsDelay1", "PulsDelay1"},
        {kDacB, 1, "Pwr3", "PulsPower3", "ContPower3"},
        {kDacB, 2, "Pwr4", "PulsPower4", "ContPower4"},
        {kDacB, 4, "Dly4", "PulsDelay4", "PulsDelay4"},
        {kDacB, 8, "Dly3", "PulsDelay3", "PulsDelay3"},
    }};
    return k;
}

// RadSmplPts must stay first, because writeImage skips the first entry and writes the sample
// points separately.
const std::array<const char*, 13>& tableTags() {
    static const std::array<const char*, 13> k = {
        "RadSmplPts", "PulsPower1", "PulsDelay1", "PulsPower2", "PulsDelay2", "PulsPower3", "PulsDelay3",
        "PulsPower4", "PulsDelay4", "ContPower1", "ContPower2", "ContPower3", "ContPower4"};
    return k;
}

Content demoContent() {
    Content c;
    c.samplePoints = {0, 250, 500, 750, 1000};
    for (int e = 1; e <= 4; ++e) {
        const std::string n = std::to_string(e);
        // Emitters differ a little; continuous operation needs about half the current.
        const int16_t top = static_cast<int16_t>(3900 + 50 * e);
        // Five values, one per sample point. Emitter 1 has a top of 3950, giving 0, 790, 1580,
        // 2765 and 3950.
        c.tables["PulsPower" + n] = {0, static_cast<int16_t>(top / 5), static_cast<int16_t>(top * 2 / 5),
                                     static_cast<int16_t>(top * 7 / 10), top};
        c.tables["ContPower" + n] = {0, static_cast<int16_t>(top / 10), static_cast<int16_t>(top / 5),
                                     static_cast<int16_t>(top * 7 / 20), static_cast<int16_t>(top / 2)};
        const int16_t delay = static_cast<int16_t>(1100 + 100 * e);
        c.tables["PulsDelay" + n] = {delay, static_cast<int16_t>(delay + 10), static_cast<int16_t>(delay + 20),
                                     static_cast<int16_t>(delay + 30), static_cast<int16_t>(delay + 40)};
    }
    return c;
}

namespace {

TaggedBlock wordsBlock(const std::string& tag, const std::vector<int16_t>& values) {
    // The count is in values, not bytes, so five values give a count of 5 and ten payload bytes.
    TaggedBlock b{tag, {}, static_cast<uint16_t>(values.size())};
    for (int16_t v : values) {
        b.payload.push_back(static_cast<uint8_t>(v));
        b.payload.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    return b;
}

uint16_t firstValue(const Content& c, const char* tag) {
    auto it = c.tables.find(tag);
    // Only the low 12 bits are kept, so the value cannot disturb the upper four bits that
    // writeImage adds.
    return it == c.tables.end() || it->second.empty() ? 0 : static_cast<uint16_t>(it->second.front() & 0x0FFF);
}

}  // namespace

void writeImage(ImageBuilder& builder, const Content& c) {
    std::vector<CommandEntry> list = {
        {0x00, {0}, "Intens"},
        {kSettingsAddress, {static_cast<uint8_t>(c.pulsed ? 0xD7 : 0x57)}, "Mode"},
    };
    for (const Channel& ch : channels()) {
        // The first table entry is the one for the lowest sample point, so demo power outputs
        // start at 0x7000. The demo delay 1200 of emitter 1 is 0x4B0 and gives 0x74B0.
        const uint16_t word = static_cast<uint16_t>(0x7000 | firstValue(c, c.pulsed ? ch.pulsedTable : ch.continuousTable));
        list.push_back({ch.device, {ch.selector, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)}, ch.name});
    }
    builder.commands(std::move(list));

    std::vector<TaggedBlock> blocks;
    if (c.withHeader) {
        // DAC bits, lowest and highest sample point, steps per percent, number of sample points.
        const auto n = static_cast<int16_t>(c.samplePoints.size());
        blocks.push_back(wordsBlock("UserRadPwr", {12, 0, 1000, 10, n}));
    }
    if (!c.samplePoints.empty()) blocks.push_back(wordsBlock("RadSmplPts", c.samplePoints));
    for (const char* tag : std::span(tableTags()).subspan(1))
        if (auto it = c.tables.find(tag); it != c.tables.end()) blocks.push_back(wordsBlock(tag, it->second));
    builder.taggedBlocks(std::move(blocks));
}

ModuleFamily family(const Content& content) {
    return {
        [content](const Plugin&, ImageBuilder& b) { writeImage(b, content); },
        [content](const Plugin&) {
            // The DACs start without the image's commands. The register is preset with the same
            // mode byte that writeImage stores, so the two expressions must change together.
            return DeviceList{
                {kDacA, std::make_shared<QuadDac>()},
                {kDacB, std::make_shared<QuadDac>()},
                {kSettingsAddress,
                 std::make_shared<SettingsRegister>(static_cast<uint8_t>(content.pulsed ? 0xD7 : 0x57), content.headType)}};
        },
    };
}

}  // namespace sim::nhx
