/*
 * Turns requests for a pump module into transport48 commands and unpacks the answers. Measured
 * values are read from the module each time, while the pump state and the output stage are taken
 * from the cached power-up commands and changed by sending an altered copy of them. A Link record
 * per module remembers whether the description matched kIdentity and which selector belongs to the
 * pump. LinkOf fills that record on first use and has to succeed before code that relies on it,
 * such as the selector check in AGX_SetPumpPowerState.
 */
#include "agx_worker.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/byte_order.h"
#include "core/error_codes.h"
#include "core/export_frame.h"
#include "modules/family_write.h"
#include "modules/sc_pair.h"
#include "modules/transport48.h"

namespace agx {

namespace {

// The bits can occur together: a state of 0x12 is both busy (0x02) and errorcode pending (0x10).
constexpr t48::StateBit kStateBits[] = {
    {0x01, "initialising"}, {0x02, "busy"}, {0x10, "errorcode pending"}, {0x20, "updating firmware"},
    {0x40, "FRAM write-protected"},
};


const map::Module* ModuleOf(int dev, int m) { return map::ModuleAt(dev, m); }

// One command with an answer of n bytes into answer.
int16_t Read(int dev, int m, std::initializer_list<uint8_t> cmd, uint8_t* answer, size_t n) {
    const map::Module* mod = ModuleOf(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    // The span only points into the initializer list, whose bytes live until the caller's full
    // expression ends, so they outlast this call but must not be kept.
    return t48::Command(dev, *mod, std::span(cmd.begin(), cmd.size()), std::span(answer, n));
}

// For commands that change something in the module and bring no answer bytes back to the caller.
int16_t Guarded(int dev, int m, std::initializer_list<uint8_t> cmd) {
    const map::Module* mod = ModuleOf(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    return t48::Guarded(dev, *mod, std::span(cmd.begin(), cmd.size()));
}

// Module error codes: the error word (signed) moved by -7000.
int16_t ModuleError(uint16_t errorWord) {
    // An error word of 0xFFFE is -2 and becomes -7002. The lower bound matters for very negative
    // words: -32768 - 7000 does not fit 16 bits and would wrap round to the positive 25768.
    return int16_t(std::max<int>(int16_t(errorWord) + kModuleErrorBase, INT16_MIN));
}

// For answers with the low byte first; ReadWord32 handles those with the high byte first.
void ReadLe32s(const uint8_t* raw, uint32_t* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = byte_order::U32Le(raw + 4 * i);
}

// Searches the selector beside the pump and links both records.
void LinkSelector(int dev, int m, Link& link) {
    int16_t slot = -1, idx = -1;
    // Without a selector beside it the pump stays unlinked, and that is not an error.
    if (!t48::FindPartner(dev, m, family::BPX.type, &slot, &idx)) return;
    link.selectorSlot = slot;
    link.selectorIdx = idx;
    sc_pair::SelectorSide* selector = sc_pair::LoadedSelector(dev, idx);
    // The pump's side is already linked here. If the selector's record is not loaded, only the
    // link back to the pump is left out.
    if (!selector) return;
    selector->pumpSlot = int16_t(t48::SlotOf(dev, m));
    selector->pumpIdx = int16_t(m);
}

}  // namespace

// Keeps what stands before the first zero byte and before the first "//", without the blanks at
// both ends: "  PUMP A // x" becomes "PUMP A". The raw bytes need no terminator. The result is at
// most kDescriptionSize long, so the cleared buffer always ends in a zero.
void TidyDescription(const uint8_t raw[kDescriptionSize], char text[kDescriptionSize + 1]) {
    const uint8_t* end = std::find(raw, raw + kDescriptionSize, 0);
    std::string s(reinterpret_cast<const char*>(raw), size_t(end - raw));
    if (const size_t cut = s.find("//"); cut != std::string::npos) s.resize(cut);
    const size_t first = s.find_first_not_of(' ');
    // A description of blanks only has no first character to keep and becomes empty.
    s = first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
    std::memset(text, 0, kDescriptionSize + 1);
    std::memcpy(text, s.data(), s.size());
}

void DecodeModuleState(int state, char* text) {
    const std::string s = t48::StateText(state, kStateBits);
    // A text too long for the buffer is cut and still terminated.
    std::snprintf(text, ORVEX2_AGX_STATE_TEXT_SIZE, "%s", s.c_str());
}

// The module must exist: the pointer from ModuleAt is dereferenced as it is.
Link& RecordOf(int dev, int m) { return map::RecordOf<Link>(*map::ModuleAt(dev, m)); }

int16_t ReadDescription(int dev, int m, char text[kDescriptionSize + 1]) {
    uint8_t raw[kDescriptionSize];
    // On a failure text keeps its former content, because the answer goes into a local buffer
    // first.
    if (int16_t r = Read(dev, m, {kCmdDescription}, raw, sizeof raw)) return r;
    TidyDescription(raw, text);
    return 0;
}

// Only the first successful call costs a transfer; later ones hand out the stored record. *out is
// set only when 0 is returned.
int16_t LinkOf(int dev, int m, Link** out) {
    Link& link = RecordOf(dev, m);
    if (!link.made) {
        // The identity is read once; a failed read is tried again by the next call.
        char text[kDescriptionSize + 1];
        if (int16_t r = ReadDescription(dev, m, text)) return r;
        // The whole tidied description must match, so text behind "//" or blanks around it make no
        // difference.
        link.identity = std::strcmp(text, kIdentity) == 0;
        link.made = true;
        // A link that already exists is kept and not searched for again.
        if (!link.linked()) LinkSelector(dev, m, link);
    }
    *out = &link;
    return 0;
}

// State and mode are bytes 1 and 2 of the cached command. If the module has no such command, the
// result is 0 and both outputs keep their values, so callers should set them beforehand.
int16_t AGX_GetPumpPowerState(int dev, int m, uint8_t* state, uint8_t* mode) {
    const map::Module* mod = ModuleOf(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    const int k = t48::FindCommand(*mod, kCmdPumpState, 3);
    if (k < 0) return 0;
    *state = mod->cmds.current[size_t(k)].data[1];
    *mode = mod->cmds.current[size_t(k)].data[2];
    return 0;
}

int16_t AGX_SetPumpPowerState(int dev, int m, uint8_t state, uint8_t mode, bool consult) {
    const map::Module* mod = ModuleOf(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    const int k = t48::FindCommand(*mod, kCmdPumpState, 3);
    if (k < 0) return 0;
    const cmdlist::PowerUpEntry& e = mod->cmds.current[size_t(k)];
    // The change is made in a copy; the cached entry is only read here.
    std::vector<uint8_t> data(e.data, e.data + e.dataLength);
    data[1] = state != 0;
    data[2] = mode != 0;
    // With consult set, LinkOf must have run before, or the record shows no link and the selector
    // is not asked.
    const Link& link = RecordOf(dev, m);
    if (consult && mode != 0 && link.linked()) {
        // In automatic mode the pump boosts only where the selector's filter lets it.
        const map::Module* selector = map::ModuleAt(dev, link.selectorIdx);
        const sc_pair::SelectorSide* side = sc_pair::SelectorOf(dev, link.selectorIdx);
        // The selector's answer replaces the requested state: 0 if the pump may boost, 1 if not.
        // Without an answer the caller's state is kept.
        if (selector && side)
            if (const std::optional<bool> boost = side->PumpMayBoost(*selector)) data[1] = *boost ? 0 : 1;
    }
    family_write::WriteSet writes(dev, m);
    t48::SendAlways(writes, size_t(k), data, true);
    // The outcome of the send comes out only here, so Finish has to be the last step.
    return writes.Finish();
}

// The answer is two 16-bit words, high byte first: the state, then the error word. The error word
// is handed on raw; GetStatusError converts it.
int16_t AGX_ReadStatus(int dev, int m, uint16_t* state, uint16_t* errorWord) {
    uint8_t a[4];
    if (int16_t r = Read(dev, m, {kCmdStatus}, a, sizeof a)) return r;
    *state = byte_order::U16Be(a);
    *errorWord = byte_order::U16Be(a + 2);
    return 0;
}

int16_t ReadWord32(int dev, int m, uint8_t cmd, uint32_t* value) {
    uint8_t a[4];
    if (int16_t r = Read(dev, m, {cmd}, a, sizeof a)) return r;
    *value = byte_order::U32Be(a);
    return 0;
}

int16_t AGX_ReadCmdByte(int dev, int m, uint8_t cmd, uint8_t* value) {
    // The byte goes through a local variable so that *value stays as it was when the read fails.
    uint8_t a = 0;
    if (int16_t r = Read(dev, m, {cmd}, &a, 1)) return r;
    *value = a;
    return 0;
}

int16_t AGX_ReadCmd03(int dev, int m, uint16_t currents[3]) {
    uint8_t a[6];
    if (int16_t r = Read(dev, m, {kCmdManualCurrents}, a, sizeof a)) return r;
    for (int i = 0; i < 3; ++i) currents[i] = byte_order::U16Le(a + 2 * i);
    return 0;
}

// The record goes straight into the caller's buffer and is not unpacked; its words have the high
// byte first, unlike the currents and times. Use its content only after a result of 0.
int16_t AGX_ReadCmd05(int dev, int m, uint8_t index, uint8_t record[kControlRecordSize]) {
    return Read(dev, m, {kCmdControlRecord, index}, record, kControlRecordSize);
}

int16_t AGX_ReadCmd07(int dev, int m, uint32_t currents[3]) {
    uint8_t a[12];
    if (int16_t r = Read(dev, m, {kCmdPhotoCurrents}, a, sizeof a)) return r;
    ReadLe32s(a, currents, 3);
    return 0;
}

int16_t AGX_ReadCmd08(int dev, int m, uint32_t currents[3]) {
    uint8_t a[12];
    if (int16_t r = Read(dev, m, {kCmdPumpCurrents}, a, sizeof a)) return r;
    ReadLe32s(a, currents, 3);
    return 0;
}

// The index picks the record and is sent as the second command byte; the support dump reads 0 as
// Boost-Mode and 1 as Eco-Mode.
int16_t AGX_ReadCmd0D(int dev, int m, uint8_t index, uint32_t times[kOperatingTimes]) {
    uint8_t a[4 * kOperatingTimes];
    if (int16_t r = Read(dev, m, {kCmdOperatingTimes, index}, a, sizeof a)) return r;
    ReadLe32s(a, times, kOperatingTimes);
    return 0;
}

int16_t GetDeviceDescription(int dev, int m, char* text) { return ReadDescription(dev, m, text); }

int16_t GetFiberAmplifierFail(int dev, int m, uint8_t* failed) { return AGX_ReadCmdByte(dev, m, kCmdAmplifierFail, failed); }

// In order: power-on count, uptime over all, since first delivery, since the last fibre change.
int16_t GetOperationTimers(int dev, int m, uint32_t timers[4]) {
    uint8_t a[16];
    if (int16_t r = Read(dev, m, {kCmdOperationTimers}, a, sizeof a)) return r;
    ReadLe32s(a, timers, 4);
    return 0;
}

// Asks LinkOf first, as only the identity tells whether the module supports this setting; the
// first call can therefore fail with a transfer error although the value itself is cached.
int16_t GetOutputStageControl(int dev, int m, uint16_t* value) {
    Link* link = nullptr;
    if (int16_t r = LinkOf(dev, m, &link)) return r;
    if (link->identity) return kNotImplemented;
    const map::Module& mod = *ModuleOf(dev, m);
    const int k = t48::FindCommand(mod, kCmdOutputStage, 3);
    // Without the command in the cache *value is left alone and the result is still 0.
    if (k >= 0) *value = byte_order::U16Be(mod.cmds.current[size_t(k)].data + 1);
    return 0;
}

int16_t SetOutputStageControl(int dev, int m, uint16_t value) {
    Link* link = nullptr;
    if (int16_t r = LinkOf(dev, m, &link)) return r;
    if (link->identity) return kNotImplemented;
    const map::Module& mod = *ModuleOf(dev, m);
    if (int16_t r = map::SelectModule(dev, mod)) return r;
    const int k = t48::FindCommand(mod, kCmdOutputStage, 3);
    if (k < 0) return 0;
    const cmdlist::PowerUpEntry& e = mod.cmds.current[size_t(k)];
    std::vector<uint8_t> data(e.data, e.data + e.dataLength);
    // The value takes bytes 1 and 2, high byte first, so 0x0123 is sent as 0x01, 0x23. The export
    // refuses values above kMaxOutputStage; the limit here covers other callers.
    byte_order::PutU16Be(data.data() + 1, std::min(value, kMaxOutputStage));
    family_write::WriteSet writes(dev, m);
    t48::SendAlways(writes, size_t(k), data, true);
    return writes.Finish();
}

int16_t GetPumpPowerState(int dev, int m, uint8_t* state, uint8_t* mode) {
    Link* link = nullptr;
    // The link itself is not used, but this call sets it up, and a failed description read ends
    // the getter before the cache is looked at.
    if (int16_t r = LinkOf(dev, m, &link)) return r;
    return AGX_GetPumpPowerState(dev, m, state, mode);
}

int16_t SetPumpPowerState(int dev, int m, uint8_t state, uint8_t mode) {
    Link* link = nullptr;
    // Must come first: the selector check, switched on by the last argument below, depends on the
    // link made here.
    if (int16_t r = LinkOf(dev, m, &link)) return r;
    return AGX_SetPumpPowerState(dev, m, state, mode, true);
}

int16_t GetSensorData(int dev, int m, T_AGX_SensorData* data) {
    uint8_t a[18];
    if (int16_t r = Read(dev, m, {kCmdSensors}, a, sizeof a)) return r;
    // The answer is nine 16-bit words, low byte first: six signed temperatures in bytes 0 to 11,
    // then three unsigned values at 12, 14 and 16.
    for (int i = 0; i < 6; ++i) data->SensTemp[i] = byte_order::S16Le(a + 2 * i);
    data->SensTotCur = byte_order::U16Le(a + 12);
    data->SensOpt1 = byte_order::U16Le(a + 14);
    data->SensOpt2 = byte_order::U16Le(a + 16);
    return 0;
}

int16_t GetStatusError(int dev, int m, uint16_t* state, int16_t* error) {
    *error = 0;
    // Local copies keep *state unchanged when the read fails, while *error is already 0 by then.
    uint16_t s = 0, e = 0;
    if (int16_t r = AGX_ReadStatus(dev, m, &s, &e)) return r;
    *state = s;
    // The error word counts only while the state's pending bit is set.
    if (s & t48::kErrorPending) *error = ModuleError(e);
    return 0;
}

int16_t GetTemperatureAdjust(int dev, int m, T_AGX_TemperatureAdjust* data) {
    uint8_t a[12];
    if (int16_t r = Read(dev, m, {kCmdTemperatureAdjust}, a, sizeof a)) return r;
    for (int i = 0; i < 6; ++i) data->AdjTemp[i] = byte_order::S16Le(a + 2 * i);
    return 0;
}

int16_t ResetFiberAmplifierFail(int dev, int m, uint8_t reset) {
    // The amplifier is released again also when the reset itself failed.
    const int16_t results[] = {Guarded(dev, m, {kCmdAmplifierHold, 0}),
                               Guarded(dev, m, {kCmdAmplifierFail, uint8_t(reset != 0)}),
                               Guarded(dev, m, {kCmdAmplifierHold, 1})};
    // The braced list runs its calls from left to right, so hold, reset and release are all done
    // by now. The earliest failure is the one returned.
    for (int16_t r : results)
        if (r != 0) return r;
    return 0;
}

// The flag is reduced to 0 or 1 before it is sent.
int16_t SetFRAMWriteProtect(int dev, int m, uint8_t protect) {
    return Guarded(dev, m, {kCmdWriteProtect, uint8_t(protect != 0)});
}

int16_t UpdateFirmware(int dev, int m, const char* fileName) {
    // The transport is shared, so it gets this family's file and update codes, its status command
    // and ModuleError, which makes update errors come out in the same -7000 range as those of
    // GetStatusError.
    static const t48::FirmwareCodes codes = {kFileOpen, kFileRead, kUpdateFailed, kCmdStatus, ModuleError, ModuleError};
    const map::Module* mod = ModuleOf(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    return t48::UpdateFirmware(dev, *mod, fileName, codes);
}

}  // namespace agx
