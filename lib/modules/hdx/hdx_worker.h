// Laser-head driver (type 0x70): one laser head behind the module, driven by the intensity
// DAC at 0x18 and the settings byte at 0x70 (frequency/trigger mode, pulsed mode; the head
// type reads back in bits 5..6). The head carries a memory of its own at 0xAE, in which the
// driver keeps the head's current intensity scaled by the head's reference value.
//
// Settings live in the module's cached power-up commands (the first command for each device);
// the DAC scaling comes from the tagged block "PwScaleOff" and is kept in the family record.
#pragma once

#include <cstdint>
#include <optional>

#include "core/module_map.h"

namespace hdx {

inline constexpr uint8_t kDacAddress = 0x18;
inline constexpr uint8_t kSettingsAddress = 0x70;
inline constexpr uint8_t kHeadMemory = 0xAE;

// Laser-head memory: the intensity byte, the reference value behind it, and the head block
// (sealed by a CRC-16 with start value 0 behind its 32 bytes) with its back-up copy.
inline constexpr uint16_t kHeadIntensity = 0x05F0;
inline constexpr uint16_t kHeadReference = 0x05F1;
inline constexpr uint16_t kHeadBlock = 0x05DE;
inline constexpr uint16_t kHeadBlockData = 0x20;
inline constexpr uint16_t kHeadBlockSealed = kHeadBlockData + 2;
inline constexpr uint16_t kHeadBlockCopy = 0x0BDE;

inline constexpr int kMaxFineStep = 1000;
inline constexpr int kMaxPercent = 100;
inline constexpr int kFreqTrigModes = 8;
inline constexpr int kHeadTypes = 4;
inline constexpr int kHeadNone = 3;  // the head type of a driver with nothing plugged in

// Settings byte: bits 0..2 frequency/trigger mode, bit 7 pulsed; bits 3..6 are written set.
inline constexpr uint8_t kSettingsBase = 0x78;
inline constexpr uint8_t kPulsedBit = 0x80;

inline constexpr int16_t kIllegalFreqTrigMode = -6001;
inline constexpr int16_t kIllegalIntensity = -6002;
inline constexpr int16_t kIllegalHeadType = -6003;

// The DAC scaling, as "PwScaleOff" gives it (six int16, low byte first): DAC resolution,
// lowest and highest fine step, scale origin and end, fine steps per percent.
struct Scale {
    int dacBits = 12;
    int stepLo = 0;
    int stepHi = 1000;
    int scaleZero = 0;
    int scaleEnd = 1000;
    int stepsPerPercent = 10;

    uint32_t max() const { return (1u << dacBits) - 1; }
    uint32_t range() const { return uint32_t(scaleEnd - scaleZero); }
};
inline constexpr uint16_t kScalePayload = 12;

// The scale of a "PwScaleOff" payload: fields that are 0 take their stand-ins (12 bits, step
// 1000, end 1000, 10 steps a percent). Values that cannot describe a scale (resolution outside
// 1..16 bits, a negative lowest step, the highest below the lowest, an end not above the
// origin, steps per percent below 1) give none: the module is then driven by the defaults.
std::optional<Scale> ScaleFromPayload(const uint8_t payload[kScalePayload]);

// Fine step (clamped into stepLo..stepHi) to DAC value 0..max; rounded to the nearest count,
// or truncated as the percent setting has always done.
uint16_t FineStepToDac(const Scale& s, int fineStep, bool rounded);
// DAC value (bits above the resolution ignored) to fine step, rounded.
uint16_t DacToFineStep(const Scale& s, uint16_t dac);
// DAC value to percent, rounded to whole percent.
uint8_t DacToPercent(const Scale& s, uint16_t dac);

// Settings byte for a frequency/trigger mode 0..7 and pulsed mode (any nonzero is pulsed).
uint8_t SettingsByte(uint32_t freqTrigIdx, uint8_t pulsedMode);

// Texts; unknown values give the "unknown" texts and the family's code.
int16_t DecodeFreqTrigMode(int index, char* text);
int16_t DecodeHeadType(int headType, char* text);

// The family record: the scale, once read.
struct Record final : map::FamilyRecord {
    bool scaleRead = false;
    Scale scale;
    bool headSealPending = false;  // the head's intensity byte changed since its last seal
};

// Reads "PwScaleOff" into the record (selecting the module first). A missing or unusable
// block leaves the defaults; a failed transfer is returned and the block is read again at the
// next call.
int16_t ReadPwScaleOff(int dev, int m, Record& record);

// Workers of the exports (device, slot, type and arguments checked).
int16_t GetIntensityFineStep(int dev, int m, uint16_t* fineStep);
int16_t SetIntensityFineStep(int dev, int m, uint16_t fineStep);
int16_t GetPulseParameters(int dev, int m, int* freqTrigIdx, uint8_t* pulsedMode, int* headType);
int16_t SetPulseParameters(int dev, int m, uint32_t freqTrigIdx, uint8_t pulsedMode);
int16_t GetParameters(int dev, int m, int* freqTrigIdx, uint8_t* pulsedMode, int* headType,
                      uint8_t* intensityPercent);
int16_t SetParameters(int dev, int m, uint32_t freqTrigIdx, uint8_t pulsedMode, uint8_t intensityPercent);

}  // namespace hdx
