// The supercontinuum pump AGX as the module behaves: a microcontroller at 0x48 that takes a
// command byte (with parameters) and answers the last command on the next read, multi-byte
// values as the firmware lays them out. Commands without answer count only behind the write
// guard word (a separate 2-byte write). Firmware arrives in 64-byte frames (FirmwareReceiver,
// which the wavelength selector's controller shares). Its memory carries the power-up commands
// 0x13 (pump state, mode) and 0x16 (output stage).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sim/i2c.h>
#include <sim/image_builder.h>
#include <sim/module_family.h>

namespace sim::agx {

constexpr uint8_t kAddress = 0x48;
constexpr std::array<uint8_t, 2> kGuardWord = {0xA5, 0x5A};

// State word bits both supercontinuum controllers report.
constexpr uint16_t kBusy = 0x02, kErrorPending = 0x10, kUpdating = 0x20;

// Takes firmware frames: byte 0 = 0x11, frame number and frame count (high byte first), data
// length, 58 data bytes. After each frame the module is busy for a number of status reads.
class FirmwareReceiver {
public:
    int headBusyReads = 2;
    int frameBusyReads = 1;
    bool stuckBusy = false;        // never ready again after a frame
    int errorAtFrame = -1;         // report errorWord pending once this frame arrived (0 = head)
    uint16_t errorWord = 0;

    // False for a frame that is not one.
    bool take(std::span<const uint8_t> frame);
    // Adds the receiver's bits to a status read (busy counts down with every read).
    uint16_t status(uint16_t base);
    bool errorPending() const { return pending_; }
    const std::vector<std::vector<uint8_t>>& frames() const { return frames_; }
    const std::vector<uint8_t>& image() const { return image_; }
    bool complete() const { return expected_ > 0 && received_ == expected_; }
    // The version word (major, minor, build 16 bits) in the trailer of a complete image: the
    // firmware the module runs after its next power-up. None before an image is complete.
    std::optional<uint32_t> receivedVersion() const;

private:
    std::vector<std::vector<uint8_t>> frames_;
    std::vector<uint8_t> image_;
    int expected_ = 0, received_ = 0, busy_ = 0;
    bool pending_ = false;
};

struct Content {
    std::string description = "Velmora QUENRA // pump 3.1";
    uint32_t firmware = 0x01020304;
    uint8_t pumpState = 0, pumpMode = 0;
    uint16_t outputStage = 500;
    bool pumpCommand = true;
    bool outputCommand = true;
};

class Controller final : public I2cDevice {
public:
    explicit Controller(const Content& content);
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;

    // What the firmware holds.
    std::string description;
    uint32_t firmware;
    std::array<uint16_t, 3> manualCurrents{101, 102, 103};
    uint8_t controlMode = 1;
    std::array<uint32_t, 3> photoCurrents{70001, 70002, 70003};
    std::array<uint32_t, 3> pumpCurrents{80001, 80002, 80003};
    std::array<int16_t, 9> sensors{250, 251, -12, 253, 254, 255, 1200, 300, 301};
    std::array<int16_t, 6> temperatureAdjust{1, -2, 3, -4, 5, -6};
    std::array<uint32_t, 4> timers{17, 360000, 350000, 1200};
    uint8_t fibreFail = 1;
    uint16_t state = 0;
    uint16_t errorWord = 0;
    uint8_t pumpState, pumpMode;
    uint16_t outputStage;
    bool writeProtected = false;
    std::vector<uint8_t> amplifierHolds;  // every 0x06 value taken
    size_t unguarded = 0;                 // commands without answer that came without guard
    FirmwareReceiver firmwareReceiver;

private:
    // Applies a command without answer; false when it is none.
    bool apply(std::span<const uint8_t> data);
    std::vector<uint8_t> answerTo(std::span<const uint8_t> cmd);

    std::vector<uint8_t> answer_;
    bool guarded_ = false;
};

void writeImage(ImageBuilder& builder, const Content& content);
ModuleFamily family(const Content& content = {});

// Byte helpers of the supercontinuum models.
void putBe(std::vector<uint8_t>& v, uint32_t x, int bytes);
void putLe(std::vector<uint8_t>& v, uint32_t x, int bytes);

}  // namespace sim::agx
