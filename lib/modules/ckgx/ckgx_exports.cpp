// ORVEX2_CKGX_ exports: the oscillator with delay. The settings it shares with the oscillator
// run through modules/ckg; every set ends with the module's status.
#include "ckgx_worker.h"
#include "core/error_codes.h"
#include "core/export_frame.h"
#include "orvex2_lib.h"

using ckgx::kCodes;

// ReadPage and WritePage copy exactly kPageSize bytes through page->data, so a struct of another
// size would overrun the caller's page or leave part of it unset.
static_assert(sizeof(T_CKGX_FW_PAGE) == ckgx::kPageSize);

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_DecodeAUXINSequencerCtrl(int value, char* text) {
    // Values outside one byte are pulled to its ends instead of being refused here: -1 is decoded
    // as 0, and 300 becomes 255, which still lies above the highest legal value 3 passed on.
    const int clamped = value < 0 ? 0 : value > 255 ? 255 : value;
    return ckg::DecodeAuxIn(clamped, text, kCodes(ckg::kIllegalAuxIn), 3);
}

// The texts are kept per oscillator module because they contain that module's own frequencies, so
// this decoder needs a device and slot where the AUX and state decoders do not.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_DecodeFreqTrigMode(int dev, int slot, int mode, char* text) {
    return SlotExport(dev, slot, family::CKGX, [&](int16_t m) -> int16_t {
        // The cast folds both bounds into one comparison: -1 turns into 4294967295 and is refused
        // just like 5, which keeps the index inside the five mode texts.
        if (unsigned(mode) >= ckg::kModes) return kCodes(ckg::kIllegalMode);
        return ckg::DecodeFreqTrigMode(dev, m, mode, text, kCodes(ckg::kFreqListNotFound));
    });
}

// Works on the given state word alone, without touching a device. The buffer must hold
// ORVEX2_CKGX_STATE_TEXT_SIZE characters; a longer text is cut to fit.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_DecodeModuleState(int state, char* text) {
    return ckgx::DecodeModuleState(state, text, ORVEX2_CKGX_STATE_TEXT_SIZE);
}

// The page is filled only after its checksum matched. A hardware error found by the status check
// afterwards is still returned, so a nonzero result does not prove that the page was left
// untouched.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_FWReadPage(int dev, int slot, int pageIdx, T_CKGX_FW_PAGE* page) {
    return SlotExport(dev, slot, family::CKGX, Given(page), [&](int16_t m) -> int16_t {
        const int16_t r = ckgx::ReadPage(dev, m, uint16_t(pageIdx), page->data);
        // A read error wins over the module's status, since the status is asked only after a good
        // read.
        return r ? r : ckgx::StatusCheck(dev, m);
    });
}

// Pages that share a high byte have to be written starting with low byte 0, because that write is
// the one that erases them: 0x0100 erases first, while 0x0101 only programs.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_FWWritePage(int dev, int slot, int pageIdx, const T_CKGX_FW_PAGE* page) {
    return SlotExport(dev, slot, family::CKGX, Given(page), [&](int16_t m) -> int16_t {
        const int16_t r = ckgx::WritePage(dev, m, uint16_t(pageIdx), page->data);
        return r ? r : ckgx::StatusCheck(dev, m);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetAUXIOSequencerCtrl(int dev, int slot, uint8_t* auxOutEnable,
                                                               uint8_t* auxInControl) {
    // Passing kCodes makes the shared worker report this family's numbers: with the base -5051, a
    // missing AUX entry (fault 12) comes out as -5051 - 11 = -5062.
    return SlotExport(dev, slot, family::CKGX, Given(auxOutEnable, auxInControl),
                      [&](int16_t m) -> int16_t { return ckg::GetAuxIo(dev, m, auxOutEnable, auxInControl, kCodes); });
}

// The array must have room for kBursts (8) lengths, one per output.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetBurstLengthArray(int dev, int slot, int* lengths) {
    return SlotExport(dev, slot, family::CKGX,
                      [&](int16_t m) { return ckg::GetBurstLengthArray(dev, m, lengths, kCodes); });
}

// This family has a 16-bit divider, kept in an entry with its own layout, so the call goes to the
// worker in ckgx and not to the shared one with its 8-bit divider.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetBurstValues(int dev, int slot, uint16_t* divider, uint8_t* preSync,
                                                        uint8_t* syncMask) {
    return SlotExport(dev, slot, family::CKGX, Given(divider, preSync, syncMask),
                      [&](int16_t m) -> int16_t { return ckgx::GetBurstValues(dev, m, divider, preSync, syncMask); });
}

// The coarse step is delivered in seconds, whereas the delays of GetSeqOutputInfos and
// SetSeqOutputInfos are in nanoseconds; a caller combining them has to scale by 1e9.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetDelayUnits(int dev, int slot, double* coarseStepS, uint8_t* fineSteps) {
    return SlotExport(dev, slot, family::CKGX, Given(coarseStepS, fineSteps),
                      [&](int16_t m) -> int16_t { return ckgx::GetDelayUnits(dev, m, coarseStepS, fineSteps); });
}

// The version is packed with the major number on top: 0x01020003 stands for 1.2.3, which is how
// the support request prints it.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetFWVersion(int dev, int slot, uint32_t* version) {
    return SlotExport(dev, slot, family::CKGX, Given(version),
                      [&](int16_t m) -> int16_t { return ckgx::GetFWVersion(dev, m, version); });
}

// The synchronise flag can be 1 only for modes 0 and 1; for the internal oscillators, modes 2 to
// 4, it reads 0 whatever the entry holds.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetFreqTrigMode(int dev, int slot, int* mode, uint8_t* synchronise) {
    return SlotExport(dev, slot, family::CKGX, Given(mode, synchronise),
                      [&](int16_t m) -> int16_t { return ckgx::GetFreqTrigMode(dev, m, mode, synchronise); });
}

// The array must have room for eight words; the support request shows the order: three
// temperatures, four voltages in mV and the AUX reading.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetHWParams(int dev, int slot, uint16_t* values) {
    return SlotExport(dev, slot, family::CKGX, Given(values),
                      [&](int16_t m) -> int16_t { return ckgx::GetHWParams(dev, m, values); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetOutNSyncEnable(int dev, int slot, uint8_t* outputEnable,
                                                           uint8_t* syncEnable, uint8_t* syncInversion) {
    return SlotExport(dev, slot, family::CKGX, Given(outputEnable, syncEnable, syncInversion),
                      [&](int16_t m) -> int16_t {
                          // The shared worker exchanges the three masks as one array in the order
                          // output enable, sync enable, sync inversion. SetOutNSyncEnable packs
                          // them in the same order, and the two must stay alike.
                          uint8_t masks[3];
                          const int16_t r = ckg::GetOutNSyncEnable(dev, m, masks, kCodes);
                          *outputEnable = masks[0];
                          *syncEnable = masks[1];
                          *syncInversion = masks[2];
                          return r;
                      });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetSeqOutputInfos(int dev, int slot, uint8_t output, uint8_t* delayed,
                                                           uint8_t* forcedUndelayed, uint8_t* combination,
                                                           uint8_t* masked, double* coarseDelayNs,
                                                           uint8_t* fineDelay) {
    return SlotExport(
        dev, slot, family::CKGX, Given(delayed, forcedUndelayed, combination, masked, coarseDelayNs, fineDelay),
        [&](int16_t m) -> int16_t {
            // The record starts with the caller's own values, so whatever the worker does not find
            // is written back unchanged. An output with a routing entry but no requested delay
            // updates the first four values, keeps coarse and fine delay, and returns an error.
            ckgx::OutputInfo info{*delayed, *forcedUndelayed, *combination, *masked, *coarseDelayNs, *fineDelay};
            const int16_t r = ckgx::GetSeqOutputInfos(dev, m, output, &info);
            *delayed = info.delayed;
            *forcedUndelayed = info.forcedUndelayed;
            *combination = info.combination;
            *masked = info.masked;
            *coarseDelayNs = info.coarseNs;
            *fineDelay = info.fine;
            return r;
        });
}

// Asks the module itself and not the cache. The error is already converted to a library code, and
// it is 0 unless the state word has the error bit set.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetStatusError(int dev, int slot, uint16_t* state, int16_t* error) {
    return SlotExport(dev, slot, family::CKGX, Given(state, error),
                      [&](int16_t m) -> int16_t { return ckgx::GetStatusError(dev, m, state, error); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetTrigSyncFreq(int dev, int slot, uint8_t* stable, int* frequencyHz) {
    return SlotExport(dev, slot, family::CKGX, Given(stable, frequencyHz),
                      [&](int16_t m) -> int16_t { return ckgx::GetTrigSyncFreq(dev, m, stable, frequencyHz); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetTriggerRange(int dev, int slot, int* lowestMv, int* highestMv) {
    return SlotExport(dev, slot, family::CKGX,
                      [&](int16_t m) { return ckg::GetTriggerRange(dev, m, lowestMv, highestMv); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetTriggerLevel(int dev, int slot, int* levelMv) {
    // In this family the trigger DAC is looked for at 0x1A only, while the shared key also accepts
    // 0x18. The -1 means that no command byte is compared, because DAC entries have none.
    static constexpr ckg::EntryKey kDac{ckg::kDacHigh, -1, 2};
    return SlotExport(dev, slot, family::CKGX,
                      [&](int16_t m) { return ckg::GetTriggerLevel(dev, m, levelMv, kDac, kCodes); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SetAUXIOSequencerCtrl(int dev, int slot, uint8_t auxOutEnable,
                                                               uint8_t auxInControl) {
    return SlotExport(dev, slot, family::CKGX, [&](int16_t m) -> int16_t {
        // Both values are checked before the worker runs, so an illegal pair sends nothing, not
        // even the half that was legal.
        if (auxOutEnable > 1) return kCodes(ckg::kIllegalAuxOut);
        // 3 is legal and means that the AUX input is disabled; the worker sends the same value for
        // a while when it holds the sequencer.
        if (auxInControl > 3) return kCodes(ckg::kIllegalAuxIn);
        return ckgx::SetAuxIo(dev, m, auxOutEnable, auxInControl);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SetBurstLengthArray(int dev, int slot, const int* lengths) {
    return SlotExport(dev, slot, family::CKGX, Given(lengths), [&](int16_t m) -> int16_t {
        uint32_t checked[ckg::kBursts];
        for (int i = 0; i < ckg::kBursts; ++i) {
            // The cast makes negative lengths fail the upper limit as well: -1 becomes 0xFFFFFFFF,
            // far above the 24-bit maximum 0xFFFFFF that a group can carry.
            checked[i] = uint32_t(lengths[i]);
            if (checked[i] > ckg::kMaxBurstLength) return kCodes(ckg::kIllegalBurstLength);
        }
        // Reached only once the whole array has passed, so a bad length for the last output leaves
        // the module as it was.
        return ckgx::SetBurstLengthArray(dev, m, checked);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SetBurstValues(int dev, int slot, uint16_t divider, uint8_t preSync,
                                                        uint8_t syncMask) {
    return SlotExport(dev, slot, family::CKGX, [&](int16_t m) -> int16_t {
        // The entry stores the divider minus one, so 0 would wrap to 65535 and has to be stopped
        // here.
        if (divider == 0) return kCodes(ckg::kIllegalDivider);
        // The pre-sync count must stay below the divider: a divider of 5 takes 0 to 4, and a
        // divider of 1 takes only 0.
        if (divider <= preSync) return kCodes(ckg::kIllegalPreSync);
        return ckgx::SetBurstValues(dev, m, divider, preSync, syncMask);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SetFreqTrigMode(int dev, int slot, int mode, uint8_t synchronise) {
    return SlotExport(dev, slot, family::CKGX, [&](int16_t m) -> int16_t {
        // Same single comparison as in the decoder: negative modes become huge and are refused
        // together with those above 4.
        if (unsigned(mode) >= ckg::kModes) return kCodes(ckg::kIllegalMode);
        return ckgx::SetFreqTrigMode(dev, m, mode, synchronise);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SetOutNSyncEnable(int dev, int slot, uint8_t outputEnable,
                                                           uint8_t syncEnable, uint8_t syncInversion) {
    return SlotExport(dev, slot, family::CKGX, [&](int16_t m) {
        const uint8_t masks[3] = {outputEnable, syncEnable, syncInversion};
        return ckgx::SetOutNSyncEnable(dev, m, masks);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SetSeqOutputInfos(int dev, int slot, uint8_t output, uint8_t delayed,
                                                           uint8_t combination, uint8_t masked, double coarseDelayNs,
                                                           uint8_t fineDelay) {
    return SlotExport(dev, slot, family::CKGX, [&](int16_t m) -> int16_t {
        // Zero cannot be used because the routing entry shows by its nonzero bytes whether an
        // output is delayed. With a combination of 0 both bytes would be 0, and a delayed output
        // would read back as undelayed.
        if (combination == 0) return ckgx::kIllegalCombination;
        // The output number is not checked here; the worker refuses one that has no entries in the
        // list or lies beyond kOutputs.
        return ckgx::SetSeqOutputInfos(dev, m, output, delayed, combination, masked, coarseDelayNs, fineDelay);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SetTriggerLevel(int dev, int slot, int levelMv) {
    return SlotExport(dev, slot, family::CKGX, [&](int16_t m) { return ckgx::SetTriggerLevel(dev, m, levelMv); });
}

// Takes no new setting, yet causes far more traffic than one command: once the sequencer is idle,
// the worker reads the delay units again and sends the cached sequencer settings anew.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SynchronizeNow(int dev, int slot) {
    return SlotExport(dev, slot, family::CKGX, [&](int16_t m) { return ckgx::SynchronizeNow(dev, m); });
}
