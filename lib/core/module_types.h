// Module-type codes: decoding the type abbreviation stored in a module's header, and the texts
// and abbreviations the common functions hand out.
#pragma once

#include <cstdint>

namespace modtype {

inline constexpr uint8_t kUnknown = 0xFF;
inline constexpr uint8_t kKgd = 0x40;
inline constexpr uint8_t kKgt = 0x42;
inline constexpr uint8_t kCkgx = 0x51;

// The type of a 4-character abbreviation (first matching row of the table wins); 0xFF if none.
uint8_t FromAbbreviation(const char abbr[4]);

// "unknown moduletype" for types without a text.
const char* Text(int type);
// Trimmed abbreviation; "????" for unknown types.
const char* Abbreviation(int type);

}  // namespace modtype
