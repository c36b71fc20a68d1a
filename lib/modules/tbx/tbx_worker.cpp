#include "tbx_worker.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"
#include "core/error_codes.h"
#include "core/memory_port.h"
#include "core/tagged_blocks.h"
#include "modules/family_write.h"

namespace tbx {

namespace {

constexpr int16_t kDefaults[kUiCount] = {12, 150, 550, 1, 0, 1000, 1, 9, 4};
constexpr uint16_t kUiBytes = 2 * kUiCount;
constexpr uint16_t kTableRoom = 4 * kMaxPoints;


// The points of a table block when it holds the count "UI_Consts" gives; else none.
std::vector<Point> PointsOf(const tagged::Query& q, const uint8_t* payload, int16_t count) {
    if (!q.found || count < 0 || count > kMaxPoints || q.payloadSize < uint32_t(4 * count)) return {};
    std::vector<Point> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        points[size_t(i)] = {byte_order::S16Le(payload + 4 * i), byte_order::U16Le(payload + 4 * i + 2)};
    return points;
}

// A DAC entry of channel `channel`: device 0x1C, the channel byte and the 16-bit word.
bool IsChannelEntry(const cmdlist::PowerUpEntry& e, uint8_t channel) {
    return e.device == kDac && e.dataLength >= 3 && e.data[0] == channel;
}

uint16_t WordOf(const cmdlist::PowerUpEntry& e) { return byte_order::U16Be(e.data + 1); }

// Loads the record when it is not loaded; a transfer failure is returned, the table codes
// are left to the caller (they depend on the table it needs).
int16_t Ensure(int dev, int m, Consts** out) {
    Consts& c = ConstsOf(dev, m);
    *out = &c;
    if (c.loaded()) return 0;
    const int16_t r = ReadUIConsts(dev, m, c);
    return c.loaded() ? 0 : r;
}

}  // namespace

int16_t ReadChannel(int dev, int m, uint8_t channel, std::optional<int16_t>& value) {
    const auto& list = map::ModuleAt(dev, m)->cmds.current;
    if (list.empty()) return 0;
    Consts* c = nullptr;
    if (int16_t r = Ensure(dev, m, &c)) return r;
    const bool temperature = channel == kTemperatureChannel;
    const std::vector<Point>& table = temperature ? c->temperature : c->bias;
    if (int16_t r = TableState(*c, table, temperature ? kTemperatureTableNotFound : kBiasTableNotFound)) return r;
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return IsChannelEntry(e, channel); });
    if (it == list.end()) return 0;
    const int lo = c->ui[temperature ? kTempMin : kBiasMin];
    const int hi = c->ui[temperature ? kTempMax : kBiasMax];
    const int v = CodeToValue(table, WordOf(*it) & kCodeMask);
    value = int16_t(std::max(lo, std::min(hi, v)));
    return 0;
}

bool TableUsable(std::span<const Point> table) {
    if (table.size() < 2) return false;
    for (size_t i = 1; i < table.size(); ++i)
        if (table[i].value <= table[i - 1].value || table[i].code <= table[i - 1].code) return false;
    return true;
}

// Segment i of the table for x: step up while x lies beyond the segment's upper end.
template <class Key>
static size_t SegmentOf(std::span<const Point> table, int x, Key key) {
    size_t i = 0;
    while (i + 2 < table.size() && x > key(table[i + 1])) ++i;
    return i;
}

int CodeToValue(std::span<const Point> t, int code) {
    const size_t i = SegmentOf(t, code, [](const Point& p) { return int(p.code); });
    const float q = float(code - t[i].code) / float(t[i + 1].code - t[i].code);
    return int(float(t[i].value) + q * float(t[i + 1].value - t[i].value) + 0.5f);
}

int ValueToCode(std::span<const Point> t, int value) {
    const size_t i = SegmentOf(t, value, [](const Point& p) { return int(p.value); });
    const float q = float(value - t[i].value) / float(t[i + 1].value - t[i].value);
    return int(float(t[i].code) + q * float(t[i + 1].code - t[i].code) + 0.5f);
}

Consts& ConstsOf(int dev, int m) { return map::RecordOf<Consts>(*map::ModuleAt(dev, m)); }

int16_t ReadUIConsts(int dev, int m, Consts& c) {
    c = Consts{};
    const map::Module* mod = map::ModuleAt(dev, m);
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    uint8_t ui[kUiBytes] = {}, temperature[kTableRoom] = {}, bias[kTableRoom] = {};
    tagged::Query q[] = {{"UI_Consts", ui, kUiBytes}, {"UserTCtrl", temperature, kTableRoom}, {"UserBCtrl", bias, kTableRoom}};
    CachingMemoryPort port = map::HeldImagePort(dev, *mod, 0xAC);
    if (int16_t r = tagged::Walk(port, tagged::kMainBlock, q).code) return r;
    // A block too short for the nine numbers is no "UI_Consts" block.
    if (!q[0].found || q[0].payloadSize < kUiBytes) {
        std::memcpy(c.ui, kDefaults, sizeof c.ui);
        return kUiConstsNotFound;
    }
    c.uiFound = true;
    for (int i = 0; i < kUiCount; ++i) c.ui[i] = byte_order::S16Le(ui + 2 * i);
    c.temperature = PointsOf(q[1], temperature, c.ui[kTempPoints]);
    c.bias = PointsOf(q[2], bias, c.ui[kBiasPoints]);
    if (!TableUsable(c.bias)) return kBiasTableNotFound;
    if (!TableUsable(c.temperature)) return kTemperatureTableNotFound;
    return 0;
}

int16_t TableState(const Consts& c, std::span<const Point> table, int16_t missing) {
    if (!c.uiFound) return kUiConstsNotFound;
    return TableUsable(table) ? 0 : missing;
}

int16_t GetUIConstants(int dev, int m, int* tempMin, int* tempMax, int* tempResolution) {
    // A record of its own at every call: the module memory is the answer.
    Consts c;
    if (int16_t r = ReadUIConsts(dev, m, c)) return r;
    *tempMin = c.ui[kTempMin];
    *tempMax = c.ui[kTempMax];
    *tempResolution = c.ui[kTempResolution];
    return 0;
}

static int16_t GetChannel(int dev, int m, uint8_t channel, int16_t* value) {
    std::optional<int16_t> v;
    const int16_t r = ReadChannel(dev, m, channel, v);
    if (r == 0 && v) *value = *v;
    return r;
}

int16_t GetTemperature(int dev, int m, int16_t* value) { return GetChannel(dev, m, kTemperatureChannel, value); }

int16_t GetBiasVoltage(int dev, int m, int16_t* value) { return GetChannel(dev, m, kBiasChannel, value); }

// A channel's set: the value within its limits, its code from its table, written to every
// entry of the channel.
static int16_t SetChannel(int dev, int m, uint8_t channel, int16_t value) {
    family_write::WriteSet writes(dev, m);
    if (int16_t r = writes.Select()) return r;
    const auto& list = map::ModuleAt(dev, m)->cmds.current;
    if (list.empty()) return 0;
    Consts* c = nullptr;
    if (int16_t r = Ensure(dev, m, &c)) return r;
    const bool temperature = channel == kTemperatureChannel;
    if (value > c->ui[temperature ? kTempMax : kBiasMax] || value < c->ui[temperature ? kTempMin : kBiasMin])
        return temperature ? kIllegalTemperature : err::kLibIllegalParameter;
    const std::vector<Point>& table = temperature ? c->temperature : c->bias;
    // No code comes from a table that was not read or cannot be inverted.
    if (int16_t r = TableState(*c, table, temperature ? kTemperatureTableNotFound : kBiasTableNotFound)) return r;
    // Extrapolated codes are held at the DAC's ends rather than wrapped into 12 bits.
    const int code = std::clamp(ValueToCode(table, value), 0, int(kCodeMask));
    const uint16_t word = uint16_t(kWriteAndUpdate | code);
    for (size_t k = 0; k < list.size(); ++k) {
        if (!IsChannelEntry(list[k], channel)) continue;
        uint8_t data[cmdlist::kMaxData];
        std::memcpy(data, list[k].data, list[k].dataLength);
        data[1] = uint8_t(word >> 8);
        data[2] = uint8_t(word);
        if (writes.Put(k, {data, list[k].dataLength})) break;
    }
    return writes.Finish();
}

int16_t SetTemperature(int dev, int m, int16_t value) { return SetChannel(dev, m, kTemperatureChannel, value); }

int16_t SetBiasVoltage(int dev, int m, int16_t value) { return SetChannel(dev, m, kBiasChannel, value); }

}  // namespace tbx
