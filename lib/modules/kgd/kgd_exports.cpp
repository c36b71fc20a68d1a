// ORVEX2_KGD_ exports: the controller module's laser lock, soft lock and indicators.
#include "core/export_frame.h"
#include "kgd_worker.h"
#include "orvex2_lib.h"

// The status byte is stored before the laser supply is checked, so locked can be valid although an
// error comes back.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KGD_GetLaserLocked(int dev, int slot, uint8_t* locked) {
    return SlotExport(dev, slot, family::KGD, Given(locked),
                      [&](int16_t m) -> int16_t { return kgd::GetLaserLocked(dev, m, locked); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KGD_GetLaserSoftLock(int dev, int slot, uint8_t* softLocked) {
    // The soft lock belongs to the device, so the map entry goes unused.
    return SlotExport(dev, slot, family::KGD, Given(softLocked),
                      [&](int16_t) -> int16_t { return kgd::GetLaserSoftLock(dev, softLocked); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KGD_SetLaserSoftLock(int dev, int slot, uint8_t softLocked) {
    // Reads the byte, changes bit 7 and writes it back; the other bits survive: 0x15 locked
    // becomes 0x95.
    return SlotExport(dev, slot, family::KGD,
                      [&](int16_t) -> int16_t { return kgd::SetLaserSoftLock(dev, softLocked); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KGD_GetPowerAndLaserLEDS(int dev, int slot, uint8_t* powerLED,
                                                              uint8_t* laserActiveLED) {
    // Both indicators read off until the check has passed.
    if (powerLED) *powerLED = 0;
    if (laserActiveLED) *laserActiveLED = 0;
    // A voltage outside its range is no error here: the call returns 0 and the indicators show it.
    return SlotExport(dev, slot, family::KGD, Given(powerLED, laserActiveLED), [&](int16_t m) -> int16_t {
        return kgd::GetPowerAndLaserLEDS(dev, m, powerLED, laserActiveLED);
    });
}
