/*
 * Answers frame, module and slot questions from one record per device index; the lookups test the
 * index before they touch the array.
 */
#include "device_state.h"

#include <algorithm>

#include "error_codes.h"

DeviceState DeviceStates[kDeviceCount];

DeviceState::DeviceState() { ClearMap(); }

void DeviceState::ClearMap() {
    MapPresent = 0;
    // Unused slots hold -1 and not 0, because 0 is a valid map index, that of the backplane.
    std::fill(std::begin(PrimarySlotTable), std::end(PrimarySlotTable), int16_t(-1));
    std::fill(std::begin(SecondarySlotTable), std::end(SecondarySlotTable), int16_t(-1));
    ModuleTypes.clear();
}

void ForgetMuxControls(int dev) {
    if (dev >= 0 && dev < kDeviceCount) DeviceStates[dev].ForgetMuxControls();
}

char GetFrameType(int dev) { return dev >= 0 && dev < kDeviceCount ? DeviceStates[dev].FrameType : 0; }

uint8_t MapModuleType(int dev, int16_t mapIdx) {
    if (dev < 0 || dev >= kDeviceCount || mapIdx < 0) return 0xFF;
    const std::vector<uint8_t>& types = DeviceStates[dev].ModuleTypes;
    return static_cast<size_t>(mapIdx) < types.size() ? types[mapIdx] : 0xFF;
}

int SlotToMapIdx(int dev, int slot, int primary, int16_t* mapIdx) {
    if (dev < 0 || dev >= kDeviceCount) return err::kLibUnknownHandle;
    const DeviceState& state = DeviceStates[dev];
    if (!state.MapPresent) return err::kLibNoMap;
    const int limit = state.FrameType == 'S' ? 389 : 989;
    if (slot == -1) {
        // The backplane is the map's first entry; a damaged map may have none.
        if (state.ModuleTypes.empty()) return err::kLibSlotNotInUse;
        *mapIdx = 0;
        return err::kOk;
    }
    // The last two digits run from 0 to 89, so 189 passes and 190 gives -9008. Even the larger
    // limit of 989 keeps the index inside the 1000-entry tables read below.
    if (slot < 0 || slot > limit || slot % 100 > 89) return err::kLibIllegalSlot;
    *mapIdx = (primary ? state.PrimarySlotTable : state.SecondarySlotTable)[slot];
    return *mapIdx < 0 ? err::kLibSlotNotInUse : err::kOk;
}
