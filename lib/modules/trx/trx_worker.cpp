/*
 * Reads and sets the seed module's trigger source and level, and its memory's write protection.
 * The workers that need the constants go through Prepare, which selects the path and loads the
 * record at first use. Source and level are kept in the cached power-up list; the record's lists
 * translate between an index or a level in mV and the bytes sent. One port carries both the source
 * and the protection byte, so closing the protection ends by sending the source again.
 */
#include "trx_worker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/byte_order.h"
#include "core/error_codes.h"
#include "core/memory_port.h"
#include "core/vendor_requests.h"
#include "modules/family_write.h"
#include "modules/transport48.h"

namespace trx {

namespace {

constexpr uint8_t kModuleMemory = 0xAC;

// Numbers 1 to 3 are the lowest level, the highest and the step. After a failed load these
// defaults stand, but the lists stay empty whatever the counts here say.
constexpr int16_t kDefaults[kConstCount] = {12, -5000, 5000, 50, 0, 1000, 10, 0, 1000, 10, 0, 1000, 10,
                                            4,  9,     9,    9,  9, 4,    4,  4, 4};

// The order must match enum List, which indexes both the counts and the loaded lists.
constexpr ui_lists::ListSpec kListSpecs[kLists] = {
    {"DAC1_Ctrls", 4, ui_lists::Form::kNumbers}, {"TrigSelTxt", kNameSize, ui_lists::Form::kTexts},
    {"TrigSelFrq", 4, ui_lists::Form::kNumbers}, {"TrigSelCmd", 2, ui_lists::Form::kNumbers},
    {"TrigLvlVis", 2, ui_lists::Form::kNumbers}, {"TrgLvlCorr", 4, ui_lists::Form::kNumbers},
    {"PreAmpCorr", 4, ui_lists::Form::kNumbers}, {"PwrAmpCorr", 4, ui_lists::Form::kNumbers},
    {"T_CtrlCorr", 4, ui_lists::Form::kNumbers},
};

// Ten blocks: "UI_Consts" and the nine lists. The list counts run from byte 26 to the end at byte
// 44.
constexpr ui_lists::Layout kLayout = {10, 2 * kConstCount, 2 * 13, kListSpecs};

// The port value of source i (its "TrigSelCmd" value, signed 16 bits).
int16_t SourceCommand(const Record& r, int i) { return int16_t(r.lists.number(kSourceCmds, i)); }

// An entry packs the level into its low 16 bits, signed, and the code into the high ones:
// 0x080003E8 is 1000 mV at code 2048.
std::vector<LevelPoint> LevelTable(const Record& r) {
    std::vector<LevelPoint> table;
    for (int i = 0; i < r.lists.count(kLevelTable); ++i) {
        const uint32_t v = r.lists.number(kLevelTable, i);
        table.push_back({int16_t(v & 0xFFFF), int(v >> 16)});
    }
    return table;
}

// The path first, then the record: the loader's code when it ran now.
int16_t Prepare(int dev, int m, Record** record) {
    // Loaded uses the map entry unchecked, so m is tested first. A null record tells the callers
    // to stop; a loader code with a record lets them go on with the defaults.
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    int16_t loader = 0;
    *record = &Loaded(dev, m, &loader);
    return loader;
}

}  // namespace

Record::Record() { std::copy(std::begin(kDefaults), std::end(kDefaults), consts); }

int RoundToStep(int v, int lowest, int step) {
    if (step <= 0) return v;
    // Doubling keeps the half step whole. From -5000 in steps of 50, 1025 gives (12050 + 50) / 100
    // = 121 steps, so 1050.
    const int64_t n = (2 * (int64_t(v) - lowest) + step) / (2 * int64_t(step));
    return int(lowest + step * n);
}

uint16_t LevelToCode(int level, std::span<const LevelPoint> table) {
    if (table.empty()) return 0;
    for (size_t k = 1; k < table.size(); ++k) {
        const LevelPoint& a = table[k - 1];
        const LevelPoint& b = table[k];
        // Levels may rise or fall along the table, so each pair is ordered first. Between level
        // -5000 at code 0 and 5000 at code 4000, level 1000 gives 4000 * 6000 / 10000 = 2400.
        const LevelPoint& lo = a.level <= b.level ? a : b;
        const LevelPoint& hi = a.level <= b.level ? b : a;
        if (level < lo.level || level > hi.level) continue;
        // Two points at one level would divide by zero below; the earlier point's code is taken.
        if (hi.level == lo.level) return uint16_t(std::clamp(lo.code, 0, int(kDacMax)));
        const int64_t code = lo.code + int64_t(hi.code - lo.code) * (level - lo.level) / (hi.level - lo.level);
        return uint16_t(std::clamp<int64_t>(code, 0, kDacMax));
    }
    // Beyond the table: its nearer end, never the code 0 of an unknown level.
    const auto [lowest, highest] = std::minmax_element(table.begin(), table.end(),
                                                       [](const LevelPoint& x, const LevelPoint& y) { return x.level < y.level; });
    // Neighbouring segments share a point, so only a level outside the whole table, or a table of
    // one point, gets here.
    const int code = level < lowest->level ? lowest->code : highest->code;
    return uint16_t(std::clamp(code, 0, int(kDacMax)));
}

bool CodeToLevel(int code, std::span<const LevelPoint> table, int step, int lowest, int highest, int* level) {
    for (size_t k = 1; k < table.size(); ++k) {
        const LevelPoint& a = table[k - 1];
        const LevelPoint& b = table[k];
        const LevelPoint& lo = a.code <= b.code ? a : b;
        const LevelPoint& hi = a.code <= b.code ? b : a;
        if (code < lo.code || code > hi.code) continue;
        // delta is negative where the level falls as the code rises, so the half step is added
        // away from zero before the cut. From level -5000 at code 0 to 5000 at code 4000, code
        // 2412 gives 6030, then 121 steps of 50 and level 1050.
        const double delta = hi.code == lo.code ? 0.0 : double(code - lo.code) / (hi.code - lo.code) * (hi.level - lo.level);
        double n = 0;
        if (step > 0) n = std::trunc(delta > 0 ? (delta + step / 2.0) / step : (delta - step / 2.0) / step);
        const int64_t v = step > 0 ? int64_t(lo.level + step * n) : int64_t(lo.level + delta);
        *level = int(std::clamp<int64_t>(v, std::min(lowest, highest), std::max(lowest, highest)));
        return true;
    }
    return false;
}

void LevelBytes(uint16_t code, uint8_t out[3]) {
    code = uint16_t(std::min<unsigned>(code, kDacMax));
    // Code 2400 (0x960) becomes 08 79 60; the command nibble shares a byte with the code's top
    // four bits.
    out[0] = kDacCommand;
    out[1] = uint8_t(kDacNibble | (code >> 8));
    out[2] = uint8_t(code);
}

bool IsLevelEntry(const cmdlist::PowerUpEntry& e) {
    return e.device == kDacAddress && e.dataLength >= 3 && e.data[0] == kDacCommand && (e.data[1] & 0xF0) == kDacNibble;
}

int16_t TRX_ReadUIConsts(int dev, int m, Record& record) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    std::copy(std::begin(kDefaults), std::end(kDefaults), record.consts);
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    CachingMemoryPort port = map::HeldImagePort(dev, *mod, kModuleMemory);
    uint8_t raw[2 * kConstCount] = {};
    const int16_t r = ui_lists::Load(port, kLayout, raw, record.lists, kScalingTablesNotFound);
    if (r != 0) {
        record.lists.Clear();
        return r;
    }
    for (int i = 0; i < kConstCount; ++i) record.consts[i] = byte_order::S16Le(raw + 2 * i);
    return 0;
}

Record& Loaded(int dev, int m, int16_t* loader) {
    *loader = 0;
    Record& record = map::RecordOf<Record>(*map::ModuleAt(dev, m));
    if (!record.loaded) {
        // A failed load leaves the defaults; later calls use the record as it is.
        record.loaded = true;
        *loader = TRX_ReadUIConsts(dev, m, record);
    }
    return record;
}

int16_t DecodeFreqTrigMode(int dev, int m, uint8_t index, char* name, uint32_t* frequency, uint8_t* levelUsed) {
    Record* record = nullptr;
    const int16_t loader = Prepare(dev, m, &record);
    if (!record) return loader;
    // A failed load leaves no names, so every index is refused then. Number lists shorter than the
    // names read as 0 past their end.
    if (index >= record->lists.count(kSourceNames)) return kIllegalTriggerMode;
    std::strncpy(name, record->lists.text(kSourceNames, index), kNameSize - 1);
    name[kNameSize - 1] = 0;
    *levelUsed = record->lists.number(kLevelUsed, index) != 0 ? 1 : 0;
    *frequency = record->lists.number(kSourceFreqs, index);
    return loader;
}

int16_t GetFRAMWriteProtect(int dev, int m, uint8_t* isProtected) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    uint8_t port = 0;
    // The port also holds the trigger source, so any value but 0x07 counts as protected.
    if (int16_t r = I2C_Receive(dev, kPortAddress, &port, 1)) return r;
    *isProtected = port == kPortOpen ? 0 : 1;
    return 0;
}

int16_t GetTrigLevelRange(int dev, int m, int* highest, int* lowest, int* step) {
    Record* record = nullptr;
    const int16_t loader = Prepare(dev, m, &record);
    if (!record) return loader;
    *highest = record->consts[kHighest];
    *lowest = record->consts[kLowest];
    *step = record->consts[kStep];
    return loader;
}

int16_t GetTriggerData(int dev, int m, int* index, int* level) {
    Record* record = nullptr;
    const int16_t loader = Prepare(dev, m, &record);
    if (!record) return loader;
    const map::Module& mod = *map::ModuleAt(dev, m);
    const std::vector<LevelPoint> table = LevelTable(*record);
    *index = -1;
    bool sourceKnown = false, levelKnown = false;
    // The first port entry with a listed value and the first level entry whose code lies in the
    // table decide.
    for (const cmdlist::PowerUpEntry& e : mod.cmds.current) {
        if (e.device == kPortAddress && e.dataLength >= 1 && !sourceKnown) {
            *index = 0;
            for (int i = 0; i < record->lists.count(kSourceCmds); ++i, ++*index) {
                // The port takes one byte, so only the low byte of the list's value is compared.
                // Without a match *index ends at the count; the next port entry resets it, or the
                // end makes it -1.
                if (uint8_t(SourceCommand(*record, i)) != e.data[0]) continue;
                sourceKnown = true;
                break;
            }
        } else if (IsLevelEntry(e) && !levelKnown) {
            const int code = (e.data[1] & 0x0F) << 8 | e.data[2];
            levelKnown = CodeToLevel(code, table, record->consts[kStep], record->consts[kLowest],
                                     record->consts[kHighest], level);
        }
        if (sourceKnown && levelKnown) return loader;
    }
    if (!sourceKnown) *index = -1;
    if (!levelKnown) *level = 0;
    return kTriggerDataNotFound;
}

int16_t SetTriggerData(int dev, int m, int index, int level) {
    Record* record = nullptr;
    const int16_t loader = Prepare(dev, m, &record);
    if (!record) return loader;
    // Refused before anything is sent. An empty source list after a failed load ends here too.
    if (index < 0 || index >= record->lists.count(kSourceCmds)) return kIllegalTriggerMode;
    const map::Module& mod = *map::ModuleAt(dev, m);
    const int lowest = record->consts[kLowest], highest = record->consts[kHighest];
    // Rounding can step past the range, so the clamp comes second: with the defaults, 5030 rounds
    // to 5050 and is cut to 5000.
    const int rounded = std::clamp(RoundToStep(level, lowest, record->consts[kStep]), std::min(lowest, highest),
                                   std::max(lowest, highest));
    const std::vector<LevelPoint> table = LevelTable(*record);

    family_write::WriteSet writes(dev, m);
    writes.Note(loader);
    // Runs from the list's end and stops at the first failure. Entries are changed in place, none
    // is added.
    for (size_t k = mod.cmds.current.size(); k-- > 0 && writes.failure() == 0;) {
        const cmdlist::PowerUpEntry& e = mod.cmds.current[k];
        if (IsLevelEntry(e)) {
            uint8_t bytes[3];
            LevelBytes(LevelToCode(rounded, table), bytes);
            std::vector<uint8_t> data(e.data, e.data + e.dataLength);
            std::copy(bytes, bytes + 3, data.begin());
            writes.Put(k, data);
        } else if (e.device == kPortAddress && e.dataLength >= 1) {
            // The port is sent also when its value is unchanged: it may hold the protection
            // byte since the last protect.
            std::vector<uint8_t> data(e.data, e.data + e.dataLength);
            data[0] = uint8_t(SourceCommand(*record, index));
            t48::SendAlways(writes, k, data, false);
        }
    }
    return writes.Finish();
}

int16_t SetFRAMWriteProtect(int dev, int m, uint8_t protect) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    // The unlock byte goes first, in a write of its own, then the byte that closes or opens. After
    // opening, 0x07 stays in the port until something else is written there.
    for (uint8_t b : {kPortUnlock, protect ? kPortClosed : kPortOpen})
        if (int16_t r = I2C_Write(dev, kPortAddress, &b, 1)) return r;
    if (protect) {
        // Closing took the port; the current source's value goes back into it.
        int index = -1, level = 0;
        // The bytes above were written straight to the port, not through a write set, so the
        // cached list still names the source to restore.
        GetTriggerData(dev, m, &index, &level);
        SetTriggerData(dev, m, index, level);
    }
    return 0;
}

}  // namespace trx
