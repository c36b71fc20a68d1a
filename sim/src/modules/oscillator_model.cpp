/*
 * Builds the image contents and the simulated devices for two module families that share one
 * oscillator controller model. A setup collects commands, tagged blocks and, for ckgx, flash
 * pages; oscillatorFamily captures it in two functions, one filling the image builder and one
 * creating devices. The controller follows a write-then-read pattern: a write replaces the pending
 * answer and reads drain it. Without the delay option it merely stores what is written, while with
 * it single-byte queries, busy counting and the flash protocol are active.
 */
#include <sim/modules/oscillator.h>

#include <algorithm>
#include <cstring>

#include <sim/crc16.h>
#include <sim/module_family.h>

namespace sim {
namespace {

constexpr uint8_t kStatus = 0x20;
constexpr uint8_t kFrequency = 0x21;
constexpr uint8_t kDelayUnits = 0x22;
constexpr uint8_t kVersion = 0x23;
constexpr uint8_t kHwParams = 0x33;
constexpr uint8_t kSynchronise = 0x1F;
constexpr uint8_t kFlash = 0x30;
constexpr uint8_t kFlashData = 0x31;
constexpr int16_t kErrorFlashCrc = -13;

// Low byte first, so 0x0123 in 2 bytes becomes 23 01. At most 4 bytes may be asked for, as
// shifting a 32-bit value by 32 is undefined.
void putLe(std::vector<uint8_t>& v, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

std::vector<uint8_t> floatBytes(std::initializer_list<float> values) {
    std::vector<uint8_t> v;
    for (float f : values) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        putLe(v, bits, 4);
    }
    return v;
}

std::vector<CommandEntry> burstCommands() {
    // Bursts 0 and 1 of 100 and 200 pulses, burst 7 of 10000.
    // An entry is a row of groups (output, length 24 bits): its first byte, the first group's
    // output, is the command byte.
    return {{0x10, {0, 100, 0, 0, 1, 200, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}, "Burst1"},
            {0x10, {4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0x10, 0x27, 0}, "Burst2"}};
}

}  // namespace

TaggedBlock oscillatorFrequencies(float a, float b, float c) { return {"IntOscFreq", floatBytes({a, b, c}), 3}; }

// Casting through uint16_t keeps the two's complement pattern of negative values: -2000 is 0xF830
// and is stored as 30 F8.
TaggedBlock triggerScale(uint16_t bits, int16_t lowest, int16_t highest, int16_t atZero, int16_t atFull) {
    TaggedBlock t{"TrScaleOff", {}, 5};
    for (int16_t v : {int16_t(bits), lowest, highest, atZero, atFull}) putLe(t.payload, uint16_t(v), 2);
    return t;
}

// The stored order is w, a, c, b, not the parameter order. The fields fill the 12 bytes exactly (2
// + 2 + 2 + 2 + 4), so a wider field would make the copy overrun the array.
std::array<uint8_t, 12> delayUnitAnswer(uint8_t fine, uint16_t w, uint16_t a, uint32_t b, uint16_t c) {
    std::vector<uint8_t> v{fine, 0};
    putLe(v, w, 2);
    putLe(v, a, 2);
    putLe(v, c, 2);
    putLe(v, b, 4);
    std::array<uint8_t, 12> out{};
    std::copy(v.begin(), v.end(), out.begin());
    return out;
}

OscillatorSetup defaultCkgSetup() {
    OscillatorSetup s;
    s.commands = burstCommands();
    s.commands.insert(s.commands.end(), {
        {0x10, {0x08, 9, 2, 0x03}, "BurVal"},
        {0x10, {0x0C, 0x01}, "OscSel"},
        {0x10, {0x0D, 0, 0}, "AuxIO"},
        {0x10, {0x0E, 0xFF, 0x01, 0x00}, "OutSyn"},
        {0x10, {0x0F, 0, 1, 0}, "TrgMod"},
        {0x18, {0x08, 0x00}, "TrgLvl"},
    });
    s.blocks = {oscillatorFrequencies(80e6f, 0.0f, 40e6f), triggerScale(12, -2000, 2000, -2500, 2500)};
    return s;
}

OscillatorSetup defaultCkgxSetup() {
    OscillatorSetup s;
    s.commands = burstCommands();
    s.commands.insert(s.commands.end(), {
        {0x10, {0x0D, 0, 1}, "AuxIO"},
        {0x10, {0x0E, 0xFF, 0x01, 0x00}, "OutSyn"},
        {0x10, {0x0F, 0, 1, 0}, "TrgMod"},
        {0x10, {0x10, 9, 0, 2, 3}, "BurVal"},
    });
    for (uint8_t i = 0; i < 8; ++i) {
        // Output 1 runs delayed by 2.1 ns (3 coarse steps) and 5 fine steps; the others undelayed.
        const bool delayed = i == 1;
        // One bit per output. An undelayed output carries it in the third data byte and a delayed
        // one in the last: output 2 gives 0x04 in the third, output 1 gives 0x02 in the last.
        const uint8_t combination = uint8_t(1u << i);
        // Only the coarse part is counted here: 3 steps of 700 ps are 2100, or 0x0834, sent as 34
        // 08. The fine steps travel in their own byte of the same entry.
        const uint16_t ps = delayed ? 2100 : 0;
        s.commands.push_back({0x10, {0x11, i, uint8_t(delayed ? 0 : combination), 0, uint8_t(delayed ? combination : 0)}, "Rout"});
        s.commands.push_back({0x10, {0x12, i, uint8_t(delayed ? 3 : 0), 0, 0, 0, 0, 0}, "Coarse"});
        s.commands.push_back({0x10, {0x13, i, uint8_t(delayed ? 5 : 0), 0}, "Fine"});
        s.commands.push_back({0x00, {0x14, i, uint8_t(ps), uint8_t(ps >> 8), 0, 0, 0, 0, 0, 0, uint8_t(delayed ? 5 : 0), 0}, "ReqDly"});
    }
    // 0.7 ns a coarse step (7 / 1e9 / 10 s), 32 fine steps.
    std::vector<uint8_t> units{0x15, 0x20};
    // The same numbers as the controller's delay unit answer, but in another order: here the
    // 4-byte divisor comes before 7 and 10, there it comes last.
    putLe(units, 0x0123, 2);
    putLe(units, 1000000000u, 4);
    putLe(units, 7, 2);
    putLe(units, 10, 2);
    s.commands.push_back({0x00, units, "DlyUni"});
    s.commands.push_back({0x1A, {0x08, 0x00}, "TrgLvl"});
    s.blocks = {oscillatorFrequencies(80e6f, 0.0f, 40e6f), triggerScale(12, -2000, 2000, -2500, 2500)};
    s.flash = ckgx_flash::demoFlash();
    return s;
}

// --- controller ----------------------------------------------------------------------------

void OscillatorController::raiseError(int16_t word) {
    // Neither write nor read clears the bit or the word, so each later status query keeps
    // reporting them.
    state |= ckgx_state::kError;
    errorWord = word;
}

// A page without an entry reads as erased, all 0xFF. The result is a copy, so callers can alter it
// without touching the stored page.
std::array<uint8_t, OscillatorController::kStoredPage> OscillatorController::storedPage(uint16_t page) const {
    if (auto it = pages.find(page); it != pages.end()) return it->second;
    std::array<uint8_t, kStoredPage> erased;
    erased.fill(0xFF);
    return erased;
}

// Replaces the whole page, unlike a write through the flash protocol, which can only clear bits.
// The CRC goes high byte first, the order in which write expects a CRC over the data plus these
// two bytes to come out as 0.
void OscillatorController::storePage(uint16_t page, std::span<const uint8_t, kPageSize> data) {
    std::array<uint8_t, kStoredPage> p{};
    std::copy(data.begin(), data.end(), p.begin());
    const uint16_t crc = crc16(0xFFFF, data);
    p[kPageSize] = uint8_t(crc >> 8);
    p[kPageSize + 1] = uint8_t(crc);
    pages[page] = p;
}

// Refused writes leave no log entry and keep the previous answer. Every accepted non-empty write
// drops that answer, so a query must be read before the next command is sent.
bool OscillatorController::write(std::span<const uint8_t> data) {
    if (refuse) return false;
    if (data.empty()) return true;
    const uint8_t command = data[0];
    if (refuseCommand == command) return false;
    writes.emplace_back(data.begin(), data.end());
    answer_.clear();
    answerAt_ = 0;
    if (!delay_) {
        registers[command].assign(data.begin(), data.end());
        return true;
    }
    if (data.size() == 1) {
        std::vector<uint8_t> a;
        switch (command) {
        case kStatus: {
            ++statusReads;
            uint16_t s = state;
            // Busy is counted in status queries, not time: with busyLeft at 2, two queries show
            // the bit and the third does not. It is added to a local copy, so state itself never
            // gains it here.
            if (busyLeft > 0) {
                s |= ckgx_state::kBusy;
                --busyLeft;
            }
            putLe(a, s, 2);
            // The signed error word is sent as its bit pattern, so -13 becomes F3 FF after the two
            // state bytes.
            putLe(a, uint16_t(errorWord), 2);
            break;
        }
        case kFrequency: putLe(a, triggerFrequency, 4); break;
        case kDelayUnits: a.assign(delayUnits.begin(), delayUnits.end()); break;
        case kVersion: putLe(a, firmwareVersion, 4); break;
        case kHwParams:
            // High byte first, in contrast to the other answers: 250 is sent as 00 FA.
            for (uint16_t w : hwParams) {
                a.push_back(uint8_t(w >> 8));
                a.push_back(uint8_t(w));
            }
            break;
        case kSynchronise: startBusy(); break;
        default: registers[command].assign(data.begin(), data.end()); break;
        }
        answer_ = std::move(a);
        return true;
    }
    if (command == kFlash && data.size() >= 5) {
        // The page number comes high byte first in bytes 2 and 3. Its high byte is also the sector
        // number, so a sector holds 256 pages.
        const uint16_t page = uint16_t(data[2] << 8 | data[3]);
        switch (data[1]) {
        case 0x10: {
            auto p = storedPage(page);
            // Damages the CRC in the returned copy only; the stored page stays intact.
            if (failingPageReads.count(page)) p[kPageSize] ^= 0xFF;
            answer_.assign(p.begin(), p.end());
            break;
        }
        case 0x30:
            // Dropping the entries is the erase, since storedPage answers 0xFF for absent pages.
            // With data[2] at 0x12, pages 0x1200 to 0x12FF go.
            std::erase_if(pages, [&](const auto& kv) { return (kv.first >> 8) == data[2]; });
            erasedSectors.push_back(data[2]);
            startBusy();
            break;
        case 0x20:
            writingPage_ = page;
            frame_ = 0;
            stream_.clear();
            break;
        default: break;
        }
        return true;
    }
    if (command == kFlashData) {
        if (writingPage_ < 0) return true;
        // Frames count from 0 after each page-write command. The counter also advances on the
        // refused frame, so sending that frame again succeeds, and its log entry is taken back to
        // match other refusals.
        if (frame_++ == refuseDataFrame) {
            writes.pop_back();
            return false;
        }
        stream_.insert(stream_.end(), data.begin() + 1, data.end());
        if (stream_.size() < kStoredPage) return true;
        const uint16_t page = uint16_t(writingPage_);
        // Closed before the CRC check, so after success or failure alike a new page-write command
        // is needed; further data frames are accepted and ignored.
        writingPage_ = -1;
        startBusy();
        if (crc16(0xFFFF, std::span(stream_).first(kPageSize + 2)) != 0) {
            raiseError(kErrorFlashCrc);
            return true;
        }
        // Flash clears bits only.
        auto p = storedPage(page);
        // Old 0xF0 with new 0x0F leaves 0x00. Only a page that was erased first ends up holding
        // exactly what was sent.
        for (size_t i = 0; i < kStoredPage; ++i) p[i] &= stream_[i];
        pages[page] = p;
        return true;
    }
    registers[command].assign(data.begin(), data.end());
    startBusy();
    return true;
}

bool OscillatorController::read(std::span<uint8_t> out) {
    if (refuse) return false;
    // The position carries over between reads, so an answer may be fetched in pieces; past its
    // end, or with no answer, bytes are 0xFF.
    for (auto& b : out) b = answerAt_ < answer_.size() ? answer_[answerAt_++] : 0xFF;
    return true;
}

bool LevelDac::write(std::span<const uint8_t> data) {
    if (refuse) return false;
    writes.emplace_back(data.begin(), data.end());
    return true;
}

bool LevelDac::read(std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), 0xFF);
    return !refuse;
}

namespace {

ModuleFamily oscillatorFamily(OscillatorSetup setup, bool delay) {
    return {
        [setup](const Plugin&, ImageBuilder& b) { b.commands(setup.commands).taggedBlocks(setup.blocks); },
        [delay, flash = setup.flash](const Plugin&) {
            auto controller = std::make_shared<OscillatorController>(delay);
            // Going through storePage gives each initial page a matching CRC.
            for (const auto& [page, data] : flash) controller->storePage(page, data);
            controller->delayUnits = delayUnitAnswer(0x20, 0x0123, 7, 1000000000u, 10);
            controller->hwParams = {250, 260, 999, 5000, 12000, 3300, 1500, 1};
            DeviceList devices{{0x10, controller}, {0x1A, std::make_shared<LevelDac>()}};
            // The trigger level command of defaultCkgSetup addresses 0x18, that of
            // defaultCkgxSetup 0x1A, so the first needs this extra device.
            if (!delay) devices.push_back({0x18, std::make_shared<LevelDac>()});
            return devices;
        },
    };
}

}  // namespace

}  // namespace sim

namespace sim::ckg {
ModuleFamily family(OscillatorSetup setup) { return oscillatorFamily(std::move(setup), false); }
}  // namespace sim::ckg

namespace sim::ckgx {
ModuleFamily family(OscillatorSetup setup) { return oscillatorFamily(std::move(setup), true); }
}  // namespace sim::ckgx
