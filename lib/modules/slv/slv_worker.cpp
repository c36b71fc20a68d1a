/*
 * Reads and sets a three-wavelength laser module through numbered registers behind an I2C path.
 * Each worker that needs the module's constants makes a Call and runs Begin first, because limits
 * and index lists come from there. A setter checks its arguments against them, waits for the ready
 * bit, writes, waits again and compares a read-back; Finish then ends the set, undoing it after a
 * failure. The codecs in between turn Hz, ns and mV into register codes and back, and both the
 * setters and their read-backs go through them.
 */
#include "slv_worker.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "core/byte_order.h"
#include "core/clock.h"
#include "core/error_codes.h"
#include "core/memory_port.h"
#include "core/module_image.h"
#include "core/module_texts.h"
#include "core/text_tidy.h"
#include "core/vendor_requests.h"
#include "core/working_mode.h"
#include "modules/family_write.h"

// The layout is pinned because GetConstants stores by byte offset. The integers follow each other
// without gaps: three wavelengths from 42 end at 54, the mode count and eight mode indices end at
// 90, and the source count and five source indices end at 114.
static_assert(sizeof(T_SLV_Constants) == 114);
static_assert(offsetof(T_SLV_Constants, SelvinModuleID) == 2);
static_assert(offsetof(T_SLV_Constants, SelvinModuleType) == 9);
static_assert(offsetof(T_SLV_Constants, SelvinFWVers) == 18);
static_assert(offsetof(T_SLV_Constants, SelvinUSBIdx) == 30);
static_assert(offsetof(T_SLV_Constants, SelvinWLCount) == 38);
static_assert(offsetof(T_SLV_Constants, SelvinWLs) == 42);
static_assert(offsetof(T_SLV_Constants, SelvinOpModCount) == 54);
static_assert(offsetof(T_SLV_Constants, SelvinOpMod4nsSqr) == 86);
static_assert(offsetof(T_SLV_Constants, SelvinTrSrcCount) == 90);
static_assert(offsetof(T_SLV_Constants, SelvinTrSrcExtRising) == 110);

namespace slv {

namespace {

constexpr uint8_t kModuleMemory = 0xAC;

// Ready waits of the register file (limits in ms; the set goes on when one runs out). Before a
// write the module may still be busy with the last one; after it, it needs time to act on it:
// longest for a wavelength or mode change, which moves the optics.
constexpr uint32_t kReadyPollMs = 25;
constexpr uint32_t kBeforeWriteMs = 350;
constexpr uint32_t kAfterOpticsMs = 350;  // wavelength, operation mode
constexpr uint32_t kAfterIntensityMs = 250;
constexpr uint32_t kAfterTriggerSourceMs = 125;
constexpr uint32_t kAfterFrequencyMs = 100;
constexpr uint32_t kAfterShortMs = 75;  // trigger level, gate settings
constexpr uint32_t kBetweenGateWritesMs = 75;
constexpr uint32_t kAfterGatingMs = 150;

// The width is in bytes and sets how much a read asks for. A null name means the width is known
// but the register is shown as unknown.
struct Register {
    uint8_t number;
    uint8_t width;
    const char* name;
};

constexpr Register kRegisters[] = {
    {0x00, 6, "ID"},
    {0x01, 4, "FW_VERSION"},
    {0x02, 1, "WL_SELCTION"},
    {0x03, 2, "TEC_TEMPERATURE"},
    {0x04, 4, "OHC"},
    {0x05, 2, "FW_STATUS"},
    {0x06, 2, "FW_SETTINGS"},
    {0x07, 2, "SEED_DAC"},
    {0x08, 2, "SYS_TEMPERATURE"},
    {0x09, 5, "MSP430_PORT_STATUS"},
    {0x11, 1, "OPERMODE_SELECTION"},
    {0x12, 1, "TRIG_SRC_SELECTION"},
    {0x13, 2, "FREQUENCY"},
    {0x14, 2, "TRIG_LEVEL"},
    {0x15, 4, "GATING_ONTIME"},
    {0x16, 1, "GATING_OFFTIMEFACTOR"},
    {0x21, 2, "INTENSITY_WL1"},
    {0x22, 2, "INTENSITY_WL2"},
    {0x23, 2, "INTENSITY_WL3"},
    {0x24, 1, "MAX_FREQ_WL1"},
    {0x25, 1, "MAX_FREQ_WL2"},
    {0x26, 1, "MAX_FREQ_WL3"},
    {0x31, 1, "IC502_PCF8574APWR"},
    {0x32, 1, "IC503_PCF8574APWR"},
    {0x33, 2, "IC101_5P49V6975"},
    {0x40, 2, "HS05_00"},
    {0x41, 2, "HS05_01"},
    {0x42, 2, "HS05_12"},
    {0x43, 2, "HS05_13"},
    {0x44, 2, "HS05_14"},
    {0x45, 2, "HS05_15"},
    {0x46, 2, "HS05_16"},
    {0x60, 2, "CALIB_MAX_PULSE"},
    {0x61, 2, "CALIB_PULSEWIDTH_NARRW"},
    {0x62, 2, "CALIB_PULSEWIDTH_BROAD"},
    {0x63, 1, "OUTPUT_CHAN_SELECTION"},
    {0x64, 2, "OUTPUT_CURRENT"},
    {0x65, 1, nullptr},
    {0x66, 2, "COARSE_PULSEWIDTH"},
};

// A linear search; null tells the callers that the register has no width and no name.
const Register* FindRegister(uint8_t reg) {
    for (const Register& r : kRegisters)
        if (r.number == reg) return &r;
    return nullptr;
}

// Text, command and flag lists of one subject run in parallel: the same index picks a mode's text
// and its command word, or a source's text, command word and the two flags. Workers check the
// index against the text list and then use it in the others.
constexpr ui_lists::ListSpec kLists[] = {
    {"WL_List", 2, ui_lists::Form::kNumbers},   {"OpModTxts", kModeTextSize, ui_lists::Form::kTexts},
    {"OpModCmds", 2, ui_lists::Form::kNumbers}, {"TrSrcTxts", kSourceTextSize, ui_lists::Form::kTexts},
    {"TrSrcCmds", 2, ui_lists::Form::kNumbers}, {"TrFreqVis", 2, ui_lists::Form::kNumbers},
    {"TrLevlVis", 2, ui_lists::Form::kNumbers},
};
constexpr ui_lists::Layout kLayout{8, kUiConstsSize, 0x14, kLists};

// Texts that mark the fields of T_SLV_Constants, tested in this order.
struct Kind {
    // Finding either text is a match; second is null where one spelling is enough.
    const char* first;
    const char* second;
};
// The position in this table is also the position in modeFields of GetConstants, so both must
// change together. The texts are lower case because the input is lowered before the search.
constexpr Kind kModeKinds[] = {{"off", nullptr}, {"narrow", nullptr}, {"broad", nullptr}, {"cw", "cont"},
                               {"1ns", nullptr}, {"2ns", nullptr},    {"3ns", nullptr},   {"4ns", nullptr}};
// The position selects the entry of sourceFields in GetConstants. Earlier entries win: a text with
// both "ttl" and "-edg" counts as kind 2, not 3.
constexpr Kind kSourceKinds[] = {{"int", nullptr}, {"nim", nullptr}, {"ttl", nullptr}, {"-edg", "fal"}, {"+edg", "ris"}};

// Returns the first kind whose text occurs anywhere in the input, or -1. "continuous" contains
// "cont" and so gives 3 among the mode kinds.
int KindOf(std::span<const Kind> kinds, const char* text) {
    for (size_t i = 0; i < kinds.size(); ++i)
        if (std::strstr(text, kinds[i].first) || (kinds[i].second && std::strstr(text, kinds[i].second)))
            return int(i);
    return -1;
}

// Decoded values can exceed an int: a frequency code goes up to 1023 * 10^9 Hz. Such values are
// reported as the int limit instead of wrapping.
int ClampToInt(int64_t v) {
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Starts with the last byte so that the first one ends up lowest: 0x50, 0x40 gives 0x4050. More
// than four bytes would push the upper ones out of the result.
uint32_t Le(const uint8_t* p, size_t n) {
    uint32_t v = 0;
    for (size_t i = n; i > 0; --i) v = v << 8 | p[i - 1];
    return v;
}

// A register write: the register byte, then value low byte first.
std::vector<uint8_t> RegisterBytes(uint8_t reg, uint32_t value, size_t width) {
    std::vector<uint8_t> bytes{reg};
    for (size_t i = 0; i < width; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
    return bytes;
}

// "%d.%d.%d" of the firmware bytes; the third number with or without b3 as its high byte.
// The text is cut to size - 1 characters: a five-digit third number does not fit 12 bytes.
void FirmwareText(const uint8_t fw[4], bool withHighByte, char* text, size_t size) {
    const int third = withHighByte ? fw[2] + 256 * fw[3] : fw[2];
    // Sized for the largest case: 255 + 256 * 255 = 65535 is the highest third number. With bytes
    // 1, 2, 3, 1 the text is "1.2.259" with the high byte and "1.2.3" without it.
    char full[sizeof "255.255.65535"];
    std::snprintf(full, sizeof full, "%d.%d.%d", fw[0], fw[1], third);
    CopyBounded(text, full, size - 1);
}

// One worker call on map entry m: the path selected and the constants loaded first, then
// register transfers, each behind its own path selection.
class Call {
public:
    Call(int dev, int m) : dev_(dev), m_(m), set_(dev, m) {}

    // Has to succeed before consts(), lists() or wavelengths() is used, since they dereference the
    // pointer it fills. Read and ReadValue work without it.
    int16_t Begin() { return SLV_ReadUIConsts(dev_, m_, &consts_); }
    Consts& consts() { return *consts_; }
    const ui_lists::Lists& lists() const { return consts_->lists; }
    // Wavelength indices that reach a list value and an intensity register.
    int wavelengths() const { return std::clamp(consts_->ui.wavelengthCount, 0, kMaxWavelengths); }

    // Selects the path, sends the register number and then receives as many bytes as the table
    // gives. The caller's buffer must hold that width, which is 6 for the ID register.
    int16_t Read(uint8_t reg, uint8_t* out) {
        if (int16_t r = Select()) return r;
        if (int16_t r = I2C_Write(dev_, kRegisterFile, &reg, 1)) return r;
        return I2C_Receive(dev_, kRegisterFile, out, SLV_GetRegisterWidth(reg));
    }
    // Combines at most the four lowest bytes of a register. On a failed read *value keeps what the
    // caller put there.
    int16_t ReadValue(uint8_t reg, uint32_t* value) {
        uint8_t raw[8] = {};
        if (int16_t r = Read(reg, raw)) return r;
        *value = Le(raw, std::min<size_t>(SLV_GetRegisterWidth(reg), 4));
        return 0;
    }
    // A register write of a set. A register with a power-up command (the first command for
    // the register file that starts with the register and carries the name, when one is
    // given, with room for exactly these bytes) takes the bytes into the command once the
    // module accepted them; the set's rule (family_write.h) then undoes it after a failure.
    int16_t Write(std::span<const uint8_t> bytes, const char* name = nullptr) {
        // Decides between the two ways to write: with a matching power-up command the set sends
        // the bytes and updates that command, without one they go straight to the register file.
        const int k = CommandOf(bytes, name);
        if (k >= 0) return set_.Send(size_t(k), bytes);
        // This write has no stored command behind it, but its result still passes through the set,
        // so that Finish knows of a failure.
        if (int16_t r = set_.Select()) return r;
        return set_.Note(I2C_Write(dev_, kRegisterFile, bytes.data(), uint8_t(bytes.size())));
    }

    // Polls FW_STATUS every kReadyPollMs until the ready bit is set, a read fails or the limit has
    // passed. The set goes on in every case.
    void WaitReady(uint32_t limitMs) {
        const uint64_t start = clk::NowMs();
        uint8_t status[2] = {};
        int16_t r = Read(kRegFwStatus, status);
        // The first status read comes before any sleep, so a module that is already ready costs no
        // delay.
        while (r == 0 && !(status[0] & kReadyBit)) {
            clk::SleepMs(kReadyPollMs);
            // The limit is tested after the sleep, so the wait can overrun it by about one poll.
            // With a limit of 75 ms and exact 25 ms sleeps the status is read at 0, 25, 50 and 75
            // ms, and the wait gives up at 100.
            if (clk::NowMs() - start > limitMs) return;
            r = Read(kRegFwStatus, status);
        }
    }
    // A ready wait, the write, a ready wait.
    int16_t WriteBetweenWaits(std::span<const uint8_t> bytes, uint32_t before, uint32_t after,
                              const char* name = nullptr) {
        // Both waits are without a result, so the return value speaks for the write alone. After a
        // failed write the second wait is skipped.
        WaitReady(before);
        if (int16_t r = Write(bytes, name)) return r;
        WaitReady(after);
        return 0;
    }

    // Ends a set: its first failure, which undoes it (failure may be a read-back or a check
    // after the writes); else, in working mode 0, the module is stored when a command changed.
    int16_t Finish(int16_t failure = 0) {
        set_.Note(failure);
        return set_.Finish();
    }

    // How a set ends: the write between waits, then readBack(), which answers 0 when the
    // module holds what was written, the read's failure, or the set's mismatch code.
    template <class ReadBack>
    int16_t WriteAndReadBack(std::span<const uint8_t> bytes, uint32_t before, uint32_t after, ReadBack&& readBack,
                             const char* name = nullptr) {
        // The set has already seen the failed write, so Finish gets no code here, and a read-back
        // would have nothing to confirm.
        if (WriteBetweenWaits(bytes, before, after, name)) return Finish();
        return Finish(readBack());
    }

    // A read-back of one register: 0 when holds(value), the read's failure, or mismatchCode.
    template <class Holds>
    int16_t RegisterHolds(uint8_t reg, int16_t mismatchCode, Holds&& holds) {
        // The caller supplies the comparison because few registers can be compared bit by bit:
        // codes may be rounded, and some registers share their bits between two settings.
        uint32_t v = 0;
        if (int16_t r = ReadValue(reg, &v)) return r;
        return holds(v) ? int16_t(0) : mismatchCode;
    }

    // The header block yields three texts; date and revision go to local buffers because the
    // workers report just the label.
    int16_t Label(char* label) {
        const map::Module* mod = map::ModuleAt(dev_, m_);
        if (!mod) return err::kLibIllegalParameter;
        uint8_t raw[modtext::kSupplementarySize] = {};
        if (int16_t r = map::ReadHeader(dev_, *mod, image::kLabel, raw, sizeof raw)) return r;
        char date[modtext::kShortTextSize], revision[modtext::kShortTextSize];
        modtext::SupplementaryTexts(raw, label, date, revision);
        return 0;
    }

    int dev() const { return dev_; }
    int m() const { return m_; }

private:
    // Looks the module up again for each transfer rather than keeping a pointer, so an entry that
    // has gone from the map gives an error code instead of a stale access.
    int16_t Select() {
        const map::Module* mod = map::ModuleAt(dev_, m_);
        return mod ? map::SelectModule(dev_, *mod) : err::kLibIllegalParameter;
    }

    // Returns the position of the power-up command that belongs to a write, or -1 when the write
    // has to go out without one. The first data byte of a command is its register number and is
    // compared with the first byte to send.
    int CommandOf(std::span<const uint8_t> bytes, const char* name) const {
        const map::Module* mod = map::ModuleAt(dev_, m_);
        if (!mod) return -1;
        const auto& list = mod->cmds.current;
        for (size_t k = 0; k < list.size(); ++k) {
            const cmdlist::PowerUpEntry& e = list[k];
            if (e.device != kRegisterFile || e.dataLength == 0 || e.data[0] != bytes[0]) continue;
            if (name && !e.named(name)) continue;
            // The first match decides. If its length differs, the search ends with -1 instead of
            // trying later commands, because the bytes could not replace its data one for one.
            return e.dataLength == bytes.size() ? int(k) : -1;
        }
        return -1;
    }

    int dev_;
    int m_;
    family_write::WriteSet set_;
    // Points to the record that SLV_ReadUIConsts hands out; it is null until Begin has succeeded
    // and is not freed here.
    Consts* consts_ = nullptr;
};

// Index of a register value in a command list: the first word equal to (reg << 8) + value.
int CommandIndex(const ui_lists::Lists& lists, size_t list, uint8_t reg, uint8_t value) {
    for (int i = 0; i < lists.count(list); ++i)
        if (lists.number(list, i) == (uint32_t(reg) << 8 | value)) return i;
    return -1;
}

// The command word of an index, when the list has one and it addresses the list's register.
bool CommandWord(const ui_lists::Lists& lists, size_t list, uint8_t reg, int index, uint16_t* word) {
    if (!lists.element(list, index)) return false;
    *word = uint16_t(lists.number(list, index));
    return (*word >> 8) == reg;
}

// A value without an entry in the list gives kModeNotFound and sets *index to -1; a failed read
// leaves *index alone.
int16_t ReadModeIndex(Call& call, int* index) {
    uint32_t v = 0;
    if (int16_t r = call.ReadValue(kRegOperationMode, &v)) return r;
    *index = CommandIndex(call.lists(), kModeCommands, kRegOperationMode, uint8_t(v));
    return *index < 0 ? kModeNotFound : 0;
}

// The impedance bit is masked off before the search, so a source is found at either gate
// impedance.
int16_t ReadSourceIndex(Call& call, int* index) {
    uint32_t v = 0;
    if (int16_t r = call.ReadValue(kRegTriggerSource, &v)) return r;
    *index = CommandIndex(call.lists(), kSourceCommands, kRegTriggerSource, uint8_t(v & kSourceBits));
    return *index < 0 ? kSourceNotFound : 0;
}

int16_t ReadWavelengthIndex(Call& call, int* index) {
    uint32_t v = 0;
    if (int16_t r = call.ReadValue(kRegWavelength, &v)) return r;
    // Each bit stands for one wavelength and the lowest set bit wins: 0x04 gives index 2. Bits at
    // or above the wavelength count are ignored, and a register with none of the valid bits set is
    // an error.
    for (int i = 0; i < call.wavelengths(); ++i)
        if (v & (1u << i)) {
            *index = i;
            return 0;
        }
    return kIllegalWavelength;
}

// A read-back of a list index (readIndex: one of the three above): 0 when it is index, the
// read's failure, or mismatchCode.
int16_t IndexHolds(Call& call, int16_t (*readIndex)(Call&, int*), int index, int16_t mismatchCode) {
    int readBack = -1;
    // A value that is in no list ends here with the reader's own code, such as kModeNotFound, and
    // not with mismatchCode.
    if (int16_t r = readIndex(call, &readBack)) return r;
    return readBack == index ? int16_t(0) : mismatchCode;
}

// The wavelength index a call names: index itself, or the selected one for -1.
int16_t ResolveWavelength(Call& call, int index, int* resolved) {
    // The range is checked before the module is asked, so a bad index costs no transfer. -1 reads
    // the wavelength register.
    if (index < -1 || index >= call.wavelengths()) return kIllegalWavelength;
    if (index >= 0) {
        *resolved = index;
        return 0;
    }
    return ReadWavelengthIndex(call, resolved);
}

// The record is packed: its integers are written bytewise, never through pointers.
void Store(T_SLV_Constants* rec, size_t offset, int32_t value) {
    std::memcpy(reinterpret_cast<uint8_t*>(rec) + offset, &value, sizeof value);
}

// Calculated in 64 bits, because 2148 ms is already more nanoseconds than an int holds.
int64_t MaxOnTimeNs(const UiConsts& ui) { return int64_t(ui.maxOnTimeMs) * 1000000; }

}  // namespace

// --- register table and value codes ------------------------------------------------------

uint8_t SLV_GetRegisterWidth(uint8_t reg) {
    // 0 stands for a register that is not in the table; the support dump relies on it to leave
    // such registers out.
    const Register* r = FindRegister(reg);
    return r ? r->width : 0;
}

void SLV_GetRegisterName(uint8_t reg, char* text, size_t size) {
    if (!text || size == 0) return;
    const Register* r = FindRegister(reg);
    // Names are padded with blanks to at least 23 characters, so a 24-byte buffer gets columns of
    // equal width. The cut below always leaves room for the terminator.
    const std::string padded = std::string(r && r->name ? r->name : "<unknown register>") + std::string(23, ' ');
    const size_t n = std::min(padded.size(), size - 1);
    std::memcpy(text, padded.data(), n);
    text[n] = 0;
}

// Bits 13 and up count factors of 1000, the low bits hold the rest. 80000000 goes to 80000 and
// then 80 with e = 2, which gives 2 * 8192 + 80 = 0x4050. Each step rounds: 1500 becomes 2 kHz,
// and 999500 becomes first 1000 and then 1 MHz. Negative input gives 0.
uint16_t FrequencyCode(int64_t hz) {
    unsigned e = 0;
    while (hz >= 1000) {
        hz = (hz + 500) / 1000;
        ++e;
    }
    return uint16_t(e * 8192 + uint64_t(std::max<int64_t>(hz, 0)));
}

// The reverse of FrequencyCode up to its rounding: 0x2002 gives 2000 Hz. The product needs 64 bits
// when the factor is 10^9.
int64_t DecodeFrequency(uint16_t code) {
    int64_t hz = code & 0x3FF;
    for (unsigned e = (code >> 13) & 3; e > 0; --e) hz *= 1000;
    return hz;
}

uint32_t OnTimeCode(int64_t ns) {
    ns = std::max<int64_t>(ns, 0);
    // Below 1000 ns the time is exact: 150 ns is stored as 1500 tenths, and the largest case,
    // 9990, still fits the 14 bits that DecodeOnTime reads.
    if (ns < 1000) return uint32_t(10 * ns) + 0x10000000u;
    int digits = 0;
    for (int64_t v = ns; v >= 10; v /= 10) ++digits;
    int64_t step = 1;
    // The step is a tenth of the unit to come: 100 ns for microseconds, 10^5 ns for ms, 10^8 ns
    // for seconds. 12345 ns has digits = 4 and so step 100; it rounds to 12300 and is stored as
    // 123 with the microsecond bit.
    for (int i = 0; i < 3 * (digits / 3) - 1; ++i) step *= 10;
    const int64_t rounded = (ns + step / 2) / step * step;
    // The unit is chosen after rounding, because rounding can reach the next one: 999960 ns
    // becomes 1000000 and is stored as 10 tenths of a ms.
    if (rounded < 1000000) return uint32_t(rounded / 100) + 0x20000000u;
    if (rounded < 1000000000) return uint32_t(rounded / 100000) + 0x40000000u;
    return uint32_t(rounded / 100000000) + 0x80000000u;
}

int64_t DecodeOnTime(uint32_t code) {
    const int64_t m = code & 0x3FFF;
    const unsigned e = code >> 29;
    // The three top bits stand for microseconds, ms and seconds, and the highest one set decides;
    // with none set the value is tenths of ns, rounded to whole ns. The gating bits 24 and 25 are
    // in neither part, so callers can pass the register as read.
    switch (std::bit_width(e)) {
        case 0: return (m + 5) / 10;
        case 1: return m * 100;
        case 2: return m * 100000;
        default: return m * 100000000;
    }
}

// Swaps 0 and 1 and leaves 2 and 3, because the register marks gating off with a 1 while callers
// use 0 for off. Applied twice it gives the input back, so one function serves both directions.
// Higher bits are dropped.
uint8_t GatingModeBits(uint8_t mode) {
    mode &= 3;
    return mode < 2 ? mode ^ 1 : mode;
}

// With bit 15 set the word is two's complement: 0xFE0C is -500 mV. Otherwise the low 12 bits count
// and bits 12 to 14 are ignored: 0x01F4 is 500 mV.
int TriggerLevelFromRegister(uint16_t raw) { return (raw & 0x8000) ? int(int16_t(raw)) : int(raw & 0x0FFF); }

// The first byte is the most significant, so versions can be compared as plain integers: bytes 1,
// 2, 3, 4 give 0x01020304.
uint32_t FirmwareNumber(const uint8_t b[4]) {
    return byte_order::U32Be(b);
}

int ModeKind(const char* lowerText) { return KindOf(kModeKinds, lowerText); }
int SourceKind(const char* lowerText) { return KindOf(kSourceKinds, lowerText); }

// Ten little-endian 16-bit words, with the maximum ahead of the minimum in each pair. The
// frequency limits are register codes and go back to unsigned, since their top bits belong to the
// exponent. The on-time limits have different units: ms for the maximum, ns for the minimum.
UiConsts DecodeUiConsts(const uint8_t raw[kUiConstsSize]) {
    auto at = [raw](size_t offset) { return byte_order::S16Le(raw + offset); };
    UiConsts ui;
    ui.wavelengthCount = at(0x00);
    ui.maxFrequencyCode = uint16_t(at(0x02));
    ui.minFrequencyCode = uint16_t(at(0x04));
    ui.maxOnTimeMs = at(0x06);
    ui.minOnTimeNs = at(0x08);
    ui.maxOffFactor = at(0x0A);
    ui.minOffFactor = at(0x0C);
    ui.maxLevel = at(0x0E);
    ui.minLevel = at(0x10);
    ui.levelResolution = at(0x12);
    return ui;
}

// --- the family record ---------------------------------------------------------------------

int16_t SLV_ReadUIConsts(int dev, int m, Consts** consts) {
    return ui_lists::ReadRecord(dev, m, kModuleMemory, kLayout, kNoConstants, consts,
                                [](const uint8_t* raw, Consts& c) {
                                    c.ui = DecodeUiConsts(raw);
                                    c.inverseGate = -1;  // asked of the module when first needed
                                });
}

// --- workers -----------------------------------------------------------------------------

int16_t SLV_HasInverseGate(int dev, int m, int16_t* capability) {
    *capability = -1;
    // The caller sees -1 until the answer is known, so a failure cannot be taken for a missing
    // capability.
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    Consts& c = call.consts();
    // The answer is kept in the constants record, so the firmware version is read just once for as
    // long as that record is in use.
    if (c.inverseGate < 0) {
        uint8_t fw[4] = {};
        if (int16_t r = call.Read(kRegFwVersion, fw)) return r;
        c.inverseGate = FirmwareNumber(fw) >= kInverseGateVersion ? 1 : 0;
    }
    *capability = c.inverseGate;
    return 0;
}

int16_t SLV_ReadRegister(int dev, int m, uint8_t reg, uint8_t* out) {
    // Begin is left out on purpose: the support dump reads registers this way even when the
    // constants cannot be loaded.
    Call call(dev, m);
    return call.Read(reg, out);
}

int16_t SLV_DecodeWavelength(int dev, int m, int index, int* nm) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    if (index < 0 || index >= call.wavelengths()) return kIllegalWavelength;
    const int value = int16_t(call.lists().number(kWavelengths, index));
    // A list entry of zero or below is no wavelength and is refused like an index out of range.
    if (value <= 0) return kIllegalWavelength;
    *nm = value;
    return 0;
}

int16_t GetDeviceInfo(int dev, int m, char* id, char* label, char* firmware, int* wavelengthCount) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    // id needs 7 bytes: the six register bytes and a terminator. Outputs are filled one after the
    // other, so after an error the earlier ones may already be set.
    uint8_t raw[6] = {};
    if (int16_t r = call.Read(kRegId, raw)) return r;
    std::memcpy(id, raw, sizeof raw);
    id[sizeof raw] = 0;
    if (int16_t r = call.Label(label)) return r;
    uint8_t fw[4] = {};
    if (int16_t r = call.Read(kRegFwVersion, fw)) return r;
    // The caller's buffer must hold 12 bytes. The high byte of the third number is left out here,
    // whereas GetConstants includes it.
    FirmwareText(fw, false, firmware, 12);
    *wavelengthCount = call.consts().ui.wavelengthCount;
    return 0;
}

int16_t GetConstants(int dev, int m, T_SLV_Constants* rec) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    int16_t gate = -1;
    SLV_HasInverseGate(dev, m, &gate);  // the first lookup may fail; the second one counts
    rec->SelvinWithGateInverse = gate == 1;

    uint8_t raw[6] = {};
    if (int16_t r = call.Read(kRegId, raw)) return r;
    std::memcpy(rec->SelvinModuleID, raw, sizeof raw);
    rec->SelvinModuleID[sizeof raw] = 0;
    if (int16_t r = call.Label(rec->SelvinModuleType)) return r;
    rec->SelvinWLCount = call.consts().ui.wavelengthCount;
    uint8_t fw[4] = {};
    if (int16_t r = call.Read(kRegFwVersion, fw)) return r;
    FirmwareText(fw, true, rec->SelvinFWVers, sizeof rec->SelvinFWVers);
    if (int16_t r = SLV_HasInverseGate(dev, m, &gate)) return r;
    rec->SelvinWithGateInverse = gate == 1;

    // One unusable wavelength ends the whole call. Entries beyond the module's wavelength count
    // are not written and keep the caller's content.
    for (int i = 0; i < call.wavelengths(); ++i) {
        int nm = 0;
        if (int16_t r = SLV_DecodeWavelength(dev, m, i, &nm)) return r;
        Store(rec, offsetof(T_SLV_Constants, SelvinWLs) + 4 * size_t(i), nm);
    }

    // In the order of kModeKinds, whose position is the subscript here.
    constexpr size_t modeFields[] = {
        offsetof(T_SLV_Constants, SelvinOpModOff),    offsetof(T_SLV_Constants, SelvinOpModNarrow),
        offsetof(T_SLV_Constants, SelvinOpModBroad),  offsetof(T_SLV_Constants, SelvinOpModCW),
        offsetof(T_SLV_Constants, SelvinOpMod1nsSqr), offsetof(T_SLV_Constants, SelvinOpMod2nsSqr),
        offsetof(T_SLV_Constants, SelvinOpMod3nsSqr), offsetof(T_SLV_Constants, SelvinOpMod4nsSqr)};
    rec->SelvinOpModCount = kModeScan;  // when every looked-at index has a text
    // The scan finds the number of modes by asking until an index is refused; that index is the
    // count. Other errors end the call.
    for (int i = 0; i < kModeScan; ++i) {
        char text[kModeTextSize] = {};
        const int16_t r = DecodeOperationMode(dev, m, i, text);
        if (r == kIllegalMode) {
            rec->SelvinOpModCount = i;
            break;
        }
        if (r) return r;
        // The cast is needed because tolower is undefined for negative char values, which texts
        // with special characters can contain.
        for (char& ch : text) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // A text of no known kind is passed over, and a field without a matching text keeps the
        // caller's value. When two texts are of the same kind, the later index stays.
        if (int kind = ModeKind(text); kind >= 0) Store(rec, modeFields[kind], i);
    }

    // In the order of kSourceKinds, for the same reason as the mode fields.
    constexpr size_t sourceFields[] = {
        offsetof(T_SLV_Constants, SelvinTrSrcInt), offsetof(T_SLV_Constants, SelvinTrSrcExtNIM),
        offsetof(T_SLV_Constants, SelvinTrSrcExtTTL), offsetof(T_SLV_Constants, SelvinTrSrcExtFalling),
        offsetof(T_SLV_Constants, SelvinTrSrcExtRising)};
    rec->SelvinTrSrcCount = kSourceScan;
    for (int i = 0; i < kSourceScan; ++i) {
        char text[kSourceTextSize] = {};
        // The two flags are not part of the record; DecodeTriggerSource just needs somewhere to
        // put them.
        uint8_t f = 0, l = 0;
        const int16_t r = DecodeTriggerSource(dev, m, i, text, &f, &l);
        if (r == kIllegalSource) {
            rec->SelvinTrSrcCount = i;
            break;
        }
        if (r) return r;
        for (char& ch : text) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (int kind = SourceKind(text); kind >= 0) Store(rec, sourceFields[kind], i);
    }
    return 0;
}

int16_t GetWavelengthIdx(int dev, int m, int* index) {
    *index = -1;
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    return ReadWavelengthIndex(call, index);
}

int16_t SetWavelengthIdx(int dev, int m, int index) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    if (index < 0 || index >= call.wavelengths()) return kIllegalWavelength;
    // Selection is one bit per wavelength: index 2 is written as 0x04, which also deselects the
    // others.
    const auto bytes = RegisterBytes(kRegWavelength, 1u << index, 1);
    return call.WriteAndReadBack(bytes, kBeforeWriteMs, kAfterOpticsMs,
                                 [&] { return IndexHolds(call, ReadWavelengthIndex, index, kWavelengthWrite); });
}

int16_t GetIntensity(int dev, int m, int index, uint16_t* intensity) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    int wl = 0;
    if (int16_t r = ResolveWavelength(call, index, &wl)) return r;
    uint32_t v = 0;
    // The intensity registers are consecutive, so the wavelength index is simply added to the
    // first one.
    if (int16_t r = call.ReadValue(uint8_t(kRegIntensity + wl), &v)) return r;
    *intensity = uint16_t(v);
    return 0;
}

int16_t SetIntensity(int dev, int m, int index, uint16_t intensity) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    // Checked here although ResolveWavelength does it too: a bad index is then reported ahead of a
    // bad intensity, and both are refused before a register is read.
    if (index < -1 || index >= call.wavelengths()) return kIllegalWavelength;
    if (intensity > kMaxIntensity) return kIllegalIntensity;
    int wl = 0;
    if (int16_t r = ResolveWavelength(call, index, &wl)) return r;
    // The read-back asks the register just written, whatever is selected meanwhile.
    const uint8_t reg = uint8_t(kRegIntensity + wl);
    const auto bytes = RegisterBytes(reg, intensity, 2);
    return call.WriteAndReadBack(bytes, kBeforeWriteMs, kAfterIntensityMs, [&] {
        return call.RegisterHolds(reg, kIntensityWrite, [&](uint32_t v) { return v == intensity; });
    });
}

int16_t DecodeOperationMode(int dev, int m, int index, char* text) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    if (index < 0 || index >= call.lists().count(kModeTexts)) return kIllegalMode;
    // Copies the whole fixed-width field whatever the length of the text, so the caller's buffer
    // needs kModeTextSize bytes.
    std::memcpy(text, call.lists().text(kModeTexts, index), kModeTextSize);
    return 0;
}

int16_t GetOperationMode(int dev, int m, int* index) {
    *index = -1;
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    return ReadModeIndex(call, index);
}

int16_t SetOperationMode(int dev, int m, int index) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    uint16_t word = 0;
    // A command word for another register would set something else than the mode.
    if (index < 0 || index >= call.lists().count(kModeTexts) ||
        !CommandWord(call.lists(), kModeCommands, kRegOperationMode, index, &word))
        return kIllegalMode;
    // The command word is the register in the high byte and the value in the low one: 0x1103 is
    // sent as 0x11, 0x03.
    const uint8_t bytes[2] = {uint8_t(word >> 8), uint8_t(word)};
    // The name "OpMode" restricts the search for the power-up command, so another command that
    // starts with the same register is not changed.
    return call.WriteAndReadBack(
        bytes, kBeforeWriteMs, kAfterOpticsMs, [&] { return IndexHolds(call, ReadModeIndex, index, kModeWrite); },
        "OpMode");
}

int16_t DecodeTriggerSource(int dev, int m, int index, char* text, uint8_t* frequencyApplies, uint8_t* levelApplies) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    const ui_lists::Lists& lists = call.lists();
    // The text list sets the valid range; the flags are then taken from their own lists at the
    // same index.
    if (index < 0 || index >= lists.count(kSourceTexts)) return kIllegalSource;
    std::memcpy(text, lists.text(kSourceTexts, index), kSourceTextSize);
    *frequencyApplies = lists.number(kFrequencyFlags, index) != 0;
    *levelApplies = lists.number(kLevelFlags, index) != 0;
    return 0;
}

int16_t GetTriggerSource(int dev, int m, int* index) {
    *index = -1;
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    return ReadSourceIndex(call, index);
}

int16_t SetTriggerSource(int dev, int m, int index) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    uint16_t word = 0;
    if (index < 0 || index >= call.lists().count(kSourceTexts) ||
        !CommandWord(call.lists(), kSourceCommands, kRegTriggerSource, index, &word))
        return kIllegalSource;
    // Waits before reading, too, so that the impedance bit is not taken from a module still busy
    // with an earlier write.
    call.WaitReady(kBeforeWriteMs);
    uint32_t initial = 0;
    // Nothing has been written at this point, so the plain return leaves no set to undo.
    if (int16_t r = call.ReadValue(kRegTriggerSource, &initial)) return r;
    // The gate impedance (bit 7) stays as it is.
    const uint8_t value = uint8_t((word & 0x7F) | (initial & kHighImpedanceBit));
    // Built from both settings that share the register: source 0x03 with high impedance set is
    // written as 0x83.
    const uint8_t bytes[2] = {kRegTriggerSource, value};
    return call.WriteAndReadBack(bytes, kBeforeWriteMs, kAfterTriggerSourceMs,
                                 [&] { return IndexHolds(call, ReadSourceIndex, index, kSourceWrite); });
}

int16_t GetFrequencyLimits(int dev, int m, int* minimum, int* maximum) {
    Call call(dev, m);
    // The limits are stored as frequency codes, so they are decoded to Hz before they are
    // reported.
    if (int16_t r = call.Begin()) return r;
    *minimum = ClampToInt(DecodeFrequency(call.consts().ui.minFrequencyCode));
    *maximum = ClampToInt(DecodeFrequency(call.consts().ui.maxFrequencyCode));
    return 0;
}

int16_t GetFrequency(int dev, int m, int* hz) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    uint32_t v = 0;
    if (int16_t r = call.ReadValue(kRegFrequency, &v)) return r;
    *hz = ClampToInt(DecodeFrequency(uint16_t(v)));
    return 0;
}

int16_t SetFrequency(int dev, int m, int hz) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    const UiConsts& ui = call.consts().ui;
    if (hz < DecodeFrequency(ui.minFrequencyCode) || hz > DecodeFrequency(ui.maxFrequencyCode) || hz < 0)
        return kIllegalFrequency;
    // The module gets the rounded frequency: 1234567 Hz goes to 1235 and then 1, so 1 MHz is
    // written.
    const uint16_t code = FrequencyCode(hz);
    const auto bytes = RegisterBytes(kRegFrequency, code, 2);
    return call.WriteAndReadBack(bytes, kBeforeWriteMs, kAfterFrequencyMs, [&] {
        // Compares with the decoded code and not with hz, which would fail after rounding.
        // Decoding both sides also accepts another code for the same frequency, such as 0x03E8 and
        // 0x2001 for 1000 Hz.
        return call.RegisterHolds(kRegFrequency, kFrequencyWrite,
                                  [&](uint32_t v) { return DecodeFrequency(uint16_t(v)) == DecodeFrequency(code); });
    });
}

int16_t GetTriggerLevelLimits(int dev, int m, int* minimum, int* maximum, int* resolution) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    *minimum = call.consts().ui.minLevel;
    *maximum = call.consts().ui.maxLevel;
    *resolution = call.consts().ui.levelResolution;
    return 0;
}

int16_t GetTriggerLevel(int dev, int m, int* mv) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    uint32_t v = 0;
    if (int16_t r = call.ReadValue(kRegTriggerLevel, &v)) return r;
    *mv = TriggerLevelFromRegister(uint16_t(v));
    return 0;
}

int16_t SetTriggerLevel(int dev, int m, int mv) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    const UiConsts& ui = call.consts().ui;
    if (mv < ui.minLevel || mv > ui.maxLevel) return kIllegalLevel;
    // Negative levels are written as two's complement: -500 mV becomes 0xFE0C, which
    // TriggerLevelFromRegister turns back into -500.
    const auto bytes = RegisterBytes(kRegTriggerLevel, uint16_t(int16_t(mv)), 2);
    return call.WriteAndReadBack(bytes, kBeforeWriteMs, kAfterShortMs, [&] {
        return call.RegisterHolds(kRegTriggerLevel, kLevelWrite, [&](uint32_t v) {
            // A deviation of up to one resolution step is accepted: with a step of 10 mV, a
            // request for 500 may read back as 490 to 510.
            return std::abs(TriggerLevelFromRegister(uint16_t(v)) - mv) <= ui.levelResolution;
        });
    });
}

int16_t GetGatingLimits(int dev, int m, int* minOnTime, int* maxOnTime, int* minFactor, int* maxFactor) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    const UiConsts& ui = call.consts().ui;
    *minOnTime = ui.minOnTimeNs;
    *maxOnTime = ClampToInt(MaxOnTimeNs(ui));
    *minFactor = ui.minOffFactor;
    *maxFactor = ui.maxOffFactor;
    return 0;
}

int16_t GetGatingData(int dev, int m, int* onTime, int* factor) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    uint32_t code = 0, f = 0;
    if (int16_t r = call.ReadValue(kRegGatingOnTime, &code)) return r;
    *onTime = ClampToInt(DecodeOnTime(code));
    // A stored factor of 0 is reported as 1. If this read fails, *onTime has already been set.
    if (int16_t r = call.ReadValue(kRegGatingOffFactor, &f)) return r;
    *factor = f == 0 ? 1 : int(f);
    return 0;
}

int16_t SetGatingData(int dev, int m, int onTime, int factor) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    const UiConsts& ui = call.consts().ui;
    // The module's limits apply first; the additional bounds keep the time from being negative and
    // the factor within its one-byte register.
    if (onTime < std::max(ui.minOnTimeNs, 0) || onTime > MaxOnTimeNs(ui) || factor < ui.minOffFactor ||
        factor > ui.maxOffFactor || factor < 0 || factor > 0xFF)
        return kIllegalGating;
    call.WaitReady(kBeforeWriteMs);
    uint32_t initial = 0;
    if (int16_t r = call.ReadValue(kRegGatingOnTime, &initial)) return r;
    // Bit 24 of the gating mode stays; bit 25 (inverted gate) is written as 0.
    const uint32_t code = OnTimeCode(onTime);
    // On time and gating mode share this register, so the old bit 24 is merged in; without it, a
    // new time would switch a disabled gating on.
    const auto onBytes = RegisterBytes(kRegGatingOnTime, code | (initial & 0x01000000u), 4);
    const auto factorBytes = RegisterBytes(kRegGatingOffFactor, uint32_t(factor), 1);
    // The long wait has already taken place above, so a short limit is enough before the first
    // write.
    call.WaitReady(kBetweenGateWritesMs);
    // Both writes belong to one set: a failure here ends it before the factor is sent, and a later
    // failure undoes the on time as well.
    if (call.Write(onBytes)) return call.Finish();
    return call.WriteAndReadBack(factorBytes, kBetweenGateWritesMs, kAfterGatingMs, [&]() -> int16_t {
        uint32_t v = 0, f = 0;
        if (int16_t r = call.ReadValue(kRegGatingOnTime, &v)) return r;
        if (int16_t r = call.ReadValue(kRegGatingOffFactor, &f)) return r;
        // The times are compared decoded, which leaves out the gating bits and the rounding: for
        // 12345 ns both sides are 12300. The factor is compared as stored, so 0 has to read back
        // as 0.
        return DecodeOnTime(v) == DecodeOnTime(code) && f == uint32_t(factor) ? int16_t(0) : kGatingWrite;
    });
}

int16_t GetGatingEnabled(int dev, int m, uint8_t* mode) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    uint32_t v = 0;
    // The shifted byte still has the time unit in its upper half; GatingModeBits cuts it down to
    // the two mode bits.
    if (int16_t r = call.ReadValue(kRegGatingOnTime, &v)) return r;
    *mode = GatingModeBits(uint8_t(v >> 24));
    return 0;
}

int16_t SetGatingEnabled(int dev, int m, uint8_t mode) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    if (mode > 3) return kIllegalGating;
    // Modes 2 and 3 set bit 25, the inverted gate, so they are refused unless the firmware is
    // known to support it.
    if (mode >= 2) {
        // A capability that cannot be read counts as missing.
        int16_t gate = -1;
        SLV_HasInverseGate(dev, m, &gate);
        if (gate != 1) return kIllegalGating;
    }
    call.WaitReady(kBeforeWriteMs);
    uint32_t initial = 0;
    if (int16_t r = call.ReadValue(kRegGatingOnTime, &initial)) return r;
    // Replaces just the two mode bits and keeps time and unit: 0x2100007B, 12.3 microseconds with
    // gating off, becomes 0x2000007B for mode 1.
    const uint32_t value = (initial & ~0x03000000u) | uint32_t(GatingModeBits(mode)) << 24;
    const auto bytes = RegisterBytes(kRegGatingOnTime, value, 4);
    return call.WriteAndReadBack(bytes, kBetweenGateWritesMs, kAfterShortMs, [&] {
        // The read-back is converted to the caller's numbering first, so that 0 means off on both
        // sides, and is then compared as on or off.
        return call.RegisterHolds(kRegGatingOnTime, kGatingWrite,
                                  [&](uint32_t v) { return (GatingModeBits(uint8_t(v >> 24)) != 0) == (mode != 0); });
    });
}

int16_t GetGateHighImpedance(int dev, int m, uint8_t* high) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    uint32_t v = 0;
    if (int16_t r = call.ReadValue(kRegTriggerSource, &v)) return r;
    *high = (v & kHighImpedanceBit) != 0;
    return 0;
}

int16_t SetGateHighImpedance(int dev, int m, uint8_t high) {
    Call call(dev, m);
    if (int16_t r = call.Begin()) return r;
    call.WaitReady(kBeforeWriteMs);
    uint32_t initial = 0;
    if (int16_t r = call.ReadValue(kRegTriggerSource, &initial)) return r;
    // The counterpart of SetTriggerSource: here the source bits are kept and the impedance bit is
    // replaced. Any nonzero argument counts as high.
    const uint8_t value = uint8_t((high ? kHighImpedanceBit : 0) | (initial & kSourceBits));
    const uint8_t bytes[2] = {kRegTriggerSource, value};
    return call.WriteAndReadBack(bytes, kBeforeWriteMs, kAfterShortMs, [&] {
        // Checks the impedance bit alone; a mismatch has the trigger source's code because both
        // settings share that register.
        return call.RegisterHolds(kRegTriggerSource, kSourceWrite,
                                  [&](uint32_t v) { return ((v & kHighImpedanceBit) != 0) == (high != 0); });
    });
}

}  // namespace slv
