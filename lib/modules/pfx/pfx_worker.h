// Pulse-waveform module (type 0x43): two output curves, each a time-base range and five user
// values in per mille (pulse amplitude, ramp slew rate, pulse start, ramp start and waveform
// stop delay), and an external attenuation. The user values, the attenuation and the DAC codes
// live in named entries of the cached power-up list; the calibration tables of the tagged
// blocks turn user values into 12-bit codes for the DACs at 0x18, 0x1A, 0x1C and 0x1E.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/command_lists.h"
#include "core/module_map.h"
#include "core/support_request.h"

namespace pfx {

inline constexpr int16_t kTablesNotFound = -6701;
inline constexpr int16_t kIllegalCurve = -6702;
inline constexpr int16_t kIllegalRange = -6703;
inline constexpr int16_t kIllegalAmplitude = -6704;
inline constexpr int16_t kIllegalRampSlew = -6705;
inline constexpr int16_t kIllegalPulseStart = -6706;
inline constexpr int16_t kIllegalRampStart = -6707;
inline constexpr int16_t kIllegalStopDelay = -6708;
inline constexpr int16_t kIllegalTableName = -6709;
inline constexpr int16_t kIllegalTableRow = -6710;
inline constexpr int16_t kIllegalTableField = -6711;
inline constexpr int16_t kExtAttenNotFound = -6712;
inline constexpr int16_t kIllegalAttenuation = -6713;

inline constexpr int kCurves = 2;
inline constexpr int kRanges = 3;       // delay tables exist for ranges 0..2
inline constexpr uint8_t kMaxExtAtt = 240;  // tenths of dB

// Rows of "UI_Consts".
enum Row : int {
    kConstant,  // not 0: the record is loaded
    kUserMin,
    kUserMax,
    kUserResolution,
    kMaxAmplitude,
    kMaxRampSlew,
    kExponential,
    kRangeCount,
    kAmplitudePoints,
    kSlewPoints,
    kDelayPoints0,  // + range
    kRowCount = kDelayPoints0 + kRanges
};

// The 33 calibration tables. Tables of one kind are numbered per curve (and range).
enum class Kind : uint8_t { RangeNs, StartValue, SlewRate, Amplitude, Dynamics, RampSlew, DelayPoints, PulseDelay, RampDelay, StopDelay };
struct TableSpec {
    char tag[11];
    Kind kind;
    uint8_t countRow;
    uint8_t elementSize;  // 2: one value, 4: a point (user value, code)
};
inline constexpr int kTableCount = 33;
const std::array<TableSpec, kTableCount>& Tables();
// Index of the table of a kind for curve 1..2 and range 0..2 (what the kind uses of them).
int TableIndex(Kind kind, int curve, int range);
// Index of the table with this tag (compared in full), or -1.
int TableIndexOf(const char* tag);

struct Table {
    std::vector<uint16_t> words;  // entries x elementSize / 2, zero when the block is absent
    uint16_t entries = 0;
    bool found = false;           // the block held every entry
};

// PFX_Consts: what the family keeps per module.
struct Consts final : map::FamilyRecord {
    uint16_t ui[kRowCount] = {};
    bool uiFound = false;  // false: the defaults, and no tables
    std::array<Table, kTableCount> tables;

    bool loaded() const { return ui[kConstant] != 0; }
};

Consts& ConstsOf(int dev, int m);

// PFX_ReadUIConsts: selects the path and fills c from the main block's tagged blocks. Without
// "UI_Consts" the defaults count as loaded and the result is -6701. A transfer failure leaves
// c unloaded.
int16_t ReadUIConsts(int dev, int m, Consts& c);

inline constexpr int kMaxCode = 0x0FFF;

// Conversions, each giving a code within 0..kMaxCode. A points table (user value, code)
// interpolated at v; fewer than 2 points give v itself, a value above the last point the last
// point's code.
int Interpolate(std::span<const uint16_t> points, int v);
// Delay code at v from the user points and the codes of a range; n >= 1 entries.
int DelayCode(std::span<const uint16_t> userPoints, std::span<const uint16_t> codes, int v);
// A DAC entry's bytes for a 12-bit code: the command byte and the high nibble of the second
// byte are kept.
void PutDacCode(uint8_t data[3], int code);

// PFX_GetCalTableVal (the support request uses it too): answers from the record, reading the
// module memory (path selected for it) only while the record is not loaded.
int16_t GetCalTableVal(int dev, int m, const char* tag, uint8_t row, uint8_t field, int16_t* value);

// Workers of the exports (device, slot and type checked).
int16_t GetUIConstants(int dev, int m, uint8_t* ranges, uint16_t* maxAmplitude, uint16_t* maxRampSlew,
                       uint16_t* exponential, uint16_t* userMin, uint16_t* userMax, uint16_t* resolution);
int16_t DecodeRangeIdx(int dev, int m, int range, int* upperNs);

struct CurveParams {
    uint8_t range = 0;
    uint16_t values[5] = {};  // pulse amplitude, ramp slew, pulse start, ramp start, stop delay
};
int16_t GetCurveParams(int dev, int m, int curve, CurveParams& out);
int16_t SetCurveParams(int dev, int m, int curve, const CurveParams& in);
int16_t GetExtAtten(int dev, int m, uint8_t* tenths);
int16_t SetExtAtten(int dev, int m, uint8_t tenths);

// The family's lines of the support request (pfx_support.cpp), entered in the core's dump
// table by RegisterFamilies.
int AppendSupportDump(support::Text& t, int dev, int m, int slot, uint8_t type, bool decoded);

}  // namespace pfx
