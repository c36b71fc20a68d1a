// Wrappers of the two oscillator families: CKG (module type 0x50) and CKGX (0x51, the variant
// with output delays). The frames use the CKG wrappers of the shared operations for both
// variants: each asks for the slot's module type first and calls the export of the variant.
// The operations of one variant refuse a module of the other (kNoCkgxFunction,
// kNoCkgFunction) without a call.
#pragma once

#include "orvex2_wrappers.h"

// Shared operations: X(operation, (parameters), (arguments)), the same for both exports.
#define ORVEX2_CKG_DISPATCH_WRAPPERS(X)                                                                     \
    X(DecodeFreqTrigMode, (int dev, int slot, int mode, QString& text), (dev, slot, mode, Text1(text)))     \
    X(GetTriggerRange, (int dev, int slot, int& lowestMv, int& highestMv), (dev, slot, &lowestMv, &highestMv)) \
    X(GetTriggerLevel, (int dev, int slot, int& levelMv), (dev, slot, &levelMv))                            \
    X(SetTriggerLevel, (int dev, int slot, int levelMv), (dev, slot, levelMv))                              \
    X(GetBurstLengthArray, (int dev, int slot, int (&lengths)[ORVEX2_CKG_BURSTS]), (dev, slot, &lengths[0])) \
    X(SetBurstLengthArray, (int dev, int slot, const int (&lengths)[ORVEX2_CKG_BURSTS]), (dev, slot, &lengths[0])) \
    /* Masks: bit i - 1 belongs to burst i. */                                                             \
    X(GetOutNSyncEnable, (int dev, int slot, uint8_t& outputMask, uint8_t& syncMask, bool& syncInversion),  \
      (dev, slot, &outputMask, &syncMask, BoolOut(syncInversion)))                                          \
    X(SetOutNSyncEnable, (int dev, int slot, uint8_t outputMask, uint8_t syncMask, bool syncInversion),     \
      (dev, slot, outputMask, syncMask, Byte(syncInversion)))                                               \
    /* The decoders take no device; the value is limited to a byte first. */                               \
    X(DecodeAUXINSequencerCtrl, (int dev, int slot, int value, QString& text),                              \
      (std::clamp(value, 0, 255), Text1(text)))                                                             \
    X(GetAUXIOSequencerCtrl, (int dev, int slot, bool& auxOutEnable, uint8_t& auxInControl),                \
      (dev, slot, BoolOut(auxOutEnable), &auxInControl))                                                    \
    X(SetAUXIOSequencerCtrl, (int dev, int slot, bool auxOutEnable, uint8_t auxInControl),                  \
      (dev, slot, Byte(auxOutEnable), auxInControl))

// Operations of the plain oscillator only.
#define ORVEX2_CKG_ONLY_WRAPPERS(X)                                                                         \
    X(ORVEX2_CKG_GetFreqTrigMode, slot, (int dev, int slot, int& mode), (dev, slot, &mode))                 \
    X(ORVEX2_CKG_SetFreqTrigMode, slot, (int dev, int slot, int mode), (dev, slot, mode))

// Operations of the delay variant only.
#define ORVEX2_CKGX_ONLY_WRAPPERS(X)                                                                        \
    X(ORVEX2_CKGX_GetFreqTrigMode, slot, (int dev, int slot, int& mode, bool& synchronise),                 \
      (dev, slot, &mode, BoolOut(synchronise)))                                                             \
    X(ORVEX2_CKGX_SetFreqTrigMode, slot, (int dev, int slot, int mode, bool synchronise),                   \
      (dev, slot, mode, Byte(synchronise)))                                                                 \
    X(ORVEX2_CKGX_SynchronizeNow, slot, (int dev, int slot), (dev, slot))                                   \
    /* The error word comes back sign-extended. */                                                         \
    X(ORVEX2_CKGX_GetStatusError, slot, (int dev, int slot, uint16_t& state, int& error),                   \
      (dev, slot, &state, Int16Out(error)))                                                                 \
    X(ORVEX2_CKGX_GetTrigSyncFreq, slot, (int dev, int slot, bool& stable, int& frequencyHz),               \
      (dev, slot, BoolOut(stable), &frequencyHz))                                                           \
    X(ORVEX2_CKGX_GetDelayUnits, slot, (int dev, int slot, double& coarseStepS, uint8_t& fineSteps),        \
      (dev, slot, &coarseStepS, &fineSteps))                                                                \
    X(ORVEX2_CKGX_GetFWVersion, slot, (int dev, int slot, uint32_t& version), (dev, slot, &version))

// The delay variant's firmware pages: no type test.
#define ORVEX2_CKGX_WRAPPERS(X)                                                                             \
    X(ORVEX2_CKGX_FWReadPage, slot, (int dev, int slot, uint16_t pageIdx, T_CKGX_FW_PAGE& page),            \
      (dev, slot, pageIdx, &page))                                                                          \
    X(ORVEX2_CKGX_FWWritePage, slot, (int dev, int slot, uint16_t pageIdx, const T_CKGX_FW_PAGE& page),     \
      (dev, slot, pageIdx, &page))

#define ORVEX2_CKGX_INTERNAL_WRAPPERS(X) \
    X(ORVEX2_CKGX_Calibrate, slot, (int dev, int slot, uint8_t parameter), (dev, slot, parameter))

#define ORVEX2_DECLARE_CKG_DISPATCH(op, params, args) int ORVEX2_CKG_##op params;

namespace Orvex2_ImportUnit {
ORVEX2_CKG_DISPATCH_WRAPPERS(ORVEX2_DECLARE_CKG_DISPATCH)
ORVEX2_CKG_ONLY_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
ORVEX2_CKGX_ONLY_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
ORVEX2_CKGX_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
ORVEX2_CKGX_INTERNAL_WRAPPERS(ORVEX2_DECLARE_WRAPPER)

// The divider is 8-bit on the plain oscillator and 16-bit on the delay variant: it is read
// widened, and a divider outside 1..255 is refused for the plain one (kIllegalCkgDivider).
int ORVEX2_CKG_GetBurstValues(int dev, int slot, uint16_t& divider, uint8_t& preSync, uint8_t& syncMask);
int ORVEX2_CKG_SetBurstValues(int dev, int slot, uint16_t divider, uint8_t preSync, uint8_t syncMask);

// Sequencer outputs are numbered 1..8 here and 0..7 at the library; another number gives
// kIllegalParameter (for the read before the module type is asked). The fine delay is limited
// to 0..255.
int ORVEX2_CKGX_GetSeqOutputInfos(int dev, int slot, uint8_t output, bool& delayed, bool& forcedUndelayed,
                                  uint8_t& combination, bool& masked, double& coarseDelayNs, uint8_t& fineDelay);
int ORVEX2_CKGX_SetSeqOutputInfos(int dev, int slot, int output, bool delayed, uint8_t combination, bool masked,
                                  double coarseDelayNs, int fineDelay);
}  // namespace Orvex2_ImportUnit
