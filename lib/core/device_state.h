// Per-device state that map reading and frame detection fill and the export frame reads:
// the map-present flag, the frame type letter, the two slot tables and the module-type byte of
// every map entry. One instance per device index.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "device_table.h"

inline constexpr int kSlotTableSize = 1000;

struct DeviceState {
    DeviceState();

    uint8_t MapPresent = 0;  // set when a module map has been read, cleared when it is freed
    char FrameType = 0;      // 'S' small frame; any other value (also 0, not detected) counts as large
    int16_t PrimarySlotTable[kSlotTableSize];    // slot -> map index, -1 for an unused slot
    int16_t SecondarySlotTable[kSlotTableSize];
    std::vector<uint8_t> ModuleTypes;            // module-type byte per map index

    // Multiplexer paths (paths.h). MuxPresent[n] is 1 once multiplexer number n (address
    // 0xE0 + 2n) occurs in a path of a module map of the device; never cleared.
    uint8_t MuxPresent[8] = {};
    // MuxParents[n]: the channels through which the map's paths reach multiplexer n, bit
    // 4 * parent + (channel - 1); 0 when no path of a map leads through another multiplexer
    // to it (the first level, or not known). Never cleared either.
    uint32_t MuxParents[8] = {};
    // The path last selected or read; CurrentPathKnown is false after a failed selection,
    // when the multiplexers' state is not known. Kept across maps and reopenings.
    uint8_t CurrentPath[3] = {0, 0, 0};
    bool CurrentPathKnown = true;
    // The control byte each multiplexer holds, as the library last wrote or read it, so that a
    // selection need not write it again; keyed by MuxKey. Nobody else changes the
    // multiplexers, so it holds until a transfer fails, the firmware restarts or the device
    // is closed or opened.
    std::map<uint32_t, uint8_t> MuxControls;

    // Back to the state without a map (flag cleared, tables unused, no types); FrameType stays.
    void ClearMap();
    void ForgetMuxControls() { MuxControls.clear(); }
};

// A multiplexer told apart from others of its address by the path bytes that lead to it
// (none for the first level).
inline uint32_t MuxKey(uint16_t upstream, uint8_t mux) { return uint32_t(upstream) << 8 | mux; }

// Forgets the multiplexer states of a device; nothing for an index outside 0..7.
void ForgetMuxControls(int dev);

extern DeviceState DeviceStates[kDeviceCount];

// The device's frame type letter; 0 for an index outside 0..7.
char GetFrameType(int dev);

// Module-type byte of map entry mapIdx; 0xFF when the map has no such entry.
uint8_t MapModuleType(int dev, int16_t mapIdx);

// Slot number to map index; the caller has checked dev. A nonzero primary flag selects the
// primary table. -9020 without a map, -9008 for a slot outside the frame, -9009 for an unused
// slot (the -1 of the table is still stored), else 0. Slot -1 is the backplane: map index 0.
int SlotToMapIdx(int dev, int slot, int primary, int16_t* mapIdx);
