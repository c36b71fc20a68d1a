/*
 * Simulates a controller that takes byte commands and answers queries, including the upload of a
 * firmware image in frames. Controller::write handles the guard word first, offers other buffers
 * to the FirmwareReceiver, and then either stores an answer for a later read or applies a guarded
 * command. The receiver's busy and error state feeds the status query, so polling that query is
 * what moves the busy simulation on.
 */
#include <sim/modules/agx_model.h>

#include <algorithm>
#include <memory>

namespace sim::agx {

void putBe(std::vector<uint8_t>& v, uint32_t x, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

void putLe(std::vector<uint8_t>& v, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A frame is 64 bytes starting with 0x11: number in bytes 1-2 and count in bytes 3-4, high byte
// first, data length in byte 5, data from byte 6. True means the buffer was a frame, not that its
// data was used.
bool FirmwareReceiver::take(std::span<const uint8_t> f) {
    if (f.size() != 64 || f[0] != 0x11) return false;
    frames_.emplace_back(f.begin(), f.end());
    const int number = f[1] << 8 | f[2];
    const int count = f[3] << 8 | f[4];
    if (number == 0) {
        expected_ = count;
        received_ = 0;
        image_.clear();
        busy_ = headBusyReads;
    } else {
        // Data must arrive in order and fit the 58 bytes left after the 6-byte head. A repeated or
        // skipped frame is recorded in frames_ but leaves image_ and received_ alone.
        if (number == received_ + 1 && f[5] <= 58) {
            image_.insert(image_.end(), f.begin() + 6, f.begin() + 6 + f[5]);
            received_ = number;
        }
        busy_ = frameBusyReads;
    }
    if (number == errorAtFrame) pending_ = true;
    return true;
}

// Unless stuckBusy holds it, each call uses up one busy read: with busy_ at 2, two calls report
// kBusy and the third does not.
uint16_t FirmwareReceiver::status(uint16_t base) {
    uint16_t s = base;
    if (expected_ > 0 && !complete()) s |= kUpdating;
    if (pending_) s |= kErrorPending;
    if (stuckBusy && !frames_.empty()) return s | kBusy;
    if (busy_ > 0) {
        --busy_;
        s |= kBusy;
    }
    return s;
}

std::optional<uint32_t> FirmwareReceiver::receivedVersion() const {
    // The image ends in a 32-byte trailer: build (low byte first), minor, major.
    if (!complete() || image_.size() < 32) return std::nullopt;
    const uint8_t* t = image_.data() + image_.size() - 32;
    // The casts come before the shifts because a plain byte promotes to int, where 0x80 << 24 does
    // not fit. Trailer bytes 05 00 02 01 give 0x01020005.
    return uint32_t(t[3]) << 24 | uint32_t(t[2]) << 16 | uint32_t(t[1]) << 8 | t[0];
}

Controller::Controller(const Content& c)
    : description(c.description), firmware(c.firmware), pumpState(c.pumpState), pumpMode(c.pumpMode), outputStage(c.outputStage) {}

bool Controller::apply(std::span<const uint8_t> d) {
    switch (d[0]) {
    case 0x06:
        if (d.size() != 2) return false;
        amplifierHolds.push_back(d[1]);
        return true;
    case 0x0E:
        if (d.size() != 2) return false;
        if (d[1]) fibreFail = 0;
        return true;
    case 0x12:
        if (d.size() != 2) return false;
        writeProtected = d[1] != 0;
        return true;
    case 0x13:
        if (d.size() != 3) return false;
        pumpState = d[1];
        pumpMode = d[2];
        return true;
    case 0x16:
        if (d.size() != 3) return false;
        outputStage = static_cast<uint16_t>(d[1] << 8 | d[2]);
        return true;
    default:
        return false;
    }
}

std::vector<uint8_t> Controller::answerTo(std::span<const uint8_t> d) {
    std::vector<uint8_t> a;
    switch (d[0]) {
    case 0x01:
        a.assign(32, 0);
        std::copy_n(description.begin(), std::min<size_t>(32, description.size()), a.begin());
        break;
    case 0x02: putBe(a, firmware, 4); break;
    case 0x03: for (uint16_t v : manualCurrents) putLe(a, v, 2); break;
    case 0x04: a.push_back(controlMode); break;
    case 0x05:
        // Index 2 gives 2000 to 2023. putLe keeps the low 16 bits, so values wrap from index 66
        // on.
        for (int i = 0; i < 24; ++i) putLe(a, static_cast<uint32_t>(1000 * (d.size() > 1 ? d[1] : 0) + i), 2);
        break;
    case 0x07: for (uint32_t v : photoCurrents) putLe(a, v, 4); break;
    case 0x08: for (uint32_t v : pumpCurrents) putLe(a, v, 4); break;
    case 0x09: for (int16_t v : sensors) putLe(a, static_cast<uint16_t>(v), 2); break;
    case 0x0A: for (int16_t v : temperatureAdjust) putLe(a, static_cast<uint16_t>(v), 2); break;
    case 0x0D:
        for (int i = 0; i < 10; ++i) putLe(a, static_cast<uint32_t>(100000 * (d.size() > 1 ? d[1] : 0) + i), 4);
        break;
    case 0x0E: a.push_back(fibreFail); break;
    case 0x0F: {
        uint16_t s = firmwareReceiver.status(static_cast<uint16_t>(state | (writeProtected ? 0x40 : 0)));
        putBe(a, s, 2);
        putBe(a, firmwareReceiver.errorPending() ? firmwareReceiver.errorWord : errorWord, 2);
        break;
    }
    case 0x14: for (uint32_t v : timers) putLe(a, v, 4); break;
    default: break;
    }
    return a;
}

bool Controller::write(std::span<const uint8_t> data) {
    if (data.empty()) return false;
    if (data.size() == 2 && data[0] == kGuardWord[0] && data[1] == kGuardWord[1]) {
        guarded_ = true;
        return true;
    }
    // The guard is spent before the buffer is examined, so it covers exactly one following
    // non-empty write, even if that is a query or a firmware frame.
    const bool guarded = guarded_;
    guarded_ = false;
    if (firmwareReceiver.take(data)) return true;
    // Length separates queries from commands: a lone 0x0E asks for fibreFail, while 0x0E with a
    // value byte goes on to apply().
    const bool query = data.size() == 1 || ((data[0] == 0x05 || data[0] == 0x0D) && data.size() == 2);
    if (query) {
        answer_ = answerTo(data);
        return !answer_.empty();
    }
    if (!guarded) {
        // Without its guard the firmware leaves the pump as it is.
        ++unguarded;
        return true;
    }
    return apply(data);
}

// answer_ is kept, so repeated reads return the same bytes. A longer buffer is zero-filled past
// the answer and a shorter one cuts it.
bool Controller::read(std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), 0);
    std::copy_n(answer_.begin(), std::min(answer_.size(), out.size()), out.begin());
    return true;
}

void writeImage(ImageBuilder& builder, const Content& c) {
    std::vector<CommandEntry> commands;
    if (c.pumpCommand) commands.push_back({kAddress, {0x13, c.pumpState, c.pumpMode}, "Pump"});
    if (c.outputCommand)
        commands.push_back({kAddress, {0x16, static_cast<uint8_t>(c.outputStage >> 8), static_cast<uint8_t>(c.outputStage)}, "OutStg"});
    builder.commands(commands);
}

ModuleFamily family(const Content& content) {
    return {
        [content](const Plugin&, ImageBuilder& b) { writeImage(b, content); },
        [content](const Plugin&) { return DeviceList{{kAddress, std::make_shared<Controller>(content)}}; },
    };
}

}  // namespace sim::agx
