// Seed module (type 0x71): the trigger source is the value of the port at 0x7E, the trigger
// level the code of the DAC at 0x18; both live in the cached power-up list, which this family
// edits and re-sends. The port also opens and closes the module memory's write protection.
// The constants (level range, sources, the level-to-DAC table) come from the tagged blocks.
#pragma once

#include <cstdint>
#include <span>

#include "core/module_map.h"
#include "modules/ui_lists.h"

namespace trx {

inline constexpr uint8_t kPortAddress = 0x7E;
inline constexpr uint8_t kDacAddress = 0x18;
inline constexpr uint8_t kDacCommand = 0x08;
inline constexpr uint8_t kDacNibble = 0x70;
inline constexpr uint16_t kDacMax = 0x0FFF;
inline constexpr uint8_t kPortOpen = 0x07;
inline constexpr uint8_t kPortClosed = 0xFE;
inline constexpr uint8_t kPortUnlock = 0xFF;
inline constexpr int kNameSize = 16;  // one source name with its terminating zero

inline constexpr int16_t kScalingTablesNotFound = -7051;
inline constexpr int16_t kIllegalTriggerMode = -7052;
inline constexpr int16_t kTriggerDataNotFound = -7055;

// The lists of the module, in the order of their counts in "UI_Consts".
enum List : size_t { kDac1Ctrls, kSourceNames, kSourceFreqs, kSourceCmds, kLevelUsed, kLevelTable, kPreAmp, kPwrAmp, kTCtrl, kLists };

inline constexpr int kConstCount = 22;
inline constexpr int kLowest = 1, kHighest = 2, kStep = 3;

struct Record final : map::FamilyRecord {
    Record();
    int16_t consts[kConstCount];
    ui_lists::Lists lists;  // empty until a load succeeded
    bool loaded = false;
};

// One point of the level table: a level in mV and its DAC code.
struct LevelPoint {
    int level;
    int code;
};

// Pure conversions (no device).
// v rounded to the step grid from lowest; halfway goes up. A step of 0 or less leaves v.
int RoundToStep(int v, int lowest, int step);
// The DAC code of a level: the first segment holding it; a level beyond the table takes the
// code of the nearer end. Codes are cut to 12 bits.
uint16_t LevelToCode(int level, std::span<const LevelPoint> table);
// The level of a DAC code: the first segment holding it, rounded to the step from the
// segment's lower point and clamped to [lowest, highest]. False when no segment holds it.
bool CodeToLevel(int code, std::span<const LevelPoint> table, int step, int lowest, int highest, int* level);
// The three data bytes of the trigger-level command.
void LevelBytes(uint16_t code, uint8_t out[3]);
// True for the trigger-level command (device 0x18, 0x08, high nibble 0x7).
bool IsLevelEntry(const cmdlist::PowerUpEntry& e);

// The record of map entry m, loaded on first use; *loader gets the loader's code when it ran
// now, else 0.
Record& Loaded(int dev, int m, int16_t* loader);
int16_t TRX_ReadUIConsts(int dev, int m, Record& record);

// Workers of the exports (device, slot and type checked).
int16_t DecodeFreqTrigMode(int dev, int m, uint8_t index, char* name, uint32_t* frequency, uint8_t* levelUsed);
int16_t GetFRAMWriteProtect(int dev, int m, uint8_t* isProtected);
int16_t GetTrigLevelRange(int dev, int m, int* highest, int* lowest, int* step);
int16_t GetTriggerData(int dev, int m, int* index, int* level);
int16_t SetFRAMWriteProtect(int dev, int m, uint8_t protect);
int16_t SetTriggerData(int dev, int m, int index, int level);

}  // namespace trx
