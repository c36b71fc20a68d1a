// Temperature and bias module (type 0x61): a temperature set point (0.1 degC) and a bias
// voltage (per mille), both 12-bit codes of the DAC at 0x1C kept in the cached power-up list.
// The calibration points of the tagged blocks "UserTCtrl" and "UserBCtrl" convert between
// codes and user values; "UI_Consts" gives the limits and the point counts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/command_lists.h"
#include "core/module_map.h"
#include "core/support_request.h"

namespace tbx {

inline constexpr uint8_t kDac = 0x1C;
inline constexpr uint8_t kTemperatureChannel = 0x08;  // first data byte of the entry
inline constexpr uint8_t kBiasChannel = 0x01;
inline constexpr uint16_t kWriteAndUpdate = 0x7000;   // DAC command bits of a set
inline constexpr uint16_t kCodeMask = 0x0FFF;
// A table is read in one transfer with a one-byte length: at most 63 points of 4 bytes.
inline constexpr int kMaxPoints = 63;

inline constexpr int16_t kUiConstsNotFound = -6751;
inline constexpr int16_t kTemperatureTableNotFound = -6752;
inline constexpr int16_t kBiasTableNotFound = -6753;
inline constexpr int16_t kIllegalTemperature = -6754;

// The nine numbers of "UI_Consts".
enum Ui : int {
    kConstant,  // not 0: the record is loaded
    kTempMin,
    kTempMax,
    kTempResolution,
    kBiasMin,
    kBiasMax,
    kBiasResolution,
    kTempPoints,
    kBiasPoints,
    kUiCount
};

struct Point {
    int16_t value;  // user value
    uint16_t code;  // DAC code
};

// True for a table the conversions can use: at least 2 points, both columns strictly rising.
bool TableUsable(std::span<const Point> table);
// Piecewise-linear conversions over a usable table; outside it they extrapolate from the
// first or last segment.
int CodeToValue(std::span<const Point> table, int code);
int ValueToCode(std::span<const Point> table, int value);

// TBX_Consts: what the family keeps per module.
struct Consts final : map::FamilyRecord {
    int16_t ui[kUiCount] = {};
    bool uiFound = false;
    // Empty when the block is missing or does not hold the points "UI_Consts" counts.
    std::vector<Point> temperature;
    std::vector<Point> bias;

    bool loaded() const { return ui[kConstant] != 0; }
};

// The record of map entry m, created zeroed on first use.
Consts& ConstsOf(int dev, int m);

// TBX_ReadUIConsts: selects the module's path and fills c from the main block's tagged blocks.
// Without "UI_Consts" the defaults are stored (and count as loaded) and the result is -6751;
// a missing bias table gives -6753, else a missing temperature table -6752. A transfer
// failure leaves c unloaded, so the next call reads again.
int16_t ReadUIConsts(int dev, int m, Consts& c);

// What a conversion needs: the record's state as a code (0 when table is usable).
int16_t TableState(const Consts& c, std::span<const Point> table, int16_t missing);

// Workers of the exports (device, slot and type checked).
// The first entry of the channel (kTemperatureChannel or kBiasChannel) converted and held
// within its limits; value stays empty (result 0) when the module has no such entry.
int16_t ReadChannel(int dev, int m, uint8_t channel, std::optional<int16_t>& value);
int16_t GetUIConstants(int dev, int m, int* tempMin, int* tempMax, int* tempResolution);
// The support request's readers: value written only when there is one.
int16_t GetTemperature(int dev, int m, int16_t* value);
int16_t GetBiasVoltage(int dev, int m, int16_t* value);
int16_t SetTemperature(int dev, int m, int16_t value);
// Not exported by the customer library; the internal variant's bias set.
int16_t SetBiasVoltage(int dev, int m, int16_t value);

// The family's lines of the support request (tbx_support.cpp), entered in the core's dump
// table by RegisterFamilies.
int AppendSupportDump(support::Text& t, int dev, int m, int slot, uint8_t type, bool decoded);

}  // namespace tbx
