// ORVEX2_FWR_ exports of the module map and the working modes.
#include "byte_order.h"
#include "device_state.h"
#include "export_frame.h"
#include "firmware_info.h"
#include "firmware_restart.h"
#include "module_codes.h"
#include "module_map.h"
#include "orvex2_lib.h"
#include "paths.h"
#include "vendor_requests.h"
#include "working_mode.h"

namespace {

// Refreshes the working mode, restarts the firmware if needed, builds the map and finally loads
// the controller calibration. The result is that of the first step that fails, or of the
// calibration load.
int16_t ReadModuleMap(int dev, int performRestart, int* moduleCount) {
    // A volatile mode held from before must restart the firmware even when the refresh cannot
    // read the mode word again.
    const uint16_t held = wmode::ModeOf(dev);
    // The same read brings the map's table lengths and pointers.
    FwWords words;
    bool wordsRead = wmode::RefreshWorkingMode(dev, &words);
    // Any one of three reasons restarts the firmware: the caller asks for it, a non-zero mode was
    // held before, or the refresh has just found one.
    if (performRestart != 0 || held != 0 || wmode::ModeOf(dev) != 0) {
        if (int16_t r = RestartFirmwareAndWait(dev)) return r;
        // Words read before the restart may no longer hold, so the map must not be built from
        // them.
        wordsRead = wmode::RefreshWorkingMode(dev, &words);  // what the restarted firmware holds
    }
    if (int16_t r = DetectFrameType(dev)) return r;
    DeviceState& st = DeviceStates[dev];
    // Cleared before the rebuild, so a failed build leaves the map marked absent and the exports
    // that check the flag answer kLibNoMap.
    st.MapPresent = 0;
    uint16_t count = 0;
    // When the refresh failed, words holds nothing usable and null is passed instead.
    if (int16_t r = map::BuildModuleMap(dev, &count, wordsRead ? &words : nullptr)) return r;
    // From here on the map counts as present and the caller gets its count, even if the
    // calibration load fails or no security module is found.
    st.MapPresent = 1;
    *moduleCount = count;

    const auto& modules = map::Of(dev).modules;
    for (size_t k = 0; k < modules.size(); ++k) {
        // The first security entry decides: its calibration result ends the search, and later ones
        // are not tried.
        if (!modules[k].entry.isSecurity()) continue;
        return map::LoadControllerCalibration(dev, int(k));
    }
    return err::kLibNoKgd;
}

// Device check, map present, and mapIdx inside both the controller's current map length and
// the map held.
int16_t CheckMapIdx(int dev, int mapIdx) {
    if (!DeviceStates[dev].MapPresent) return err::kLibNoMap;
    uint8_t b[2];
    if (int16_t r = VReqReadFwMem(dev, map::kMapLength, b, sizeof b)) return r;
    // The controller gives the map length in bytes, so it is divided by the entry size to get a
    // number of entries.
    const int entries = byte_order::U16Be(b) / int(map::kEntrySize);
    // Both limits matter. With 12 entries held and 10 in the controller now, index 10 is refused;
    // with the numbers swapped, the second limit keeps the index inside the vector.
    if (mapIdx < 0 || mapIdx >= entries || size_t(mapIdx) >= map::Of(dev).modules.size())
        return err::kLibIllegalParameter;
    return 0;
}

}  // namespace

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_GetModuleMap(int dev, int performRestart, int* moduleCount) {
    if (int r = EnterDeviceExport(dev)) return r;
    // Checked before any work starts, so a call without an output cannot restart the firmware.
    if (!moduleCount) return err::kLibIllegalParameter;
    return ReadModuleMap(dev, performRestart, moduleCount);
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_FreeModuleMap(int dev) {
    if (int r = EnterDeviceExport(dev)) return r;
    map::FreeModuleMap(dev);
    DeviceStates[dev].ClearMap();
    return 0;
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_GetModuleInfoByMapIdx(int dev, int mapIdx, int* slot, uint8_t* isPrimary,
                                                              uint8_t* isBackplane, uint8_t* hasUptimeCounter) {
    if (int r = EnterDeviceExport(dev)) return r;
    if (int r = CheckMapIdx(dev, mapIdx)) return r;
    // Checked after the map index, so a call with no map present answers kLibNoMap even if an
    // output is null.
    if (!slot || !isPrimary || !isBackplane || !hasUptimeCounter) return err::kLibIllegalParameter;
    const map::ModuleMapEntry& e = map::Of(dev).modules[size_t(mapIdx)].entry;
    *isPrimary = e.isDaughter() ? 0 : 1;
    *isBackplane = e.isBackplane() ? 1 : 0;
    *hasUptimeCounter = e.hasUptimeCounter() ? 1 : 0;
    // The table leads from slot to map index, so the slot is found by searching it backwards: if
    // table[5] is 3, map index 3 gives slot 5. The first match wins, and slot stays 0 when no
    // primary slot refers to the entry.
    const int16_t* table = DeviceStates[dev].PrimarySlotTable;
    *slot = 0;
    for (int s = 0; s < kSlotTableSize; ++s) {
        if (table[s] == mapIdx) {
            *slot = s;
            break;
        }
    }
    return 0;
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_GetUptimeInfoByMapIdx(int dev, int mapIdx, uint32_t* mainPowerUp,
                                                              uint32_t* activePowerUp, uint32_t* scaledPowerUp) {
    if (int r = EnterDeviceExport(dev)) return r;
    if (int r = CheckMapIdx(dev, mapIdx)) return r;
    if (!mainPowerUp || !activePowerUp || !scaledPowerUp) return err::kLibIllegalParameter;
    // The three outputs are passed straight to the worker, whose code is returned as it is.
    return map::GetModuleUptimeInfo(dev, mapIdx, mainPowerUp, activePowerUp, scaledPowerUp);
}

// The four working-mode exports: device, then map.
static int ModeFrame(int dev) {
    if (int r = EnterDeviceExport(dev)) return r;
    // The device check must come first, because dev indexes DeviceStates here.
    return DeviceStates[dev].MapPresent ? 0 : err::kLibNoMap;
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_GetWorkingMode(int dev, int* mode) {
    if (int r = ModeFrame(dev)) return r;
    if (!mode) return err::kLibIllegalParameter;
    *mode = wmode::ModeOf(dev);
    return 0;
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_SetWorkingMode(int dev, int mode) {
    if (int r = ModeFrame(dev)) return r;
    return wmode::SetWorkingMode(dev, mode);
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_StoreAsPermanentValues(int dev) {
    if (int r = ModeFrame(dev)) return r;
    return wmode::StoreAsPermanentValues(dev);
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_RollBackToPermanentValues(int dev) {
    if (int r = ModeFrame(dev)) return r;
    return wmode::RollBackToPermanentValues(dev);
}
