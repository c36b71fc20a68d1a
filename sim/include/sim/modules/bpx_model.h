// The wavelength selector BPX as the module behaves: its microcontroller at 0x48 (commands with
// parameters high byte first; the answer of the last command on the next read), filter
// wavelength and bandwidth, motors per filter module, calibration table, intensity, firmware
// frames; and its memory: power-up commands 0x08 (centre wavelength) and 0x09 (bandwidth), the
// calibration command 0x01 (hardware type), and the blocks "UsrScalOff", "ModMotAdr", "MotNames".
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <sim/device_description.h>
#include <sim/modules/agx_model.h>

namespace sim::bpx {

constexpr uint8_t kAddress = 0x48;
constexpr uint16_t kCalibrationModeBit = 0x80;  // state word bit while in calibration mode

struct Motor {
    uint8_t module, motor;
    std::string name;
};

struct CalPoint {
    uint32_t wavelength, bandwidth;
    int16_t vertical, horizontal;
};

struct Content {
    // The sixteen values of "UsrScalOff" (none: no block).
    std::optional<std::array<int32_t, 16>> scaling = std::array<int32_t, 16>{
        1, 3, 32, 400000, 900000, 1000, 2000, 20000, 1000, -400, 400, 2, 4, 7, 0, 600000};
    std::vector<Motor> motors = {{0, 1, "Filter"}, {0, 2, "Horiz. Beamshift"}, {0, 3, "Vert. Beamshift"}};
    uint32_t wavelength = 700000, bandwidth = 10000;
    uint8_t hardwareType = 1;
    uint16_t state = 0x0140;  // writable, GUI ranges known
    // The intensity over the beam position (its beam motors are the ones named "Horiz. Beamshift"
    // and "Vert. Beamshift"); none: every reading gives `intensity`. A module description's
    // "intensity_peak" replaces it.
    std::optional<IntensityPeak> peak;
};

class Controller final : public I2cDevice {
public:
    explicit Controller(const Content& content);
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;

    uint16_t state;
    uint16_t errorWord = 0;
    int busyReads = 0;              // status reads that still show busy
    int busyAfterMove = 0;          // busy reads after every motor move
    int refuseCommand = -1;         // fault: writes whose command byte is this are refused
    uint32_t firmware = 0x00030007;
    uint32_t intensity = 6400;
    std::optional<IntensityPeak> peak;
    // The raw reading at the beam motors' present positions.
    uint32_t rawIntensity() const;
    uint32_t wavelength, bandwidth;
    std::vector<std::pair<uint8_t, uint32_t>> filterWrites;  // (0x08 / 0x09, value) in order
    std::map<std::pair<int, int>, int16_t> positions;       // (module, motor) -> position
    std::vector<std::array<int, 3>> moves;                   // module, motor, position
    std::optional<std::array<uint32_t, 4>> guiRanges;
    uint16_t wlCount = 3, bwCount = 2;
    std::vector<uint8_t> lastTableSize;                      // parameters of the last 0x15
    std::map<std::pair<int16_t, int16_t>, CalPoint> points;
    bool echoWrong = false;                                  // answers for another point / motor
    uint8_t calibrationMode = 0;
    uint8_t writeProtect = 0;
    int measurements = 0;
    agx::FirmwareReceiver firmwareReceiver;

private:
    std::vector<uint8_t> answer_;
    std::pair<int, int> horizontal_{-1, -1}, vertical_{-1, -1};  // (module, motor) of the beam motors
};

std::vector<uint8_t> scalingPayload(const std::array<int32_t, 16>& values);
void writeImage(ImageBuilder& builder, const Content& content);
ModuleFamily family(const Content& content = {});

}  // namespace sim::bpx
