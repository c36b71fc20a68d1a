// Multi-laser driver (type 0x60): a head with four emitters, driven through two quad DACs
// (0x1A for emitters 1 and 2, 0x1C for 3 and 4; per emitter a power and a delay channel) and
// the settings byte at 0x70 (bit 7 pulsed, bits 5..6 head type). The intensity is not one
// value: every channel has a table of DAC values at the module's intensity sample points, one
// for each mode, and the family interpolates it at the wanted intensity.
//
// Settings live in the module's cached power-up commands: the intensity byte (a command that
// no device receives), the settings byte and one command per DAC channel (selector byte, then
// the DAC word high byte first). The tables come from tagged blocks, kept in the family record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/module_map.h"

namespace nhx {

inline constexpr uint8_t kIntensityDevice = 0x00;
inline constexpr uint8_t kSettingsAddress = 0x70;
inline constexpr uint8_t kDacA = 0x1A;
inline constexpr uint8_t kDacB = 0x1C;
inline constexpr uint8_t kDacCommandData = 3;  // selector, word high, word low

inline constexpr int kMaxPercent = 100;
inline constexpr int kMaxSamplePoints = 127;
inline constexpr uint16_t kDacWriteAndUpdate = 0x7000;
inline constexpr uint16_t kDacValueMask = 0x0FFF;
inline constexpr uint8_t kContinuousSettings = 0x57;
inline constexpr uint8_t kPulsedSettings = 0xD7;

inline constexpr int16_t kIllegalIntensity = -6501;
inline constexpr int16_t kTablesNotFound = -6502;
inline constexpr int16_t kIllegalHeadType = -6503;

// The thirteen tables, in the order of their tags.
enum Table : int {
    kSamplePoints,
    kPulsPower1, kPulsDelay1, kPulsPower2, kPulsDelay2,
    kPulsPower3, kPulsDelay3, kPulsPower4, kPulsDelay4,
    kContPower1, kContPower2, kContPower3, kContPower4,
    kTableCount
};
const char* TableTag(int table);

// The table that drives a DAC channel in the given mode; -1 for a channel the family does not
// know (another device or selector).
int TableFor(uint8_t device, uint8_t selector, bool pulsed);

// Sample points an interpolation can use: 2..127 points, from 0 on, strictly ascending.
bool SamplePointsUsable(std::span<const int16_t> points);

// Where the intensity target (per mille) lies among usable sample points: segment i (points
// i and i + 1) and the fraction f of the way along it, 0..1. Targets outside the points are
// held at the first or last point.
struct Segment {
    size_t i = 0;
    float f = 0;
};
Segment FindSegment(std::span<const int16_t> points, int target);
// The table's value at the segment, rounded and held within the DAC's 12 bits.
uint16_t Interpolate(std::span<const int16_t> table, Segment s);

uint8_t SettingsByte(bool pulsed);
int16_t DecodeHeadType(int headType, char* text);

// The family record: the header of "UserRadPwr" and the tables found, each with exactly the
// header's number of sample points (an empty table was not found or too short).
struct Record final : map::FamilyRecord {
    bool read = false;
    std::array<int16_t, 5> header{};
    std::array<std::vector<int16_t>, kTableCount> tables;
};

// Reads the header and the tables into the record (selecting the module first). -6502 when
// "UserRadPwr" is missing or the sample points cannot be used; the record then counts as read.
// A failed transfer is returned and the tables are read again at the next call.
int16_t ReadPowerBlocks(int dev, int m, Record& record);

// Workers of the exports (device, slot, type and arguments checked).
int16_t GetParameters(int dev, int m, uint8_t* pulsedMode, int* headType, uint8_t* intensityPercent);
int16_t SetParameters(int dev, int m, uint8_t pulsedMode, uint8_t intensityPercent);

}  // namespace nhx
