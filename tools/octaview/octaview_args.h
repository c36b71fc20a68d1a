// Octaview's command line: its settings, the switch table, numbers and multiplexer paths.
#pragma once

#include <cstdint>
#include <string>

namespace octaview {

// A memory device of -DEV=: its I2C address and the text the dumping line shows.
struct MemoryDevice {
    char letter;
    uint8_t address;
    const char* kind;
};

// The device -DEV= names by its first character (case ignored); anything else is the
// standard module memory.
const MemoryDevice& MemoryDeviceFor(char letter);

struct Settings {
    bool binary = false;
    bool wait = true;
    uint32_t start = 0;
    uint32_t length = 8192;
    const MemoryDevice* device = &MemoryDeviceFor('M');
    int instance = 0;
    uint8_t path[3] = {0, 0, 0};
    bool activePath = false;
    bool usbSource = false;
};

// Number of -ADR= and -LEN=: at most 127 characters, blanks cut at both ends, "0X" or "$" in
// front or "H" behind for hexadecimal, else decimal. Text that does not begin with a digit
// gives 0; a value beyond 32 bits gives 0xFFFFFFFF, which every range check refuses.
uint32_t ParseNumber(const std::string& text);

// Outcome of a path value or a switch; field counts from 1.
enum class ArgError { None, IllegalSwitch, MuxChannel, MuxAddress };
struct ArgOutcome {
    ArgError error = ArgError::None;
    int field = 0;
};

// Path value of -PATH= (other than ACTIVE), read into path; levels not read stay 00. Fields
// beyond the third are not read: the path has three levels.
ArgOutcome ParsePath(const std::string& value, uint8_t path[3]);

// Applies one switch argument, already upper-cased.
ArgOutcome ApplySwitch(const std::string& upper, Settings& s);

std::string UpperCase(std::string text);

}  // namespace octaview
