// ORVEX2_SLV_ exports: the three-wavelength laser. The workers make every range check after
// selecting the module and loading its constants; the exports check only their pointers.
#include <cstddef>
#include <cstring>

#include "core/export_frame.h"
#include "orvex2_lib.h"
#include "slv_worker.h"

// The pointer is checked here by hand because the record is filled before SlotExport runs. A
// caller whose device or slot is refused therefore still gets a defined record: zeros, -1 in the
// integers from SelvinWLCount on, and its own dev and slot.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetConstants(int dev, int slot, T_SLV_Constants* c) {
    if (!c) return err::kLibIllegalParameter;
    std::memset(c, 0, sizeof *c);
    // The record is packed: its integers are written bytewise, never through pointers.
    const int32_t unset = -1;
    // Steps through the record four bytes at a time, from SelvinWLCount to its end. Everything
    // from that member on must therefore be 32-bit integers: a member of another size would be
    // filled with 0xFF bytes, and a tail that is no multiple of four would let the last copy run
    // past the record.
    for (size_t at = offsetof(T_SLV_Constants, SelvinWLCount); at < sizeof *c; at += sizeof unset)
        std::memcpy(reinterpret_cast<uint8_t*>(c) + at, &unset, sizeof unset);
    // Set after the fill, so the -1 pattern cannot overwrite them, and before the worker, so they
    // hold even when it is not reached.
    c->SelvinUSBIdx = dev;
    c->SelvinSlotId = slot;
    const int r = SlotExport(dev, slot, family::SLV, [&](int16_t m) { return slv::GetConstants(dev, m, c); });
    // Written last and from the result alone, so it is true only when the worker returned 0.
    c->bInitialized = r == 0;
    return r;
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetDeviceInfo(int dev, int slot, char* id, char* label, char* firmware,
                                                      int* wavelengthCount) {
    // Given lists the pointers to check before the worker may write through them. The lambda
    // captures by reference, so it has to run before SlotExport returns. No buffer sizes are
    // passed: the caller must provide enough room for all three strings.
    return SlotExport(dev, slot, family::SLV, Given(id, label, firmware, wavelengthCount),
                      [&](int16_t m) { return slv::GetDeviceInfo(dev, m, id, label, firmware, wavelengthCount); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_DecodeWavelength(int dev, int slot, int wavelengthIdx, int* nm) {
    return SlotExport(dev, slot, family::SLV, Given(nm),
                      [&](int16_t m) { return slv::SLV_DecodeWavelength(dev, m, wavelengthIdx, nm); });
}

// Hands out an index, not a wavelength; ORVEX2_SLV_DecodeWavelength turns it into nm.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetWavelengthIdx(int dev, int slot, int* wavelengthIdx) {
    return SlotExport(dev, slot, family::SLV, Given(wavelengthIdx),
                      [&](int16_t m) { return slv::GetWavelengthIdx(dev, m, wavelengthIdx); });
}

// With no pointer to check, the setters use the SlotExport form without Given, and the worker
// judges the value itself.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetWavelengthIdx(int dev, int slot, int wavelengthIdx) {
    return SlotExport(dev, slot, family::SLV, [&](int16_t m) { return slv::SetWavelengthIdx(dev, m, wavelengthIdx); });
}

// The intensity belongs to the wavelength index passed in, which need not be the one
// GetWavelengthIdx reports.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetIntensity(int dev, int slot, int wavelengthIdx, uint16_t* permille) {
    return SlotExport(dev, slot, family::SLV, Given(permille),
                      [&](int16_t m) { return slv::GetIntensity(dev, m, wavelengthIdx, permille); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetIntensity(int dev, int slot, int wavelengthIdx, uint16_t permille) {
    return SlotExport(dev, slot, family::SLV,
                      [&](int16_t m) { return slv::SetIntensity(dev, m, wavelengthIdx, permille); });
}

// The text goes into the caller's buffer, whose size the worker is not told.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_DecodeOperationMode(int dev, int slot, int modeIdx, char* text) {
    return SlotExport(dev, slot, family::SLV, Given(text),
                      [&](int16_t m) { return slv::DecodeOperationMode(dev, m, modeIdx, text); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetOperationMode(int dev, int slot, int* modeIdx) {
    return SlotExport(dev, slot, family::SLV, Given(modeIdx),
                      [&](int16_t m) { return slv::GetOperationMode(dev, m, modeIdx); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetOperationMode(int dev, int slot, int modeIdx) {
    return SlotExport(dev, slot, family::SLV, [&](int16_t m) { return slv::SetOperationMode(dev, m, modeIdx); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_DecodeTriggerSource(int dev, int slot, int sourceIdx, char* text,
                                                             uint8_t* frequencyApplies, uint8_t* levelApplies) {
    // All three pointers are required, so a caller that wants only the text must still pass both
    // flags.
    return SlotExport(dev, slot, family::SLV, Given(text, frequencyApplies, levelApplies), [&](int16_t m) {
        return slv::DecodeTriggerSource(dev, m, sourceIdx, text, frequencyApplies, levelApplies);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetTriggerSource(int dev, int slot, int* sourceIdx) {
    return SlotExport(dev, slot, family::SLV, Given(sourceIdx),
                      [&](int16_t m) { return slv::GetTriggerSource(dev, m, sourceIdx); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetTriggerSource(int dev, int slot, int sourceIdx) {
    return SlotExport(dev, slot, family::SLV, [&](int16_t m) { return slv::SetTriggerSource(dev, m, sourceIdx); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetFrequencyLimits(int dev, int slot, int* minHz, int* maxHz) {
    return SlotExport(dev, slot, family::SLV, Given(minHz, maxHz),
                      [&](int16_t m) { return slv::GetFrequencyLimits(dev, m, minHz, maxHz); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetFrequency(int dev, int slot, int* hz) {
    return SlotExport(dev, slot, family::SLV, Given(hz), [&](int16_t m) { return slv::GetFrequency(dev, m, hz); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetFrequency(int dev, int slot, int hz) {
    return SlotExport(dev, slot, family::SLV, [&](int16_t m) { return slv::SetFrequency(dev, m, hz); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetTriggerLevelLimits(int dev, int slot, int* minMv, int* maxMv,
                                                               int* resolutionMv) {
    return SlotExport(dev, slot, family::SLV, Given(minMv, maxMv, resolutionMv),
                      [&](int16_t m) { return slv::GetTriggerLevelLimits(dev, m, minMv, maxMv, resolutionMv); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetTriggerLevel(int dev, int slot, int* mv) {
    return SlotExport(dev, slot, family::SLV, Given(mv), [&](int16_t m) { return slv::GetTriggerLevel(dev, m, mv); });
}

// The level is signed and handed on unchanged, so a negative value reaches the worker's range
// check.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetTriggerLevel(int dev, int slot, int mv) {
    return SlotExport(dev, slot, family::SLV, [&](int16_t m) { return slv::SetTriggerLevel(dev, m, mv); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetGatingLimits(int dev, int slot, int* minOnTimeNs, int* maxOnTimeNs,
                                                         int* minOffFactor, int* maxOffFactor) {
    return SlotExport(
        dev, slot, family::SLV, Given(minOnTimeNs, maxOnTimeNs, minOffFactor, maxOffFactor),
        [&](int16_t m) { return slv::GetGatingLimits(dev, m, minOnTimeNs, maxOnTimeNs, minOffFactor, maxOffFactor); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetGatingData(int dev, int slot, int* onTimeNs, int* offFactor) {
    return SlotExport(dev, slot, family::SLV, Given(onTimeNs, offFactor),
                      [&](int16_t m) { return slv::GetGatingData(dev, m, onTimeNs, offFactor); });
}

// On time and off factor are set together. To change just one, read the pair with
// ORVEX2_SLV_GetGatingData first and pass the other back.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetGatingData(int dev, int slot, int onTimeNs, int offFactor) {
    return SlotExport(dev, slot, family::SLV,
                      [&](int16_t m) { return slv::SetGatingData(dev, m, onTimeNs, offFactor); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetGatingEnabled(int dev, int slot, uint8_t* mode) {
    return SlotExport(dev, slot, family::SLV, Given(mode),
                      [&](int16_t m) { return slv::GetGatingEnabled(dev, m, mode); });
}

// The byte is a mode, not a yes or no: it is passed on as it is, so 2 arrives as 2.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetGatingEnabled(int dev, int slot, uint8_t mode) {
    return SlotExport(dev, slot, family::SLV, [&](int16_t m) { return slv::SetGatingEnabled(dev, m, mode); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_HasInverseGate(int dev, int slot, int16_t* capability) {
    // Set before any check, so a call refused for its device, slot or type leaves -1 rather than
    // an old value. The null test is needed because Given takes effect only in the SlotExport call
    // below.
    if (capability) *capability = -1;
    return SlotExport(dev, slot, family::SLV, Given(capability),
                      [&](int16_t m) { return slv::SLV_HasInverseGate(dev, m, capability); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetGateHighImpedance(int dev, int slot, uint8_t* high) {
    return SlotExport(dev, slot, family::SLV, Given(high),
                      [&](int16_t m) { return slv::GetGateHighImpedance(dev, m, high); });
}

// The byte is not reduced to 0 or 1 here; the worker sees exactly what the caller passed.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetGateHighImpedance(int dev, int slot, uint8_t high) {
    return SlotExport(dev, slot, family::SLV, [&](int16_t m) { return slv::SetGateHighImpedance(dev, m, high); });
}
