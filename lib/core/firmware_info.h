// Firmware version, build number and the last-error record of the controller firmware.
#pragma once

#include <cstdint>

// Controller-memory addresses (words high byte first).
inline constexpr uint16_t kFwVersionAddress = 0xD000;
inline constexpr uint16_t kFwLastErrorPointerAddress = 0xD002;
inline constexpr uint16_t kFwBuildAddress = 0xD014;

// The last-error record as the controller keeps it.
inline constexpr int kFwErrorRecordSize = 64;
inline constexpr int kFwErrorPhaseOffset = 0x00;
inline constexpr int kFwErrorLocationOffset = 0x02;
inline constexpr int kFwErrorCodeOffset = 0x04;
inline constexpr int kFwErrorConditionOffset = 0x06;
inline constexpr int kFwErrorConditionSize = 55;
inline constexpr int kFwErrorPathOffset = 0x3D;

// "255.255.65535" and its terminating zero.
inline constexpr int kFwVersionTextSize = 14;
// Longest phase name and its terminating zero.
inline constexpr int kPhaseNameSize = 24;

// Version word (major high byte, minor low byte) and build number of the firmware.
int16_t GetFwVersion(int dev, uint16_t* version, uint16_t* build);

// The controller's words from the version word up to the working-mode word, read in one
// transfer, for an operation that needs several of them.
struct FwWords {
    static constexpr uint16_t kFirst = kFwVersionAddress;
    static constexpr uint16_t kEnd = 0xD018;  // behind the working-mode word
    uint8_t raw[kEnd - kFirst] = {};
    // The word at a controller-memory address from kFirst to kEnd - 2.
    uint16_t at(uint16_t address) const;
};
int16_t ReadFwWords(int dev, FwWords* words);
// GetFwVersion with the words taken from words (older firmware still reads its descriptor).
int16_t GetFwVersionFrom(int dev, const FwWords& words, uint16_t* version, uint16_t* build);

// Reads the 64-byte last-error record into record (its three words converted to host order
// in place) and the slot of the module it names. Outputs stay untouched on failure.
int16_t GetLastFwError(int dev, uint8_t record[kFwErrorRecordSize], uint16_t* slot);

// The fields of a record GetLastFwError read, as the library hands them out: its code, phase
// and location words, the slot, and the condition text (cut to kFwErrorConditionSize - 1
// characters when it fills its field). Null outputs are skipped.
void DecodeLastFwError(const uint8_t record[kFwErrorRecordSize], uint16_t recordSlot, int* code, int* phase,
                       int* location, int* slot, char* condition);

// Name of a start-up phase (kPhaseNameSize bytes): 0 for a known phase, else -1006 with
// "unknown phase!".
int16_t DecodeErrPhaseName(int phase, char* text);

// Build number of old firmware from its descriptor text: the decimal digits from the sixth
// character on, in 16-bit arithmetic; 0 for a text of 5 characters or less.
uint16_t BuildFromDescriptorText(const char* text);

// "major.minor.build" into kFwVersionTextSize bytes; the build prints unsigned so the text
// always fits.
void FormatFwVersionText(char* text, uint16_t version, uint16_t build);
