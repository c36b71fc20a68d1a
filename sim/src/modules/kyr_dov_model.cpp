/*
 * Simulates a trigger controller and a pump controller, together with the image that configures
 * them. setupOf derives tagged blocks and start commands from a Content; family writes both to the
 * image and preloads the devices from the same Setup. Changes to a Content have to be made before
 * setupOf, because nothing derives the blocks and commands again later.
 */
#include <sim/modules/kyr_dov_model.h>

#include <algorithm>
#include <memory>

#include <sim/modules/ui_blocks.h>

namespace sim::kyr_dov {

namespace {

constexpr uint8_t kFanSwitch = 0x03;
constexpr uint8_t kIntensity = 0x05;
constexpr uint8_t kFanPwm = 0x08;

uint8_t widthOf(uint8_t reg) { return reg == 0x00 ? 4 : 2; }

}  // namespace

bool TriggerController::write(std::span<const uint8_t> data) {
    if (refuse || data.size() != 3 || data[0] < 0x30 || data[0] > 0x32) return false;
    writes.emplace_back(data.begin(), data.end());
    values[data[0]] = static_cast<uint16_t>(data[1] << 8 | data[2]);
    return true;
}

// The values written cannot be read back: a read gives only 0xFF and succeeds unless refuse is
// set.
bool TriggerController::read(std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), 0xFF);
    return !refuse;
}

// The entries made here decide which registers can be selected for reading. 0x03 and 0x05 are
// missing, so they can be written but not selected.
PumpController::PumpController() {
    registers[0x00] = 0x4B595201;  // identity
    for (uint8_t r : {0x01, 0x02, 0x06, 0x07, 0x08}) registers[r] = 0;
    for (uint8_t r = 0x10; r <= 0x1C; ++r) registers[r] = 0;
}

// One byte selects the register for later reads; three bytes write a value, low byte first, so 05
// 2C 01 sets the intensity to 300. Rejected writes are not logged.
bool PumpController::write(std::span<const uint8_t> data) {
    if (refuse || data.empty()) return false;
    if (data.size() == 1) {
        if (!registers.count(data[0])) return false;
        pointer_ = data[0];
        return true;
    }
    if (data.size() != 3) return false;
    const uint16_t value = static_cast<uint16_t>(data[1] | data[2] << 8);
    if (data[0] == kIntensity) {
        intensity = value;
    } else if (data[0] == kFanSwitch) {
        // The switch value lands in the PWM register, where a client can read it back.
        registers[kFanPwm] = value;
    } else {
        return false;
    }
    writes.emplace_back(data.begin(), data.end());
    return true;
}

bool PumpController::read(std::span<uint8_t> out) {
    if (refuse) return false;
    const uint32_t v = registers[pointer_];
    // Register 0x00 supplies four bytes and the others two; bytes past that width read as 0xFF.
    // pointer_ does not advance, so repeated reads return the same register.
    for (size_t i = 0; i < out.size(); ++i) out[i] = i < widthOf(pointer_) ? static_cast<uint8_t>(v >> (8 * i)) : 0xFF;
    return true;
}

TaggedBlock uiConstsBlock(const UiConsts& u) {
    std::vector<int> v{u.moduleConstant, u.minLevel, u.maxLevel, u.levelStep, u.levelSpan, u.minIntensity,
                       u.maxIntensity,   u.intensityStep, u.fanOff, u.fanOn, u.unused, u.sourceTolerance,
                       u.dividerTolerance};
    v.insert(v.end(), std::begin(u.counts), std::end(u.counts));
    return numbers16Block("UI_Consts", v);
}

std::vector<TaggedBlock> blocks(const Content& c) {
    return {uiConstsBlock(c.ui),
            packedTextBlock("TblDevTyp", c.deviceType),
            packedTextBlock("TrSrcTxt", c.sources),
            numbers16Block("TrSrcIdVal", c.sourceValues),
            numbers16Block("TrSrcDLVis", c.dividerFlags),
            numbers16Block("TrSrcTLVis", c.levelFlags),
            packedTextBlock("TrDivTxtHi", c.dividersHi),
            packedTextBlock("TrDivTxtLo", c.dividersLo),
            numbers32Block("TrDivFrqHi", c.frequenciesHi),
            numbers32Block("TrDivFrqLo", c.frequenciesLo),
            numbers16Block("TrDivIdVal", c.dividerValues)};
}

std::vector<CommandEntry> commands(const Content& c) {
    // The trigger controller takes the high byte first, the pump the low byte first. Each layout
    // must match the decoding in that device's write().
    auto hiLo = [](uint8_t command, uint16_t v) {
        return std::vector<uint8_t>{command, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    };
    return {{kTriggerController, hiLo(0x30, c.divider), "TrDiv"},
            {kTriggerController, hiLo(0x31, c.source), "TrSrc"},
            {kTriggerController, hiLo(0x32, c.level), "TrLvl"},
            {kPump, {kIntensity, static_cast<uint8_t>(c.intensity), static_cast<uint8_t>(c.intensity >> 8)}, "Intens"}};
}

Content dovContent() {
    Content c;
    c.deviceType = {"DOV 785 nm", "+FAN+CW"};
    return c;
}

Setup setupOf(Content content) {
    Setup s{std::move(content), {}, {}};
    // Both calls use s.content because the parameter has already been moved from.
    s.blocks = blocks(s.content);
    s.commands = commands(s.content);
    return s;
}

ModuleFamily family(Setup setup) {
    return {
        [setup](const Plugin&, ImageBuilder& b) { b.commands(setup.commands).taggedBlocks(setup.blocks); },
        [setup](const Plugin&) {
            auto trigger = std::make_shared<TriggerController>();
            // Values are set directly instead of through write(), so the writes log starts empty
            // and holds only what the client sends.
            for (const auto& e : setup.commands)
                if (e.device == kTriggerController && e.data.size() == 3)
                    trigger->values[e.data[0]] = static_cast<uint16_t>(e.data[1] << 8 | e.data[2]);
            auto pump = std::make_shared<PumpController>();
            // Taken from the content, so editing setup.commands alone changes the trigger's start
            // values but not this one.
            pump->intensity = setup.content.intensity;
            return DeviceList{{kTriggerController, trigger}, {kPump, pump}};
        },
    };
}

}  // namespace sim::kyr_dov
