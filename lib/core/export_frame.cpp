/*
 * Runs the start-up, device, slot and module-type checks in a fixed order and stops at the first
 * failure, so the slot tables are consulted only for a device index known to be open.
 */
#include "export_frame.h"

#include "device_state.h"
#include "device_table.h"
#include "startup.h"

int EnterDeviceExport(int dev) {
    EnsureLibInit();
    return IsDeviceOpen(dev) ? err::kOk : err::kLibUnknownHandle;
}

int EnterSlotExport(int dev, int slot, int primary, const Family* family, int16_t* mapIdx) {
    int r = EnterDeviceExport(dev);
    if (r != err::kOk) return r;
    r = SlotToMapIdx(dev, slot, primary, mapIdx);
    if (r != err::kOk) return r;
    if (family != nullptr && !family->accepts(MapModuleType(dev, *mapIdx))) return family->wrongType;
    return err::kOk;
}

int MapUsbError(int r) {
    // For example, a USB-layer result of -210 becomes -3210.
    if (r >= -248 && r <= -200) return r + err::kUsbLayerOffset;
    if (r >= -299 && r <= -249) return err::kUsbOutOfRange;
    return r;
}
