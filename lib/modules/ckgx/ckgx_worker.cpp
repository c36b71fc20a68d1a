/*
 * Controls the delay oscillator by keeping its cached power-up list and the module in step. Gets
 * decode cached entries or ask the controller; sets plan changes from cached data, send them and
 * let the cache follow what the device accepted. Changes that disturb the sequencer run with its
 * AUX input disabled, and the caller's AUX setting is restored afterwards. A new trigger mode or a
 * synchronisation may alter the delay step, so the units are read again and the sequencer settings
 * sent once more. Firmware pages use the same controller with checksums and busy polling.
 */
#include "ckgx_worker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/byte_order.h"
#include "core/clock.h"
#include "core/crc.h"
#include "core/error_codes.h"
#include "core/error_texts.h"
#include "core/module_image.h"
#include "core/vendor_requests.h"
#include "core/working_mode.h"

namespace ckgx {

namespace {

using ckg::Change;
using ckg::EntryKey;
using ckg::kController;
using cmdlist::PowerUpEntry;

namespace cmd {
// Differs from the shared ckg command 0x08 because the entry is laid out differently: its divider
// takes two bytes.
constexpr uint8_t kBurstValues = 0x10;
constexpr uint8_t kRouting = 0x11;
constexpr uint8_t kCoarse = 0x12;
constexpr uint8_t kFine = 0x13;
constexpr uint8_t kRequested = 0x14;
constexpr uint8_t kUnits = 0x15;
constexpr uint8_t kSynchronise = 0x1F;
constexpr uint8_t kStatus = 0x20;
constexpr uint8_t kTriggerFrequency = 0x21;
constexpr uint8_t kDelayUnits = 0x22;
constexpr uint8_t kVersion = 0x23;
constexpr uint8_t kHwParams = 0x33;
constexpr uint8_t kFlash = 0x30;
constexpr uint8_t kFlashData = 0x31;
}  // namespace cmd

// The last number in a key is the least data length that makes indexing the fields legal. Here it
// covers the command, two divider bytes, pre-sync and sync mask, so data[4] may be read without a
// further check.
constexpr EntryKey kBurstValuesKey{kController, cmd::kBurstValues, 5};
constexpr EntryKey kRoutingKey{kController, cmd::kRouting, 5};
constexpr EntryKey kCoarseKey{kController, cmd::kCoarse, 8};
constexpr EntryKey kFineKey{kController, cmd::kFine, 4};
// Device 0 marks records the library keeps for itself in the same list: they are cached and stored
// but never sent. This one preserves the delay as requested, which the coarse entry cannot,
// because it only holds whole steps.
constexpr EntryKey kRequestedKey{0, cmd::kRequested, 12};
constexpr EntryKey kUnitsKey{0, cmd::kUnits, 12};
constexpr EntryKey kDacKey{ckg::kDacHigh, -1, 2};
constexpr uint8_t kAuxInDisabled = 3;

// The first poll does not sleep, so a sequencer that stays busy is given up after 998 pauses of 25
// ms, about 25 s plus the transfers.
constexpr int kSequencerPolls = 999;
constexpr uint32_t kSequencerPollMs = 25;
constexpr uint32_t kHwParamsDelayMs = 50;
constexpr uint32_t kFlashPollMs = 5;
// 10 s of flash polls: an erase or page write takes far less.
constexpr int kFlashPolls = 2000;
constexpr uint32_t kErasedVersion = 0xCCCCCCCC;
constexpr double kDefaultStepNs = 0.7;
// The coarse field has 48 bits, of which bit 47 is the sign; that leaves 47 bits for the number of
// steps.
constexpr uint64_t kMaxCoarseSteps = (uint64_t{1} << 47) - 1;
// A page travels with two checksum bytes and two bytes of padding. For 256 bytes that makes 260,
// exactly five pieces of 52; the transfer loops rely on the division having no remainder, or their
// last piece would run past the buffer.
constexpr size_t kStream = kPageSize + 4;
constexpr size_t kPiece = 52;


void DefaultTrace(const char* line) {
#ifdef _WIN32
    OutputDebugStringA(line);
#else
    std::fputs(line, stderr);
#endif
}
// Never null, because SetTraceSink puts the default in place of a null sink; callers may therefore
// use it unchecked.
TraceSink gTrace = DefaultTrace;

template <class... Args>
void Trace(const char* format, Args... args) {
    // Longer lines are cut to 159 characters by snprintf, so a trace cannot overrun the buffer.
    char line[160];
    std::snprintf(line, sizeof line, format, args...);
    gTrace(line);
}

// Dereferences the map entry without a test, so m must already have been checked against the map,
// as the exports do before calling a worker.
map::Module& ModuleOf(int dev, int m) { return *map::ModuleAt(dev, m); }
// Returns the live cache and not a copy: data read through this reference after a successful write
// are the new ones, and code that needs the old values must take them first.
const std::vector<PowerUpEntry>& ListOf(int dev, int m) { return ModuleOf(dev, m).cmds.current; }

// Sends one command byte to the controller and reads its answer; the caller selected the path.
int16_t Ask(int dev, uint8_t command, uint8_t* answer, uint8_t length, uint32_t delayMs = 0) {
    if (int16_t r = I2C_WriteRaw(dev, kController, &command, 1)) return r;
    // Some answers need time to be prepared, such as the hardware parameters with 50 ms, so the
    // pause lies between the command and the read.
    if (delayMs) clk::SleepMs(delayMs);
    return I2C_Receive(dev, kController, answer, length);
}

int16_t SelectAndAsk(int dev, int m, uint8_t command, uint8_t* answer, uint8_t length, uint32_t delayMs = 0) {
    // The path is selected for each request, because work on another module may have switched it
    // in between.
    if (int16_t r = map::SelectModule(dev, ModuleOf(dev, m))) return r;
    return Ask(dev, command, answer, length, delayMs);
}

int16_t SelectAndReadStatus(int dev, int m, Status* s) {
    if (int16_t r = map::SelectModule(dev, ModuleOf(dev, m))) return r;
    return ReadStatus(dev, s);
}

// --- AUX suspension: the sequencer is changed with its AUX input disabled ------------------

struct Aux {
    // A fresh record has nothing suspended, which makes Resume do nothing. Exit paths can
    // therefore call Resume without knowing whether Suspend ever ran.
    int k = -1;
    bool suspended = false;
};

// Finds the AUX entry (-5062 without one).
int16_t FindAux(int dev, int m, Aux* aux) {
    aux->k = ckg::FindLast(ListOf(dev, m), ckg::kAuxKey);
    return aux->k < 0 ? kCodes(ckg::kAuxNotFound) : 0;
}

int16_t Resume(int dev, int m, Aux* aux);

// Disables the AUX input on the module; the cache keeps the caller's setting, so the image never
// stores the passing state.
int16_t Suspend(int dev, int m, Aux* aux) {
    const PowerUpEntry& e = ListOf(dev, m)[size_t(aux->k)];
    // An input the caller has already disabled needs no command, and since suspended stays false,
    // Resume sends none either.
    if (e.data[2] == kAuxInDisabled) return 0;
    uint8_t data[cmdlist::kMaxData];
    std::memcpy(data, e.data, sizeof data);
    data[2] = kAuxInDisabled;
    // SendData goes past the cache on purpose: Resume takes the caller's setting from there.
    const int16_t r = ckg::SendData(dev, m, size_t(aux->k), data);
    // Set even when the write was refused, because Resume returns at once without this flag and
    // could not put the setting back.
    aux->suspended = true;
    // A refused suspend may still have reached the module: the caller's setting goes back.
    if (r != 0) Resume(dev, m, aux);
    return r;
}

int16_t Resume(int dev, int m, Aux* aux) {
    if (!aux->suspended) return 0;
    // Cleared before sending, so a second call on the same record does nothing.
    aux->suspended = false;
    // The passing state must not outlast the set: a refused write is sent once more.
    const uint8_t* setting = ListOf(dev, m)[size_t(aux->k)].data;
    const int16_t r = ckg::SendData(dev, m, size_t(aux->k), setting);
    // Success of either attempt counts as success; when both are refused, the code of the first
    // one is reported.
    return r == 0 ? 0 : ckg::SendData(dev, m, size_t(aux->k), setting) == 0 ? 0 : r;
}

// --- sequencer wait ------------------------------------------------------------------------

struct Wait {
    // Three outcomes are possible: a nonzero code when the status could not be read, busy when the
    // polls ran out, and neither when the sequencer became idle. An error bit in last is not
    // judged here.
    int16_t code = 0;   // a failed status read
    bool busy = false;  // still busy after the last read
    Status last;
};

Wait SequencerWait(int dev, int m) {
    Wait w;
    for (int i = 0; i < kSequencerPolls; ++i) {
        // No pause before the first read, so a sequencer that is already idle costs a single
        // status request.
        if (i) clk::SleepMs(kSequencerPollMs);
        if ((w.code = SelectAndReadStatus(dev, m, &w.last))) return w;
        if (!(w.last.state & state::kBusy)) return w;
    }
    w.busy = true;
    return w;
}

int16_t Evaluate(int dev, int m, const Status& s) {
    // The order sets the priority: a pending hardware error hides the other states, and busy is
    // reported only when nothing more specific applies. The code comes from the status passed in,
    // not from the second read.
    if (s.state & state::kError) {
        Status again;
        SelectAndReadStatus(dev, m, &again);
        return HardwareCode(s.error);
    }
    if (s.state & state::kInitialising) return kInitialising;
    if (s.state & state::kPllUnlocked) return kPllNotLocked;
    if (s.state & state::kBusy) return kBusy;
    return 0;
}

// The image update of a set, once, in working mode 0, when all went well.
int16_t StoreIfMarked(int dev, int m, int16_t r, bool marked) {
    // An earlier error passes through and nothing is stored, so the image is not updated from a
    // set that failed halfway.
    return r == 0 && marked ? wmode::StoreIfStayPermanent(dev, m) : r;
}

// --- writers -------------------------------------------------------------------------------

// Burst-values writer: sends (forced or when changed) and waits for the sequencer. With
// suspend it disables the AUX input around both.
int16_t WriteBurstValues(int dev, int m, int k, uint16_t divider, uint8_t preSync, uint8_t syncMask, bool force,
                         bool suspend, bool* marked) {
    Change c = ckg::ChangeOf(ModuleOf(dev, m), size_t(k));
    // The module counts from zero: a divider of 1000 is stored as 999 = 0x03E7, low byte E7 first.
    // The caller must have excluded 0, which would wrap to 65535.
    const uint16_t stored = uint16_t(divider - 1);
    c.data[1] = uint8_t(stored);
    c.data[2] = uint8_t(stored >> 8);
    c.data[3] = preSync;
    c.data[4] = syncMask;
    c.force = force;
    const PowerUpEntry& e = ListOf(dev, m)[size_t(k)];
    // Leaving before the AUX input is touched means that unchanged values cause no interruption of
    // the sequencer.
    if (!force && std::equal(c.data.begin(), c.data.begin() + e.dataLength, e.data)) return 0;
    Aux aux;
    // The re-application passes false because its caller already holds the input; suspending again
    // here would let Resume release it too early.
    if (suspend) {
        if (int16_t r = FindAux(dev, m, &aux)) return r;
        if (int16_t r = Suspend(dev, m, &aux)) return r;
    }
    const ckg::SetResult w = ckg::WriteSet(dev, m, {&c, 1});
    *marked = *marked || w.changed;
    int16_t r = w.code;
    if (r == 0) {
        const Wait wait = SequencerWait(dev, m);
        // A sequencer that never became idle is judged by its last status, so a hardware error or
        // an unlocked PLL is named instead of a plain busy.
        r = wait.code ? wait.code : wait.busy ? Evaluate(dev, m, wait.last) : 0;
    }
    // Runs after a failed write as well, since the disabled input must not remain. The first error
    // is the one returned, and that of the resume only when nothing else went wrong.
    const int16_t back = Resume(dev, m, &aux);
    return r ? r : back;
}

// Coarse step in seconds = a / b / c, and fine is the highest fine step that may be requested.
struct DelayUnits {
    bool present = false;
    uint8_t fine = 0;
    uint32_t b = 0;
    uint16_t a = 0, c = 0;
};

DelayUnits UnitsOf(const std::vector<PowerUpEntry>& list) {
    DelayUnits u;
    const int k = ckg::FindFirst(list, kUnitsKey);
    if (k < 0) return u;
    const uint8_t* d = list[size_t(k)].data;
    u = {true, d[1], byte_order::U32Le(d + 4), byte_order::U16Le(d + 8), byte_order::U16Le(d + 10)};
    return u;
}

double StepNs(const DelayUnits& u) {
    // A zero factor would give a division by zero or a step of zero, so the default of 0.7 ns is
    // used for the calculation instead.
    if (!u.present || u.a == 0 || u.b == 0 || u.c == 0) return kDefaultStepNs;
    // With a = 7, b = 10000000 and c = 1000 this gives 7e9 / 1e7 / 1000 = 0.7 ns.
    return double(u.a) * 1e9 / double(u.b) / double(u.c);
}

// CKGX_ReadDelayUnits: command 0x22 into the 0x15 record, stored at once in working mode 0.
int16_t ReadDelayUnits(int dev, int m) {
    uint8_t a[12];
    if (int16_t r = SelectAndAsk(dev, m, cmd::kDelayUnits, a, sizeof a)) return r;
    const map::Module& mod = ModuleOf(dev, m);
    const int k = ckg::FindFirst(mod.cmds.current, kUnitsKey);
    // A list without the record has nothing to bring up to date, which is not an error at this
    // point; PlanOutput reports the missing units when it needs them.
    if (k < 0) return 0;
    Change c = ckg::ChangeOf(mod, size_t(k));
    // Answer: fine, -, W, A, C, B; record: fine, W, B, A, C.
    c.data[1] = a[0];
    std::memcpy(&c.data[2], a + 2, 2);
    // The fields change places but not their byte order: B moves from bytes 8 to 11 of the answer
    // to 4 to 7 of the record, where UnitsOf reads it low byte first.
    std::memcpy(&c.data[4], a + 8, 4);
    std::memcpy(&c.data[8], a + 4, 2);
    std::memcpy(&c.data[10], a + 6, 2);
    // The record belongs to device 0, so this updates cache and image without sending anything to
    // the module.
    return ckg::WriteOne(dev, m, c);
}

// The decoded routing and requested delay of output i.
struct Output {
    // Positions of the two entries in the list, -1 while not found; info is meaningful only for
    // the part whose position is set.
    int routing = -1, requested = -1;
    OutputInfo info;
};

Output FindOutput(const std::vector<PowerUpEntry>& list, uint8_t i) {
    Output o;
    for (size_t k = 0; k < list.size(); ++k) {
        const PowerUpEntry& e = list[k];
        // Byte 1 names the output in these entries. The keys are tested afterwards, since the same
        // byte has other meanings in other commands.
        if (e.data[1] != i) continue;
        if (o.routing < 0 && kRoutingKey.matches(e)) {
            // The pair u, v encodes the state, here for combination 5: 0,5 is delayed; 5,0 is
            // undelayed; 5,5 is delayed but currently forced undelayed; 5,0xFA is undelayed while
            // delays are not allowed. PlanOutput writes these pairs, so both places must change
            // together.
            const uint8_t u = e.data[2], mk = e.data[3], v = e.data[4];
            o.routing = int(k);
            o.info.delayed = v != 0 && (u == 0 || u == v);
            o.info.forcedUndelayed = u != 0 && v != 0;
            o.info.combination = u ? u : v;
            o.info.masked = mk != 0;
        } else if (o.requested < 0 && kRequestedKey.matches(e)) {
            int64_t ps = 0;
            // Rebuilds the signed 64-bit picoseconds from the highest byte down; shifting is done
            // unsigned, so that negative delays do not shift a negative number.
            for (int b = 7; b >= 0; --b) ps = int64_t(uint64_t(ps) << 8 | e.data[2 + b]);
            o.requested = int(k);
            o.info.coarseNs = double(ps) * 0.001;
            o.info.fine = e.data[10];
        }
    }
    return o;
}

// The output writer's changes for output i; checks the delay against the module's units.
int16_t PlanOutput(int dev, int m, uint8_t i, bool d, uint8_t c, bool masked, double t, uint8_t f, bool force,
                   bool notAllowed, std::vector<Change>* changes) {
    const map::Module& mod = ModuleOf(dev, m);
    const DelayUnits units = UnitsOf(mod.cmds.current);
    // The units are required even for an undelayed output, because its requested delay is checked
    // and recorded too.
    if (!units.present) return kDelayNotFound;
    const double step = StepNs(units);
    const double magnitude = std::fabs(t);
    // NaN and delays beyond the step counter (or beyond the ps record) are refused.
    if (i >= kOutputs || !std::isfinite(t) || magnitude > step * double(kMaxCoarseSteps) || magnitude * 1000 > 9.0e18)
        return kIllegalDelay;
    if (f > units.fine) return kIllegalDelay;
    // Rounds to the nearest step: 10 ns at 0.7 ns per step is 14.29 and becomes 14.
    const uint64_t steps = uint64_t(std::floor(magnitude / step + 0.5));
    // The earlier limit was tested before rounding, so the rounded count is compared once more to
    // keep bit 47 free for the sign.
    if (steps > kMaxCoarseSteps) return kIllegalDelay;
    // The magnitude is rounded and the sign applied afterwards, so delays of either sign are
    // treated alike: -1.5 ns is recorded as -1500 ps.
    const int64_t ps = t == 0 ? 0 : int64_t(std::floor(magnitude * 1000 + 0.5)) * (t < 0 ? -1 : 1);
    // While delays are not allowed only the request is recorded. The coarse and fine entries stay
    // as they are until a re-application under a suitable mode computes them from that record.
    const bool sendDelay = d && !notAllowed;

    bool routed = false, requested = false;
    for (size_t k = 0; k < mod.cmds.current.size(); ++k) {
        const PowerUpEntry& e = mod.cmds.current[k];
        // The list also has entries for other devices and of any length; only those carrying this
        // output's number are considered further.
        if (e.data[1] != i || e.dataLength < 2) continue;
        Change ch = ckg::ChangeOf(mod, k);
        ch.force = force;
        if (kRequestedKey.matches(e)) {
            for (int b = 0; b < 8; ++b) ch.data[2 + b] = uint8_t(uint64_t(ps) >> (8 * b));
            ch.data[10] = f;
            ch.data[11] = 0;
            requested = true;
        } else if (kRoutingKey.matches(e)) {
            // Bypassed outputs carry the combination in the first byte, delayed ones in the third.
            // When delays are not allowed the first byte takes over, and the third remembers what
            // was wanted.
            uint8_t u = c, v = 0;
            if (d && !notAllowed) u = 0, v = c;
            else if (d) v = c;
            else if (notAllowed) v = uint8_t(~c) <= 1 ? 1 : uint8_t(~c);
            ch.data[2] = u;
            ch.data[3] = masked ? 1 : 0;
            ch.data[4] = v;
            routed = true;
        } else if (sendDelay && kCoarseKey.matches(e)) {
            // Sign and magnitude, not two's complement: -7 ns at 0.7 ns per step is 10 steps with
            // bit 47 set, sent as 0A 00 00 00 00 80.
            const uint64_t field = steps | (t < 0 ? uint64_t{1} << 47 : 0);
            std::fill(ch.data.begin() + 2, ch.data.begin() + e.dataLength, uint8_t{0});
            for (int b = 0; b < 6; ++b) ch.data[2 + b] = uint8_t(field >> (8 * b));
        } else if (sendDelay && kFineKey.matches(e)) {
            ch.data[2] = f;
            ch.data[3] = 0;
        } else {
            // Entries whose second byte only happens to equal the output number, or delay entries
            // that may not be sent now, are left out of the set.
            continue;
        }
        changes->push_back(ch);
    }
    // Routing and requested delay must both exist. On an error the vector may already hold
    // changes, so the caller has to drop it and send nothing.
    return routed && requested ? 0 : kDelayNotFound;
}

// CKGX_ReapplySequencer: after the main clock changed, every sequencer setting goes out again.
int16_t Reapply(int dev, int m, bool notAllowed, bool* marked) {
    const map::Module& mod = ModuleOf(dev, m);
    const auto& list = mod.cmds.current;
    uint32_t lengths[ckg::kBursts];
    if (!ckg::CollectBurstLengths(list, lengths)) return kCodes(ckg::kBurstNotFound);
    std::vector<Change> bursts;
    for (size_t k = 0; k < list.size(); ++k) {
        if (!ckg::IsBurstEntry(list[k])) continue;
        Change c = ckg::ChangeOf(mod, k);
        // The data are the cached ones, so without force the write would be skipped as unchanged
        // and the module would not get them again.
        c.force = true;
        bursts.push_back(c);
    }
    if (int16_t r = ckg::WriteSet(dev, m, bursts).code) return r;

    int16_t r = 0;
    const int values = ckg::FindFirst(list, kBurstValuesKey);
    const int firstOutputs = ckg::FindFirst(list, ckg::kOutputsKey);
    if (values < 0) {
        r = kCodes(ckg::kValuesNotFound);
    } else {
        const uint8_t* v = list[size_t(values)].data;
        // Adds the one that the stored divider lacks, because the writer subtracts it again:
        // stored 999 is passed as 1000 and sent as 999.
        r = WriteBurstValues(dev, m, values, uint16_t(byte_order::U16Le(v + 1) + 1), v[3], v[4], true, false, marked);
    }
    if (r == 0 && firstOutputs < 0) r = kCodes(ckg::kOutputsNotFound);
    if (r == 0) {
        const int last = ckg::FindLast(list, ckg::kOutputsKey);
        Change c = ckg::ChangeOf(mod, size_t(last));
        // The masks of the first outputs entry, the one looked up above, are sent in the last one,
        // which the outputs setter also uses.
        std::memcpy(c.data.data() + 1, list[size_t(firstOutputs)].data + 1, 3);
        c.force = true;
        const ckg::SetResult w = ckg::WriteSet(dev, m, {&c, 1});
        *marked = *marked || w.changed;
        r = w.code;
    }
    for (uint8_t i = 0; r == 0 && i < kOutputs; ++i) {
        const Output o = FindOutput(list, i);
        if (o.routing < 0 || o.requested < 0) {
            r = kDelayNotFound;
            break;
        }
        std::vector<Change> changes;
        // The step count is computed again from the requested time with the units just read: 10 ns
        // is 14 steps of 0.7 ns but 20 steps of 0.5 ns. Sending the old counts would shift the
        // outputs.
        r = PlanOutput(dev, m, i, o.info.delayed, o.info.combination, o.info.masked, o.info.coarseNs, o.info.fine, true,
                       notAllowed, &changes);
        if (r == 0) {
            const ckg::SetResult w = ckg::WriteSet(dev, m, changes);
            *marked = *marked || w.changed;
            r = w.code;
        }
    }
    if (r == 0) {
        // The image is stored here and the mark cleared below, so the caller's own store at the
        // end does not write it a second time.
        r = StoreIfMarked(dev, m, 0, *marked);
        *marked = false;
        if (r == 0) r = StatusCheck(dev, m);
    }
    if (r != 0) {
        // Leave the module memory consistent with whatever reached it.
        const uint8_t memory = ModuleOf(dev, m).storedAddress;
        // The backup is overwritten only when the checksum of the main block could be renewed;
        // otherwise the old backup stays. The original error is returned in either case.
        if (image::BlockCRC(dev, memory, image::kMainBlock, 0xFFFF, image::kBlockCrc, true) == 0)
            image::CopyFRAMBlock(dev, memory, image::kMainBlock, image::kBackupBlock, 0xFFFF, image::kBlockSize);
    }
    return r;
}

// Finishes a mode change or synchronisation once the sequencer is idle.
int16_t AfterClockChange(int dev, int m, bool notAllowed, bool* marked) {
    // The units must come first, since planning the outputs converts every requested delay with
    // them.
    if (int16_t r = ReadDelayUnits(dev, m)) return r;
    return Reapply(dev, m, notAllowed, marked);
}

// An earlier error is returned without asking the module, so the status cannot replace the real
// cause.
int16_t FinishSet(int dev, int m, int16_t r) { return r == 0 ? StatusCheck(dev, m) : r; }

}  // namespace

int16_t HardwareCode(int16_t errorWord) {
    // Computed as int, so a sum beyond the 16-bit range is noticed instead of wrapping; such a
    // sum, or one that is not negative, gives the plain base code.
    const int code = kHardwareBase + errorWord;
    return code < 0 && code >= INT16_MIN ? int16_t(code) : int16_t(kHardwareBase);
}

void SetTraceSink(TraceSink sink) { gTrace = sink ? sink : DefaultTrace; }

// The caller must have selected the module's path. A pending hardware error is traced but still
// returns 0, because the read itself worked; callers have to look at the state bits.
int16_t ReadStatus(int dev, Status* s) {
    uint8_t a[4];
    if (int16_t r = Ask(dev, cmd::kStatus, a, sizeof a)) return r;
    s->state = byte_order::U16Le(a);
    s->error = byte_order::S16Le(a + 2);
    if (s->state & state::kError) {
        const int16_t code = HardwareCode(s->error);
        char text[64] = {};
        char full[kErrorTextSize] = {};
        DecodeErrorCode(code, full);
        // At most 63 characters of the error text are kept, which leaves the finished line well
        // within its 128 bytes.
        std::snprintf(text, sizeof text, "%s", full);
        char line[128];
        const int n = std::snprintf(line, sizeof line, "CKGX: hardware error detected: %d =   %s\n", code, text);
        if (n < 0 || size_t(n) >= sizeof line) return err::kRamSecureHandling;
        gTrace(line);
    }
    return 0;
}

// Only tells whether the status could be read; a pending error shows up in the trace and not in
// the result.
int16_t ReadStatusOf(int dev, int m) {
    Status s;
    return SelectAndReadStatus(dev, m, &s);
}

int16_t StatusCheck(int dev, int m) {
    Status s;
    if (int16_t r = SelectAndReadStatus(dev, m, &s)) return r;
    // Busy or initialising is no failure here, only the error bit is. Code that needs an idle
    // sequencer must have waited before.
    return (s.state & state::kError) ? HardwareCode(s.error) : 0;
}

int16_t DecodeModuleState(int stateWord, char* text, size_t size) {
    static constexpr struct {
        uint16_t bit;
        const char* name;
    } kNames[] = {{state::kInitialising, "initialising"},   {state::kBusy, "busy"},
                  {state::kError, "errorcode pending"},      {state::kUpdating, "updating firmware"},
                  {state::kWriteProtected, "FRAM write-protected"}, {state::kPllUnlocked, "PLL not locked"}};
    if (!text || size == 0) return err::kLibIllegalParameter;
    std::string out;
    // Bits are removed as they are named, so whatever is left has no name and is printed in hex.
    // The order of the text follows the table, not the bit values: busy comes before a pending
    // error code.
    unsigned rest = unsigned(stateWord);
    for (const auto& n : kNames) {
        if (!(rest & n.bit)) continue;
        if (!out.empty()) out += ", ";
        out += n.name;
        rest &= ~unsigned(n.bit);
    }
    if (rest) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "unknown state 0x%x", rest);
        if (!out.empty()) out += ", ";
        out += hex;
    }
    if (out.empty()) out = "OK";
    std::snprintf(text, size, "%s", out.c_str());
    return 0;
}

int16_t GetStatusError(int dev, int m, uint16_t* stateWord, int16_t* error) {
    Status s;
    const int16_t r = SelectAndReadStatus(dev, m, &s);
    *stateWord = r == 0 ? s.state : 0;
    *error = r == 0 && (s.state & state::kError) ? HardwareCode(s.error) : 0;
    return r;
}

// The entry holds an oscillator number and an external-edge flag: oscillator 0 gives mode 0 or 1
// depending on the flag, oscillators 1 to 3 give modes 2 to 4.
int16_t GetFreqTrigMode(int dev, int m, int* mode, uint8_t* synchronise) {
    const auto& list = ListOf(dev, m);
    const int k = ckg::FindFirst(list, ckg::kTriggerModeKey);
    if (k < 0) return kCodes(ckg::kModeListNotFound);
    const uint8_t* d = list[size_t(k)].data;
    // Limits a damaged or unknown selection to 3, so the mode never exceeds 4 and can be used as
    // an index into the mode texts.
    const int oscillator = std::min<int>(d[2], 3);
    *mode = oscillator == 0 ? (d[1] == 0 ? 1 : 0) : oscillator + 1;
    *synchronise = oscillator == 0 && d[3] != 0 ? 1 : 0;
    return 0;
}

int16_t SetFreqTrigMode(int dev, int m, int mode, uint8_t synchronise) {
    const map::Module& mod = ModuleOf(dev, m);
    const int k = ckg::FindLast(mod.cmds.current, ckg::kTriggerModeKey);
    if (k < 0) return kCodes(ckg::kModeListNotFound);
    Aux aux;
    if (int16_t r = FindAux(dev, m, &aux)) return r;
    bool marked = false;
    int16_t r = 0;
    if (Suspend(dev, m, &aux) == 0) {
        Change c = ckg::ChangeOf(mod, size_t(k));
        // The inverse of GetFreqTrigMode: mode 0 sends 1,0, mode 1 sends 0,0 and mode 3 sends 0,2
        // in these two bytes.
        c.data[1] = mode == 0 ? 1 : 0;
        c.data[2] = mode >= 2 ? uint8_t(mode - 1) : 0;
        c.data[3] = mode < 2 && synchronise ? 1 : 0;
        const ckg::SetResult w = ckg::WriteSet(dev, m, {&c, 1});
        marked = w.changed;
        // A refused mode is reported as such, not hidden behind an idle sequencer.
        r = w.code;
    }
    if (r == 0) {
        const Wait wait = SequencerWait(dev, m);
        // An external trigger with synchronisation is only evaluated here; the settings go out
        // again for the internal oscillators and for an external trigger without synchronisation.
        const bool reapply = mode >= 2 || !synchronise;
        if (wait.code) r = wait.code;
        else if (!wait.busy && reapply) r = AfterClockChange(dev, m, mode < 2, &marked);
        else r = Evaluate(dev, m, wait.last);
    }
    // The input stays disabled through the whole re-application, so no AUX signal can act on a
    // half-restored sequence.
    Resume(dev, m, &aux);
    return FinishSet(dev, m, StoreIfMarked(dev, m, r, marked));
}

int16_t SynchronizeNow(int dev, int m) {
    Aux aux;
    bool marked = false;
    int16_t r = 0;
    // Without an AUX entry there is nothing to suspend and the synchronisation goes ahead; the
    // setters for mode and burst values refuse in that case.
    if (FindAux(dev, m, &aux) != 0 || Suspend(dev, m, &aux) == 0) {
        const uint8_t command = cmd::kSynchronise;
        r = map::SelectModule(dev, ModuleOf(dev, m));
        if (r == 0) r = I2C_WriteRaw(dev, kController, &command, 1);
    }
    if (r == 0) {
        const Wait wait = SequencerWait(dev, m);
        if (wait.code) r = wait.code;
        else if (!wait.busy) r = AfterClockChange(dev, m, false, &marked);
        else r = Evaluate(dev, m, wait.last);
    }
    Resume(dev, m, &aux);
    return FinishSet(dev, m, StoreIfMarked(dev, m, r, marked));
}

// The outputs first get neutral values, divider 1 and empty masks, so a caller that ignores the
// error still has a divider it can divide by.
int16_t GetBurstValues(int dev, int m, uint16_t* divider, uint8_t* preSync, uint8_t* syncMask) {
    *divider = 1;
    *preSync = 0;
    *syncMask = 0;
    const auto& list = ListOf(dev, m);
    const int k = ckg::FindFirst(list, kBurstValuesKey);
    if (k < 0) return kCodes(ckg::kValuesNotFound);
    const uint8_t* d = list[size_t(k)].data;
    *divider = uint16_t(byte_order::U16Le(d + 1) + 1);
    *preSync = d[3];
    *syncMask = d[4];
    return 0;
}

int16_t SetBurstValues(int dev, int m, uint16_t divider, uint8_t preSync, uint8_t syncMask) {
    Aux aux;
    if (int16_t r = FindAux(dev, m, &aux)) return r;
    const int k = ckg::FindLast(ListOf(dev, m), kBurstValuesKey);
    if (k < 0) return 0;
    bool marked = false;
    // Not forced, so equal values are skipped, and with suspension, because here nobody holds the
    // AUX input yet.
    const int16_t r = WriteBurstValues(dev, m, k, divider, preSync, syncMask, false, true, &marked);
    return FinishSet(dev, m, StoreIfMarked(dev, m, r, marked));
}

// Sends the changes of a set and checks the module's state while the sequencer is held (when
// aux names it); a failure undoes the set before the sequencer runs again. In working mode 0
// the changes are stored.
int16_t WriteWhileHeld(int dev, int m, std::span<const Change> changes, Aux* aux) {
    family_write::WriteSet set(dev, m);
    const ckg::SetResult w = ckg::WriteSet(set, dev, m, changes);
    // The status is asked only when the writes were accepted, and its error counts like a refused
    // write: it makes Finish undo the set.
    set.Note(w.code ? w.code : StatusCheck(dev, m));
    // Finish has to run before Resume, otherwise the old data would be restored while the
    // sequencer is already running again.
    const int16_t r = set.Finish();
    const int16_t back = Resume(dev, m, aux);
    return r ? r : back;
}

int16_t SetBurstLengthArray(int dev, int m, const uint32_t lengths[ckg::kBursts]) {
    Aux aux;
    if (int16_t r = FindAux(dev, m, &aux)) return r;
    const map::Module& mod = ModuleOf(dev, m);
    std::vector<Change> changes;
    bool differs = false;
    for (size_t k = 0; k < mod.cmds.current.size(); ++k) {
        const PowerUpEntry& e = mod.cmds.current[k];
        if (!ckg::IsBurstEntry(e)) continue;
        // Unchanged groups join the set as well; they are not forced, so the writer sends only
        // those that differ.
        Change c = ckg::ChangeOf(mod, k);
        ckg::BurstEntryData(e, lengths, c.data.data());
        differs = differs || !std::equal(c.data.begin(), c.data.begin() + e.dataLength, e.data);
        changes.push_back(c);
    }
    // With nothing to change, the sequencer is not interrupted and the module is not asked for its
    // status.
    if (!differs) return 0;
    // A refused suspension has already put the AUX setting back, so returning directly leaves
    // nothing behind.
    if (int16_t r = Suspend(dev, m, &aux)) return r;
    return WriteWhileHeld(dev, m, changes, &aux);
}

int16_t SetOutNSyncEnable(int dev, int m, const uint8_t masks[3]) {
    // Passes no pause after which to send; the status check of FinishSet follows the write.
    return FinishSet(dev, m, ckg::SetOutNSyncEnable(dev, m, masks, 0));
}

int16_t SetAuxIo(int dev, int m, uint8_t auxOut, uint8_t auxIn) {
    return FinishSet(dev, m, ckg::SetAuxIo(dev, m, auxOut, auxIn));
}

int16_t SetTriggerLevel(int dev, int m, int level) {
    Change change;
    bool found = false;
    int16_t r = ckg::TriggerLevelChange(dev, m, level, kDacKey, kCodes, &change, &found);
    // When no DAC entry was found and no error reported, nothing is written and only the module's
    // status decides the result.
    if (r == 0 && found) r = ckg::WriteOne(dev, m, change);
    return FinishSet(dev, m, r);
}

// Fills just the parts whose entries exist and leaves the rest of info alone, which lets the
// export hand back the caller's own values. The result is 0 only when both entries were found.
int16_t GetSeqOutputInfos(int dev, int m, uint8_t output, OutputInfo* info) {
    const Output o = FindOutput(ListOf(dev, m), output);
    if (o.routing >= 0) {
        info->delayed = o.info.delayed;
        info->forcedUndelayed = o.info.forcedUndelayed;
        info->combination = o.info.combination;
        info->masked = o.info.masked;
    }
    if (o.requested >= 0) {
        info->coarseNs = o.info.coarseNs;
        info->fine = o.info.fine;
    }
    return o.routing >= 0 && o.requested >= 0 ? 0 : kDelayNotFound;
}

int16_t SetSeqOutputInfos(int dev, int m, uint8_t output, uint8_t delayed, uint8_t combination, uint8_t masked,
                          double coarseNs, uint8_t fine) {
    int mode = 0;
    uint8_t sync = 0;
    if (int16_t r = GetFreqTrigMode(dev, m, &mode, &sync)) return r;
    OutputInfo now;
    if (int16_t r = GetSeqOutputInfos(dev, m, output, &now)) return r;
    // An external trigger without synchronisation gives no clock to count delay steps with, so the
    // request is recorded but the output runs undelayed.
    const bool notAllowed = mode < 2 && !sync;
    std::vector<Change> changes;
    // Checked before anything is sent.
    if (int16_t r = PlanOutput(dev, m, output, delayed != 0, combination, masked != 0, coarseNs, fine, false, notAllowed,
                               &changes))
        return r;
    Aux aux;
    // The sequencer is held only when the timing changes: delay switched on or off, a
    // forced-undelayed output becoming delayed, or a coarse delay that differs by 1 ps or more,
    // the resolution of the record. Changes of mask, combination or fine delay go out without
    // interruption.
    const bool suspend = bool(delayed) != bool(now.delayed) || (delayed && now.forcedUndelayed) ||
                         std::fabs(coarseNs - now.coarseNs) >= 0.001;
    if (suspend && FindAux(dev, m, &aux) == 0)
        if (int16_t r = Suspend(dev, m, &aux)) return r;
    // Without a suspension aux is still in its initial state, so the Resume inside does nothing.
    return WriteWhileHeld(dev, m, changes, &aux);
}

int16_t GetDelayUnits(int dev, int m, double* coarseStepS, uint8_t* fineSteps) {
    const DelayUnits u = UnitsOf(ListOf(dev, m));
    if (!u.present) return kDelayNotFound;
    *coarseStepS = u.a == 0 || u.b == 0 || u.c == 0 ? 1e-12 : double(u.a) / double(u.b) / double(u.c);
    *fineSteps = u.fine & 0x3F;
    return 0;
}

int16_t GetTrigSyncFreq(int dev, int m, uint8_t* stable, int* frequencyHz) {
    uint8_t a[4];
    if (int16_t r = SelectAndAsk(dev, m, cmd::kTriggerFrequency, a, sizeof a)) return r;
    // Bit 31 is set while the frequency is not stable, the other bits are the value in Hz:
    // 0x80000064 means 100 Hz, not stable.
    const uint32_t v = byte_order::U32Le(a);
    *stable = (v & 0x80000000u) ? 0 : 1;
    *frequencyHz = int(v & 0x7FFFFFFFu);
    return 0;
}

int16_t GetFWVersion(int dev, int m, uint32_t* version) {
    uint8_t a[4];
    if (int16_t r = SelectAndAsk(dev, m, cmd::kVersion, a, sizeof a)) return r;
    const uint32_t v = byte_order::U32Le(a);
    *version = v == kErasedVersion ? 1 : v;
    return 0;
}

int16_t GetHWParams(int dev, int m, uint16_t values[8]) {
    uint8_t a[16];
    if (int16_t r = SelectAndAsk(dev, m, cmd::kHwParams, a, sizeof a, kHwParamsDelayMs)) return r;
    // These words arrive high byte first, unlike the controller's other answers read here.
    for (int i = 0; i < 8; ++i) values[i] = byte_order::U16Be(a + 2 * i);
    return 0;
}

// --- firmware pages --------------------------------------------------------------------------

namespace {

int16_t FlashCommand(int dev, uint8_t operation, uint16_t page, bool withLow) {
    // The bytes after the operation are the page number and a zero, together page * 256: page
    // 0x3F01 gives 3F 01 00. An erase clears the low byte, as it addresses everything under the
    // high one.
    const uint8_t c[5] = {cmd::kFlash, operation, uint8_t(page >> 8), uint8_t(withLow ? page : 0), 0};
    return I2C_Write(dev, kController, c, sizeof c);
}

// Waits while the module is busy erasing or writing; a pending error or a module that stays
// busy ends the wait.
int16_t FlashWait(int dev, int m, Status* s) {
    for (int i = 0; i < kFlashPolls; ++i) {
        // Sleeps before the first read too, so the status is not taken in the instant after the
        // command.
        clk::SleepMs(kFlashPollMs);
        if (int16_t r = SelectAndReadStatus(dev, m, s)) return r;
        if (s->state & state::kError) {
            if (int16_t code = HardwareCode(s->error)) return code;
        }
        if (!(s->state & state::kBusy)) return 0;
    }
    return kBusy;
}

}  // namespace

int16_t ReadPage(int dev, int m, uint16_t page, uint8_t out[kPageSize]) {
    if (int16_t r = map::SelectModule(dev, ModuleOf(dev, m))) return r;
    if (int16_t r = FlashCommand(dev, 0x10, page, true)) return r;
    uint8_t stream[kStream];
    for (size_t at = 0; at < kStream; at += kPiece) {
        if (int16_t r = I2C_Receive(dev, kController, stream + at, uint8_t(kPiece))) {
            Trace("\nPageIdx=%d, bExpectCRC=%d, iBytesRead=%d, RetVal=%d", int(page), 1, int(at), int(r));
            return r;
        }
    }
    // Running the checksum over the data and the checksum stored behind them, high byte first,
    // gives 0 for an intact page. The two padding bytes are not included.
    if (CalcCRC16(0, 0xFFFF, stream, kPageSize + 2) != 0) {
        Trace("\nPageIdx=%d, bExpectCRC=%d, iBytesRead=%d, RetVal=%d", int(page), 1, int(kStream), int(kFirmwareCrc));
        return kFirmwareCrc;
    }
    // Copied only now, so a failed transfer or checksum leaves the caller's buffer as it was.
    std::memcpy(out, stream, kPageSize);
    return 0;
}

int16_t WritePage(int dev, int m, uint16_t page, const uint8_t data[kPageSize]) {
    uint8_t stream[kStream] = {};
    std::memcpy(stream, data, kPageSize);
    const uint16_t crc = CalcCRC16(0, 0xFFFF, data, kPageSize);
    // High byte first, as the zero test in ReadPage requires; the remaining two bytes stay zero as
    // padding.
    stream[kPageSize] = uint8_t(crc >> 8);
    stream[kPageSize + 1] = uint8_t(crc);
    if (int16_t r = map::SelectModule(dev, ModuleOf(dev, m))) return r;
    Status s;
    // Only a page with low byte 0 triggers the erase. Writing such a page again later also loses
    // the pages after it, so they have to follow in ascending order.
    if ((page & 0xFF) == 0) {
        if (int16_t r = FlashCommand(dev, 0x30, page, false)) return r;
        if (int16_t r = FlashWait(dev, m, &s)) {
            Trace("\nSectorErase: PageIdx=%d, Status=%d, RetVal=%d", int(page), int(s.state), int(r));
            return r;
        }
    }
    if (int16_t r = FlashCommand(dev, 0x20, page, true)) return r;
    int16_t frameResult = 0;
    size_t sent = 0;
    for (; sent < kStream; sent += kPiece) {
        uint8_t frame[1 + kPiece];
        frame[0] = cmd::kFlashData;
        std::memcpy(frame + 1, stream + sent, kPiece);
        // Stops at the first refused piece and leaves sent at the number of bytes accepted before
        // it, which the trace below reports.
        if ((frameResult = I2C_Write(dev, kController, frame, sizeof frame))) break;
    }
    // Waits even after a broken transfer, so the module is not left busy. An error from the module
    // is returned in preference to the transfer's own code.
    if (int16_t r = FlashWait(dev, m, &s)) {
        Trace("\nPageWrite: PageIdx=%d, bAddCRC=%d, iBytesWritten=%d, Status=%d, RetVal=%d", int(page), 1, int(sent),
              int(s.state), int(r));
        return r;
    }
    return frameResult;
}

// --- preset recall -----------------------------------------------------------------------------

int16_t DoI2CCmds(int dev, int m) {
    map::Module& mod = ModuleOf(dev, m);
    // The recall has just read the recalled list into the cache: it is what the memory holds.
    const auto& list = mod.cmds.current;
    if (int16_t r = map::SelectModule(dev, mod)) return r;
    if (!list.empty()) ReadStatusOf(dev, m);
    int16_t hardware = 0;
    for (size_t k = 0; k < list.size(); ++k) {
        const PowerUpEntry& e = list[k];
        // The library's own records have no device to receive them.
        if (e.device == 0) continue;
        // The position of the failing command is part of the result: entry 4 returns the base code
        // minus 4.
        if (map::SelectModule(dev, mod) != 0 || I2C_Write(dev, e.device, e.data, e.dataLength) != 0)
            return int16_t(err::kI2cInitCommandExecution - int(k));
        // Each command is taken before the next is sent; errors of a recall's passing states
        // (synchronise, coarse and fine delay) do not count.
        bool idle = false;
        for (int i = 0; i < kSequencerPolls && !idle; ++i) {
            if (i) clk::SleepMs(kSequencerPollMs);
            Status s;
            if (int16_t r = SelectAndReadStatus(dev, m, &s)) return r;
            if (s.state & state::kError) {
                const int16_t code = HardwareCode(s.error);
                if (code != -5102 && code != -5110 && code != -5111) {
                    // Keeps the first error that counts and goes on with the remaining commands,
                    // so one complaint does not leave the module with half a preset. It is
                    // returned after the last command.
                    if (!hardware) hardware = code;
                    idle = true;
                }
            }
            if (!(s.state & state::kBusy)) idle = true;
        }
        // A module still busy after the last poll would not take the next command, so the recall
        // ends here.
        if (!idle) return kBusy;
    }
    return hardware;
}

}  // namespace ckgx
