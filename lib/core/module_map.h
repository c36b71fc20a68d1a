// The module map of a device: the controller's table of 17-byte entries and its timer table,
// copied at map reading, with what the library derives per entry (memory address, type,
// cached command lists, working image, the family's record). Everything slot-addressed hangs
// off this map.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "command_lists.h"
#include "module_image.h"

struct FwWords;

namespace map {

// Controller-memory addresses (words high byte first).
inline constexpr uint16_t kMapTablePointer = 0xD004;
inline constexpr uint16_t kTimerTablePointer = 0xD006;
inline constexpr uint16_t kMapLength = 0xD010;
inline constexpr uint16_t kTimerLength = 0xD012;

inline constexpr unsigned kEntrySize = 17;
inline constexpr unsigned kTimerRecordSize = 16;
inline constexpr unsigned kFwMemPiece = 64;  // controller memory moves 64 bytes a request

// Constraints bits of a map entry.
inline constexpr uint8_t kIsBackplane = 0x80;
inline constexpr uint8_t kIsDaughter = 0x40;
inline constexpr uint8_t kHasUpTimeCounter = 0x20;
inline constexpr uint8_t kIsSecurity = 0x10;

// A map entry exactly as the controller delivers it.
struct ModuleMapEntry {
    uint8_t bPath[3];
    uint8_t constraints;
    char serial[12];
    uint8_t timerIndex;

    bool isBackplane() const { return constraints & kIsBackplane; }
    bool isDaughter() const { return constraints & kIsDaughter; }
    bool hasUptimeCounter() const { return constraints & kHasUpTimeCounter; }
    bool isSecurity() const { return constraints & kIsSecurity; }
};
static_assert(sizeof(ModuleMapEntry) == kEntrySize);

// A timer record, converted to host order.
struct TimerRecord {
    uint8_t inc2;
    uint8_t inc1;
    uint32_t val2;
    uint32_t val1;
    uint32_t val0;
    uint16_t moduleIndex;
};

// What a family keeps per map entry (its constants from the tagged blocks, its own tables).
// Created by the family at its first call for the entry, released with the map.
class FamilyRecord {
public:
    virtual ~FamilyRecord() = default;
};

struct Module {
    ModuleMapEntry entry{};
    uint8_t storedAddress = 0;  // used by the working image, presets and command lists
    char abbreviation[5] = {};
    uint8_t type = 0xFF;
    // The format-version word as map reading read it with the abbreviation; identified is
    // false when that read failed (abbreviation and word unknown).
    uint16_t formatVersion = 0;
    bool identified = false;
    cmdlist::ModuleCmdRecord cmds;
    std::unique_ptr<image::WorkingImage> image;  // null for backplanes
    std::unique_ptr<FamilyRecord> family;

    // Address through which the header readers reach the memory.
    uint8_t headerAddress() const;
};

struct ModuleMap {
    std::vector<Module> modules;
    std::vector<TimerRecord> timers;
    // The firmware's map and timer tables as the map reading read them.
    std::vector<uint8_t> mapTable, timerTable;
};

// Stored address of an entry: 0xA4 (0xA8 with IsDaughter) for backplanes; 0xAE for a daughter
// that is not the controller; else 0xAC.
uint8_t StoredAddressOf(const ModuleMapEntry& e);
// Header address: as above, but 0xAE for every daughter that is not a backplane.
uint8_t HeaderAddressOf(const ModuleMapEntry& e);

// The map of device dev (0..7). Empty until the first map reading.
ModuleMap& Of(int dev);
// Entry m of device dev, or null when there is no such entry.
Module* ModuleAt(int dev, int m);

// Releases the map's arrays (entries, timers, images, lists, family records). The map-present
// flag is left to the caller.
void FreeModuleMap(int dev);

// The lengths in bytes of the controller's map and timer tables (0xD010, 0xD012).
int16_t GetFwMapSizes(int dev, uint16_t* mapLength, uint16_t* timerLength);
// Both tables as the controller holds them (timer fields high byte first), into buffers of
// the given lengths. Slotlister lists them from its own copy.
int16_t ReadFwMapTables(int dev, uint16_t mapLength, uint16_t timerLength, uint8_t* mapTable, uint8_t* timerTable);

// Reads the map: lengths, tables, per-entry type, slot tables, lists and working images.
// *count receives the number of entries. The table lengths and pointers come from words when
// the caller has just read them, else from the controller. On failure nothing partial stays:
// the map is freed.
int16_t BuildModuleMap(int dev, uint16_t* count, const FwWords* words = nullptr);

// The controller's calibration load of map reading, for the controller's entry m. The
// controller family sets it at start-up (RegisterFamilies); while none is set the map is
// usable without calibration and the load answers 0.
using CalibrationLoader = int16_t (*)(int dev, int m);
void SetControllerCalibrationLoader(CalibrationLoader load);
int16_t LoadControllerCalibration(int dev, int m);

// The three uptime counters of entry m (total, active, scaled); -2015 when the module keeps none.
int16_t GetModuleUptimeInfo(int dev, int m, uint32_t* total, uint32_t* active, uint32_t* scaled);

// The family's record of map entry mod, created empty at the family's first call for it and
// released with the map: the one way a family reaches its record.
template <class Record>
Record& RecordOf(Module& mod) {
    auto* record = dynamic_cast<Record*>(mod.family.get());
    if (!record) {
        auto made = std::make_unique<Record>();
        record = made.get();
        mod.family = std::move(made);
    }
    return *record;
}
// The record as the entry holds it, null while it holds none of this family (nothing made).
template <class Record>
Record* HeldRecord(Module& mod) {
    return dynamic_cast<Record*>(mod.family.get());
}
template <class Record>
const Record* HeldRecord(const Module& mod) {
    return dynamic_cast<const Record*>(mod.family.get());
}

// Selects the entry's multiplexer path.
int16_t SelectModule(int dev, const Module& module);

// The memory at address8 behind the entry's path, served where the entry's working image holds
// it (its shadow: what the memory is known to hold): for the readers of the constants the main
// block carries. The caller has selected the path.
CachingMemoryPort HeldImagePort(int dev, const Module& module, uint8_t address8);

// Selects the entry's path and reads length bytes of its header region (or any region) at
// offset through the header address: one offset write, then the read.
int16_t ReadHeader(int dev, const Module& module, uint16_t offset, uint8_t* data, uint16_t length);

}  // namespace map
