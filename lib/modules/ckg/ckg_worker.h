// Oscillator module (type 0x50): trigger source, trigger level, divider and burst sequence over
// eight outputs, sync and AUX I/O. Its settings live in the cached power-up command list: gets
// read the cached entries, sets change them and send them to the controller at 0x10 (the
// trigger-level DAC at 0x18 or 0x1A). Mode texts and the level scale come from the tagged
// blocks "IntOscFreq" and "TrScaleOff".
//
// The pieces both oscillator families share (the constants record, entry lookup, level scale,
// burst-length groups, the write of a set of entries) live here; the delay variant
// (modules/ckgx) builds on them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/command_lists.h"
#include "core/module_map.h"
#include "modules/family_write.h"

namespace ckg {

inline constexpr uint8_t kController = 0x10;
inline constexpr uint8_t kDacLow = 0x18;
inline constexpr uint8_t kDacHigh = 0x1A;
inline constexpr int kBursts = 8;
inline constexpr uint32_t kMaxBurstLength = 0xFFFFFF;
inline constexpr int kModes = 5;
inline constexpr int kModeTextSize = 32;  // the caller's text buffer holds this much
inline constexpr uint32_t kOutputsPauseMs = 225;  // the outputs settle before the next command

// Controller command bytes of the entries.
namespace cmd {
inline constexpr uint8_t kBurstValues = 0x08;
inline constexpr uint8_t kOscillator = 0x0C;
inline constexpr uint8_t kAuxIo = 0x0D;
inline constexpr uint8_t kOutputs = 0x0E;
inline constexpr uint8_t kTriggerMode = 0x0F;
}  // namespace cmd

// The two families' codes run in the same order: CKG from -5001, CKGX from -5051.
enum Fault : int16_t {
    kFreqListNotFound = 1,
    kModeListNotFound,
    kLevelNotFound,
    kValuesNotFound,
    kBurstNotFound,
    kOutputsNotFound,
    kLevelOutOfBounds,
    kIllegalMode,
    kIllegalDivider,
    kIllegalPreSync,
    kIllegalBurstLength,
    kAuxNotFound,
    kIllegalAuxOut,
    kIllegalAuxIn,
};
struct Codes {
    int16_t base;
    int16_t operator()(Fault f) const { return int16_t(base - (f - 1)); }
};
inline constexpr Codes kCkgCodes{-5001};

// Codes of the frequency/trigger-mode set that have no text: the USB write of the oscillator
// selection, of the trigger mode, or the image update was refused.
inline constexpr int16_t kModeImageFailed = -2900;
inline constexpr int16_t kModeSelectionFailed = -2901;
inline constexpr int16_t kModeTriggerFailed = -2902;

// CKG_Consts: what the family keeps per oscillator module (both variants).
struct Consts final : map::FamilyRecord {
    char modeText[kModes][kModeTextSize] = {};
    // "TrScaleOff": resolution in bits (0 = not loaded), accepted range and the levels at codes
    // 0 and 2^resolution - 1, all mV.
    uint16_t resolution = 0;
    int16_t lowest = 0;
    int16_t highest = 0;
    int16_t levelAtZero = 0;
    int16_t levelAtFull = 0;
};

// The record of map entry m, created zeroed on first use.
Consts& ConstsOf(int dev, int m);

// CKG_ReadUIConsts: walks the main block's tagged blocks for the two blocks. Without
// "IntOscFreq" the result is missingFreqList and the texts stay; the scale is taken whenever
// its block is there.
int16_t ReadUIConsts(int dev, int m, Consts& c, int16_t missingFreqList);
// The texts of the record: "rising  edge (ext.)", ..., "%5.2f MHz (int. %c)".
void FormatModeTexts(Consts& c, const float frequencyHz[3]);

// Trigger-level scale. Usable only with a resolution of 1..16 bits and two different levels
// at the ends of the code range; otherwise the conversions would divide by zero.
bool ScaleUsable(const Consts& c);
int16_t LevelFromCode(const Consts& c, int16_t code);
// v inside lowest..highest; the code is kept within 0..2^resolution - 1.
uint16_t CodeFromLevel(const Consts& c, int v);

// A cached entry the workers look for: device (or a second one), command byte (-1: none, the
// DAC entries), the data bytes it must have to carry its fields, and a name prefix it must
// not have. Entries too short for their fields are not taken: their lengths come from the
// module.
struct EntryKey {
    uint8_t device;
    int command;
    uint8_t minData;
    const char* notNamed = nullptr;
    uint8_t otherDevice = 0;
    bool matches(const cmdlist::PowerUpEntry& e) const;
};
// Index of the first (lowest) or last matching entry, or -1.
int FindFirst(const std::vector<cmdlist::PowerUpEntry>& list, const EntryKey& key);
int FindLast(const std::vector<cmdlist::PowerUpEntry>& list, const EntryKey& key);

// Burst-length groups: entries of the controller whose command byte k is 0..7 hold 4-byte
// groups (output index, length 24 bits low byte first) for outputs k, k+1, ...
bool IsBurstEntry(const cmdlist::PowerUpEntry& e);
// Collects the lengths from the list; false when no group exists. Outputs no group carries
// read 0.
bool CollectBurstLengths(const std::vector<cmdlist::PowerUpEntry>& list, uint32_t lengths[kBursts]);
// The bytes a burst entry takes for the lengths: the groups from its command byte on, as far as
// the entry and the eight groups reach; bytes beyond stay as they were.
void BurstEntryData(const cmdlist::PowerUpEntry& e, const uint32_t lengths[kBursts], uint8_t out[cmdlist::kMaxData]);

// One entry of a set: the new data of cached entry k, sent after pauseMs when it changes (or
// always with force). Entries without a device (the library's own records) are never sent.
struct Change {
    size_t k = 0;
    std::array<uint8_t, cmdlist::kMaxData> data{};
    uint32_t pauseMs = 0;
    bool force = false;
};
// The change for entry k starting from its cached data.
Change ChangeOf(const map::Module& mod, size_t k);

struct SetResult {
    int16_t code = 0;
    bool changed = false;  // at least one cached entry took new data
    int failedAt = -1;     // index into the changes of the refused write
};
// Sends the changes in order through the families' write set (modules/family_write.h): each
// entry takes its new data once the device accepted it, the first refusal ends the set, and
// the library's own records take theirs only when nothing was refused. The caller ends the
// set (set.Finish(): stored in working mode 0, undone after a failure).
SetResult WriteSet(family_write::WriteSet& set, int dev, int m, std::span<const Change> changes);
// The same in a set of its own that the caller finishes by hand (stores, waits between).
SetResult WriteSet(int dev, int m, std::span<const Change> changes);

// Sends data bytes for entry k without touching the cache (a passing device state).
int16_t SendData(int dev, int m, size_t k, const uint8_t* data);

// The workers of the exports (device, slot and type checked).
int16_t DecodeAuxIn(int value, char* text, int16_t illegal, int highest);
int16_t DecodeFreqTrigMode(int dev, int m, int mode, char* text, int16_t missingFreqList);
int16_t GetFreqTrigMode(int dev, int m, int* mode);
int16_t SetFreqTrigMode(int dev, int m, int mode);
int16_t GetTriggerRange(int dev, int m, int* lowest, int* highest);
int16_t GetTriggerLevel(int dev, int m, int* level, const EntryKey& dac, const Codes& codes);
// Finds the DAC entry, converts and writes; the change for the caller to send.
int16_t TriggerLevelChange(int dev, int m, int level, const EntryKey& dac, const Codes& codes, Change* change,
                           bool* found);
int16_t GetBurstValues(int dev, int m, uint8_t* divider, uint8_t* preSync, uint8_t* syncMask);
int16_t SetBurstValues(int dev, int m, uint8_t divider, uint8_t preSync, uint8_t syncMask);
int16_t GetBurstLengthArray(int dev, int m, int lengths[kBursts], const Codes& codes);
int16_t SetBurstLengthArray(int dev, int m, const uint32_t lengths[kBursts]);
int16_t GetOutNSyncEnable(int dev, int m, uint8_t masks[3], const Codes& codes);
int16_t GetAuxIo(int dev, int m, uint8_t* auxOut, uint8_t* auxIn, const Codes& codes);
// The three plain sets (last matching entry, image updated in working mode 0).
int16_t SetOutNSyncEnable(int dev, int m, const uint8_t masks[3], uint32_t pauseMs);
int16_t SetAuxIo(int dev, int m, uint8_t auxOut, uint8_t auxIn);
int16_t SetTriggerLevel(int dev, int m, int level);

inline constexpr EntryKey kCkgDacKey{kDacLow, -1, 2, nullptr, kDacHigh};

// Entry keys of the shared entries.
inline constexpr EntryKey kAuxKey{kController, cmd::kAuxIo, 3, "SeqBlk"};
inline constexpr EntryKey kOutputsKey{kController, cmd::kOutputs, 4, "OutBlk"};
inline constexpr EntryKey kTriggerModeKey{kController, cmd::kTriggerMode, 4};

// Runs one change with the write rule: sent when changed, image updated in working mode 0,
// undone after a failure.
int16_t WriteOne(int dev, int m, const Change& change);

}  // namespace ckg
