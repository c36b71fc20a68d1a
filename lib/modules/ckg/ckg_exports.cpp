// ORVEX2_CKG_ exports: trigger source and level, divider, burst sequence, outputs and AUX I/O
// of the oscillator module.
#include "ckg_worker.h"
#include "core/error_codes.h"
#include "core/export_frame.h"
#include "orvex2_lib.h"

using ckg::kCkgCodes;

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_DecodeAUXINSequencerCtrl(int value, char* text) {
    // A value that no byte can hold is refused without a text.
    if (value < 0 || value > 255) return kCkgCodes(ckg::kIllegalAuxIn);
    return ckg::DecodeAuxIn(value, text, kCkgCodes(ckg::kIllegalAuxIn), 2);
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_DecodeFreqTrigMode(int dev, int slot, int mode, char* text) {
    return SlotExport(dev, slot, family::CKG, [&](int16_t m) -> int16_t {
        if (unsigned(mode) >= ckg::kModes) return kCkgCodes(ckg::kIllegalMode);
        return ckg::DecodeFreqTrigMode(dev, m, mode, text, kCkgCodes(ckg::kFreqListNotFound));
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_GetFreqTrigMode(int dev, int slot, int* mode) {
    return SlotExport(dev, slot, family::CKG, [&](int16_t m) { return ckg::GetFreqTrigMode(dev, m, mode); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_SetFreqTrigMode(int dev, int slot, int mode) {
    return SlotExport(dev, slot, family::CKG, [&](int16_t m) -> int16_t {
        if (unsigned(mode) >= ckg::kModes) return kCkgCodes(ckg::kIllegalMode);
        return ckg::SetFreqTrigMode(dev, m, mode);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_GetTriggerRange(int dev, int slot, int* lowestMv, int* highestMv) {
    return SlotExport(dev, slot, family::CKG,
                      [&](int16_t m) { return ckg::GetTriggerRange(dev, m, lowestMv, highestMv); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_GetTriggerLevel(int dev, int slot, int* levelMv) {
    return SlotExport(dev, slot, family::CKG,
                      [&](int16_t m) { return ckg::GetTriggerLevel(dev, m, levelMv, ckg::kCkgDacKey, kCkgCodes); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_SetTriggerLevel(int dev, int slot, int levelMv) {
    return SlotExport(dev, slot, family::CKG, [&](int16_t m) { return ckg::SetTriggerLevel(dev, m, levelMv); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_GetBurstValues(int dev, int slot, uint8_t* divider, uint8_t* preSync,
                                                        uint8_t* syncMask) {
    return SlotExport(dev, slot, family::CKG,
                      [&](int16_t m) { return ckg::GetBurstValues(dev, m, divider, preSync, syncMask); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_SetBurstValues(int dev, int slot, uint8_t divider, uint8_t preSync,
                                                       uint8_t syncMask) {
    return SlotExport(dev, slot, family::CKG, [&](int16_t m) -> int16_t {
        if (divider == 0) return kCkgCodes(ckg::kIllegalDivider);
        if (preSync >= divider) return kCkgCodes(ckg::kIllegalPreSync);
        return ckg::SetBurstValues(dev, m, divider, preSync, syncMask);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_GetBurstLengthArray(int dev, int slot, int* lengths) {
    return SlotExport(dev, slot, family::CKG,
                      [&](int16_t m) { return ckg::GetBurstLengthArray(dev, m, lengths, kCkgCodes); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_SetBurstLengthArray(int dev, int slot, const int* lengths) {
    return SlotExport(dev, slot, family::CKG, Given(lengths), [&](int16_t m) -> int16_t {
        uint32_t checked[ckg::kBursts];
        for (int i = 0; i < ckg::kBursts; ++i) {
            checked[i] = uint32_t(lengths[i]);
            if (checked[i] > ckg::kMaxBurstLength) return kCkgCodes(ckg::kIllegalBurstLength);
        }
        return ckg::SetBurstLengthArray(dev, m, checked);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_GetOutNSyncEnable(int dev, int slot, uint8_t* outputEnable,
                                                          uint8_t* syncEnable, uint8_t* syncInversion) {
    return SlotExport(dev, slot, family::CKG, Given(outputEnable, syncEnable, syncInversion),
                      [&](int16_t m) -> int16_t {
                          uint8_t masks[3];
                          const int16_t r = ckg::GetOutNSyncEnable(dev, m, masks, kCkgCodes);
                          *outputEnable = masks[0];
                          *syncEnable = masks[1];
                          *syncInversion = masks[2];
                          return r;
                      });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_SetOutNSyncEnable(int dev, int slot, uint8_t outputEnable,
                                                          uint8_t syncEnable, uint8_t syncInversion) {
    return SlotExport(dev, slot, family::CKG, [&](int16_t m) {
        const uint8_t masks[3] = {outputEnable, syncEnable, syncInversion};
        return ckg::SetOutNSyncEnable(dev, m, masks, ckg::kOutputsPauseMs);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_GetAUXIOSequencerCtrl(int dev, int slot, uint8_t* auxOutEnable,
                                                              uint8_t* auxInControl) {
    return SlotExport(dev, slot, family::CKG, Given(auxOutEnable, auxInControl), [&](int16_t m) -> int16_t {
        return ckg::GetAuxIo(dev, m, auxOutEnable, auxInControl, kCkgCodes);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_SetAUXIOSequencerCtrl(int dev, int slot, uint8_t auxOutEnable,
                                                              uint8_t auxInControl) {
    return SlotExport(dev, slot, family::CKG, [&](int16_t m) -> int16_t {
        if (auxOutEnable > 1) return kCkgCodes(ckg::kIllegalAuxOut);
        if (auxInControl > 2) return kCkgCodes(ckg::kIllegalAuxIn);
        return ckg::SetAuxIo(dev, m, auxOutEnable, auxInControl);
    });
}
