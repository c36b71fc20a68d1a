// ORVEX2_TRX_ exports: the seed module's trigger source, trigger level and memory protection.
#include "core/error_codes.h"
#include "core/export_frame.h"
#include "orvex2_lib.h"
#include "trx_worker.h"

// The lambda gets map entry m in place of the slot. name needs room for all kNameSize (16) bytes,
// since the worker pads a shorter text with zeros.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TRX_DecodeFreqTrigMode(int dev, int slot, uint8_t index, char* name,
                                                           uint32_t* frequency, uint8_t* levelUsed) {
    return SlotExport(dev, slot, family::TRX, Given(name, frequency, levelUsed), [&](int16_t m) -> int16_t {
        return trx::DecodeFreqTrigMode(dev, m, index, name, frequency, levelUsed);
    });
}

// Asks the port itself, not the cached power-up list.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TRX_GetFRAMWriteProtect(int dev, int slot, uint8_t* isProtected) {
    return SlotExport(dev, slot, family::TRX, Given(isProtected),
                      [&](int16_t m) -> int16_t { return trx::GetFRAMWriteProtect(dev, m, isProtected); });
}

// When loading the constants fails, the outputs still get the default range, together with the
// loader's code.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TRX_GetTrigLevelRange(int dev, int slot, int* highest, int* lowest, int* step) {
    return SlotExport(dev, slot, family::TRX, Given(highest, lowest, step),
                      [&](int16_t m) -> int16_t { return trx::GetTrigLevelRange(dev, m, highest, lowest, step); });
}

// index counts the sources from 0, as SetTriggerData expects it back. When the result is
// kTriggerDataNotFound, a missing source reads as -1 and a missing level as 0.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TRX_GetTriggerData(int dev, int slot, int* index, int* level) {
    return SlotExport(dev, slot, family::TRX, Given(index, level),
                      [&](int16_t m) -> int16_t { return trx::GetTriggerData(dev, m, index, level); });
}

// Any nonzero protect closes the memory.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TRX_SetFRAMWriteProtect(int dev, int slot, uint8_t protect) {
    return SlotExport(dev, slot, family::TRX,
                      [&](int16_t m) -> int16_t { return trx::SetFRAMWriteProtect(dev, m, protect); });
}

// level is in mV and may lie off the step grid or outside the range: the worker rounds it, then
// clamps it.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TRX_SetTriggerData(int dev, int slot, int index, int level) {
    return SlotExport(dev, slot, family::TRX,
                      [&](int16_t m) -> int16_t { return trx::SetTriggerData(dev, m, index, level); });
}
