// Slotlister's printed forms: the usage text, the error trace, the supply-voltage table, the
// map entries and the timer list. Everything here prints data it is given; the device reads
// are in slotlister.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "orvex2_lib.h"

namespace slotlister {

inline constexpr int kListedInputs = 7;

// One set of supply tables, shared by the power-up listing and the controller's live listing:
// control bytes, minimum and maximum readings, scale, offset and names in cal, the actual
// readings beside it.
struct SupplyTables {
    T_KGD_VoltageRanges cal{};
    uint16_t actual[8] = {};
};

// Bit 2 of an input's control byte marks readings as signed.
void MarkSignedInputs(T_KGD_VoltageRanges& cal);

void PrintVoltageTable(std::FILE* out, const SupplyTables& t);

// A map entry as the firmware stores it (17 bytes).
inline constexpr unsigned kMapEntrySize = 17;
// A timer entry as the firmware stores it (16 bytes).
inline constexpr unsigned kTimerEntrySize = 16;

struct TimerEntry {
    uint8_t inc2, inc1;
    uint32_t val2, val1, val0;
    uint16_t moduleIndex;
};
// The controller keeps the multi-byte fields high byte first.
TimerEntry DecodeTimerEntry(const uint8_t* raw);

// The names of the set constraint bits from bit 7 down: "i.e.: A, B, C"; empty for none.
std::string ConstraintNames(uint8_t constraints);

// What one map entry line block shows besides the entry itself.
struct EntryInfo {
    int index;
    int slot;
    uint16_t formatWord;  // major in the high byte
    char moduleId[5];
};
void PrintMapEntry(std::FILE* out, const EntryInfo& info, const uint8_t* raw);

// The timer list of count entries of raw data ("<empty>" for none).
void PrintTimerList(std::FILE* out, const uint8_t* raw, unsigned count);

// Nothing for code 0; else the call site, the code and its text, then the message.
void PrintErrorTrace(std::FILE* out, int code, size_t site, const char* format, ...) ORVEX2_PRINTF_FORMAT(4, 5);

void PrintUsage(std::FILE* out);

}  // namespace slotlister
