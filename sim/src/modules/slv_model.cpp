/*
 * Models a device as a set of byte registers and builds the matching image from a Content. One
 * table decides which registers exist, how wide they are and whether a write may change them; the
 * image commands take their widths from it too. A one-byte write selects the register that later
 * reads return, and a longer one stores a setting and restarts the busy countdown seen through the
 * status register. The family seeds a fresh register file from the same content that fills the
 * image.
 */
#include <sim/modules/slv_model.h>

#include <algorithm>
#include <memory>

#include <sim/modules/ui_blocks.h>

namespace sim::slv {

namespace {

struct RegisterInfo {
    uint8_t reg;
    uint8_t width;
    bool writable;
};

constexpr RegisterInfo kRegisters[] = {
    {0x00, 6, false}, {0x01, 4, false}, {0x02, 1, true},  {0x03, 2, false}, {0x04, 4, false},
    {0x05, 2, false}, {0x06, 2, true},  {0x07, 2, true},  {0x08, 2, false}, {0x09, 5, false},
    {0x11, 1, true},  {0x12, 1, true},  {0x13, 2, true},  {0x14, 2, true},  {0x15, 4, true},
    {0x16, 1, true},  {0x21, 2, true},  {0x22, 2, true},  {0x23, 2, true},  {0x24, 1, true},
    {0x25, 1, true},  {0x26, 1, true},  {0x31, 1, true},  {0x32, 1, true},  {0x33, 2, true},
    {0x40, 2, true},  {0x41, 2, true},  {0x42, 2, true},  {0x43, 2, true},  {0x44, 2, true},
    {0x45, 2, true},  {0x46, 2, true},  {0x60, 2, true},  {0x61, 2, true},  {0x62, 2, true},
    {0x63, 1, true},  {0x64, 2, true},  {0x65, 1, true},  {0x66, 2, true},
};

const RegisterInfo* info(uint8_t reg) {
    for (const auto& r : kRegisters)
        if (r.reg == reg) return &r;
    return nullptr;
}

// Low byte first. The width may be at most 4, since shifting a 32-bit value by 32 or more is
// undefined; wider registers are filled with setBytes.
std::vector<uint8_t> bytesOf(uint32_t value, size_t width) {
    std::vector<uint8_t> b;
    for (size_t i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return b;
}

}  // namespace

uint8_t registerWidth(uint8_t reg) {
    const RegisterInfo* r = info(reg);
    return r ? r->width : 0;
}

RegisterFile::RegisterFile() {
    for (const auto& r : kRegisters) registers_[r.reg] = std::vector<uint8_t>(r.width, 0);
    registers_[kFwStatus] = {kReadyBit, 0};
}

// A setting must carry the register number plus exactly its width, so register 0x15 with width 4
// takes 5 bytes. It leaves the read pointer where it was.
bool RegisterFile::write(std::span<const uint8_t> data) {
    if (data.empty()) return false;
    const RegisterInfo* r = info(data[0]);
    if (!r) return false;
    if (data.size() == 1) {
        pointer_ = data[0];
        return true;
    }
    if (!r->writable || data.size() != 1u + r->width) return false;
    settings.emplace_back(data.begin(), data.end());
    // A stuck register accepts and logs the setting and goes busy, yet keeps its old value.
    if (!stuck.count(r->reg)) registers_[r->reg].assign(data.begin() + 1, data.end());
    busyLeft_ = busyReads;
    return true;
}

bool RegisterFile::read(std::span<uint8_t> out) {
    std::vector<uint8_t> bytes = registers_[pointer_];
    if (pointer_ == kFwStatus) {
        ++statusReads;
        // A negative busyReads means never ready. Otherwise it is the number of status reads after
        // a setting that lack the ready bit: with 2, the third read shows it again. Reads of other
        // registers do not count down.
        const bool busy = busyReads < 0 || busyLeft_ > 0;
        if (busyLeft_ > 0) --busyLeft_;
        // Changes the local copy only; the stored status keeps its own bit.
        bytes[0] = busy ? static_cast<uint8_t>(bytes[0] & ~kReadyBit) : static_cast<uint8_t>(bytes[0] | kReadyBit);
    }
    // Reading beyond the register's width gives 0xFF and does not run on into the next register.
    for (size_t i = 0; i < out.size(); ++i) out[i] = i < bytes.size() ? bytes[i] : 0xFF;
    return true;
}

uint32_t RegisterFile::value(uint8_t reg) const {
    auto it = registers_.find(reg);
    if (it == registers_.end()) return 0;
    uint32_t v = 0;
    // Starts at the highest byte used, so {0x34, 0x12} gives 0x1234. Registers wider than 4 bytes
    // yield their low four.
    for (size_t i = std::min<size_t>(it->second.size(), 4); i > 0; --i) v = v << 8 | it->second[i - 1];
    return v;
}

// Skips the checks, the settings log and the busy countdown of write, so read-only registers can
// be preset as well. An unknown register has width 0 and ends up empty.
void RegisterFile::set(uint8_t reg, uint32_t value) { registers_[reg] = bytesOf(value, registerWidth(reg)); }

void RegisterFile::setBytes(uint8_t reg, std::vector<uint8_t> bytes) { registers_[reg] = std::move(bytes); }

TaggedBlock uiConstsBlock(const UiConsts& u) {
    std::vector<int> v{u.wavelengthCount, u.maxFrequencyCode, u.minFrequencyCode, u.maxOnTimeMs, u.minOnTimeNs,
                       u.maxOffFactor,    u.minOffFactor,     u.maxLevel,         u.minLevel,    u.levelResolution};
    v.insert(v.end(), std::begin(u.counts), std::end(u.counts));
    return numbers16Block("UI_Consts", v);
}

std::vector<TaggedBlock> blocks(const Content& c) {
    return {uiConstsBlock(c.ui),
            numbers16Block("WL_List", c.wavelengths),
            packedTextBlock("OpModTxts", c.modes),
            numbers16Block("OpModCmds", c.modeCommands),
            packedTextBlock("TrSrcTxts", c.sources),
            numbers16Block("TrSrcCmds", c.sourceCommands),
            numbers16Block("TrFreqVis", c.frequencyFlags),
            numbers16Block("TrLevlVis", c.levelFlags)};
}

std::vector<CommandEntry> commands(const Content& c) {
    const std::pair<uint8_t, const char*> named[] = {{0x11, "OpMode"}, {0x02, "WlSel"}, {0x12, "TrSrc"},
                                                     {0x13, "Freq"},   {0x14, "TrLvl"}, {0x15, "GOnT"},
                                                     {0x16, "GOff"},   {0x21, "Int1"},  {0x22, "Int2"},
                                                     {0x23, "Int3"}};
    std::vector<CommandEntry> list;
    for (auto [reg, name] : named) {
        // A register the content does not mention is written as zeros of its full width, so each
        // entry has the length that RegisterFile::write demands.
        auto it = c.registers.find(reg);
        std::vector<uint8_t> data{reg};
        const auto value = bytesOf(it == c.registers.end() ? 0 : it->second, registerWidth(reg));
        data.insert(data.end(), value.begin(), value.end());
        list.push_back({kRegisterFile, data, name});
    }
    return list;
}

Setup setupOf(Content content) {
    // The content is moved first, so the blocks and commands must be built from s.content; the
    // parameter is left moved-from.
    Setup s{std::move(content), {}, {}};
    s.blocks = blocks(s.content);
    s.commands = commands(s.content);
    return s;
}

ModuleFamily family(Setup setup) {
    return {
        [setup](const Plugin&, ImageBuilder& b) {
            b.label(setup.content.label).commands(setup.commands).taggedBlocks(setup.blocks);
        },
        [setup](const Plugin&) {
            auto file = std::make_shared<RegisterFile>();
            for (auto [reg, value] : setup.content.registers) file->set(reg, value);
            // Set after the loop, so the id and firmware bytes win over any values for 0x00 and
            // 0x01 among the registers.
            file->setBytes(0x00, setup.content.id);
            file->setBytes(0x01, setup.content.firmware);
            return DeviceList{{kRegisterFile, file}};
        },
    };
}

}  // namespace sim::slv
