/*
 * Builds the image for a trigger module and models its two devices, a one-byte port and a DAC. The
 * per-source blocks are filled in one pass over the sources, so entry i of each describes the same
 * source. The devices start from the port value and code that the image commands also carry, so
 * both agree before the first write.
 */
#include <sim/modules/trx_model.h>

#include <algorithm>
#include <memory>

namespace sim::trx {

namespace {

void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, static_cast<uint16_t>(x));
    put16(v, static_cast<uint16_t>(x >> 16));
}

}  // namespace

bool Port::write(std::span<const uint8_t> data) {
    if (data.size() != 1) return false;
    // The port opens on 0xFF followed directly by 0x07 and closes on 0xFF followed by 0xFE; a byte
    // in between breaks the sequence. The initial value does not count as a previous write, so the
    // 0xFF has to be written.
    const uint8_t before = written_.empty() ? 0 : written_.back();
    if (before == 0xFF && data[0] == 0x07) open_ = true;
    if (before == 0xFF && data[0] == 0xFE) open_ = false;
    value_ = data[0];
    written_.push_back(data[0]);
    return true;
}

bool Port::read(std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), value_);
    return true;
}

bool TriggerDac::write(std::span<const uint8_t> data) {
    // Takes just the form 08 7x xx; anything else fails and leaves the code and count alone. For
    // example, 08 7A BC sets the code 0xABC.
    if (data.size() != 3 || data[0] != 0x08 || (data[1] & 0xF0) != 0x70) return false;
    code_ = static_cast<uint16_t>((data[1] & 0x0F) << 8 | data[2]);
    ++writes_;
    return true;
}

// Returns the code high byte first without the command nibble, so 0xABC reads as 0A BC; further
// bytes are 0.
bool TriggerDac::read(std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), 0);
    if (out.size() > 0) out[0] = static_cast<uint8_t>(code_ >> 8);
    if (out.size() > 1) out[1] = static_cast<uint8_t>(code_);
    return true;
}

// Always 22 values, the count that writeImage gives the block. The number of sources appears four
// times, followed by the number of level points.
std::vector<uint8_t> constsPayload(const Content& c) {
    const auto n = static_cast<uint16_t>(c.sources.size());
    const auto points = static_cast<uint16_t>(c.levels.size());
    const uint16_t values[22] = {12, static_cast<uint16_t>(c.lowest), static_cast<uint16_t>(c.highest),
                                 static_cast<uint16_t>(c.step), 0, 1000, 10, 0, 1000, 10, 0, 1000, 10,
                                 1, n, n, n, n, points, 1, 1, 1};
    std::vector<uint8_t> p;
    for (uint16_t v : values) put16(p, v);
    return p;
}

void writeImage(ImageBuilder& builder, const Content& c) {
    std::vector<CommandEntry> commands = {{kPortAddress, {c.port}, "TrgSel"}};
    // The code is not masked here, so it must fit in 12 bits or it would spill into the nibble
    // that TriggerDac::write checks.
    if (c.levelCommand)
        commands.push_back({kDacAddress, {0x08, static_cast<uint8_t>(0x70 | (c.code >> 8)), static_cast<uint8_t>(c.code)}, "TrgLvl"});
    builder.commands(commands);

    TaggedBlock names{"TrigSelTxt", {}, static_cast<uint16_t>(c.sources.size())};
    TaggedBlock freqs{"TrigSelFrq", {}, names.count}, cmds{"TrigSelCmd", {}, names.count},
        uses{"TrigLvlVis", {}, names.count};
    for (const Source& s : c.sources) {
        // One length byte precedes each name, which limits names to 255 characters.
        names.payload.push_back(static_cast<uint8_t>(s.name.size()));
        names.payload.insert(names.payload.end(), s.name.begin(), s.name.end());
        put32(freqs.payload, s.frequency);
        put16(cmds.payload, static_cast<uint16_t>(s.command));
        put16(uses.payload, s.usesLevel ? 1 : 0);
    }
    // The names block is as long as the library reads: 16 bytes a source.
    names.payload.resize(std::max(names.payload.size(), 16 * c.sources.size()), 0);
    TaggedBlock levels{"TrgLvlCorr", {}, static_cast<uint16_t>(c.levels.size())};
    for (const LevelPoint& p : c.levels) {
        put16(levels.payload, static_cast<uint16_t>(p.mv));
        put16(levels.payload, p.code);
    }
    auto fourBytes = [](const char* tag) { return TaggedBlock{tag, {1, 2, 3, 4}, 1}; };

    std::vector<TaggedBlock> blocks;
    // The substitute keeps the block's place, so the number and order of the others stay the same.
    if (c.constsBlock) blocks.push_back({"UI_Consts", constsPayload(c), 22});
    else blocks.push_back(fourBytes("UI_Other"));
    blocks.push_back(fourBytes("DAC1_Ctrls"));
    blocks.push_back(names);
    blocks.push_back(freqs);
    blocks.push_back(cmds);
    blocks.push_back(uses);
    blocks.push_back(levels);
    blocks.push_back(fourBytes("PreAmpCorr"));
    blocks.push_back(fourBytes("PwrAmpCorr"));
    blocks.push_back(fourBytes("T_CtrlCorr"));
    for (int i = 0; i < c.extraBlocks; ++i) blocks.push_back(fourBytes("Spare"));
    builder.taggedBlocks(std::move(blocks));
}

ModuleFamily family(const Content& content) {
    return {
        [content](const Plugin&, ImageBuilder& b) { writeImage(b, content); },
        [content](const Plugin&) {
            return DeviceList{{kPortAddress, std::make_shared<Port>(content.port)},
                              {kDacAddress, std::make_shared<TriggerDac>(content.code)}};
        },
    };
}

}  // namespace sim::trx
