// ORVEX2_AGX_ exports: the supercontinuum pump's status, sensors, timers, pump state, output
// stage, fibre amplifier and firmware update.
#include "agx_worker.h"
#include "core/error_codes.h"
#include "core/export_frame.h"
#include "orvex2_lib.h"

// Needs no device, so it bypasses SlotExport; a null text is ignored. The buffer must hold
// ORVEX2_AGX_STATE_TEXT_SIZE bytes.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_DecodeModuleState(int state, char* text) {
    if (text) agx::DecodeModuleState(state, text);
    return 0;
}

// The worker clears kDescriptionSize + 1 bytes of text however short the description is, so the
// buffer must have that size.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetDeviceDescription(int dev, int slot, char* text) {
    return SlotExport(dev, slot, family::AGX, Given(text),
                      [&](int16_t m) { return agx::GetDeviceDescription(dev, m, text); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetFWVersion(int dev, int slot, uint32_t* version) {
    return SlotExport(dev, slot, family::AGX, Given(version),
                      [&](int16_t m) { return agx::ReadWord32(dev, m, agx::kCmdFirmwareVersion, version); });
}

// The module's byte is handed on as read, so test it for non-zero and do not compare it with 1.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetFiberAmplifierFail(int dev, int slot, uint8_t* failed) {
    return SlotExport(dev, slot, family::AGX, Given(failed),
                      [&](int16_t m) { return agx::GetFiberAmplifierFail(dev, m, failed); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetOperationTimers(int dev, int slot, uint32_t* powerOnCount,
                                                           uint32_t* uptimeOverall, uint32_t* uptimeDelivery,
                                                           uint32_t* uptimeFibreChange) {
    // All four pointers are required; a caller cannot pass null for a timer it does not want.
    const bool given = powerOnCount && uptimeOverall && uptimeDelivery && uptimeFibreChange;
    return SlotExport(dev, slot, family::AGX, given, [&](int16_t m) -> int16_t {
        uint32_t t[4];
        // The timers are read into a local array first, so the caller's four values change
        // together or, on a failure, not at all.
        if (int16_t r = agx::GetOperationTimers(dev, m, t)) return r;
        *powerOnCount = t[0], *uptimeOverall = t[1], *uptimeDelivery = t[2], *uptimeFibreChange = t[3];
        return 0;
    });
}

// The value comes from the cached power-up command, not from a transfer of its own. Modules whose
// description matches kIdentity answer kNotImplemented.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetOutputStageControl(int dev, int slot, uint16_t* value) {
    return SlotExport(dev, slot, family::AGX, Given(value),
                      [&](int16_t m) { return agx::GetOutputStageControl(dev, m, value); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_SetOutputStageControl(int dev, int slot, uint16_t value) {
    // Checked ahead of SlotExport, so an illegal value is reported whatever the device and slot
    // are.
    if (value > agx::kMaxOutputStage) return agx::kIllegalInput;
    return SlotExport(dev, slot, family::AGX, [&](int16_t m) { return agx::SetOutputStageControl(dev, m, value); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetPumpPowerState(int dev, int slot, uint8_t* state, uint8_t* mode) {
    return SlotExport(dev, slot, family::AGX, Given(state, mode),
                      [&](int16_t m) { return agx::GetPumpPowerState(dev, m, state, mode); });
}

// With mode 1 and a linked selector, the state sent may differ from the one passed in, because the
// worker asks the selector whether the pump may boost.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_SetPumpPowerState(int dev, int slot, uint8_t state, uint8_t mode) {
    if (state > 1 || mode > 1) return agx::kIllegalInput;
    return SlotExport(dev, slot, family::AGX, [&](int16_t m) { return agx::SetPumpPowerState(dev, m, state, mode); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetSensorData(int dev, int slot, T_AGX_SensorData* data) {
    return SlotExport(dev, slot, family::AGX, Given(data), [&](int16_t m) { return agx::GetSensorData(dev, m, data); });
}

// The error is 0 unless the state has its error-pending bit set, so a stale error word in the
// module is not reported.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetStatusError(int dev, int slot, uint16_t* state, int16_t* error) {
    return SlotExport(dev, slot, family::AGX, Given(state, error),
                      [&](int16_t m) { return agx::GetStatusError(dev, m, state, error); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetTemperatureAdjust(int dev, int slot, T_AGX_TemperatureAdjust* data) {
    return SlotExport(dev, slot, family::AGX, Given(data),
                      [&](int16_t m) { return agx::GetTemperatureAdjust(dev, m, data); });
}

// Each non-zero reset counts as 1. With 0 the amplifier is still put on hold and released around
// the command.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_ResetFiberAmplifierFail(int dev, int slot, uint8_t reset) {
    return SlotExport(dev, slot, family::AGX, [&](int16_t m) { return agx::ResetFiberAmplifierFail(dev, m, reset); });
}

// Each non-zero value is sent as 1.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_SetFRAMWriteProtect(int dev, int slot, uint8_t protect) {
    return SlotExport(dev, slot, family::AGX, [&](int16_t m) { return agx::SetFRAMWriteProtect(dev, m, protect); });
}

// The worker gives the transport this family's own codes for file and update failures, so they
// differ from the general library codes.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_UpdateFirmware(int dev, int slot, const char* fileName) {
    return SlotExport(dev, slot, family::AGX, [&](int16_t m) { return agx::UpdateFirmware(dev, m, fileName); });
}
