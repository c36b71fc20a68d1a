/*
 * Simulates a module with a 16-bit intensity DAC and a settings register that also reports the
 * head type. writeImage stores the start commands and an optional scale block, and family creates
 * the devices from the same Content, so both begin with equal values.
 */
#include <sim/modules/hdx_model.h>

#include <algorithm>
#include <memory>

namespace sim::hdx {

bool IntensityDac::write(std::span<const uint8_t> data) {
    if (data.size() != 2) return false;
    word_ = static_cast<uint16_t>(data[0] << 8 | data[1]);
    ++writes_;
    return true;
}

bool IntensityDac::read(std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), 0xFF);
    if (out.size() > 0) out[0] = static_cast<uint8_t>(word_ >> 8);
    if (out.size() > 1) out[1] = static_cast<uint8_t>(word_);
    return true;
}

TaggedBlock scaleBlock(const Scale& s) {
    TaggedBlock b{"PwScaleOff", {}, 6};
    // The order of this list is the block's layout. Each value goes out low byte first, the
    // opposite of the DAC word; -2 becomes FE FF.
    for (int16_t v : {s.dacBits, s.stepLo, s.stepHi, s.scaleZero, s.scaleEnd, s.stepsPerPercent}) {
        b.payload.push_back(static_cast<uint8_t>(v));
        b.payload.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    return b;
}

void writeImage(ImageBuilder& builder, const Content& c) {
    builder.commands({
        {kDacAddress, {static_cast<uint8_t>(c.dac >> 8), static_cast<uint8_t>(c.dac)}, "Intens"},
        {kSettingsAddress, {c.settings}, "Mode"},
    });
    std::vector<TaggedBlock> blocks;
    if (c.scale) blocks.push_back(scaleBlock(*c.scale));
    builder.taggedBlocks(std::move(blocks));
}

ModuleFamily family(const Content& content) {
    return {
        [content](const Plugin&, ImageBuilder& b) { writeImage(b, content); },
        [content](const Plugin&) {
            return DeviceList{{kDacAddress, std::make_shared<IntensityDac>(content.dac)},
                              {kSettingsAddress, std::make_shared<SettingsRegister>(content.settings, content.headType)}};
        },
        // Without a head on its connector the driver reports head type "none".
        [content](const DeviceList& devices, bool headPlugged) {
            // The cast yields null for the DAC, so only the settings register at its own address
            // gets the new head type.
            for (const auto& [address, device] : devices)
                if (auto* settings = dynamic_cast<SettingsRegister*>(device.get()); settings && address == kSettingsAddress)
                    settings->setHeadType(headPlugged ? content.headType : kHeadNone);
        },
    };
}

}  // namespace sim::hdx
