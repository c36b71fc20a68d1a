// The oscillator modules, from the device's side: CKG (trigger, divider, burst sequencer) and
// CKGX (the same with delays per output, a status register and a paged firmware memory).
//
// Both carry their controller at 0x10. A write's first byte is its command: 0x00..0x0F and
// 0x10..0x13 are sequencer registers, kept as written. The CKG's trigger-level DAC answers at
// 0x18 (and 0x1A where a module has it), the CKGX's at 0x1A.
//
// CKGX commands that answer (write the command byte, then read):
//   0x20 status: state word, error word (both 16 bits, low byte first)
//   0x21 external trigger frequency (32 bits, bit 31 = not stable)
//   0x22 delay units: fine-step byte, 0, W, A, C (16 bits each), B (32 bits)
//   0x23 firmware version (32 bits)      0x33 hardware parameters: eight words, high byte first
// 0x1F synchronises; 0x30 0x10/0x20/0x30 page and 0x31 data frames move firmware pages: a page is
// 256 bytes with its CRC-16 high byte first and two zero bytes. A page write checks that CRC
// (error word -13 when it fails) and, as flash does, only clears bits: a sector must be erased first.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <vector>

#include <sim/i2c.h>
#include <sim/image_builder.h>
#include <sim/module_family.h>
#include <sim/modules/ckgx_flash.h>

namespace sim {

// State-word bits of the CKGX controller.
namespace ckgx_state {
constexpr uint16_t kInitialising = 0x01;
constexpr uint16_t kBusy = 0x02;
constexpr uint16_t kError = 0x10;
constexpr uint16_t kUpdating = 0x20;
constexpr uint16_t kWriteProtected = 0x40;
constexpr uint16_t kPllUnlocked = 0x80;
}  // namespace ckgx_state

class OscillatorController final : public I2cDevice {
public:
    static constexpr size_t kPageSize = 256;
    static constexpr size_t kStoredPage = kPageSize + 4;  // data, CRC, two zero bytes

    explicit OscillatorController(bool delayVariant) : delay_(delayVariant) {}
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;

    // Every write the controller took, in order (the power-up replay included).
    std::vector<std::vector<uint8_t>> writes;
    // The last data written per register (first byte = command).
    std::map<uint8_t, std::vector<uint8_t>> registers;
    // Fault: the controller acknowledges nothing.
    bool refuse = false;
    // Fault: writes whose command byte is this are refused (-1: none).
    int refuseCommand = -1;
    // Fault: data frame n (0..4) of every page write is refused (-1: none).
    int refuseDataFrame = -1;
    // Fault: reads of these pages answer with a broken CRC.
    std::set<uint16_t> failingPageReads;

    // CKGX: status and answers.
    uint16_t state = 0;
    int16_t errorWord = 0;
    // After each command that changes the sequencer or the flash, this many status reads show
    // busy (a large number: a module that stays busy).
    int busyReads = 0;
    int busyLeft = 0;
    uint32_t triggerFrequency = 0;
    std::array<uint8_t, 12> delayUnits{};
    uint32_t firmwareVersion = 0x01020003;
    std::array<uint16_t, 8> hwParams{};
    int statusReads = 0;

    // Firmware pages as stored (260 bytes each); a page never written reads erased (0xFF).
    std::map<uint16_t, std::array<uint8_t, kStoredPage>> pages;
    std::vector<uint16_t> erasedSectors;
    // Stores a page with its CRC as a successful write would.
    void storePage(uint16_t page, std::span<const uint8_t, kPageSize> data);
    std::array<uint8_t, kStoredPage> storedPage(uint16_t page) const;

private:
    void raiseError(int16_t word);
    void startBusy() { busyLeft = busyReads; }
    bool delay_;
    std::vector<uint8_t> answer_;
    size_t answerAt_ = 0;
    int writingPage_ = -1;
    int frame_ = 0;
    std::vector<uint8_t> stream_;
};

// The trigger-level DAC: keeps the last two bytes written.
class LevelDac final : public I2cDevice {
public:
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;
    std::vector<std::vector<uint8_t>> writes;
    bool refuse = false;
};

// What the two families' modules are built with; tests change it before building a device.
struct OscillatorSetup {
    std::vector<CommandEntry> commands;
    std::vector<TaggedBlock> blocks;
    // CKGX: the flash pages at power-up (none: erased; ckgx_flash::demoFlash() as made).
    std::map<uint16_t, ckgx_flash::Page> flash;
};

// The demo contents: bursts, divider, oscillator A at 80 MHz, B not fitted, C at 40 MHz, a
// 12-bit trigger DAC from -2500 to 2500 mV accepting -2000..2000 mV; the CKGX with its eight
// outputs' routing and delays, a 0.7 ns coarse step and the flash as its maker leaves it
// (ckgx_flash::demoFlash()).
OscillatorSetup defaultCkgSetup();
OscillatorSetup defaultCkgxSetup();
// The "IntOscFreq" and "TrScaleOff" blocks.
TaggedBlock oscillatorFrequencies(float a, float b, float c);
TaggedBlock triggerScale(uint16_t bits, int16_t lowest, int16_t highest, int16_t atZero, int16_t atFull);
// The delay-unit answer of the CKGX (and its 0x15 record): fine-step byte, W, A, B, C.
std::array<uint8_t, 12> delayUnitAnswer(uint8_t fine, uint16_t w, uint16_t a, uint32_t b, uint16_t c);

}  // namespace sim

// The two families as the registry takes them (the built-in registry holds the defaults).
namespace sim::ckg {
ModuleFamily family(OscillatorSetup setup = defaultCkgSetup());
}  // namespace sim::ckg
namespace sim::ckgx {
ModuleFamily family(OscillatorSetup setup = defaultCkgxSetup());
}  // namespace sim::ckgx
