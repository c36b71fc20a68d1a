// ORVEX2_BPX_ exports: the wavelength selector's filter, beam position, calibration table,
// intensity, status and firmware update.
#include "bpx_worker.h"
#include "core/error_codes.h"
#include "core/export_frame.h"
#include "orvex2_lib.h"

// A null text is skipped and the call still returns 0. The worker writes at most
// ORVEX2_BPX_STATE_TEXT_SIZE bytes including the closing zero, so the caller's buffer must have
// that size.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_DecodeModuleState(int state, char* text) {
    if (text) bpx::DecodeModuleState(state, text);
    return 0;
}

// The worker copies without a length limit. Both possible texts have 14 characters, so the buffer
// needs at least 15 bytes.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_DecodeModuleType(int type, char* text) {
    if (text) bpx::DecodeModuleType(type, text);
    return 0;
}

// The type comes from the cached calibration list, not from a question to the module; 0 means the
// list has no such entry.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetModuleType(int dev, int slot, int* type) {
    return SlotExport(dev, slot, family::BPX, Given(type), [&](int16_t m) { return bpx::GetModuleType(dev, m, type); });
}

// Two results are kept apart: the worker's return value tells whether the status could be read,
// while an error pending in the module arrives in error with a return of 0.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetStatusError(int dev, int slot, uint16_t* state, int16_t* error) {
    return SlotExport(dev, slot, family::BPX, Given(state, error),
                      [&](int16_t m) { return bpx::GetStatusError(dev, m, state, error); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetFWVersion(int dev, int slot, uint32_t* version) {
    return SlotExport(dev, slot, family::BPX, Given(version),
                      [&](int16_t m) { return bpx::GetFWVersion(dev, m, version); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetParamRanges(int dev, int slot, int* wlUpper, int* wlLower, int* wlStep,
                                                       int* toggleWavelength, int* bwUpper, int* bwLower,
                                                       int* bwStep, int* beamUpper, int* beamLower, int* beamStep) {
    // The order of this array is a contract with the worker, which fills it by position: upper,
    // lower, step, then the toggle wavelength, then the two other triples. Swapping entries here
    // would hand values to the wrong pointers.
    int* outs[10] = {wlUpper, wlLower, wlStep, toggleWavelength, bwUpper, bwLower, bwStep, beamUpper, beamLower, beamStep};
    bool given = true;
    // One null among the ten pointers clears the flag, because the worker writes through each of
    // them unchecked.
    for (int* p : outs) given = given && p;
    return SlotExport(dev, slot, family::BPX, given, [&](int16_t m) { return bpx::GetParamRanges(dev, m, outs); });
}

// Reports the cached set values, snapped to the grid. An output keeps its former content when the
// power-up list lacks the matching command, and the worker still returns 0.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetParameters(int dev, int slot, uint32_t* wavelength, uint32_t* bandwidth) {
    return SlotExport(dev, slot, family::BPX, Given(wavelength, bandwidth),
                      [&](int16_t m) { return bpx::GetParameters(dev, m, wavelength, bandwidth); });
}

// Values outside the module's range are moved to the nearest limit instead of being refused, and 0
// is passed on as 0. There are no pointers here, so no Given check is needed.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_SetParameters(int dev, int slot, uint32_t wavelength, uint32_t bandwidth) {
    return SlotExport(dev, slot, family::BPX,
                      [&](int16_t m) { return bpx::SetParameters(dev, m, wavelength, bandwidth); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetIntensity(int dev, int slot, uint32_t* raw, float* intensity) {
    return SlotExport(dev, slot, family::BPX, Given(raw, intensity),
                      [&](int16_t m) { return bpx::GetIntensity(dev, m, raw, intensity); });
}

// Vertical is read before horizontal, so after a failure in the second read the vertical output is
// already filled.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetBeamPos(int dev, int slot, int16_t* vertical, int16_t* horizontal) {
    return SlotExport(dev, slot, family::BPX, Given(vertical, horizontal),
                      [&](int16_t m) { return bpx::GetBeamPos(dev, m, vertical, horizontal); });
}

// Out-of-range positions are snapped to the limits. The call can last about a second or more, as
// the worker waits for the vertical motor before it moves the horizontal one.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_SetBeamPos(int dev, int slot, int16_t vertical, int16_t horizontal) {
    return SlotExport(dev, slot, family::BPX, [&](int16_t m) { return bpx::SetBeamPos(dev, m, vertical, horizontal); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_SetCalibrationMode(int dev, int slot, uint8_t mode) {
    return SlotExport(dev, slot, family::BPX, [&](int16_t m) { return bpx::SetCalibrationMode(dev, m, mode); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_SetFRAMWriteProtect(int dev, int slot, uint8_t protect) {
    return SlotExport(dev, slot, family::BPX, [&](int16_t m) { return bpx::SetFRAMWriteProtect(dev, m, protect); });
}

// A count the module answers as 0xFFFF is reported as 0.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetCalTableSize(int dev, int slot, uint16_t* wavelengths,
                                                         uint16_t* bandwidths) {
    return SlotExport(dev, slot, family::BPX, Given(wavelengths, bandwidths),
                      [&](int16_t m) { return bpx::GetCalTableSize(dev, m, wavelengths, bandwidths); });
}

// Counts larger than the parameter ranges allow are cut silently; GetCalTableSize shows what the
// module holds afterwards.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_SetCalTableSize(int dev, int slot, uint16_t wavelengths, uint16_t bandwidths,
                                                        uint8_t init) {
    return SlotExport(dev, slot, family::BPX,
                      [&](int16_t m) { return bpx::SetCalTableSize(dev, m, wavelengths, bandwidths, init); });
}

// The indices are signed because -1 with -1 addresses the entry for wavelength 0 and bandwidth 0,
// which the support request prints as "white".
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetCalPointInfo(int dev, int slot, int16_t wlIndex, int16_t bwIndex,
                                                        uint32_t* wavelength, uint32_t* bandwidth, int16_t* vertical,
                                                        int16_t* horizontal) {
    return SlotExport(dev, slot, family::BPX, Given(wavelength, bandwidth, vertical, horizontal), [&](int16_t m) {
        return bpx::GetCalPointInfo(dev, m, wlIndex, bwIndex, wavelength, bandwidth, vertical, horizontal);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_SetCalPointValues(int dev, int slot, int16_t wlIndex, int16_t bwIndex,
                                                          int16_t vertical, int16_t horizontal) {
    return SlotExport(dev, slot, family::BPX, [&](int16_t m) {
        return bpx::SetCalPointValues(dev, m, wlIndex, bwIndex, vertical, horizontal);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_UpdateFirmware(int dev, int slot, const char* fileName) {
    return SlotExport(dev, slot, family::BPX, [&](int16_t m) { return bpx::UpdateFirmware(dev, m, fileName); });
}
