/*
 * Talks to modules at one I2C address, kAddress: sends commands and reads answers, finds and
 * resends cached command list entries, looks up a partner module in a nearby slot, words status
 * bits as text and sends firmware files. Transfers here go through Command, which selects the
 * module's path first. A firmware update reads the whole file, sends a head frame and then the
 * numbered data frames, and polls the status after each one.
 */
#include "transport48.h"

#include <algorithm>
#include <cstdio>
#ifdef _WIN32
#include <share.h>
#endif
#include <memory>
#include <vector>

#include "core/byte_order.h"
#include "core/clock.h"
#include "core/device_state.h"
#include "core/error_codes.h"
#include "core/vendor_requests.h"

namespace t48 {

int16_t Command(int dev, const map::Module& mod, std::span<const uint8_t> cmd, std::span<uint8_t> answer) {
    if (int16_t r = map::SelectModule(dev, mod)) return r;
    if (int16_t r = I2C_Write(dev, kAddress, cmd.data(), uint8_t(cmd.size()))) return r;
    if (answer.empty()) return 0;
    // Received into a buffer of its own, so a failed receive leaves the caller's answer unchanged.
    // Lengths are passed as one byte, so cmd and answer may hold at most 255 bytes.
    std::vector<uint8_t> got(answer.size());
    if (int16_t r = I2C_Receive(dev, kAddress, got.data(), uint8_t(got.size()))) return r;
    std::copy(got.begin(), got.end(), answer.begin());
    return 0;
}

int16_t Guarded(int dev, const map::Module& mod, std::span<const uint8_t> cmd) {
    // If the guard word fails, the command itself is not sent.
    if (int16_t r = Command(dev, mod, kGuardWord)) return r;
    return Command(dev, mod, cmd);
}

template <class Entry>
static int FindIn(const std::vector<Entry>& list, uint8_t cmd, uint8_t minData) {
    // The first entry with this command byte decides: when it is shorter than minData the result
    // is -1, even if a longer one follows.
    for (size_t k = 0; k < list.size(); ++k)
        if (list[k].device == kAddress && list[k].dataLength >= 1 && list[k].data[0] == cmd)
            return list[k].dataLength >= minData ? int(k) : -1;
    return -1;
}

int FindCommand(const map::Module& mod, uint8_t cmd, uint8_t minData) { return FindIn(mod.cmds.current, cmd, minData); }

int FindCalibrationCommand(const map::Module& mod, uint8_t cmd, uint8_t minData) {
    return FindIn(mod.cmds.calibration, cmd, minData);
}

int16_t SendAlways(family_write::WriteSet& set, size_t k, std::span<const uint8_t> data, bool guarded) {
    return set.Send(k, data, guarded ? std::span<const uint8_t>(kGuardWord) : std::span<const uint8_t>());
}

// Slots to search for a partner, in rising order and without the slot itself. Slot 123 gives 121,
// 122 and 124 to 130; slot 120 gives 110 and 130 to 200 in tens; slot 100 gives 200 to 900 in
// hundreds, as 1000 is dropped.
std::vector<int> PartnerCandidates(int slot) {
    std::vector<int> out;
    int base = 0, step = 1;
    if (slot % 100 == 0) {
        step = 100;
    } else if (slot % 10 == 0) {
        base = slot - slot % 100;
        step = 10;
    } else {
        base = slot - slot % 10;
    }
    for (int i = 1; i <= 10; ++i) {
        const int c = base + i * step;
        if (c != slot && c <= 999) out.push_back(c);
    }
    return out;
}

// The lowest slot whose table entry is m, or -1 when there is none or dev is out of range.
int SlotOf(int dev, int m) {
    if (dev < 0 || dev >= kDeviceCount) return -1;
    const int16_t* table = DeviceStates[dev].PrimarySlotTable;
    for (int s = 0; s < kSlotTableSize; ++s)
        if (table[s] == m) return s;
    return -1;
}

bool FindPartner(int dev, int m, uint8_t type, int16_t* slot, int16_t* idx) {
    const int own = SlotOf(dev, m);
    if (own < 0) return false;
    const int16_t* table = DeviceStates[dev].PrimarySlotTable;
    // The first candidate of the wanted type wins; slot and idx are written only then.
    for (int c : PartnerCandidates(own)) {
        if (table[c] < 0) continue;
        const map::Module* partner = map::ModuleAt(dev, table[c]);
        if (!partner || partner->type != type) continue;
        *slot = int16_t(c);
        *idx = table[c];
        return true;
    }
    return false;
}

std::string StateText(int state, std::span<const StateBit> bits) {
    std::string text;
    unsigned rest = unsigned(state);
    for (const StateBit& b : bits) {
        // A listed bit counts as known whether set or clear, so only bits missing from the list
        // reach the unknown state text.
        rest &= ~unsigned(b.mask);
        // A normal bit is named when set, a whenClear bit when it is 0.
        if (((state & b.mask) != 0) == b.whenClear) continue;
        if (!text.empty()) text += ", ";
        text += b.name;
    }
    if (rest != 0) {
        char unknown[32];
        std::snprintf(unknown, sizeof unknown, "unknown state 0x%x", rest);
        if (!text.empty()) text += ", ";
        text += unknown;
    }
    return text.empty() ? "OK" : text;
}

void BuildFrame(uint16_t k, std::span<const uint8_t> file, uint8_t frame[kFrameSize]) {
    std::fill(frame, frame + kFrameSize, 0);
    frame[0] = kFrameMark;
    byte_order::PutU16Be(frame + 1, k);
    byte_order::PutU16Be(frame + 3, FrameCount(file.size()));
    // Frame 0 is the head: mark, number 0 and frame count, with the length byte and data left
    // zero.
    if (k == 0) return;
    // Data frames count from 1, so frame 3 starts at offset 2 * kFrameData. The last one may be
    // shorter: its length byte gives the real size and the rest stays zero.
    const size_t from = size_t(k - 1) * kFrameData;
    if (from >= file.size()) return;
    const size_t n = std::min(kFrameData, file.size() - from);
    frame[5] = uint8_t(n);
    std::copy_n(file.begin() + long(from), n, frame + 6);
}

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Nobody may write the file while it is sent.
std::FILE* OpenDenyingWriters(const char* name) {
#ifdef _WIN32
    return _fsopen(name, "rb", _SH_DENYWR);
#else
    return std::fopen(name, "rb");
#endif
}

// The whole file, or the code for a file that cannot be used.
int16_t ReadFile(const char* name, const FirmwareCodes& codes, std::vector<uint8_t>& out) {
    if (!name) return codes.fileOpen;
    std::unique_ptr<std::FILE, FileCloser> f(OpenDenyingWriters(name));
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return codes.fileOpen;
    const long size = std::ftell(f.get());
    // Also catches the -1 of a failed ftell, before the size is used for the buffer.
    if (size <= 0 || size > kMaxFirmwareFile || std::fseek(f.get(), 0, SEEK_SET) != 0) return codes.fileOpen;
    out.resize(size_t(size));
    // A file that shrank while it was read would leave frames without data: refused whole.
    if (std::fread(out.data(), 1, out.size(), f.get()) != out.size()) return codes.fileRead;
    return 0;
}

// Polls the status every 15 ms while the module is busy. After the head frame a module still
// busy after 3000 ms does not stop the update; after a data frame it does.
int16_t AwaitReady(int dev, const map::Module& mod, const FirmwareCodes& codes, bool head) {
    const uint64_t start = clk::NowMs();
    const uint8_t cmd[1] = {codes.statusCommand};
    for (;;) {
        // After a data frame the wait comes before the first poll; after the head the caller has
        // already paused, so the first poll is immediate.
        if (!head) clk::SleepMs(kPollMs);
        uint8_t answer[4];
        if (int16_t r = Command(dev, mod, cmd, answer)) return r;
        const uint16_t state = byte_order::U16Be(answer);
        // The answer holds the state word and then the error code, both high byte first. An error
        // is checked before the busy bit, so it ends the wait even while the module is busy.
        if (state & kErrorPending) return (head ? codes.headError : codes.frameError)(byte_order::U16Be(answer + 2));
        if (!(state & kBusy)) return 0;
        if (clk::NowMs() - start > kFrameTimeoutMs) return head ? 0 : codes.updateFailed;
        if (head) clk::SleepMs(kPollMs);
    }
}

}  // namespace

int16_t UpdateFirmware(int dev, const map::Module& mod, const char* fileName, const FirmwareCodes& codes) {
    std::vector<uint8_t> file;
    // Read completely before the first transfer, so an unusable file is refused with nothing sent
    // to the module.
    if (int16_t r = ReadFile(fileName, codes, file)) return r;
    if (int16_t r = map::SelectModule(dev, mod)) return r;
    uint8_t frame[kFrameSize];
    BuildFrame(0, file, frame);
    if (int16_t r = Command(dev, mod, frame)) return r;
    clk::SleepMs(kHeadPauseMs);
    if (int16_t r = AwaitReady(dev, mod, codes, true)) return r;
    for (uint16_t k = 1; k <= FrameCount(file.size()); ++k) {
        BuildFrame(k, file, frame);
        if (int16_t r = Command(dev, mod, frame)) return r;
        if (int16_t r = AwaitReady(dev, mod, codes, false)) return r;
    }
    return 0;
}

}  // namespace t48
