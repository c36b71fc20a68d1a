/*
 * Turns requests for wavelength, bandwidth, beam position and calibration points into transport
 * commands for the selector, and its answers into library codes. On first use Loaded fills a
 * Consts record from tagged blocks in the module's memory; its limits, steps, toggle wavelength
 * and motor table steer the later calls. Filter settings are read from and written through the
 * cached power-up list, while status, motors and calibration points are asked from the module
 * directly. The record also links a neighbouring pump, whose state SetParameters changes around a
 * filter move.
 */
#include "bpx_worker.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/byte_order.h"
#include "core/clock.h"
#include "core/error_codes.h"
#include "core/export_frame.h"
#include "core/memory_port.h"
#include "core/tagged_blocks.h"
#include "modules/agx/agx_worker.h"
#include "modules/family_write.h"
#include "modules/transport48.h"
#include "modules/ui_lists.h"

namespace bpx {

namespace {

constexpr uint8_t kModuleMemory = 0xAC;
// Used by position, in the order of the stored "UsrScalOff" values. Entries that a shorter stored
// block does not cover keep these numbers, so the order must not change.
constexpr int32_t kDefaults[kValues] = {1, 3, 32, 200000, 1000000, 1000, 2000, 20000, 1000, 0, 400, 1, 4, 7, 0, 1};
constexpr int kPayloadBytes = 4 * kValues;
// With the 1 ms sleep per round this bounds the wait in SetBeamPos to about a second plus the time
// of the status commands.
constexpr int kBusyPolls = 999;

constexpr t48::StateBit kStateBits[] = {
    {0x01, "initialising"},        {0x02, "busy"},
    {0x04, "wavelength set"},      {0x08, "bandwidth set"},
    {0x10, "errorcode pending"},   {0x20, "updating firmware"},
    {0x40, "FRAM write-protected", true}, {0x80, "calibration mode"},
    {0x100, "unknown GUI ranges", true},
};

const map::Module* ModuleOf(int dev, int m) { return map::ModuleAt(dev, m); }

int16_t Command(int dev, int m, std::span<const uint8_t> cmd, std::span<uint8_t> answer = {}) {
    const map::Module* mod = ModuleOf(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    return t48::Command(dev, *mod, cmd, answer);
}

// The answer holds the state word in bytes 0 and 1 and the error word in bytes 2 and 3, both high
// byte first. On failure the outputs stay untouched, so callers preset them.
int16_t ReadStatus(int dev, int m, uint16_t* state, uint16_t* errorWord) {
    const uint8_t cmd[] = {kCmdStatus};
    uint8_t a[4];
    if (int16_t r = Command(dev, m, cmd, a)) return r;
    *state = byte_order::U16Be(a);
    *errorWord = byte_order::U16Be(a + 2);
    return 0;
}

// Ready when neither initialising, busy nor an error is pending.
int16_t Readiness(int dev, int m, uint16_t* stateOut = nullptr) {
    uint16_t state = 0, e = 0;
    if (int16_t r = ReadStatus(dev, m, &state, &e)) return r;
    // Handed out before the bits are judged, so the caller has the state word even when the module
    // is not ready.
    if (stateOut) *stateOut = state;
    // A pending error outranks the other bits and is translated with its module and motor. Busy
    // alone gives kBusy, a state worth waiting for; initialising gives kNotFunctional, with or
    // without busy.
    const uint16_t bits = state & (kInitialising | t48::kBusy | t48::kErrorPending);
    if (bits == 0) return 0;
    if (bits & t48::kErrorPending) return ComposedError(e);
    return bits == t48::kBusy ? kBusy : kNotFunctional;
}

// A command after which the module reports a pending error in its status.
int16_t CommandThenStatus(int dev, int m, std::span<const uint8_t> cmd) {
    if (int16_t r = Command(dev, m, cmd)) return r;
    // The pause gives the module time to process the command before its status is asked; without
    // it the error bit might not be set yet.
    clk::SleepMs(1);
    uint16_t state = 0, e = 0;
    if (int16_t r = ReadStatus(dev, m, &state, &e)) return r;
    return (state & t48::kErrorPending) ? ShortError(e) : 0;
}

// Sends one command byte and four 32-bit values, 17 bytes in all, in the fixed order wavelength
// lower, upper, bandwidth lower, upper.
int16_t SendGuiRanges(int dev, int m, const Consts& c) {
    if (int16_t r = Readiness(dev, m)) return r;
    std::vector<uint8_t> cmd = {kCmdGuiRanges};
    for (int v : {kWlLower, kWlUpper, kBwLower, kBwUpper}) byte_order::AppendU32Be(cmd, uint32_t(c.values[v]));
    return Command(dev, m, cmd);
}

// The pump beside the selector: found, its record made (identity from its description) and
// both records linked.
void LinkPump(int dev, int m, Consts& c) {
    int16_t slot = -1, idx = -1;
    if (!t48::FindPartner(dev, m, family::AGX.type, &slot, &idx)) return;
    c.pumpSlot = slot;
    c.pumpIdx = idx;
    map::Module* pump = map::ModuleAt(dev, idx);
    // Asked before RecordOf, which creates the record when there is none; afterwards the two cases
    // could not be told apart. An existing record keeps its identity and the description is not
    // read again.
    const bool hadRecord = map::HeldRecord<agx::Link>(*pump) != nullptr;
    agx::Link& link = agx::RecordOf(dev, idx);
    if (!hadRecord) {
        char text[agx::kDescriptionSize + 1];
        // When the read fails, made stays false, which leaves the description to be read on a
        // later use of the pump's record.
        if (agx::ReadDescription(dev, idx, text) == 0) {
            link.identity = std::strcmp(text, agx::kIdentity) == 0;
            link.made = true;
        }
    }
    link.selectorSlot = int16_t(t48::SlotOf(dev, m));
    link.selectorIdx = int16_t(m);
}

// The motor table from "ModMotAdr" and "MotNames", and the beam-shift motors named in it.
int16_t ReadMotors(MemoryPort& port, Consts& c) {
    const int n = c.values[kMotors];
    // The count comes from module memory and sizes the queries and copies below, so it is checked
    // before the fixed buffers are used.
    if (n < 0 || n > kMaxMotors) return kOutOfBounds;
    uint8_t addresses[2 * kMaxMotors] = {};
    uint8_t packed[kMotorNameSize * kMaxMotors] = {};
    tagged::Query q[] = {{"ModMotAdr", addresses, uint16_t(2 * n)}, {"MotNames", packed, uint16_t(kMotorNameSize * n)}};
    if (int16_t r = tagged::Walk(port, tagged::kMainBlock, q).code) return r;
    uint8_t names[kMotorNameSize * kMaxMotors] = {};
    // The stored block may report a size other than the buffer's; the cap keeps the span inside
    // packed.
    const size_t namesRead = std::min<size_t>(q[1].payloadSize, sizeof packed);
    ui_lists::UnpackTexts(std::span(packed, namesRead), names, n, kMotorNameSize);
    c.motors.assign(size_t(n), Motor{});
    for (int i = 0; i < n; ++i) {
        Motor& motor = c.motors[size_t(i)];
        std::copy_n(addresses + 2 * i, 2, motor.address);
        // One byte less than the name slot is copied, so the zero from Motor{} stays as the
        // terminator that strcmp needs.
        std::memcpy(motor.name, names + kMotorNameSize * i, kMotorNameSize - 1);
        // The address bytes are taken in reverse: the second stored byte fills the first field.
        // Motors are found by exact name, and a name that does not occur leaves the address as the
        // loader reset it.
        const MotorAddress address{motor.address[1], motor.address[0]};
        if (std::strcmp(motor.name, "Horiz. Beamshift") == 0) c.horizontal = address;
        if (std::strcmp(motor.name, "Vert. Beamshift") == 0) c.vertical = address;
    }
    return 0;
}

struct BeamLimits {
    int lower, upper, step;
};
// A stored 0 counts as not given and is replaced by -400, 400 or 1.
BeamLimits BeamLimitsOf(const Consts& c) {
    return {c.values[kBeamLower] ? c.values[kBeamLower] : -400, c.values[kBeamUpper] ? c.values[kBeamUpper] : 400,
            c.values[kBeamStep] ? c.values[kBeamStep] : 1};
}

// The limits are plain ints from module memory and may exceed 16 bits, so the snapped value is
// clamped before the cast.
int16_t SnapBeam(int16_t v, const BeamLimits& l) {
    return int16_t(std::clamp<int64_t>(Snap(v, l.lower, l.upper, l.step), INT16_MIN, INT16_MAX));
}

// Checks module and motor against the module's configuration.
int16_t CheckMotor(const Consts& c, int module, int motor) {
    // Modules count from 0 and motors from 1, three to a module. Module 1 with motor 2 is motor 3
    // * 1 + 2 = 5 overall and needs a configuration of at least five motors.
    if (module < 0 || module >= c.values[kModules] || motor < 1 || motor > 3 || 3 * module + motor > c.values[kMotors])
        return ArgumentCode(module, motor);
    return 0;
}

}  // namespace

Consts::Consts() { std::copy(std::begin(kDefaults), std::end(kDefaults), values); }

// Decides from the cached wavelength without asking the module. An empty result means the list has
// no wavelength command, which differs from a plain no.
std::optional<bool> Consts::PumpMayBoost(const map::Module& selector) const {
    uint32_t w = 0;
    if (!CachedWavelength(selector, &w)) return std::nullopt;
    return BoostAllowed(w, uint32_t(values[kToggleWavelength]), values[kToggleDirection] != 0);
}

// In picometres. A stored 0 counts as not given, so the result always has a nonzero step; the
// fallback is 200 to 1000 nm in steps of 2 nm.
Limits WavelengthLimits(const Consts& c) {
    return {c.values[kWlLower] ? uint32_t(c.values[kWlLower]) : 200000u, c.values[kWlUpper] ? uint32_t(c.values[kWlUpper]) : 1000000u,
            c.values[kWlStep] ? uint32_t(c.values[kWlStep]) : 2000u};
}

Limits BandwidthLimits(const Consts& c) {
    return {c.values[kBwLower] ? uint32_t(c.values[kBwLower]) : 2000u, c.values[kBwUpper] ? uint32_t(c.values[kBwUpper]) : 20000u,
            c.values[kBwStep] ? uint32_t(c.values[kBwStep]) : 1000u};
}

// Rounds to the nearest grid point counted from lower, halves going up. With lower 200000 and step
// 1000, 532499 gives 532000 and 532500 gives 533000. Both limits are valid results even when upper
// is off the grid: 0 to 11 in steps of 4 turns 10 into 11, not 12.
int64_t Snap(int64_t v, int64_t lower, int64_t upper, int64_t step) {
    if (v >= upper) return upper;
    if (v <= lower) return lower;
    // Without a usable step there is no grid, and the division below would fail on 0.
    if (step <= 0) return v;
    // The nearest grid point may lie beyond the upper limit: the limit then.
    return std::min(upper, lower + step * ((2 * (v - lower) + step) / (2 * step)));
}

// A toggle outside the range is put at a fixed distance beyond the nearer limit: half the widest
// bandwidth plus 1000. With limits 200000 to 1000000 and bandwidth 20000, a toggle of 0 becomes
// 189000 and 2000000 becomes 1011000. The whole range then lies on one side of it. Repeating the
// call with the same limits changes nothing, so SetParameters may apply it again.
int32_t MovedToggle(int32_t toggle, int32_t lowest, int32_t highest, int32_t bwHighest) {
    if (toggle < lowest) return int32_t(int64_t(lowest) - bwHighest / 2 - 1000);
    if (toggle > highest) return int32_t(int64_t(highest) + 1000 + bwHighest / 2);
    return toggle;
}

// The toggle wavelength itself belongs to the boost range only when direction is set. Wavelength 0
// never allows boost.
bool BoostAllowed(uint32_t w, uint32_t toggle, bool direction) { return w != 0 && (direction ? w >= toggle : w < toggle); }

// The high byte holds module and motor in its two nibbles, the low byte a signed code. 0x12FB is
// module 1, motor 2, code -5: -5 - 7200 - 100 - 20 = -7325. A motor above 3 drops out of the sum,
// a module above 2 counts as 0, and when both are out of range the base is -7100, so 0xFFFB gives
// -7105.
int16_t ComposedError(uint16_t e) {
    const int hi = e >> 8, module = hi >> 4, motor = hi & 0x0F, lo = int8_t(e & 0xFF);
    const int moduleTerm = module < 3 ? module : 0;
    if (motor <= 3) return int16_t(lo - 7200 - 100 * moduleTerm - 10 * motor);
    if (module < 3) return int16_t(lo - 7200 - 100 * module);
    return int16_t(lo - 7100);
}

// Ignores module and motor: 0x12FB gives -7105.
int16_t ShortError(uint16_t e) { return int16_t(int8_t(e & 0xFF) - 7100); }

// Gives the number ComposedError would give for code -2, so argument faults fit the same scheme:
// module 1 with motor 2 is -7322. A part out of range counts as 0, so module 5 with motor 2 is
// -7222.
int16_t ArgumentCode(int module, int motor) {
    return int16_t(-7202 - 100 * (module >= 0 && module < 3 ? module : 0) - 10 * (motor >= 0 && motor <= 3 ? motor : 0));
}

void DecodeModuleState(int state, char* text) {
    const std::string s = t48::StateText(state, kStateBits);
    std::snprintf(text, ORVEX2_BPX_STATE_TEXT_SIZE, "%s", s.c_str());
}

void DecodeModuleType(int type, char* text) { std::strcpy(text, type == 1 ? "Semrock Module" : "Unknown Module"); }

// An exponential scale: raw 0 gives 0.1 and about 8976 counts more multiply the result by ten.
// Large raw values overflow even a double to infinity, so the result is capped before the
// conversion to float.
float IntensityOf(uint32_t raw) {
    const double v = 0.1 * std::pow(10.0, double(raw) * 82.0 / 6400.0 / 115.0);
    return float(std::min(v, double(FLT_MAX)));
}

// The index must belong to an existing module, as the pointer is used unchecked.
Consts& RecordOf(int dev, int m) { return map::RecordOf<Consts>(*map::ModuleAt(dev, m)); }

Consts& Loaded(int dev, int m, int16_t* loader) {
    *loader = 0;
    Consts& c = RecordOf(dev, m);
    if (!c.loaded) {
        // Set before the read, so a failed read is not repeated: later calls get whatever the
        // first one left, and their loader code is 0. Only the first caller sees the failure.
        c.loaded = true;
        *loader = BPX_ReadUIConsts(dev, m, c);
    }
    return c;
}

int16_t BPX_ReadUIConsts(int dev, int m, Consts& c) {
    if (c.pumpIdx < 2) LinkPump(dev, m, c);
    c.horizontal = c.vertical = MotorAddress{};
    c.motors.clear();
    // Motors and values are reset before anything is read, so an early return leaves the defaults
    // and no motor data from a former load.
    std::copy(std::begin(kDefaults), std::end(kDefaults), c.values);
    const map::Module* mod = ModuleOf(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    CachingMemoryPort port = map::HeldImagePort(dev, *mod, kModuleMemory);
    uint8_t payload[kPayloadBytes] = {};
    tagged::Query q[] = {{"UsrScalOff", payload, kPayloadBytes}};
    if (int16_t r = tagged::Walk(port, tagged::kMainBlock, q).code) return r;
    if (!q[0].found) return kScalingTablesNotFound;
    // Only complete 32-bit values count: a block of 42 bytes replaces the first ten values and the
    // others keep their defaults. Stored values are low byte first, unlike those in commands.
    const size_t values = std::min<size_t>(q[0].payloadSize, kPayloadBytes) / 4;
    for (size_t i = 0; i < values; ++i) c.values[i] = byte_order::S32Le(payload + 4 * i);
    // Runs after the copy because it needs the final limits.
    c.values[kToggleWavelength] = MovedToggle(c.values[kToggleWavelength], c.values[kWlLower], c.values[kWlUpper], c.values[kBwUpper]);
    if (int16_t r = ReadMotors(port, c)) return r;

    uint16_t state = 0, e = 0;
    const int16_t r = ReadStatus(dev, m, &state, &e);
    // The ranges are sent only while the status says the module does not have them; a failure in
    // sending becomes the loader's result.
    if (r == 0 && !(state & kGuiRangesKnown)) return SendGuiRanges(dev, m, c);
    return r;
}

// Drops the loader's code: the pump side gets a usable record, on defaults if need be, and never a
// null pointer.
sc_pair::SelectorSide* LoadedForPump(int dev, int m) {
    int16_t loader = 0;
    return &Loaded(dev, m, &loader);
}

bool CachedWavelength(const map::Module& mod, uint32_t* w) {
    // The entry is the command byte followed by a 32-bit value, hence the length 5 and the offset
    // 1 when reading. Without the entry the output stays untouched.
    const int k = t48::FindCommand(mod, kCmdWavelength, 5);
    if (k < 0) return false;
    *w = byte_order::U32Be(mod.cmds.current[size_t(k)].data + 1);
    return true;
}

int16_t GetModuleType(int dev, int m, int* type) {
    const map::Module& mod = *ModuleOf(dev, m);
    const int k = t48::FindCalibrationCommand(mod, kCalModuleType, 2);
    *type = k < 0 ? 0 : mod.cmds.calibration[size_t(k)].data[1];
    return 0;
}

int16_t GetStatusError(int dev, int m, uint16_t* state, int16_t* error) {
    *error = 0;
    uint16_t s = 0, e = 0;
    if (int16_t r = ReadStatus(dev, m, &s, &e)) return r;
    *state = s;
    if (s & t48::kErrorPending) *error = ComposedError(e);
    return 0;
}

int16_t GetFWVersion(int dev, int m, uint32_t* version) { return agx::ReadWord32(dev, m, kCmdFirmwareVersion, version); }

int16_t GetParamRanges(int dev, int m, int* const out[10]) {
    if (int16_t r = map::SelectModule(dev, *ModuleOf(dev, m))) return r;
    int16_t loader = 0;
    const Consts& c = Loaded(dev, m, &loader);
    // Must match the pointer order of the export and of the support dump. The stored values are
    // given as they are, so a 0 appears here although the limit functions would replace it.
    const int order[10] = {kWlUpper, kWlLower, kWlStep, kToggleWavelength, kBwUpper, kBwLower, kBwStep, kBeamUpper, kBeamLower, kBeamStep};
    for (int i = 0; i < 10; ++i) *out[i] = c.values[order[i]];
    // The outputs are filled even when loading failed; the code tells the caller that they may be
    // defaults.
    return loader;
}

int16_t GetParameters(int dev, int m, uint32_t* wavelength, uint32_t* bandwidth) {
    int16_t loader = 0;
    const Consts& c = Loaded(dev, m, &loader);
    const map::Module& mod = *ModuleOf(dev, m);
    const struct {
        uint8_t cmd;
        Limits limits;
        uint32_t* out;
    } values[] = {{kCmdWavelength, WavelengthLimits(c), wavelength}, {kCmdBandwidth, BandwidthLimits(c), bandwidth}};
    // An absent command leaves its output untouched. A raw 0 is reported as 0, since snapping
    // would turn it into the lower limit.
    for (const auto& v : values) {
        const int k = t48::FindCommand(mod, v.cmd, 5);
        if (k < 0) continue;
        const uint32_t raw = byte_order::U32Be(mod.cmds.current[size_t(k)].data + 1);
        *v.out = raw == 0 ? 0 : uint32_t(Snap(raw, v.limits.lower, v.limits.upper, v.limits.step));
    }
    return 0;
}

int16_t SetParameters(int dev, int m, uint32_t wavelength, uint32_t bandwidth) {
    uint16_t state = 0;
    if (int16_t r = Readiness(dev, m, &state)) return r;
    const map::Module& mod = *ModuleOf(dev, m);
    if (int16_t r = map::SelectModule(dev, mod)) return r;
    int16_t loader = 0;
    const Consts& c = Loaded(dev, m, &loader);
    const Limits wl = WavelengthLimits(c), bw = BandwidthLimits(c);
    // Repeated with the effective limits, because the loader used the stored ones, which may be 0.
    const uint32_t toggle = uint32_t(MovedToggle(c.values[kToggleWavelength], int32_t(wl.lower), int32_t(wl.upper), int32_t(bw.upper)));
    const bool direction = c.values[kToggleDirection] != 0;

    // The pump in automatic mode goes to eco before a move out of its boost range and back to
    // boost after a move into it.
    uint8_t pumpState = 0, pumpMode = 0;
    // State and mode stay 0 when the pump's list has no such command, so the pump then counts as
    // not automatic and is left alone.
    if (c.pumpLinked()) agx::AGX_GetPumpPowerState(dev, c.pumpIdx, &pumpState, &pumpMode);
    const bool automatic = c.pumpLinked() && pumpMode != 0;
    const bool boost = BoostAllowed(wavelength, toggle, direction);
    if (automatic && pumpState == 0 && !boost) {
        // State 1 is eco and 0 is boost. Consult is false because the selector has not moved yet:
        // the state must follow the requested wavelength, not the present one.
        agx::AGX_SetPumpPowerState(dev, c.pumpIdx, 1, pumpMode, false);
        // The pump call addresses another module, so the selector is selected again before its own
        // commands follow.
        map::SelectModule(dev, mod);
    }

    family_write::WriteSet writes(dev, m);
    struct Move {
        uint8_t cmd;
        uint32_t value;
        Limits limits;
    };
    Move moves[2] = {{kCmdWavelength, wavelength, wl}, {kCmdBandwidth, bandwidth, bw}};
    // The wavelength normally goes first; while the module reports none set, the bandwidth does.
    if (!(state & kWavelengthSet)) std::swap(moves[0], moves[1]);
    for (const Move& mv : moves) {
        const int k = t48::FindCommand(mod, mv.cmd, 5);
        if (k < 0) continue;
        const cmdlist::PowerUpEntry& e = mod.cmds.current[size_t(k)];
        std::vector<uint8_t> data(e.data, e.data + e.dataLength);
        // 0 goes out unsnapped, as it is a setting of its own and not a value below the range.
        const uint32_t v = mv.value == 0 ? 0 : uint32_t(Snap(mv.value, mv.limits.lower, mv.limits.upper, mv.limits.step));
        byte_order::PutU32Be(data.data() + 1, v);
        // Sent also when unchanged: the module moves its filters on every command.
        if (t48::SendAlways(writes, size_t(k), data, false)) break;
    }

    if (automatic) {
        // Runs after the filter commands, so that boost is not switched on before the move has
        // been sent.
        if (boost && pumpState == 1) agx::AGX_SetPumpPowerState(dev, c.pumpIdx, 0, pumpMode, false);
        else if (wavelength == 0 && pumpState == 0) agx::AGX_SetPumpPowerState(dev, c.pumpIdx, 1, pumpMode, false);
        writes.Note(map::SelectModule(dev, mod));
    }
    return writes.Finish();
}

int16_t GetIntensity(int dev, int m, uint32_t* raw, float* intensity) {
    const uint8_t measure[] = {kCmdMeasure};
    if (int16_t r = Command(dev, m, measure)) return r;
    // The measurement has to be started first and takes time; reading at once could return an
    // older value.
    clk::SleepMs(15);
    const uint8_t read[] = {kCmdIntensity};
    uint8_t a[4];
    if (int16_t r = Command(dev, m, read, a)) return r;
    *raw = byte_order::U32Be(a);
    *intensity = IntensityOf(*raw);
    return 0;
}

int16_t ReadMotor(int dev, int m, int module, int motor, int16_t* position) {
    int16_t loader = 0;
    const Consts& c = Loaded(dev, m, &loader);
    if (int16_t r = CheckMotor(c, module, motor)) return r;
    if (int16_t r = Readiness(dev, m)) return r;
    const uint8_t cmd[] = {kCmdMotorPosition, uint8_t(module), uint8_t(motor)};
    uint8_t a[4];
    if (int16_t r = Command(dev, m, cmd, a)) return r;
    *position = byte_order::S16Be(a + 2);
    // The answer repeats the address it belongs to. The position is stored before this check, and
    // GetBeamPos relies on that to deliver it along with kWrongComponent.
    return (a[0] != module || a[1] != motor) ? kWrongComponent : 0;
}

// Returns once the command is sent, not when the motor has arrived; a caller that needs the end of
// the move must poll the busy bit as SetBeamPos does.
int16_t WriteMotor(int dev, int m, int module, int motor, int16_t position) {
    int16_t loader = 0;
    const Consts& c = Loaded(dev, m, &loader);
    if (int16_t r = CheckMotor(c, module, motor)) return r;
    if (int16_t r = Readiness(dev, m)) return r;
    std::vector<uint8_t> cmd = {kCmdMoveMotor, uint8_t(module), uint8_t(motor)};
    byte_order::AppendU16Be(cmd, uint16_t(position));
    return Command(dev, m, cmd);
}

int16_t GetBeamPos(int dev, int m, int16_t* vertical, int16_t* horizontal) {
    int16_t loader = 0;
    const Consts& c = Loaded(dev, m, &loader);
    const BeamLimits limits = BeamLimitsOf(c);
    const struct {
        MotorAddress motor;
        int16_t* out;
    } reads[] = {{c.vertical, vertical}, {c.horizontal, horizontal}};
    for (const auto& rd : reads) {
        int16_t position = 0;
        const int16_t r = ReadMotor(dev, m, rd.motor.module, rd.motor.motor, &position);
        // After a wrong echo the position is still delivered, but the code is returned and the
        // next motor is not read.
        if (r == 0 || r == kWrongComponent) *rd.out = SnapBeam(position, limits);
        if (r != 0) return r;
    }
    return 0;
}

int16_t SetBeamPos(int dev, int m, int16_t vertical, int16_t horizontal) {
    int16_t loader = 0;
    const Consts& c = Loaded(dev, m, &loader);
    const BeamLimits limits = BeamLimitsOf(c);
    // A vertical move that failed is not followed by the horizontal one.
    if (int16_t r = WriteMotor(dev, m, c.vertical.module, c.vertical.motor, SnapBeam(vertical, limits))) return r;
    // WriteMotor refuses a busy module, so the horizontal move has to wait for the vertical one. A
    // failed status read ends the wait as well; the readiness check in WriteMotor then decides.
    for (int i = 0; i < kBusyPolls; ++i) {
        uint16_t state = 0, e = 0;
        if (ReadStatus(dev, m, &state, &e) != 0 || !(state & t48::kBusy)) break;
        clk::SleepMs(1);
    }
    return WriteMotor(dev, m, c.horizontal.module, c.horizontal.motor, SnapBeam(horizontal, limits));
}

int16_t SetCalibrationMode(int dev, int m, uint8_t mode) {
    if (int16_t r = Readiness(dev, m)) return r;
    const uint8_t cmd[] = {kCmdCalibrationMode, uint8_t(mode != 0)};
    return Command(dev, m, cmd);
}

int16_t SetFRAMWriteProtect(int dev, int m, uint8_t protect) {
    if (int16_t r = Readiness(dev, m)) return r;
    const uint8_t cmd[] = {kCmdWriteProtect, uint8_t(protect != 0)};
    return Command(dev, m, cmd);
}

int16_t GetCalTableSize(int dev, int m, uint16_t* wavelengths, uint16_t* bandwidths) {
    const uint8_t cmd[] = {kCmdCalTableSize};
    uint8_t a[4];
    if (int16_t r = Command(dev, m, cmd, a)) return r;
    // 0xFFFF is treated as an empty table, which spares callers a loop over 65535 entries.
    const auto count = [](uint16_t v) { return v == 0xFFFF ? uint16_t(0) : v; };
    *wavelengths = count(byte_order::U16Be(a));
    *bandwidths = count(byte_order::U16Be(a + 2));
    return 0;
}

int16_t SetCalTableSize(int dev, int m, uint16_t wavelengths, uint16_t bandwidths, uint8_t init) {
    int16_t loader = 0;
    const Consts& c = Loaded(dev, m, &loader);
    const auto cut = [](uint16_t n, const Limits& l) {
        // Allows one point per 1000 pm with both ends included, the extra 500 rounding the span:
        // 200000 to 1000000 gives 801500 / 1000 = 801 points, 2000 to 20000 gives 19. Reversed
        // limits give 0 instead of a negative count.
        const int64_t most = std::max<int64_t>(0, (int64_t(l.upper) - int64_t(l.lower) + 1500) / 1000);
        return uint16_t(std::min<int64_t>(n, most));
    };
    std::vector<uint8_t> cmd = {kCmdSetCalTableSize};
    byte_order::AppendU16Be(cmd, cut(wavelengths, WavelengthLimits(c)));
    byte_order::AppendU16Be(cmd, cut(bandwidths, BandwidthLimits(c)));
    cmd.push_back(init != 0);
    return CommandThenStatus(dev, m, cmd);
}

int16_t GetCalPointInfo(int dev, int m, int16_t wi, int16_t bi, uint32_t* wavelength, uint32_t* bandwidth,
                        int16_t* vertical, int16_t* horizontal) {
    std::vector<uint8_t> cmd = {kCmdCalPoint};
    byte_order::AppendU16Be(cmd, uint16_t(wi));
    byte_order::AppendU16Be(cmd, uint16_t(bi));
    uint8_t a[16];
    if (int16_t r = Command(dev, m, cmd, a)) return r;
    // The answer repeats both indices. They are compared before the outputs are written, so a
    // mismatch leaves them untouched. Index -1 travels as 0xFFFF and compares correctly because
    // both sides are signed.
    if (byte_order::S16Be(a) != wi || byte_order::S16Be(a + 2) != bi) return kWrongCalEntry;
    *wavelength = byte_order::U32Be(a + 4);
    *bandwidth = byte_order::U32Be(a + 8);
    *vertical = byte_order::S16Be(a + 12);
    *horizontal = byte_order::S16Be(a + 14);
    return 0;
}

int16_t SetCalPointValues(int dev, int m, int16_t wi, int16_t bi, int16_t vertical, int16_t horizontal) {
    std::vector<uint8_t> cmd = {kCmdSetCalPoint};
    // This command carries horizontal before vertical, while the answer read by GetCalPointInfo
    // has vertical first.
    for (int16_t v : {wi, bi, horizontal, vertical}) byte_order::AppendU16Be(cmd, uint16_t(v));
    return CommandThenStatus(dev, m, cmd);
}

int16_t UpdateFirmware(int dev, int m, const char* fileName) {
    // The shared update routine gets this family's codes and both error translations, the short
    // form and the one with module and motor, so its failures fall into the selector's number
    // range.
    static const t48::FirmwareCodes codes = {kFileOpen, kFileRead, kUpdateFailed, kCmdStatus, ShortError, ComposedError};
    const map::Module* mod = ModuleOf(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    return t48::UpdateFirmware(dev, *mod, fileName, codes);
}

}  // namespace bpx
