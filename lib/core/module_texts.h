// Texts the common functions make of a module's header bytes and of a slot number.
#pragma once

#include <cstdint>

namespace modtext {

inline constexpr int kSerialTextSize = 13;   // 12 characters
inline constexpr int kShortTextSize = 9;     // label, release date, revision: 8 characters
inline constexpr int kMemoTextSize = 129;    // 128 characters
inline constexpr int kSupplementarySize = 36;  // header bytes 0x1810..0x1833
inline constexpr int kSlotPathTextSize = 9;  // "XX,XX,XX"

// Serial number from its 12 header bytes: white space trimmed at both ends.
void SerialText(const uint8_t raw[12], char* serial);

// Label, release date and revision from the 36 header bytes at 0x1810.
void SupplementaryTexts(const uint8_t raw[kSupplementarySize], char* label, char* releaseDate, char* revision);

// The digit tables cover the three decimal digits of slots 0..999.
inline bool SlotInPathTables(int slot) { return slot >= 0 && slot <= 999; }

// The multiplexer path of a slot (0..999) by its decimal digits, for a small ('S') or any other
// frame. -9008 for slots outside 0..999, which the digit tables do not cover.
int16_t SlotToPathBytes(int slot, char frameType, uint8_t path[3]);
// The same as "%02X,%02X,%02X".
int16_t SlotToPathText(int slot, char frameType, char* text);

}  // namespace modtext
