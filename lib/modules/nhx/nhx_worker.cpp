/*
 * Converts a mode and an intensity in percent into DAC words by interpolating the module's tables,
 * and reads the present settings back from its cached power-up commands. The tables are read from
 * tagged blocks on first need and stay in the family record, which both workers share. Setting
 * chooses a table for each channel by device, selector and mode, and finds the target among the
 * sample points. All words are computed before the first one is written, so a channel that cannot
 * be computed leaves the commands as they were.
 */
#include "nhx_worker.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"
#include "core/error_codes.h"
#include "core/memory_port.h"
#include "core/tagged_blocks.h"
#include "modules/family_write.h"

namespace nhx {

namespace {

constexpr uint8_t kModuleMemory = 0xAC;
constexpr uint16_t kHeaderPayload = 10;
// Used when "UserRadPwr" is missing. The last word is the sample point count, and 0 there means no
// tables.
constexpr std::array<int16_t, 5> kDefaultHeader = {12, 0, 1000, 10, 0};

// Indexed by Table, so the order must match the enum exactly; a swapped tag would load one
// channel's values into another's table.
constexpr const char* kTags[kTableCount] = {
    "RadSmplPts", "PulsPower1", "PulsDelay1", "PulsPower2", "PulsDelay2", "PulsPower3", "PulsDelay3",
    "PulsPower4", "PulsDelay4", "ContPower1", "ContPower2", "ContPower3", "ContPower4"};

// Indexed by the two head type bits of the settings byte. Those bits can also give 3, which has no
// text and is reported as unknown.
constexpr const char* kHeadTypeTexts[] = {"failure", "4 x LED", "4 x laser"};

// Channel -> tables, by device and selector.
struct Channel {
    uint8_t device;
    uint8_t selector;
    Table pulsed;
    Table continuous;
};
// Power channels change tables with the mode. Delay channels name the same table twice, so the
// mode makes no difference to them.
constexpr Channel kChannels[] = {
    {kDacA, 1, kPulsPower1, kContPower1}, {kDacA, 2, kPulsPower2, kContPower2},
    {kDacA, 4, kPulsDelay2, kPulsDelay2}, {kDacA, 8, kPulsDelay1, kPulsDelay1},
    {kDacB, 1, kPulsPower3, kContPower3}, {kDacB, 2, kPulsPower4, kContPower4},
    {kDacB, 4, kPulsDelay4, kPulsDelay4}, {kDacB, 8, kPulsDelay3, kPulsDelay3},
};


std::vector<int16_t> Words(const uint8_t* payload, size_t count) {
    std::vector<int16_t> v(count);
    for (size_t i = 0; i < count; ++i) v[i] = byte_order::S16Le(payload + 2 * i);
    return v;
}

// The record with its tables read once; the reading's result (the first call's -6502 too).
int16_t RecordWithTables(int dev, int m, map::Module& mod, Record** record) {
    *record = &map::RecordOf<Record>(mod);
    // The read flag is set even when the tables are unusable, so -6502 comes back once and later
    // calls give 0. Code that interpolates must therefore check the tables itself, as DacData
    // does.
    return (*record)->read ? 0 : ReadPowerBlocks(dev, m, **record);
}

// The DAC command's new data: selector and the interpolated word. -6502 when its tables do not
// allow an interpolation; 1 for a channel the family leaves alone.
int16_t DacData(const Record& rec, const cmdlist::PowerUpEntry& e, bool pulsed, int target,
                std::array<uint8_t, kDacCommandData>& data) {
    // Reads the selector from data[0], so the caller must have checked the data length first.
    const int t = TableFor(e.device, e.data[0], pulsed);
    if (t < 0) return 1;
    const auto& points = rec.tables[kSamplePoints];
    const auto& table = rec.tables[size_t(t)];
    // A missing table is empty and fails the size comparison, which keeps Interpolate from
    // indexing past its end.
    if (!SamplePointsUsable(points) || table.size() != points.size()) return kTablesNotFound;
    // The interpolated value stays within 12 bits, so it cannot disturb the command bits above it:
    // 0x0800 becomes 0x7800 and is sent as 0x78, 0x00.
    const uint16_t word = uint16_t(kDacWriteAndUpdate | Interpolate(table, FindSegment(points, target)));
    data = {e.data[0], uint8_t(word >> 8), uint8_t(word)};
    return 0;
}

}  // namespace

const char* TableTag(int table) { return table >= 0 && table < kTableCount ? kTags[table] : ""; }

int TableFor(uint8_t device, uint8_t selector, bool pulsed) {
    for (const Channel& c : kChannels)
        if (c.device == device && c.selector == selector) return pulsed ? c.pulsed : c.continuous;
    return -1;
}

bool SamplePointsUsable(std::span<const int16_t> points) {
    if (points.size() < 2 || points.size() > size_t(kMaxSamplePoints) || points[0] < 0) return false;
    // Searches for a neighbour pair that does not rise. Equal points count too, because
    // FindSegment would divide by their difference of zero.
    return std::adjacent_find(points.begin(), points.end(), std::greater_equal<int16_t>()) == points.end();
}

// Needs points that passed SamplePointsUsable: with fewer than two, size() - 2 would wrap around.
Segment FindSegment(std::span<const int16_t> points, int target) {
    const size_t last = points.size() - 2;
    if (target <= points.front()) return {0, 0.0f};
    if (target >= points.back()) return {last, 1.0f};
    size_t i = 0;
    while (i < last && target > points[i + 1]) ++i;
    // With points 0, 500, 1000 and target 750 the loop stops at i = 1, and f = 250 / 500 = 0.5.
    return {i, float(target - points[i]) / float(points[i + 1] - points[i])};
}

uint16_t Interpolate(std::span<const int16_t> table, Segment s) {
    const float a = table[s.i], b = table[s.i + 1];
    // Adding 0.5 makes the later truncation round to nearest: 100 and 201 at f = 0.5 give 150.5,
    // then 151. The clamp comes before the cast, so a negative value becomes 0 instead of
    // wrapping.
    const float v = a + (b - a) * s.f + 0.5f;
    return uint16_t(std::clamp(v, 0.0f, float(kDacValueMask)));
}

// The two bytes differ only in bit 7. GetParameters reads 0xD7 back as pulsed with head type 2.
uint8_t SettingsByte(bool pulsed) { return pulsed ? kPulsedSettings : kContinuousSettings; }

int16_t DecodeHeadType(int headType, char* text) {
    const bool known = headType >= 0 && headType < int(std::size(kHeadTypeTexts));
    // The longest text needs 18 bytes with its terminator, so the caller's buffer must hold at
    // least that.
    if (text) std::strcpy(text, known ? kHeadTypeTexts[headType] : "unknown head type");
    return known ? 0 : kIllegalHeadType;
}

int16_t ReadPowerBlocks(int dev, int m, Record& record) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    // Clears the read flag as well, so any early return on a failed transfer below leaves the
    // record to be read again.
    record = Record{};
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    CachingMemoryPort port = map::HeldImagePort(dev, *mod, kModuleMemory);

    uint8_t head[kHeaderPayload] = {};
    tagged::Query headQuery[] = {{"UserRadPwr", head, kHeaderPayload}};
    if (int16_t r = tagged::Walk(port, tagged::kMainBlock, headQuery).code) return r;
    if (!headQuery[0].found || headQuery[0].payloadSize < kHeaderPayload) {
        record.header = kDefaultHeader;
        record.read = true;
        return kTablesNotFound;
    }
    for (size_t i = 0; i < record.header.size(); ++i) record.header[i] = byte_order::S16Le(head + 2 * i);
    // The fifth header word is the number of sample points, which sets the length of every table.
    const int n = record.header[4];
    if (n < 2 || n > kMaxSamplePoints) {
        record.read = true;
        return kTablesNotFound;
    }

    // Each table takes exactly n values; a shorter payload counts as missing.
    const uint16_t bytes = uint16_t(2 * n);
    // One buffer cut into equal slices, one per table: 11 points make 22 bytes each, 286 in all.
    // The queries point into it, so it must stay alive and unresized until the values are copied
    // out.
    std::vector<uint8_t> payloads(size_t(kTableCount) * bytes);
    std::array<tagged::Query, kTableCount> q;
    for (int t = 0; t < kTableCount; ++t) q[size_t(t)] = {kTags[t], payloads.data() + size_t(t) * bytes, bytes};
    if (int16_t r = tagged::Walk(port, tagged::kMainBlock, q).code) return r;
    for (int t = 0; t < kTableCount; ++t)
        if (q[size_t(t)].found && q[size_t(t)].payloadSize >= bytes)
            record.tables[size_t(t)] = Words(q[size_t(t)].payload, size_t(n));
    record.read = true;
    // Only the sample points decide the result. A missing channel table stays empty and is refused
    // when SetParameters needs it.
    return SamplePointsUsable(record.tables[kSamplePoints]) ? 0 : kTablesNotFound;
}

int16_t GetParameters(int dev, int m, uint8_t* pulsedMode, int* headType, uint8_t* intensityPercent) {
    map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    Record* rec = nullptr;
    if (int16_t r = RecordWithTables(dev, m, *mod, &rec)) return r;
    // Outputs without a matching command keep the caller's value; if several commands match, the
    // last one wins.
    for (const cmdlist::PowerUpEntry& e : mod->cmds.current) {
        if (e.dataLength < 1) continue;
        if (e.device == kIntensityDevice) {
            *intensityPercent = uint8_t(std::min(e.data[0] & 0x7F, kMaxPercent));
        } else if (e.device == kSettingsAddress) {
            *pulsedMode = (e.data[0] & 0x80) ? 1 : 0;
            *headType = (e.data[0] >> 5) & 3;
        }
    }
    return 0;
}

int16_t SetParameters(int dev, int m, uint8_t pulsedMode, uint8_t intensityPercent) {
    map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    const uint8_t p = uint8_t(std::min(intensityPercent & 0x7F, kMaxPercent));
    // Percent to per mille, the unit of the sample points: 75 becomes 750.
    const int target = p * 10;
    const bool pulsed = pulsedMode != 0;
    family_write::WriteSet writes(dev, m);
    if (int16_t r = writes.Select()) return r;
    const auto& list = mod->cmds.current;
    if (list.empty()) return 0;
    Record* rec = nullptr;
    // Missing tables are reported below, for the channels that need them; a failed transfer now.
    if (int16_t r = RecordWithTables(dev, m, *mod, &rec); r != 0 && r != kTablesNotFound) return r;

    // Every DAC word first: a channel without usable tables refuses the whole set before any write.
    std::vector<std::array<uint8_t, kDacCommandData>> words(list.size());
    std::vector<bool> isDac(list.size(), false);
    for (size_t k = 0; k < list.size(); ++k) {
        const cmdlist::PowerUpEntry& e = list[k];
        if ((e.device != kDacA && e.device != kDacB) || e.dataLength != kDacCommandData) continue;
        const int16_t r = DacData(*rec, e, pulsed, target, words[k]);
        if (r < 0) return r;
        // A result of 1 marks a channel without a table assignment; its command is left out of the
        // writes.
        isDac[k] = r == 0;
    }

    const uint8_t settings = SettingsByte(pulsed);
    for (size_t k = 0; k < list.size(); ++k) {
        const cmdlist::PowerUpEntry& e = list[k];
        if (isDac[k])
            writes.Put(k, words[k]);
        else if (e.device == kIntensityDevice && e.dataLength == 1)
            writes.Keep(k, std::span(&p, 1));
        else if (e.device == kSettingsAddress && e.dataLength == 1)
            writes.Put(k, std::span(&settings, 1));
    }
    // A command that matched no branch above, for instance one with another data length, was not
    // added to the set.
    return writes.Finish();
}

}  // namespace nhx
