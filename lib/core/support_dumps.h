// The module-specific part of the support-request text. The core keeps a table from module
// type to dump; each family fills its rows at library start-up (RegisterFamilies, see
// startup.h) with its own readers and lines, so the core includes no family.
#pragma once

#include <cstdint>
#include <string>

#include "support_request.h"

// Code page 1252 signs of the dump lines, for string-literal concatenation.
#define CP1252_DEG "\xB0"
#define CP1252_MICRO "\xB5"
#define CP1252_PERMILLE "\x89"

namespace support {

// The dump of map entry m (in slot, of module-type byte type); decoded is option bit 12.
// Only the controller's reads and a piece that does not fit end the text with their code;
// every other family's failures stay inside its lines.
using ModuleDump = int (*)(Text& t, int dev, int m, int slot, uint8_t type, bool decoded);
void RegisterModuleDump(uint8_t type, ModuleDump dump);
// The row of type; null for types without a dump.
ModuleDump DumpOf(uint8_t type);
// 0 and nothing written for types without a dump.
int AppendModuleDump(Text& t, int dev, int m, int slot, uint8_t type, bool decoded);

// The pump's readers for the product name, the descriptor line and step 11.
inline constexpr int kPumpIdentitySize = 64;
struct PumpReaders {
    // 0 with text filled (kPumpIdentitySize bytes), else the read's code.
    int (*identity)(int dev, int m, char* text) = nullptr;
    // The operating-time block of the pump at map entry m.
    int (*operatingTime)(Text& t, int dev, int m) = nullptr;
};
void RegisterPumpReaders(PumpReaders readers);
// Both answer -9017 while the pump family has not registered its readers.
int ReadPumpIdentity(int dev, int m, char* text);
int AppendPumpOperatingTime(Text& t, int dev, int m);

// What the dumps share.
std::string ErrorText(int code);
inline double Fahrenheit(double celsius) { return celsius * 1.8 + 32; }
// A byte as a character of the text; non-printing ones as dots.
inline char Printable(uint32_t byte) { return byte >= 0x20 && byte < 0x7F ? char(byte) : '.'; }

}  // namespace support
