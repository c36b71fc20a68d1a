// Oscillator with delay (type 0x51): the oscillator's settings (modules/ckg) plus a coarse and
// fine delay and an output multiplexer per sequencer output, synchronisation to an external
// trigger, a status register, firmware version, hardware parameters and a paged firmware
// memory. Every set ends with a status read, so a setting the module refused comes back as its
// hardware error (-5101..-5116).
//
// The cached list also holds two kinds of the library's own records (device 0, never sent):
// 0x14 the requested delay of an output, 0x15 the module's delay units.
#pragma once

#include <cstdint>

#include "core/support_request.h"
#include "modules/ckg/ckg_worker.h"

namespace ckgx {

inline constexpr ckg::Codes kCodes{-5051};
inline constexpr int16_t kIllegalCombination = -5071;
inline constexpr int16_t kDelayNotFound = -5072;
inline constexpr int16_t kIllegalDelay = -5073;
inline constexpr int16_t kInitialising = -5075;
inline constexpr int16_t kBusy = -5076;
inline constexpr int16_t kPllNotLocked = -5077;
inline constexpr int16_t kFirmwareCrc = -5081;
inline constexpr int kHardwareBase = -5100;

inline constexpr int kOutputs = 8;
inline constexpr size_t kPageSize = 256;

// State-word bits.
namespace state {
inline constexpr uint16_t kInitialising = 0x01;
inline constexpr uint16_t kBusy = 0x02;
inline constexpr uint16_t kError = 0x10;
inline constexpr uint16_t kUpdating = 0x20;
inline constexpr uint16_t kWriteProtected = 0x40;
inline constexpr uint16_t kPllUnlocked = 0x80;
}  // namespace state

struct Status {
    uint16_t state = 0;
    int16_t error = 0;  // the error word
};
// The code of a pending hardware error: error word - 5100. A word that would not give a
// negative 16-bit code is reported as -5100.
int16_t HardwareCode(int16_t errorWord);

// Where the diagnostic lines go (the debugger output on Windows, stderr elsewhere).
using TraceSink = void (*)(const char* line);
void SetTraceSink(TraceSink sink);  // null: the default

// CKGX_ReadStatus: command 0x20 and its 4-byte answer. The caller has selected the path.
int16_t ReadStatus(int dev, Status* s);
// Selects the path and reads the status: the read's failure, the pending hardware error, or 0.
int16_t StatusCheck(int dev, int m);

// The workers of the exports (device, slot and type checked, arguments checked).
int16_t DecodeModuleState(int stateWord, char* text, size_t size);
int16_t GetStatusError(int dev, int m, uint16_t* stateWord, int16_t* error);
int16_t GetFreqTrigMode(int dev, int m, int* mode, uint8_t* synchronise);
int16_t SetFreqTrigMode(int dev, int m, int mode, uint8_t synchronise);
int16_t SynchronizeNow(int dev, int m);
int16_t GetBurstValues(int dev, int m, uint16_t* divider, uint8_t* preSync, uint8_t* syncMask);
int16_t SetBurstValues(int dev, int m, uint16_t divider, uint8_t preSync, uint8_t syncMask);
int16_t SetBurstLengthArray(int dev, int m, const uint32_t lengths[ckg::kBursts]);
// The plain sets (write rule of the oscillator, then the status check).
int16_t SetOutNSyncEnable(int dev, int m, const uint8_t masks[3]);
int16_t SetAuxIo(int dev, int m, uint8_t auxOut, uint8_t auxIn);
int16_t SetTriggerLevel(int dev, int m, int level);

struct OutputInfo {
    uint8_t delayed = 0;
    uint8_t forcedUndelayed = 0;
    uint8_t combination = 0;
    uint8_t masked = 0;
    double coarseNs = 0;
    uint8_t fine = 0;
};
// Fills what it finds of output i; -5072 unless both its routing and its requested delay exist.
int16_t GetSeqOutputInfos(int dev, int m, uint8_t output, OutputInfo* info);
int16_t SetSeqOutputInfos(int dev, int m, uint8_t output, uint8_t delayed, uint8_t combination, uint8_t masked,
                          double coarseNs, uint8_t fine);
int16_t GetDelayUnits(int dev, int m, double* coarseStepS, uint8_t* fineSteps);

int16_t GetTrigSyncFreq(int dev, int m, uint8_t* stable, int* frequencyHz);
int16_t GetFWVersion(int dev, int m, uint32_t* version);
int16_t GetHWParams(int dev, int m, uint16_t values[8]);

// Firmware pages (no status check; the exports add it).
int16_t ReadPage(int dev, int m, uint16_t page, uint8_t out[kPageSize]);
int16_t WritePage(int dev, int m, uint16_t page, const uint8_t data[kPageSize]);

// Preset recall's replay of the module's list (CKGX_DoI2CCmds) and its status read.
int16_t DoI2CCmds(int dev, int m);
int16_t ReadStatusOf(int dev, int m);

// The family's lines of the support request (ckgx_support.cpp), entered in the core's dump
// table by RegisterFamilies.
int AppendSupportDump(support::Text& t, int dev, int m, int slot, uint8_t type, bool decoded);

}  // namespace ckgx
