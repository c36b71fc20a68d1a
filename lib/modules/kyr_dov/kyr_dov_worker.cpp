/*
 * Reads and changes the trigger, intensity and fan settings of a laser module. Each worker first
 * calls Begin, which loads the module's constants and choice lists and finds its map entry.
 * Trigger and intensity live as commands in the module's cached command list: getters search that
 * list and translate the bytes through the constants, setters put changed copies of the commands
 * into a WriteSet. Fan and pump registers bypass the list and go over I2C, after the module has
 * been selected. In the trigger calls -1 stands for "none" or "leave as it is".
 */
#include "kyr_dov_worker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include "core/byte_order.h"
#include "core/error_codes.h"
#include "core/memory_port.h"
#include "core/vendor_requests.h"
#include "modules/family_write.h"

namespace kyr_dov {

namespace {

constexpr uint8_t kModuleMemory = 0xAC;

using ui_lists::Form;
// Each row gives a list's tag, the size of one element and its form. The text sizes are also the
// lengths that the workers copy to their callers.
constexpr ui_lists::ListSpec kLists[] = {
    {"TblDevTyp", kDeviceTypeSize, Form::kTexts},    {"TrSrcTxt", kTriggerTextSize, Form::kTexts},
    {"TrSrcIdVal", 2, Form::kNumbers},               {"TrSrcDLVis", 2, Form::kNumbers},
    {"TrSrcTLVis", 2, Form::kNumbers},               {"TrDivTxtHi", kTriggerTextSize, Form::kTexts},
    {"TrDivTxtLo", kTriggerTextSize, Form::kTexts},  {"TrDivFrqHi", 4, Form::kNumbers},
    {"TrDivFrqLo", 4, Form::kNumbers},               {"TrDivIdVal", 2, Form::kNumbers},
};
constexpr ui_lists::Layout kLayout{11, kUiConstsSize, 0x1A, kLists};

constexpr const char* kStateNames[8] = {"Pump On",     "Pump Power Hi",   "Pump Oven OT", "Pump Locked",
                                        "Pump MC Lock", "Pump MC SetLock", "Pump Control", "Wait"};

// The pump registers that answer a read, with their widths.
uint8_t PumpRegisterWidth(uint8_t reg) {
    // A width of 0 marks a register that must not be read, such as 0x03 to 0x05 or 0x09 to 0x0F;
    // KYR_DOV_ReadPumpRegister refuses it before any bus transfer.
    if (reg == kRegIdentity) return 4;
    const bool readable = reg == 0x01 || reg == 0x02 || (reg >= 0x06 && reg <= 0x08) || (reg >= 0x10 && reg <= 0x1C);
    return readable ? 2 : 0;
}

// The first cached command for device whose first data byte is first and which carries a
// 16-bit value behind it; -1 when there is none.
int FindSetting(const map::Module& mod, uint8_t device, uint8_t first, size_t from = 0) {
    const auto& list = mod.cmds.current;
    // The length check comes before data[0] is compared and lets callers use bytes 1 and 2 without
    // checking again.
    for (size_t k = from; k < list.size(); ++k)
        if (list[k].device == device && list[k].dataLength >= 3 && list[k].data[0] == first) return int(k);
    return -1;
}

// Trigger commands carry their value high byte first, while the intensity command is low byte
// first. The entry must have at least three data bytes.
uint16_t BigEndianValue(const cmdlist::PowerUpEntry& e) { return byte_order::U16Be(e.data + 1); }

// The command's bytes with the value in bytes 1 and 2 (the rest of the command as it is).
std::vector<uint8_t> WithValue(const cmdlist::PowerUpEntry& e, uint8_t b1, uint8_t b2) {
    // Works on a copy, so the cached command stays unchanged here. The caller picks the byte
    // order: 750 (0x02EE) is passed as 0xEE, 0x02 for the intensity, but a trigger value has its
    // high byte first.
    std::vector<uint8_t> data(e.data, e.data + e.dataLength);
    data[1] = b1;
    data[2] = b2;
    return data;
}

const char* Options(const Consts& c) { return c.lists.text(kDeviceTypes, 1); }
// The options are the second text of the device type list, and an option counts as present when
// its tag occurs anywhere in it.
bool HasFan(const Consts& c) { return std::strstr(Options(c), "+FAN") != nullptr; }

// What a worker needs after loading. A non-zero code must be returned before mod or c is used.
struct Loaded {
    int16_t code;
    map::Module* mod;
    Consts* c;
};

Loaded Begin(int dev, int m) {
    Consts* c = nullptr;
    const int16_t r = KYR_DOV_ReadUIConsts(dev, m, &c);
    return {r, map::ModuleAt(dev, m), c};
}

// The first index of a value list within tolerance of v; -1 for none.
int MatchValue(const ui_lists::Lists& lists, size_t list, int v, int tolerance, bool floorAtZero) {
    // Where the windows of two values overlap, the lower index wins. With value 100 and tolerance
    // 5, readings from 95 to 105 match; with floorAtZero, value 3 and tolerance 5 give the window
    // 0 to 8.
    for (int i = 0; i < lists.count(list); ++i) {
        const int value = int(lists.number(list, i));
        const int low = floorAtZero ? std::max(0, value - tolerance) : value - tolerance;
        if (low <= v && v <= value + tolerance) return i;
    }
    return -1;
}

}  // namespace

UiConsts DecodeUiConsts(const uint8_t raw[kUiConstsSize]) {
    // Fields are signed 16-bit little-endian, so the bytes 18 FC give -1000. The results fill
    // UiConsts by position: the order of the offsets must follow the order of its members. Offset
    // 0x14 is not decoded.
    auto at = [raw](size_t offset) { return int(byte_order::S16Le(raw + offset)); };
    return UiConsts{at(0x02), at(0x04), at(0x06), at(0x08), at(0x0A), at(0x0C),
                    at(0x0E), at(0x10), at(0x12), at(0x16), at(0x18)};
}

int16_t KYR_DOV_ReadUIConsts(int dev, int m, Consts** consts) {
    // The shared reader is given the module memory's address and the layout; the callback adds
    // just the fixed constants of this family.
    return ui_lists::ReadRecord(dev, m, kModuleMemory, kLayout, kNoConstants, consts,
                                [](const uint8_t* raw, Consts& c) { c.ui = DecodeUiConsts(raw); });
}

// Turns millivolts into a 16-bit code centred on 0x8000, with levelSpan covering all 65536 codes.
// The level is first rounded to a whole number of steps. With step 10 and span 5000, 100 mV is 10
// steps, 10 * 65536 / 5000 * 10 rounds to 1311, and the code is 0x851F; -100 mV gives 0x7AE1.
bool LevelCode(const UiConsts& ui, int mv, uint16_t* code) {
    if (ui.levelStep <= 0 || ui.levelSpan <= 0) return false;
    const float steps = std::trunc(float(std::abs(mv)) / float(ui.levelStep) + 0.5f);
    const float c = std::trunc(float(ui.levelStep) * 65536.0f / float(ui.levelSpan) * steps + 0.5f);
    // The distance from the centre must fit in 15 bits. With a span of 5000, 2500 mV would need
    // 32768 and is refused.
    if (c > 0x7FFF) return false;
    const int offset = mv < 0 ? -int(c) : int(c);
    *code = uint16_t(0x8000 + offset);
    return true;
}

// The inverse of LevelCode, rounding to the nearest step: with step 10 and span 5000, code 0x851F
// is 1311 above the centre, about 100.02 mV, and becomes 100.
bool LevelOfCode(const UiConsts& ui, uint16_t code, int* mv) {
    if (ui.levelStep <= 0 || ui.levelSpan <= 0) return false;
    const int distance = std::abs(int(code) - 0x8000);
    const float steps = std::trunc(float(distance) * float(ui.levelSpan) / 65536.0f / float(ui.levelStep) + 0.5f);
    const int level = int(steps) * ui.levelStep;
    *mv = code < 0x8000 ? -level : level;
    return true;
}

int16_t KYR_DOV_FormatPumpState(uint16_t state, char* text, size_t size, int indent) {
    if (!text || size == 0) return err::kRamSecureHandling;
    text[0] = 0;
    size_t used = 0;
    auto append = [&](const char* line, int n) {
        // A length above 79 means that snprintf cut the line. The sum must stay below size because
        // the terminator is copied too, so the text is terminated after each line, even when a
        // later one fails.
        if (n < 0 || n > 79 || used + size_t(n) >= size) return false;
        std::memcpy(text + used, line, size_t(n) + 1);
        used += size_t(n);
        return true;
    };
    char line[80];
    // Bits 0 to 7 get a named line each, and the high byte follows as one number: 0x0103 shows the
    // first two states as true and 0x01 as not named. Indents up to 51 keep the longest line
    // within the buffer.
    for (int bit = 0; bit < 8; ++bit) {
        const int n = std::snprintf(line, sizeof line, "%*s * %-16s: %s\r\n", indent, " ", kStateNames[bit],
                                    (state >> bit) & 1 ? "true" : "false");
        if (!append(line, n)) return err::kRamSecureHandling;
    }
    const int n = std::snprintf(line, sizeof line, "%*s * not named states: 0x%2.2hhX\r\n", indent, " ",
                                static_cast<unsigned char>(state >> 8));
    return append(line, n) ? 0 : err::kRamSecureHandling;
}

int16_t KYR_DOV_GetDeviceType(int dev, int m, char* deviceType, uint8_t* cw, uint8_t* fan) {
    const Loaded l = Begin(dev, m);
    if (l.code) return l.code;
    // Both texts are needed: the type and the options.
    if (l.c->lists.count(kDeviceTypes) < 2) return kNoDeviceType;
    // Copies the whole block, whatever the length of the text in it; nothing is written to the
    // outputs on the error paths above.
    std::memcpy(deviceType, l.c->lists.text(kDeviceTypes, 0), kDeviceTypeSize);
    *cw = std::strstr(Options(*l.c), "+CW") != nullptr;
    *fan = HasFan(*l.c);
    return 0;
}

// The value is preset to all ones, which is what the caller finds after any failure.
int16_t KYR_DOV_ReadPumpRegister(int dev, int m, uint8_t reg, uint32_t* value) {
    *value = 0xFFFFFFFFu;
    const Loaded l = Begin(dev, m);
    if (l.code) return l.code;
    const uint8_t width = PumpRegisterWidth(reg);
    if (width == 0) return kIllegalPumpRegister;
    uint8_t raw[4] = {};
    if (int16_t r = map::SelectModule(dev, *l.mod)) return r;
    // The register number is written first, and the following receive fetches that register's
    // bytes.
    if (int16_t r = I2C_Write(dev, kPump, &reg, 1)) return r;
    if (int16_t r = I2C_Receive(dev, kPump, raw, width)) return r;
    uint32_t v = 0;
    // Assembles low byte first: the bytes 2C 01 become 0x012C, or 300. Two-byte registers leave
    // the upper half zero.
    for (int i = width - 1; i >= 0; --i) v = v << 8 | raw[i];
    *value = v;
    return 0;
}

int16_t DecodeFreqTrigMode(int dev, int m, int source, int divider, char* text, int* frequency,
                           uint8_t* dividerApplies, uint8_t* levelApplies) {
    const Loaded l = Begin(dev, m);
    if (l.code) return l.code;
    const ui_lists::Lists& lists = l.c->lists;
    if (source < 0 || source >= lists.count(kSourceTexts)) return kIllegalSource;
    const char* name = lists.text(kSourceTexts, source);
    // Stays -1 for external sources, where the divider index is ignored, and for an internal
    // source asked about without a divider.
    int hz = -1;
    // Sources 0 and 1 are internal, each with its own dividers; the others are external.
    if ((source == 0 || source == 1) && divider != -1) {
        const size_t texts = source == 0 ? kDividerTextsHi : kDividerTextsLo;
        const size_t frequencies = source == 0 ? kDividerFrequenciesHi : kDividerFrequenciesLo;
        if (divider < 0 || divider >= lists.count(texts)) return kIllegalDivider;
        name = lists.text(texts, divider);
        hz = int(lists.number(frequencies, divider));
    }
    std::memcpy(text, name, kTriggerTextSize);
    *frequency = hz;
    *dividerApplies = lists.number(kDividerFlags, source) != 0;
    *levelApplies = lists.number(kLevelFlags, source) != 0;
    return 0;
}

int16_t GetTrigLevelRange(int dev, int m, int* maximum, int* minimum, int* step) {
    const Loaded l = Begin(dev, m);
    if (l.code) return l.code;
    *maximum = l.c->ui.maxLevel;
    *minimum = l.c->ui.minLevel;
    *step = l.c->ui.levelStep;
    return 0;
}

// The divider is set to -1 even if loading then fails; source and level are left untouched in that
// case.
int16_t GetTriggerData(int dev, int m, int* source, int* divider, int* level) {
    *divider = -1;
    const Loaded l = Begin(dev, m);
    if (l.code) return l.code;
    const UiConsts& ui = l.c->ui;
    const ui_lists::Lists& lists = l.c->lists;
    int s = -1, d = -1, mv = 0;
    bool levelFound = false;
    // The first command that translates to a known value wins for each setting. One that matches
    // no list entry, or whose level lies outside the limits, is passed over and the search goes
    // on.
    for (const cmdlist::PowerUpEntry& e : l.mod->cmds.current) {
        if (s >= 0 && d >= 0 && levelFound) break;
        if (e.device != kTriggerController || e.dataLength < 3) continue;
        const int v = BigEndianValue(e);
        if (e.data[0] == kDividerCommand && d < 0) {
            d = MatchValue(lists, kDividerValues, v, ui.dividerTolerance, false);
        } else if (e.data[0] == kSourceCommand && s < 0) {
            s = MatchValue(lists, kSourceValues, v, ui.sourceTolerance, true);
        } else if (e.data[0] == kLevelCommand && !levelFound) {
            int candidate = 0;
            if (LevelOfCode(ui, uint16_t(v), &candidate) && candidate >= ui.minLevel && candidate <= ui.maxLevel) {
                mv = candidate;
                levelFound = true;
            }
        }
    }
    *source = s;
    *divider = d;
    *level = levelFound ? mv : 0;
    // Whatever was found has already been delivered, so a caller can use part of the result
    // despite this error.
    return s >= 0 && d >= 0 && levelFound ? 0 : kTriggerNotFound;
}

int16_t SetTriggerData(int dev, int m, int source, int divider, int level) {
    const Loaded l = Begin(dev, m);
    if (l.code) return l.code;
    const UiConsts& ui = l.c->ui;
    const ui_lists::Lists& lists = l.c->lists;
    // Every value is checked before anything is sent: a refused call changes nothing.
    if (source != -1 && (source < 0 || source >= lists.count(kSourceTexts) || !lists.element(kSourceValues, source)))
        return kIllegalSource;
    if (divider != -1 &&
        (divider < 0 || divider >= lists.count(kDividerTextsHi) || !lists.element(kDividerValues, divider)))
        return kIllegalDivider;
    // The code is computed during the check, so a level that cannot be encoded is refused here as
    // well.
    uint16_t levelCode = 0;
    if (level != -1 && (level < ui.minLevel || level > ui.maxLevel || !LevelCode(ui, level, &levelCode)))
        return kIllegalLevel;

    family_write::WriteSet writes(dev, m);
    const auto& list = l.mod->cmds.current;
    // Every matching command is changed, not just the first one that GetTriggerData would report.
    // The loop stops at the first failure, and Finish gives the result.
    for (size_t k = 0; k < list.size() && !writes.failure(); ++k) {
        const cmdlist::PowerUpEntry& e = list[k];
        if (e.device != kTriggerController || e.dataLength < 3) continue;
        // Codes and list values are sent as 16 bits, which leaves -1 free to mean that this
        // command is not to be changed.
        int value = -1;
        if (e.data[0] == kDividerCommand && divider != -1) value = int(lists.number(kDividerValues, divider));
        if (e.data[0] == kSourceCommand && source != -1) value = int(lists.number(kSourceValues, source));
        if (e.data[0] == kLevelCommand && level != -1) value = levelCode;
        if (value < 0) continue;
        writes.Put(k, WithValue(e, uint8_t(value >> 8), uint8_t(value)));
    }
    return writes.Finish();
}

int16_t GetIntensityRange(int dev, int m, int* maximum, int* minimum, int* step) {
    const Loaded l = Begin(dev, m);
    if (l.code) return l.code;
    *maximum = l.c->ui.maxIntensity;
    *minimum = l.c->ui.minIntensity;
    *step = l.c->ui.intensityStep;
    return 0;
}

int16_t GetIntensity(int dev, int m, int* intensity) {
    const Loaded l = Begin(dev, m);
    if (l.code) return l.code;
    // The first matching command decides, and SetIntensity changes that same one, so the two
    // agree.
    const int k = FindSetting(*l.mod, kPump, kIntensityCommand);
    if (k < 0) {
        *intensity = 0;
        return kNoIntensity;
    }
    const cmdlist::PowerUpEntry& e = l.mod->cmds.current[size_t(k)];
    *intensity = byte_order::U16Le(e.data + 1);
    return 0;
}

int16_t SetIntensity(int dev, int m, int intensity) {
    const Loaded l = Begin(dev, m);
    if (l.code) return l.code;
    // Besides the module's own limits, the value must fit the command's two unsigned bytes.
    if (intensity < l.c->ui.minIntensity || intensity > l.c->ui.maxIntensity || intensity < 0 || intensity > 0xFFFF)
        return kIllegalIntensity;
    const int k = FindSetting(*l.mod, kPump, kIntensityCommand);
    if (k < 0) return kNoIntensity;
    family_write::WriteSet writes(dev, m);
    const cmdlist::PowerUpEntry& e = l.mod->cmds.current[size_t(k)];
    writes.Put(size_t(k), WithValue(e, uint8_t(intensity), uint8_t(intensity >> 8)));
    return writes.Finish();
}

int16_t GetFan(int dev, int m, uint8_t* running) {
    const Loaded l = Begin(dev, m);
    if (l.code) return l.code;
    if (!HasFan(*l.c)) return kUnsupportedOption;
    *running = 0;
    uint32_t pwm = 0;
    // A failed read leaves running at 0.
    if (int16_t r = KYR_DOV_ReadPumpRegister(dev, m, kRegFanPwm, &pwm)) return r;
    *running = int(pwm) > l.c->ui.fanOff;
    return 0;
}

int16_t SetFan(int dev, int m, uint8_t on) {
    const Loaded l = Begin(dev, m);
    if (l.code) return l.code;
    if (!HasFan(*l.c)) return kUnsupportedOption;
    const uint16_t value = uint16_t(on ? l.c->ui.fanOn : l.c->ui.fanOff);
    // Register number, then the value low byte first, sent as one write. Both switch values come
    // from the module's constants.
    const uint8_t bytes[3] = {kRegFanSwitch, uint8_t(value), uint8_t(value >> 8)};
    if (int16_t r = map::SelectModule(dev, *l.mod)) return r;
    return I2C_Write(dev, kPump, bytes, sizeof bytes);
}

}  // namespace kyr_dov
