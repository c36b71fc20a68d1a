/*
 * Turns the user values of a two-curve pulse module into DAC codes and keeps both in the cached
 * power-up list. Workers that need constants go through Ensure, which fills the module's Consts
 * record with ReadUIConsts on first use and reuses it afterwards. SetCurveParams checks the values
 * against that record, has CurveCodes look up and interpolate the eight codes, and only then
 * writes entries, so a missing table changes none of them. GetCurveParams reads the user values
 * back from the list and never derives them from codes. The attenuation needs no table and takes
 * its own path through SetExtAtten.
 */
#include "pfx_worker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/byte_order.h"
#include "core/memory_port.h"
#include "core/module_image.h"
#include "core/tagged_blocks.h"
#include "modules/family_write.h"

namespace pfx {

namespace {

// In Row order. The first number is not 0, so a record filled with these counts as loaded; the
// range count is 0, so SetCurveParams then refuses every range.
constexpr uint16_t kDefaults[kRowCount] = {12, 0, 1000, 10, 1000, 20000, 0, 0, 0, 0, 0, 0, 0};
constexpr uint16_t kUiBytes = 2 * kRowCount;
// A table is read in one transfer with a one-byte length.
constexpr uint16_t kMaxTableBytes = 255;


// Loop counters are cast to Kind, so names, rows and delays must stay in enum order. For k = 4 and
// c = 2 the tag is TaW2PDyn, stored at index 9.
std::array<TableSpec, kTableCount> MakeTables() {
    std::array<TableSpec, kTableCount> t{};
    auto put = [&](int i, const char* tag, Kind kind, int row, int size) {
        t[size_t(i)] = TableSpec{{}, kind, uint8_t(row), uint8_t(size)};
        std::snprintf(t[size_t(i)].tag, sizeof t[size_t(i)].tag, "%s", tag);
    };
    char tag[sizeof TableSpec::tag];
    const char* names[] = {"TRng", "TStw", "TSlr", "PAmp", "PDyn", "RSlr"};
    const int rows[] = {kRangeCount, kRangeCount, kRangeCount, kAmplitudePoints, kAmplitudePoints, kSlewPoints};
    for (int k = 0; k < 6; ++k)
        for (int c = 1; c <= kCurves; ++c) {
            std::snprintf(tag, sizeof tag, "TaW%d%s", c, names[k]);
            put(TableIndex(Kind(k), c, 0), tag, Kind(k), rows[k], k < 3 ? 2 : 4);
        }
    for (int r = 0; r < kRanges; ++r) {
        std::snprintf(tag, sizeof tag, "TaPmlDly%d", r);
        put(TableIndex(Kind::DelayPoints, 1, r), tag, Kind::DelayPoints, kDelayPoints0 + r, 2);
    }
    const char* delays[] = {"PDly", "RDly", "SDly"};
    for (int k = 0; k < 3; ++k)
        for (int c = 1; c <= kCurves; ++c)
            for (int r = 0; r < kRanges; ++r) {
                std::snprintf(tag, sizeof tag, "TaW%d%s%d", c, delays[k], r);
                const Kind kind = Kind(int(Kind::PulseDelay) + k);
                put(TableIndex(kind, c, r), tag, kind, kDelayPoints0 + r, 2);
            }
    return t;
}

// The pointer is set before the read, so SetCurveParams can ask loaded() even after a failure. A
// record holding the defaults is loaded: only the call that read it returns -6701, later ones
// return 0.
int16_t Ensure(int dev, int m, Consts** out) {
    Consts& c = ConstsOf(dev, m);
    *out = &c;
    return c.loaded() ? 0 : ReadUIConsts(dev, m, c);
}

// Nothing is checked here, so curve must already be 1..2 and range 0..2; other values reach a
// different table or leave the array.
const Table& TableOf(const Consts& c, Kind kind, int curve, int range) {
    return c.tables[size_t(TableIndex(kind, curve, range))];
}

const std::vector<uint16_t>& Words(const Consts& c, Kind kind, int curve, int range) {
    return TableOf(c, kind, curve, range).words;
}

// The user-value entries of a curve, in the order of CurveParams: the range index (1 byte),
// then five 16-bit values high byte first. No device receives them.
constexpr const char* kUserEntries[kCurves][6] = {
    {"TB1Idx", "P1APml", "R1RPml", "P1SPml", "R1SPml", "W1SPml"},
    {"TB2Idx", "P2APml", "R2RPml", "P2SPml", "R2SPml", "W2SPml"},
};

// The DAC entries of a curve and the device each is sent to (fixed by the name).
struct DacEntry {
    const char* name[kCurves];
    uint8_t device[kCurves];
};
// The order must match the rows of kDacEntries: DacField returns a row number, and SetCurveParams
// uses it to pick from the codes of CurveCodes.
enum Dac : int { kStartValue, kSlewRate, kAmplitude, kDynamics, kRampSlew, kPulseDelay, kRampDelay, kStopDelay, kDacCount };
constexpr DacEntry kDacEntries[kDacCount] = {
    {{"W1TStw", "W2TStw"}, {0x1C, 0x1E}}, {{"W1TSlr", "W2TSlr"}, {0x1C, 0x1E}},
    {{"W1PAmp", "W2PAmp"}, {0x1C, 0x1E}}, {{"W1PDyn", "W2PDyn"}, {0x18, 0x1A}},
    {{"W1RSlr", "W2RSlr"}, {0x1C, 0x1E}}, {{"W1PDly", "W2PDly"}, {0x18, 0x1A}},
    {{"W1RDly", "W2RDly"}, {0x18, 0x1A}}, {{"W1SDly", "W2SDly"}, {0x18, 0x1A}},
};
constexpr uint8_t kDacDataLength = 3;

// Which user value (0 range, 1..5 the values) entry e carries for curve c, or -1.
int UserField(const cmdlist::PowerUpEntry& e, int curve) {
    // The first matching name decides. A match with a device byte other than 0 or too few data
    // bytes gives -1, so callers can read the field's bytes without a length check.
    for (int f = 0; f < 6; ++f)
        if (e.named(kUserEntries[curve - 1][f]))
            return e.device == 0 && e.dataLength >= (f == 0 ? 1 : 2) ? f : -1;
    return -1;
}

// Which DAC entry e is for curve c, or -1. Only entries of three data bytes addressed to the
// name's own device are taken: the firmware replays an entry to its device byte, so a set
// never sends an entry elsewhere.
int DacField(const cmdlist::PowerUpEntry& e, int curve) {
    for (int d = 0; d < kDacCount; ++d)
        if (e.named(kDacEntries[d].name[curve - 1]))
            return e.device == kDacEntries[d].device[curve - 1] && e.dataLength == kDacDataLength ? d : -1;
    return -1;
}

bool IsExtAtt(const cmdlist::PowerUpEntry& e) { return e.device == 0 && e.dataLength >= 1 && e.named("ExtAtt"); }

int FindExtAtt(const std::vector<cmdlist::PowerUpEntry>& list) {
    for (size_t k = 0; k < list.size(); ++k)
        if (IsExtAtt(list[k])) return int(k);
    return -1;
}

// The eight codes of a set, or -6701 when a table they need was not read.
int16_t CurveCodes(const Consts& c, int curve, const CurveParams& p, int codes[kDacCount]) {
    const int t = p.range;
    const Kind needed[] = {Kind::StartValue, Kind::SlewRate, Kind::Amplitude, Kind::Dynamics, Kind::RampSlew};
    for (Kind k : needed)
        if (!TableOf(c, k, curve, t).found) return kTablesNotFound;
    const Table& points = TableOf(c, Kind::DelayPoints, curve, t);
    // DelayCode needs at least one entry. The three delay code tables take their count from the
    // same row as the points, so this check covers them too.
    if (!points.found || points.entries == 0) return kTablesNotFound;
    for (Kind k : {Kind::PulseDelay, Kind::RampDelay, Kind::StopDelay})
        if (!TableOf(c, k, curve, t).found) return kTablesNotFound;
    const auto& start = Words(c, Kind::StartValue, curve, t);
    const auto& slew = Words(c, Kind::SlewRate, curve, t);
    // These two tables hold one value per range and are indexed by it directly, without
    // interpolation.
    if (size_t(t) >= start.size() || size_t(t) >= slew.size()) return kIllegalRange;
    codes[kStartValue] = std::min<int>(start[size_t(t)], kMaxCode);
    codes[kSlewRate] = std::min<int>(slew[size_t(t)], kMaxCode);
    // The pulse amplitude drives two codes, each through its own points table.
    codes[kAmplitude] = Interpolate(Words(c, Kind::Amplitude, curve, t), p.values[0]);
    codes[kDynamics] = Interpolate(Words(c, Kind::Dynamics, curve, t), p.values[0]);
    codes[kRampSlew] = Interpolate(Words(c, Kind::RampSlew, curve, t), p.values[1]);
    codes[kPulseDelay] = DelayCode(points.words, Words(c, Kind::PulseDelay, curve, t), p.values[2]);
    codes[kRampDelay] = DelayCode(points.words, Words(c, Kind::RampDelay, curve, t), p.values[3]);
    codes[kStopDelay] = DelayCode(points.words, Words(c, Kind::StopDelay, curve, t), p.values[4]);
    return 0;
}

}  // namespace

const std::array<TableSpec, kTableCount>& Tables() {
    static const std::array<TableSpec, kTableCount> tables = MakeTables();
    return tables;
}

// Indexes 0..11 are six kinds by curve, 12..14 the delay points by range, 15..32 three delay kinds
// by curve and range. RampDelay for curve 2 and range 1 gives 15 + 6 + 3 + 1 = 25, tag TaW2RDly1.
// MakeTables places its specs through this function, so both sides agree.
int TableIndex(Kind kind, int curve, int range) {
    const int k = int(kind);
    if (kind <= Kind::RampSlew) return 2 * k + (curve - 1);
    if (kind == Kind::DelayPoints) return 12 + range;
    return 15 + 6 * (k - int(Kind::PulseDelay)) + 3 * (curve - 1) + range;
}

int TableIndexOf(const char* tag) {
    for (int i = 0; i < kTableCount; ++i)
        if (std::strcmp(Tables()[size_t(i)].tag, tag) == 0) return i;
    return -1;
}

Consts& ConstsOf(int dev, int m) { return map::RecordOf<Consts>(*map::ModuleAt(dev, m)); }

int16_t ReadUIConsts(int dev, int m, Consts& c) {
    // Clearing first sets the kConstant row to 0: if selecting or walking fails, the record stays
    // unloaded and the next Ensure reads again.
    c = Consts{};
    const map::Module* mod = map::ModuleAt(dev, m);
    if (int16_t r = map::SelectModule(dev, *mod)) return r;

    // One walk for "UI_Consts" and every table, each with the room one transfer can fill.
    std::vector<uint8_t> room((kTableCount + 1) * size_t(kMaxTableBytes));
    std::array<tagged::Query, kTableCount + 1> q;
    q[0] = {"UI_Consts", room.data(), kUiBytes};
    // Table i sits at q[i + 1] because q[0] is "UI_Consts"; the unpacking loop below relies on the
    // same shift.
    for (int i = 0; i < kTableCount; ++i)
        q[size_t(i) + 1] = {Tables()[size_t(i)].tag, room.data() + size_t(i + 1) * kMaxTableBytes, kMaxTableBytes};
    CachingMemoryPort port = map::HeldImagePort(dev, *mod, 0xAC);
    if (int16_t r = tagged::Walk(port, tagged::kMainBlock, q).code) return r;

    // A block too short for the thirteen numbers is no "UI_Consts" block.
    if (!q[0].found || q[0].payloadSize < kUiBytes) {
        std::memcpy(c.ui, kDefaults, sizeof c.ui);
        return kTablesNotFound;
    }
    c.uiFound = true;
    for (int i = 0; i < kRowCount; ++i) c.ui[i] = byte_order::U16Le(room.data() + 2 * i);
    // Each table sized by its row and zero-filled; a row the one-byte transfer cannot carry
    // gives an empty table that counts as absent.
    for (int i = 0; i < kTableCount; ++i) {
        const TableSpec& spec = Tables()[size_t(i)];
        const tagged::Query& b = q[size_t(i) + 1];
        // At four bytes each, 63 points take 252 bytes and fit; 64 take 256, so the table is
        // skipped with entries left at 0.
        const uint32_t bytes = uint32_t(c.ui[spec.countRow]) * spec.elementSize;
        if (bytes > kMaxTableBytes) continue;
        Table& t = c.tables[size_t(i)];
        t.entries = c.ui[spec.countRow];
        // A block that is too short leaves found false but keeps its entry count and the words
        // that did arrive: CurveCodes refuses such a table, GetCalTableVal still answers from it.
        t.found = b.found && b.payloadSize >= bytes;
        t.words.assign(bytes / 2, 0);
        const size_t held = b.found ? std::min<size_t>(bytes, b.payloadSize) : 0;
        // Only whole words are taken. With 40 bytes expected and 13 held, words 0 to 5 are read,
        // the odd byte is dropped and words 6 to 19 stay 0.
        for (size_t w = 0; 2 * w + 1 < held; ++w) t.words[w] = byte_order::U16Le(b.payload + 2 * w);
    }
    return 0;
}

// Codes are what a 12-bit DAC takes: results outside are held at its ends.
static int ToCode(double code) { return int(std::clamp(std::trunc(code), 0.0, double(kMaxCode))); }

int Interpolate(std::span<const uint16_t> points, int v) {
    const size_t n = points.size() / 2;
    if (n < 2) return ToCode(v);
    auto x = [&](size_t i) { return double(points[2 * i]); };
    auto y = [&](size_t i) { return double(points[2 * i + 1]); };
    // Starting at 1 keeps i - 1 valid and lets a value below the first point extend the first
    // segment: with points (100, 1000) and (200, 1500), v = 50 gives 750.
    size_t i = 1;
    while (i < n && x(i) < v) ++i;
    if (i == n) return ToCode(y(n - 1));  // above the last point: its code
    const double x0 = x(i - 1), y0 = y(i - 1), x1 = x(i), y1 = y(i);
    // Adding 0.5 before the truncation rounds to the nearest code. Equal x values can only be
    // those of the first two points, since the search otherwise stops with x0 below v; halfway
    // between their codes avoids a division by zero.
    return ToCode(x1 == x0 ? y0 + (y1 - y0) / 2 + 0.5 : y0 + (v - x0) / (x1 - x0) * (y1 - y0) + 0.5);
}

// Points and codes are read as signed, so 0xFFF6 counts as -10, and a negative result is held at
// 0. With points 0, 500, 1000 and codes 200, 700, 1700, v = 750 lies halfway along the second
// segment and gives 1200.
int DelayCode(std::span<const uint16_t> userPoints, std::span<const uint16_t> codes, int v) {
    const size_t n = std::min(userPoints.size(), codes.size());
    auto p = [&](size_t i) { return int(int16_t(userPoints[i])); };
    auto d = [&](size_t i) { return int(int16_t(codes[i])); };
    if (n == 1) return ToCode(d(0));
    size_t s = 0;
    while (s + 1 < n && p(s + 1) < v) ++s;
    if (s + 1 == n) return ToCode(d(n - 1));  // beyond the last point: its code
    const float f = p(s + 1) == p(s) ? 0.5f : float(v - p(s)) / float(p(s + 1) - p(s));
    return ToCode(float(d(s)) + float(d(s + 1) - d(s)) * f + 0.5f);
}

// With data[1] = 0x3A, code 0x5C7 gives the bytes 0x35 and 0xC7.
void PutDacCode(uint8_t data[3], int code) {
    data[1] = uint8_t((data[1] & 0xF0) | ((code >> 8) & 0x0F));
    data[2] = uint8_t(code);
}

int16_t GetCalTableVal(int dev, int m, const char* tag, uint8_t row, uint8_t field, int16_t* value) {
    Consts* c = nullptr;
    // Only a failed Ensure clears *value; the errors for name, row and field below leave it
    // untouched.
    if (int16_t r = Ensure(dev, m, &c)) {
        *value = 0;
        return r;
    }
    if (std::strcmp(tag, "UI_Consts") == 0) {
        if (row >= kRowCount) return kIllegalTableRow;
        if (field != 0) return kIllegalTableField;
        *value = int16_t(c->ui[row]);
        return 0;
    }
    const int i = TableIndexOf(tag);
    if (i < 0) return kIllegalTableName;
    const Table& t = c->tables[size_t(i)];
    // Words per entry: 1 for plain values, 2 for points. Row 3, field 1 of a points table is
    // words[7].
    const unsigned perEntry = Tables()[size_t(i)].elementSize / 2;
    if (row >= t.entries) return kIllegalTableRow;
    if (field >= perEntry) return kIllegalTableField;
    *value = int16_t(t.words[row * perEntry + field]);
    return 0;
}

int16_t GetUIConstants(int dev, int m, uint8_t* ranges, uint16_t* maxAmplitude, uint16_t* maxRampSlew,
                       uint16_t* exponential, uint16_t* userMin, uint16_t* userMax, uint16_t* resolution) {
    Consts* c = nullptr;
    const int16_t r = Ensure(dev, m, &c);
    const bool ok = r == 0;
    *ranges = ok ? uint8_t(c->ui[kRangeCount]) : 0;
    *maxAmplitude = ok ? c->ui[kMaxAmplitude] : 0;
    *maxRampSlew = ok ? c->ui[kMaxRampSlew] : 0;
    *exponential = ok ? c->ui[kExponential] : 0;
    *userMin = ok ? c->ui[kUserMin] : 0;
    *userMax = ok ? c->ui[kUserMax] : 0;
    *resolution = ok ? c->ui[kUserResolution] : 0;
    return r;
}

int16_t DecodeRangeIdx(int dev, int m, int range, int* upperNs) {
    Consts* c = nullptr;
    if (int16_t r = Ensure(dev, m, &c)) return r;
    // Needed because a record with the defaults passes Ensure on later calls; without it the empty
    // range count would be reported as an illegal range.
    if (!c->uiFound) return kTablesNotFound;
    if (range >= c->ui[kRangeCount]) return kIllegalRange;
    const auto& ns = Words(*c, Kind::RangeNs, 1, 0);
    // A negative range passes the check above, but as size_t it becomes huge and is caught here.
    // An empty table ends here as well.
    if (size_t(range) >= ns.size()) return kIllegalRange;
    *upperNs = ns[size_t(range)];
    return 0;
}

// With an empty list the result is 0 and out is untouched, whatever the curve. Values whose entry
// is not in the list also keep what the caller put in out.
int16_t GetCurveParams(int dev, int m, int curve, CurveParams& out) {
    const auto& list = map::ModuleAt(dev, m)->cmds.current;
    if (list.empty()) return 0;
    Consts* c = nullptr;
    const int16_t r = Ensure(dev, m, &c);
    // Checked before r, so an illegal curve outranks a failed read, and before UserField, which
    // indexes its names by curve - 1.
    if (curve != 1 && curve != 2) return kIllegalCurve;
    if (r) return r;
    bool seen[6] = {};
    int left = 6;
    for (size_t k = 0; k < list.size() && left > 0; ++k) {
        const int f = UserField(list[k], curve);
        // The first entry of each name wins; later duplicates are ignored.
        if (f < 0 || seen[f]) continue;
        seen[f] = true;
        --left;
        const uint8_t* d = list[k].data;
        if (f == 0)
            out.range = d[0];
        else
            out.values[f - 1] = byte_order::U16Be(d);
    }
    return 0;
}

int16_t SetCurveParams(int dev, int m, int curve, const CurveParams& p) {
    family_write::WriteSet writes(dev, m);
    if (int16_t r = writes.Select()) return r;
    const auto& list = map::ModuleAt(dev, m)->cmds.current;
    if (list.empty()) return 0;
    Consts* c = nullptr;
    int16_t r = Ensure(dev, m, &c);
    // A failed transfer is reported as such, not as the range check of an empty record.
    if (r != 0 && !c->loaded()) return r;

    // The checks in their order; each failing one replaces the result, the stop delay ends
    // the checks at once. The delay tables exist for ranges 0..2 only.
    const uint16_t lo = c->ui[kUserMin], hi = c->ui[kUserMax];
    auto outside = [&](uint16_t v) { return v < lo || v > hi; };
    // With the defaults the range count is 0, so this replaces the -6701 from Ensure.
    if (p.range >= c->ui[kRangeCount] || p.range >= kRanges) r = kIllegalRange;
    const int16_t codes[4] = {kIllegalAmplitude, kIllegalRampSlew, kIllegalPulseStart, kIllegalRampStart};
    // The last failing check wins: amplitude and pulse start both outside give kIllegalPulseStart.
    for (int i = 0; i < 4; ++i)
        if (outside(p.values[i])) r = codes[i];
    if (outside(p.values[4])) return kIllegalStopDelay;
    if (r) return r;
    if (curve != 1 && curve != 2) return kIllegalCurve;

    int dac[kDacCount];
    // All codes are ready before the first entry is written, so an error here leaves the list
    // unchanged.
    if (int16_t e = CurveCodes(*c, curve, p, dac)) return e;

    for (size_t k = 0; k < list.size() && writes.failure() == 0; ++k) {
        const cmdlist::PowerUpEntry& e = list[k];
        uint8_t data[cmdlist::kMaxData];
        // Work on a copy, so bytes that are not set below, such as a DAC command byte, go back as
        // they were.
        std::memcpy(data, e.data, e.dataLength);
        // Every matching entry is rewritten, duplicates included. User values go through Keep
        // because no device receives them, DAC codes through Put.
        if (const int f = UserField(e, curve); f >= 0) {
            if (f == 0) {
                data[0] = p.range;
            } else {
                data[0] = uint8_t(p.values[f - 1] >> 8);
                data[1] = uint8_t(p.values[f - 1]);
            }
            writes.Keep(k, {data, e.dataLength});
        } else if (const int d = DacField(e, curve); d >= 0) {
            PutDacCode(data, dac[d]);
            writes.Put(k, {data, e.dataLength});
        }
    }
    return writes.Finish();
}

int16_t GetExtAtten(int dev, int m, uint8_t* tenths) {
    const auto& list = map::ModuleAt(dev, m)->cmds.current;
    const int k = FindExtAtt(list);
    *tenths = k < 0 ? 0 : list[size_t(k)].data[0];
    return k < 0 ? kExtAttenNotFound : 0;
}

int16_t SetExtAtten(int dev, int m, uint8_t tenths) {
    map::Module& mod = *map::ModuleAt(dev, m);
    if (int16_t r = map::SelectModule(dev, mod)) return r;
    auto& current = mod.cmds.current;
    const int k = FindExtAtt(current);
    // A module without the entry is not an error here, unlike in GetExtAtten, and an unchanged
    // value causes no store.
    if (k < 0 || current[size_t(k)].data[0] == tenths) return 0;

    // The attenuation is stored at once in every working mode. In modes 1 and 2 the module's
    // other changes wait for the caller's store or rollback, so they are held out of it.
    const auto& permanent = mod.cmds.permanent;
    std::vector<std::pair<size_t, cmdlist::PowerUpEntry>> held;
    // Entries that differ from the permanent list are swapped for their permanent version while
    // the image is stored; the attenuation entry itself is left out.
    for (size_t i = 0; i < current.size() && i < permanent.size(); ++i)
        if (i != size_t(k) && std::memcmp(&current[i], &permanent[i], sizeof current[i]) != 0) {
            held.emplace_back(i, current[i]);
            current[i] = permanent[i];
        }
    const uint8_t before = current[size_t(k)].data[0];
    current[size_t(k)].data[0] = tenths;
    const int16_t r = image::UpdateFRAMImage(dev, m);
    if (r != 0) current[size_t(k)].data[0] = before;  // not stored: the cache stays as it was
    // Runs after success and failure alike, so the caller's pending changes survive either way.
    for (auto& [i, entry] : held) current[i] = entry;
    return r;
}

}  // namespace pfx
