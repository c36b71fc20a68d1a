#include "hdx_worker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>

#include "core/byte_order.h"
#include "core/error_codes.h"
#include "core/memory_port.h"
#include "core/module_image.h"
#include "core/tagged_blocks.h"
#include "core/vendor_requests.h"
#include "core/working_mode.h"
#include "modules/family_write.h"

namespace hdx {

namespace {

constexpr uint8_t kModuleMemory = 0xAC;

constexpr const char* kFreqTrigTexts[kFreqTrigModes] = {
    "80 MHz (int.)",   "40 MHz (int.)",       "20 MHz (int.)",       "10 MHz (int.)",
    " 5 MHz (int.)",   " 2.5 MHz (int.)",     "rising  edge (ext.)", "falling edge (ext.)"};
constexpr const char* kHeadTypeTexts[kHeadTypes] = {"failure", "LED", "LASER", "none"};


template <class T>
T Saturated(int64_t v) {
    return T(std::clamp<int64_t>(v, 0, std::numeric_limits<T>::max()));
}

int16_t Decode(const char* const* texts, int count, int index, const char* unknown, int16_t code, char* text) {
    const bool known = index >= 0 && index < count;
    if (text) std::strcpy(text, known ? texts[index] : unknown);
    return known ? 0 : code;
}

// The record with its scale read (once per map entry).
int16_t ScaleOf(int dev, int m, map::Module& mod, const Scale** scale) {
    Record& record = map::RecordOf<Record>(mod);
    if (!record.scaleRead)
        if (int16_t r = ReadPwScaleOff(dev, m, record)) return r;
    *scale = &record.scale;
    return 0;
}

uint16_t DacValueOf(const map::Module& mod, int k) {
    const uint8_t* d = mod.cmds.current[size_t(k)].data;
    return byte_order::U16Be(d);
}

// Reads the settings byte from the module: mode and head type from the device, pulsed mode
// from the cached command.
int16_t ReadPulse(int dev, const map::Module& mod, int k, int* freqTrigIdx, uint8_t* pulsedMode, int* headType) {
    if (int16_t r = map::SelectModule(dev, mod)) return r;
    uint8_t b = 0;
    if (int16_t r = I2C_Receive(dev, kSettingsAddress, &b, 1)) return r;
    *freqTrigIdx = b & 7;
    *headType = (b >> 5) & 3;
    *pulsedMode = (mod.cmds.current[size_t(k)].data[0] & kPulsedBit) ? 1 : 0;
    return 0;
}

// Nobody acknowledged the head memory: both USB paths report a missing head as they report a
// failed transfer, so the driver's own settings byte decides. A driver that sees no head
// (head type "none") is no error; with a head plugged in, the failure is the set's.
int16_t HeadMissing(int dev, int16_t failure) {
    uint8_t b = 0;
    if (I2C_Receive(dev, kSettingsAddress, &b, 1) != 0) return failure;
    return ((b >> 5) & 3) == kHeadNone ? 0 : failure;
}

// Writes the head's intensity, value / full of its reference value. A driver without head
// (nobody acknowledges the head memory) is no error.
int16_t WriteHead(int dev, map::Module& mod, family_write::WriteSet& writes, int value, int full) {
    // The head sits behind this module's path; with another path selected the write would
    // reach another driver's head.
    if (int16_t r = map::SelectModule(dev, mod)) return r;
    // The intensity byte and the reference behind it in one read: a failed set puts the
    // byte back as it was.
    static_assert(kHeadReference == kHeadIntensity + 1);
    static constexpr uint8_t at[2] = {uint8_t(kHeadIntensity >> 8), uint8_t(kHeadIntensity)};
    const int16_t r = I2C_Write(dev, kHeadMemory, at, sizeof at);
    if (family_write::NotAcknowledged(r)) return HeadMissing(dev, r);
    if (r != 0) return r;
    uint8_t held[2] = {};  // intensity, reference
    if (int16_t rr = I2C_Receive(dev, kHeadMemory, held, sizeof held)) return rr;
    const uint8_t intensity = uint8_t(held[1] * value / full);
    auto frame = [](uint8_t byte) { return std::array<uint8_t, 3>{at[0], at[1], byte}; };
    writes.OnUndo([dev, &mod, back = frame(held[0])] {
        if (int16_t rs = map::SelectModule(dev, mod)) return rs;
        return I2C_Write(dev, kHeadMemory, back.data(), uint8_t(back.size()));
    });
    // A byte that differs leaves the block unsealed until a seal follows; the one it already
    // held leaves block and seal as they are.
    if (intensity != held[0]) map::RecordOf<Record>(mod).headSealPending = true;
    const auto now = frame(intensity);
    return I2C_Write(dev, kHeadMemory, now.data(), uint8_t(now.size()));
}

// Seals the head block and refreshes its copy. A head that took the intensity byte but whose
// block cannot be read back is left unsealed, and that is reported: its block no longer
// matches its seal.
int16_t SealHead(int dev, const map::Module& mod) {
    if (int16_t r = map::SelectModule(dev, mod)) return r;
    if (int16_t r = image::BlockCRC(dev, kHeadMemory, kHeadBlock, 0, kHeadBlockData, true)) return r;
    return image::CopyFRAMBlock(dev, kHeadMemory, kHeadBlock, kHeadBlockCopy, 0, kHeadBlockSealed);
}

// Ends a set that may have written the head: the module's store, then in working mode 0 the
// head's seal, each only when nothing failed before. The seal follows every head write not yet
// sealed, also when the DAC did not change: the head byte may have (another head, another
// clamp); a head that already held its byte keeps its block and seal.
int16_t Complete(int dev, map::Module& mod, family_write::WriteSet& writes) {
    if (int16_t r = writes.Finish()) return r;
    Record& record = map::RecordOf<Record>(mod);
    if (!record.headSealPending || wmode::ModeOf(dev) != wmode::kStayPermanent) return 0;
    const int16_t r = SealHead(dev, mod);
    if (r == 0) record.headSealPending = false;
    return r;
}

std::array<uint8_t, 2> DacBytes(uint16_t dac) { return {uint8_t(dac >> 8), uint8_t(dac)}; }

}  // namespace

std::optional<Scale> ScaleFromPayload(const uint8_t payload[kScalePayload]) {
    int v[6];
    for (int i = 0; i < 6; ++i) v[i] = byte_order::S16Le(payload + 2 * i);
    Scale s;
    s.dacBits = v[0] ? v[0] : 12;
    s.stepLo = v[1];
    s.stepHi = v[2] ? v[2] : 1000;
    s.scaleZero = v[3];
    s.scaleEnd = v[4] ? v[4] : 1000;
    s.stepsPerPercent = v[5] ? v[5] : 10;
    const bool usable = s.dacBits >= 1 && s.dacBits <= 16 && s.stepLo >= 0 && s.stepHi >= s.stepLo &&
                        s.scaleEnd > s.scaleZero && s.stepsPerPercent >= 1;
    if (!usable) return std::nullopt;
    return s;
}

uint16_t FineStepToDac(const Scale& s, int fineStep, bool rounded) {
    const int64_t steps = std::clamp(fineStep, s.stepLo, s.stepHi) - s.stepLo;
    const int64_t range = s.range();
    const int64_t dac = (steps * s.max() + (rounded ? range / 2 : 0)) / range;
    return uint16_t(std::min<int64_t>(dac, s.max()));
}

uint16_t DacToFineStep(const Scale& s, uint16_t dac) {
    const int64_t value = std::min<uint32_t>(dac, s.max());
    return Saturated<uint16_t>(s.stepLo + (value * s.range() + s.max() / 2) / s.max());
}

uint8_t DacToPercent(const Scale& s, uint16_t dac) {
    const int64_t value = std::min<uint32_t>(dac, s.max());
    const int64_t steps = s.stepLo + value * s.range() / s.max();
    return Saturated<uint8_t>((steps + s.stepsPerPercent / 2) / s.stepsPerPercent);
}

uint8_t SettingsByte(uint32_t freqTrigIdx, uint8_t pulsedMode) {
    return uint8_t(kSettingsBase | (pulsedMode ? kPulsedBit : 0) | (freqTrigIdx & 7));
}

int16_t DecodeFreqTrigMode(int index, char* text) {
    return Decode(kFreqTrigTexts, kFreqTrigModes, index, "unknown freq. / trig. mode", kIllegalFreqTrigMode, text);
}

int16_t DecodeHeadType(int headType, char* text) {
    return Decode(kHeadTypeTexts, kHeadTypes, headType, "unknown head type", kIllegalHeadType, text);
}

int16_t ReadPwScaleOff(int dev, int m, Record& record) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    uint8_t payload[kScalePayload] = {};
    tagged::Query q[] = {{"PwScaleOff", payload, kScalePayload}};
    CachingMemoryPort port = map::HeldImagePort(dev, *mod, kModuleMemory);
    if (int16_t r = tagged::Walk(port, tagged::kMainBlock, q).code) return r;
    std::optional<Scale> scale;
    if (q[0].found && q[0].payloadSize >= kScalePayload) scale = ScaleFromPayload(payload);
    record.scale = scale.value_or(Scale{});
    record.scaleRead = true;
    return 0;
}

int16_t GetIntensityFineStep(int dev, int m, uint16_t* fineStep) {
    map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    const int k = family_write::FindCommand(*mod, kDacAddress, 2);
    if (k < 0) return 0;
    const Scale* scale = nullptr;
    if (int16_t r = ScaleOf(dev, m, *mod, &scale)) return r;
    *fineStep = DacToFineStep(*scale, DacValueOf(*mod, k));
    return 0;
}

int16_t SetIntensityFineStep(int dev, int m, uint16_t fineStep) {
    map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    const int k = family_write::FindCommand(*mod, kDacAddress, 2);
    if (k < 0) return 0;
    const Scale* scale = nullptr;
    if (int16_t r = ScaleOf(dev, m, *mod, &scale)) return r;
    family_write::WriteSet writes(dev, m);
    if (int16_t r = writes.Select()) return r;
    writes.Put(size_t(k), DacBytes(FineStepToDac(*scale, fineStep, true)));
    if (!writes.failure()) writes.Note(WriteHead(dev, *mod, writes, fineStep, kMaxFineStep));
    return Complete(dev, *mod, writes);
}

int16_t GetPulseParameters(int dev, int m, int* freqTrigIdx, uint8_t* pulsedMode, int* headType) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    const int k = family_write::FindCommand(*mod, kSettingsAddress, 1);
    if (k < 0) return 0;
    return ReadPulse(dev, *mod, k, freqTrigIdx, pulsedMode, headType);
}

int16_t SetPulseParameters(int dev, int m, uint32_t freqTrigIdx, uint8_t pulsedMode) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    const int k = family_write::FindCommand(*mod, kSettingsAddress, 1);
    if (k < 0) return 0;
    family_write::WriteSet writes(dev, m);
    const uint8_t s = SettingsByte(freqTrigIdx, pulsedMode);
    writes.Put(size_t(k), std::span(&s, 1));
    return writes.Finish();
}

int16_t GetParameters(int dev, int m, int* freqTrigIdx, uint8_t* pulsedMode, int* headType,
                      uint8_t* intensityPercent) {
    map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    const int dacK = family_write::FindCommand(*mod, kDacAddress, 2);
    const int setK = family_write::FindCommand(*mod, kSettingsAddress, 1);
    // In list order, up to the first failure.
    for (int k = 0; k < int(mod->cmds.current.size()); ++k) {
        if (k == dacK) {
            const Scale* scale = nullptr;
            if (int16_t r = ScaleOf(dev, m, *mod, &scale)) return r;
            *intensityPercent = DacToPercent(*scale, DacValueOf(*mod, k));
        } else if (k == setK) {
            if (int16_t r = ReadPulse(dev, *mod, k, freqTrigIdx, pulsedMode, headType)) return r;
        }
    }
    return 0;
}

int16_t SetParameters(int dev, int m, uint32_t freqTrigIdx, uint8_t pulsedMode, uint8_t intensityPercent) {
    map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    if (mod->cmds.current.empty()) return 0;
    const int dacK = family_write::FindCommand(*mod, kDacAddress, 2);
    const int setK = family_write::FindCommand(*mod, kSettingsAddress, 1);
    family_write::WriteSet writes(dev, m);
    if (int16_t r = writes.Select()) return r;
    const Scale* scale = nullptr;
    if (dacK >= 0)
        if (int16_t r = ScaleOf(dev, m, *mod, &scale)) return r;
    for (int k = 0; k < int(mod->cmds.current.size()); ++k) {
        if (k == setK) {
            const uint8_t s = SettingsByte(freqTrigIdx, pulsedMode);
            writes.Put(size_t(k), std::span(&s, 1));
        } else if (k == dacK) {
            const int fineStep = intensityPercent * (kMaxFineStep / kMaxPercent);
            writes.Put(size_t(k), DacBytes(FineStepToDac(*scale, fineStep, false)));
            if (!writes.failure())
                writes.Note(WriteHead(dev, *mod, writes, intensityPercent, kMaxPercent));
        }
    }
    return Complete(dev, *mod, writes);
}

}  // namespace hdx
