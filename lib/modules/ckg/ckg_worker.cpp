#include "ckg_worker.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "core/byte_order.h"
#include "core/clock.h"
#include "core/error_codes.h"
#include "core/memory_port.h"
#include "core/tagged_blocks.h"
#include "core/vendor_requests.h"
#include "core/working_mode.h"
#include "modules/family_write.h"

namespace ckg {

namespace {

constexpr uint8_t kModuleMemory = 0xAC;
constexpr uint32_t kOscillatorPauseMs = 250;
constexpr uint32_t kTriggerPauseMs = 700;

constexpr EntryKey kOscillatorKey{kController, cmd::kOscillator, 2};
constexpr EntryKey kBurstValuesKey{kController, cmd::kBurstValues, 4};

constexpr const char* kAuxInTexts[] = {"free running", "running on AUX IN high", "running on AUX IN low", "disabled"};


// Loads the record unless it holds a scale; only transfer failures count here, since the
// trigger level does not need the frequency list.
int16_t ConstsWithScale(int dev, int m, Consts** out) {
    Consts& c = ConstsOf(dev, m);
    *out = &c;
    if (c.resolution != 0) return 0;
    const int16_t r = ReadUIConsts(dev, m, c, kCkgCodes(kFreqListNotFound));
    return r == kCkgCodes(kFreqListNotFound) ? 0 : r;
}

const std::vector<cmdlist::PowerUpEntry>& ListOf(int dev, int m) { return map::ModuleAt(dev, m)->cmds.current; }

}  // namespace

Consts& ConstsOf(int dev, int m) { return map::RecordOf<Consts>(*map::ModuleAt(dev, m)); }

void FormatModeTexts(Consts& c, const float frequencyHz[3]) {
    std::snprintf(c.modeText[0], kModeTextSize, "rising  edge (ext.)");
    std::snprintf(c.modeText[1], kModeTextSize, "falling edge (ext.)");
    for (int i = 0; i < 3; ++i) {
        const char letter = char('A' + i);
        // Not above 0 (NaN included): the oscillator is not fitted.
        if (frequencyHz[i] > 0)
            std::snprintf(c.modeText[2 + i], kModeTextSize, "%5.2f MHz (int. %c)", double(frequencyHz[i]) / 1000000.0,
                          letter);
        else
            std::snprintf(c.modeText[2 + i], kModeTextSize, "unavailable (int. %c)", letter);
    }
}

int16_t ReadUIConsts(int dev, int m, Consts& c, int16_t missingFreqList) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    uint8_t freq[12] = {}, scale[10] = {};
    tagged::Query q[] = {{"IntOscFreq", freq, sizeof freq}, {"TrScaleOff", scale, sizeof scale}};
    CachingMemoryPort port = map::HeldImagePort(dev, *mod, kModuleMemory);
    const tagged::WalkResult w = tagged::Walk(port, tagged::kMainBlock, q);
    if (w.code) return w.code;
    // A block shorter than its fields counts as missing.
    if (q[1].found && q[1].payloadSize >= sizeof scale) {
        c.resolution = byte_order::U16Le(scale);
        c.lowest = byte_order::S16Le(scale + 2);
        c.highest = byte_order::S16Le(scale + 4);
        c.levelAtZero = byte_order::S16Le(scale + 6);
        c.levelAtFull = byte_order::S16Le(scale + 8);
    }
    if (!q[0].found || q[0].payloadSize < sizeof freq) return missingFreqList;
    const float hz[3] = {byte_order::F32Le(freq), byte_order::F32Le(freq + 4), byte_order::F32Le(freq + 8)};
    FormatModeTexts(c, hz);
    return 0;
}

bool ScaleUsable(const Consts& c) {
    return c.resolution >= 1 && c.resolution <= 16 && c.levelAtFull != c.levelAtZero;
}

int16_t LevelFromCode(const Consts& c, int16_t code) {
    const int64_t full = (int64_t{1} << c.resolution) - 1;
    const int64_t x = int64_t(code) * (c.levelAtFull - c.levelAtZero) + int64_t(c.levelAtZero) * full;
    return int16_t((2 * x) / (2 * full) + (x > 0 ? 1 : 0));
}

uint16_t CodeFromLevel(const Consts& c, int v) {
    const int64_t full = (int64_t{1} << c.resolution) - 1;
    const int64_t code = ((int64_t(v) - c.levelAtZero) * 2 * full + 1) / (2 * int64_t(c.levelAtFull - c.levelAtZero));
    return uint16_t(std::clamp<int64_t>(code, 0, full));
}

bool EntryKey::matches(const cmdlist::PowerUpEntry& e) const {
    if (e.device != device && (otherDevice == 0 || e.device != otherDevice)) return false;
    if (e.dataLength < minData) return false;
    if (command >= 0 && (e.dataLength == 0 || e.data[0] != command)) return false;
    return !notNamed || std::strncmp(e.name, notNamed, std::strlen(notNamed)) != 0;
}

int FindFirst(const std::vector<cmdlist::PowerUpEntry>& list, const EntryKey& key) {
    for (size_t k = 0; k < list.size(); ++k)
        if (key.matches(list[k])) return int(k);
    return -1;
}

int FindLast(const std::vector<cmdlist::PowerUpEntry>& list, const EntryKey& key) {
    for (size_t k = list.size(); k-- > 0;)
        if (key.matches(list[k])) return int(k);
    return -1;
}

bool IsBurstEntry(const cmdlist::PowerUpEntry& e) {
    return e.device == kController && e.dataLength >= 4 && e.data[0] < kBursts;
}

bool CollectBurstLengths(const std::vector<cmdlist::PowerUpEntry>& list, uint32_t lengths[kBursts]) {
    std::fill(lengths, lengths + kBursts, 0u);
    unsigned seen = 0;
    bool any = false;
    for (const auto& e : list) {
        if (!IsBurstEntry(e)) continue;
        for (unsigned g = 0; g + 4 <= e.dataLength; g += 4) {
            const uint8_t index = e.data[g];
            if (index >= kBursts) continue;
            lengths[index] = uint32_t(e.data[g + 1]) | uint32_t(e.data[g + 2]) << 8 | uint32_t(e.data[g + 3]) << 16;
            seen |= 1u << index;
            any = true;
        }
        if (seen == 0xFF) break;
    }
    return any;
}

void BurstEntryData(const cmdlist::PowerUpEntry& e, const uint32_t lengths[kBursts], uint8_t out[cmdlist::kMaxData]) {
    std::memcpy(out, e.data, cmdlist::kMaxData);
    uint8_t stream[4 * kBursts];
    for (int i = 0; i < kBursts; ++i) {
        stream[4 * i] = uint8_t(i);
        stream[4 * i + 1] = uint8_t(lengths[i]);
        stream[4 * i + 2] = uint8_t(lengths[i] >> 8);
        stream[4 * i + 3] = uint8_t(lengths[i] >> 16);
    }
    const size_t from = 4 * size_t(e.data[0]);
    const size_t n = std::min<size_t>(e.dataLength, sizeof stream - from);
    std::memcpy(out, stream + from, n);
}

Change ChangeOf(const map::Module& mod, size_t k) {
    Change c;
    c.k = k;
    std::memcpy(c.data.data(), mod.cmds.current[k].data, cmdlist::kMaxData);
    return c;
}

int16_t SendData(int dev, int m, size_t k, const uint8_t* data) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod || k >= mod->cmds.current.size()) return err::kLibIllegalParameter;
    const cmdlist::PowerUpEntry& e = mod->cmds.current[k];
    if (e.device == 0) return 0;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    return I2C_Write(dev, e.device, data, e.dataLength);
}

SetResult WriteSet(family_write::WriteSet& set, int dev, int m, std::span<const Change> changes) {
    map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return {set.Note(err::kLibIllegalParameter), false, 0};
    auto& list = mod->cmds.current;
    std::vector<size_t> records;  // changes of the library's own records, kept when all went out
    for (size_t i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        if (c.k >= list.size()) return {set.Note(err::kLibIllegalParameter), set.changed(), int(i)};
        const cmdlist::PowerUpEntry& e = list[c.k];
        const std::span<const uint8_t> data(c.data.data(), e.dataLength);
        const bool differs = !std::equal(data.begin(), data.end(), e.data);
        if (e.device == 0) {
            if (differs) records.push_back(i);
            continue;
        }
        if (!differs && !c.force) continue;
        if (c.pauseMs) clk::SleepMs(c.pauseMs);
        const int16_t r = differs ? set.Put(c.k, data) : set.Send(c.k, data);
        if (r) return {r, set.changed(), int(i)};
    }
    for (size_t i : records) set.Take(changes[i].k, {changes[i].data.data(), list[changes[i].k].dataLength});
    return {0, set.changed(), -1};
}

SetResult WriteSet(int dev, int m, std::span<const Change> changes) {
    family_write::WriteSet set(dev, m);
    return WriteSet(set, dev, m, changes);
}

int16_t WriteOne(int dev, int m, const Change& change) {
    family_write::WriteSet set(dev, m);
    WriteSet(set, dev, m, {&change, 1});
    return set.Finish();
}

int16_t DecodeAuxIn(int value, char* text, int16_t illegal, int highest) {
    if (!text) return err::kLibIllegalParameter;
    if (value >= 0 && value <= highest) {
        std::snprintf(text, kModeTextSize, "%s", kAuxInTexts[value]);
        return 0;
    }
    std::snprintf(text, kModeTextSize, "unknown value");
    return illegal;
}

int16_t DecodeFreqTrigMode(int dev, int m, int mode, char* text, int16_t missingFreqList) {
    if (!text) return err::kLibIllegalParameter;
    Consts& c = ConstsOf(dev, m);
    if (c.modeText[0][0] == 0)
        if (int16_t r = ReadUIConsts(dev, m, c, missingFreqList)) return r;
    std::memcpy(text, c.modeText[mode], kModeTextSize);
    return 0;
}

int16_t GetFreqTrigMode(int dev, int m, int* mode) {
    if (!mode) return err::kLibIllegalParameter;
    int edge = 0, oscillator = 0;
    bool seenSelection = false, seenTrigger = false;
    for (const auto& e : ListOf(dev, m)) {
        if (kTriggerModeKey.matches(e)) {
            edge = e.data[1];
            oscillator = std::min<int>(e.data[2], 3);
            seenTrigger = true;
        } else if (kOscillatorKey.matches(e)) {
            const uint8_t s = e.data[1];
            if (s == 1 || s == 2 || s == 4) oscillator = std::countr_zero(s) + 1;
            seenSelection = true;
        }
        if (seenSelection && seenTrigger) break;
    }
    if (!seenSelection || !seenTrigger) return kCkgCodes(kModeListNotFound);
    *mode = oscillator == 0 ? (edge == 0 ? 1 : 0) : oscillator + 1;
    return 0;
}

int16_t SetFreqTrigMode(int dev, int m, int mode) {
    const map::Module* mod = map::ModuleAt(dev, m);
    std::vector<Change> changes;
    std::vector<bool> isSelection;
    for (size_t k = 0; k < mod->cmds.current.size(); ++k) {
        const auto& e = mod->cmds.current[k];
        Change c = ChangeOf(*mod, k);
        if (kOscillatorKey.matches(e)) {
            if (mode >= 2) c.data[1] = uint8_t(1u << (mode - 2));
            c.pauseMs = kOscillatorPauseMs;
            isSelection.push_back(true);
        } else if (kTriggerModeKey.matches(e)) {
            c.data[1] = mode == 0 ? 1 : 0;
            c.data[2] = mode >= 2 ? uint8_t(mode - 1) : 0;
            c.data[3] = 0;
            c.pauseMs = kTriggerPauseMs;
            isSelection.push_back(false);
        } else {
            continue;
        }
        changes.push_back(c);
    }
    family_write::WriteSet set(dev, m);
    const SetResult r = WriteSet(set, dev, m, changes);
    const int16_t done = set.Finish();
    if (r.code) {
        if (!family_write::NotAcknowledged(r.code) || r.failedAt < 0) return r.code;
        return isSelection[size_t(r.failedAt)] ? kModeSelectionFailed : kModeTriggerFailed;
    }
    if (!r.changed) return done;
    return family_write::NotAcknowledged(done) ? kModeImageFailed : done;
}

int16_t GetTriggerRange(int dev, int m, int* lowest, int* highest) {
    if (!lowest || !highest) return err::kLibIllegalParameter;
    Consts* c = nullptr;
    if (int16_t r = ConstsWithScale(dev, m, &c)) return r;
    *lowest = c->lowest;
    *highest = c->highest;
    return 0;
}

int16_t GetTriggerLevel(int dev, int m, int* level, const EntryKey& dac, const Codes& codes) {
    if (!level) return err::kLibIllegalParameter;
    Consts* c = nullptr;
    if (int16_t r = ConstsWithScale(dev, m, &c)) return r;
    const auto& list = ListOf(dev, m);
    const int k = FindFirst(list, dac);
    // Without a usable scale there is no level to report.
    if (k < 0 || !ScaleUsable(*c)) return codes(kLevelNotFound);
    *level = LevelFromCode(*c, byte_order::S16Be(list[size_t(k)].data));
    return 0;
}

int16_t TriggerLevelChange(int dev, int m, int level, const EntryKey& dac, const Codes& codes, Change* change,
                           bool* found) {
    *found = false;
    Consts* c = nullptr;
    if (int16_t r = ConstsWithScale(dev, m, &c)) return r;
    if (level < c->lowest || level > c->highest) return codes(kLevelOutOfBounds);
    if (!ScaleUsable(*c)) return codes(kLevelNotFound);
    const map::Module* mod = map::ModuleAt(dev, m);
    const int k = FindLast(mod->cmds.current, dac);
    if (k < 0) return 0;
    *change = ChangeOf(*mod, size_t(k));
    const uint16_t code = CodeFromLevel(*c, level);
    change->data[0] = uint8_t(code >> 8);
    change->data[1] = uint8_t(code);
    *found = true;
    return 0;
}

int16_t SetTriggerLevel(int dev, int m, int level) {
    Change change;
    bool found = false;
    if (int16_t r = TriggerLevelChange(dev, m, level, kCkgDacKey, kCkgCodes, &change, &found)) return r;
    return found ? WriteOne(dev, m, change) : 0;
}

int16_t GetBurstValues(int dev, int m, uint8_t* divider, uint8_t* preSync, uint8_t* syncMask) {
    if (!divider || !preSync || !syncMask) return err::kLibIllegalParameter;
    *divider = 1;
    *preSync = 0;
    *syncMask = 0;
    const auto& list = ListOf(dev, m);
    const int k = FindFirst(list, kBurstValuesKey);
    if (k < 0) return kCkgCodes(kValuesNotFound);
    const auto& e = list[size_t(k)];
    *divider = uint8_t(e.data[1] + 1);
    *preSync = e.data[2];
    *syncMask = e.data[3];
    return 0;
}

int16_t SetBurstValues(int dev, int m, uint8_t divider, uint8_t preSync, uint8_t syncMask) {
    const map::Module* mod = map::ModuleAt(dev, m);
    const int k = FindLast(mod->cmds.current, kBurstValuesKey);
    if (k < 0) return 0;
    Change c = ChangeOf(*mod, size_t(k));
    c.data[1] = uint8_t(divider - 1);
    c.data[2] = preSync;
    c.data[3] = syncMask;
    return WriteOne(dev, m, c);
}

int16_t GetBurstLengthArray(int dev, int m, int lengths[kBursts], const Codes& codes) {
    if (!lengths) return err::kLibIllegalParameter;
    uint32_t found[kBursts];
    if (!CollectBurstLengths(ListOf(dev, m), found)) return codes(kBurstNotFound);
    for (int i = 0; i < kBursts; ++i) lengths[i] = int(found[i]);
    return 0;
}

int16_t SetBurstLengthArray(int dev, int m, const uint32_t lengths[kBursts]) {
    const map::Module* mod = map::ModuleAt(dev, m);
    std::vector<Change> changes;
    for (size_t k = 0; k < mod->cmds.current.size(); ++k) {
        const auto& e = mod->cmds.current[k];
        if (!IsBurstEntry(e)) continue;
        Change c = ChangeOf(*mod, k);
        BurstEntryData(e, lengths, c.data.data());
        changes.push_back(c);
    }
    if (changes.empty()) return map::SelectModule(dev, *mod);
    family_write::WriteSet set(dev, m);
    WriteSet(set, dev, m, changes);
    return set.Finish();
}

int16_t GetOutNSyncEnable(int dev, int m, uint8_t masks[3], const Codes& codes) {
    std::fill(masks, masks + 3, uint8_t{0});
    const auto& list = ListOf(dev, m);
    const int k = FindFirst(list, kOutputsKey);
    if (k < 0) return codes(kOutputsNotFound);
    std::memcpy(masks, list[size_t(k)].data + 1, 3);
    return 0;
}

int16_t GetAuxIo(int dev, int m, uint8_t* auxOut, uint8_t* auxIn, const Codes& codes) {
    *auxOut = 0;
    *auxIn = 0;
    const auto& list = ListOf(dev, m);
    const int k = FindFirst(list, kAuxKey);
    if (k < 0) return codes(kAuxNotFound);
    *auxOut = list[size_t(k)].data[1];
    *auxIn = list[size_t(k)].data[2];
    return 0;
}

int16_t SetOutNSyncEnable(int dev, int m, const uint8_t masks[3], uint32_t pauseMs) {
    const map::Module* mod = map::ModuleAt(dev, m);
    const int k = FindLast(mod->cmds.current, kOutputsKey);
    if (k < 0) return 0;
    Change c = ChangeOf(*mod, size_t(k));
    std::memcpy(c.data.data() + 1, masks, 3);
    c.pauseMs = pauseMs;
    return WriteOne(dev, m, c);
}

int16_t SetAuxIo(int dev, int m, uint8_t auxOut, uint8_t auxIn) {
    const map::Module* mod = map::ModuleAt(dev, m);
    const int k = FindLast(mod->cmds.current, kAuxKey);
    if (k < 0) return 0;
    Change c = ChangeOf(*mod, size_t(k));
    c.data[1] = auxOut;
    c.data[2] = auxIn;
    return WriteOne(dev, m, c);
}

}  // namespace ckg
