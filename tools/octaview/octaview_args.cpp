/*
 * Turns the text of a command-line switch into fields of one shared Settings object. ApplySwitch
 * finds the switch's rule in a table and hands the rest of the argument to its setter, which
 * converts it with ParseNumber, MemoryDeviceFor or ParsePath and stores the result. Switches take
 * effect one at a time, so a later one can overwrite what an earlier one stored. The table is
 * matched in capitals, so the argument has to pass through UpperCase first. Errors come from an
 * unknown switch or a bad path field; the other setters report success whatever the value.
 */
#include "octaview_args.h"

#include <cctype>
#include <cstring>

namespace octaview {

namespace {

// The last row doubles as the fallback of MemoryDeviceFor, so the standard module must stay at the
// end.
constexpr MemoryDevice kMemoryDevices[] = {
    {'B', 0xA4, "primary backplane"},
    {'S', 0xA8, "secondary backplane"},
    {'L', 0xAE, "laser head"},
    {'E', 0xA2, "boot EEPROM"},
    {'M', 0xAC, "standard module"},
};

constexpr size_t kNumberTextLimit = 127;
constexpr int kPathLevels = 3;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text) {
    // The second index stops at the first, so text made of blanks only gives an empty string.
    size_t from = 0, to = text.size();
    while (from < to && IsBlank(text[from])) ++from;
    while (to > from && IsBlank(text[to - 1])) --to;
    return text.substr(from, to - from);
}

// One field of a path: blanks, then one or two hexadecimal digits. -1 when it does not begin so.
int PathField(const std::string& field) {
    size_t at = 0;
    while (at < field.size() && IsBlank(field[at])) ++at;
    if (at >= field.size() || HexDigit(field[at]) < 0) return -1;
    int value = HexDigit(field[at++]);
    // The second digit is optional and what follows is ignored: "1" gives 0x01, "12" and "123"
    // both give 0x12.
    if (at < field.size() && HexDigit(field[at]) >= 0) value = value * 16 + HexDigit(field[at]);
    return value;
}

ArgOutcome SetBinary(const std::string&, Settings& s) {
    s.binary = true;
    return {};
}

ArgOutcome SetNoWait(const std::string&, Settings& s) {
    s.wait = false;
    return {};
}

ArgOutcome SetStart(const std::string& value, Settings& s) {
    s.start = ParseNumber(value);
    return {};
}

ArgOutcome SetLength(const std::string& value, Settings& s) {
    s.length = ParseNumber(value);
    return {};
}

ArgOutcome SetDevice(const std::string& value, Settings& s) {
    s.device = &MemoryDeviceFor(value.empty() ? 'M' : value[0]);
    return {};
}

ArgOutcome SetInstance(const std::string& value, Settings& s) {
    // Only the first character counts; a value that does not begin with 0 to 7 leaves the instance
    // unchanged.
    if (!value.empty() && value[0] >= '0' && value[0] <= '7') s.instance = value[0] - '0';
    return {};
}

ArgOutcome SetPath(const std::string& value, Settings& s) {
    s.usbSource = true;
    if (value.compare(0, 6, "ACTIVE") == 0) {
        s.activePath = true;
        return {};
    }
    // Cleared so that a numeric path overrides an earlier ACTIVE.
    s.activePath = false;
    return ParsePath(value, s.path);
}

struct SwitchRule {
    const char* name;
    bool takesValue;  // the name is a prefix and the rest of the argument is its value
    ArgOutcome (*apply)(const std::string& value, Settings& s);
};

constexpr SwitchRule kSwitches[] = {
    {"-BIN", false, SetBinary},   {"-B", false, SetBinary},     {"-NOWAIT", false, SetNoWait},
    {"-ADR=", true, SetStart},    {"-LEN=", true, SetLength},   {"-DEV=", true, SetDevice},
    {"-INST=", true, SetInstance}, {"-PATH=", true, SetPath},
};

}  // namespace

const MemoryDevice& MemoryDeviceFor(char letter) {
    const char upper = char(std::toupper(static_cast<unsigned char>(letter)));
    for (const MemoryDevice& d : kMemoryDevices)
        if (d.letter == upper) return d;
    return kMemoryDevices[std::size(kMemoryDevices) - 1];
}

std::string UpperCase(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

uint32_t ParseNumber(const std::string& text) {
    std::string t = Trimmed(UpperCase(text.substr(0, kNumberTextLimit)));
    int base = 10;
    if (t.compare(0, 2, "0X") == 0) {
        t.erase(0, 2);
        base = 16;
    } else if (!t.empty() && t[0] == '$') {
        t.erase(0, 1);
        base = 16;
    } else if (!t.empty() && t.back() == 'H') {
        t.pop_back();
        base = 16;
    }
    uint64_t value = 0;
    for (char c : t) {
        const int digit = HexDigit(c);
        // The base check makes A to F end a decimal number too: "12AB" gives 12.
        if (digit < 0 || digit >= base) break;
        // For "1FH" the H is already gone and the base is 16: first 1, then 1 * 16 + 15 = 31. The
        // value fits 32 bits before each step, so the 64-bit product cannot overflow.
        value = value * uint64_t(base) + uint64_t(digit);
        if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return uint32_t(value);
}

ArgOutcome ParsePath(const std::string& value, uint8_t path[3]) {
    // Levels collect here and are copied out only at the end, so a refused field leaves the
    // caller's path unchanged.
    uint8_t read[kPathLevels] = {0, 0, 0};
    // Without a comma there are no fields at all.
    size_t from = value.find(',') == std::string::npos ? value.size() + 1 : 0;
    for (int level = 0; level < kPathLevels && from <= value.size(); ++level) {
        const size_t comma = value.find(',', from);
        const size_t end = comma == std::string::npos ? value.size() : comma;
        const int byte = PathField(value.substr(from, end - from));
        if (byte < 0) break;
        // The low digit is the channel, 0 to 4, and the high digit the address, 0 to 7: 0x74
        // passes, 0x05 and 0x80 are refused.
        if ((byte & 0x0F) > 4) return {ArgError::MuxChannel, level + 1};
        if ((byte >> 4) > 7) return {ArgError::MuxAddress, level + 1};
        read[level] = uint8_t(byte);
        // Channel 0 ends the path: "1,0,2" stores 01,00,00 and its third field is not looked at.
        if ((byte & 0x0F) == 0 || comma == std::string::npos) break;
        from = comma + 1;
    }
    std::memcpy(path, read, sizeof read);
    return {};
}

ArgOutcome ApplySwitch(const std::string& upper, Settings& s) {
    for (const SwitchRule& rule : kSwitches) {
        const size_t n = std::strlen(rule.name);
        // A switch without a value must match whole, so "-B" does not catch "-BIN" or "-BX".
        if (rule.takesValue ? upper.compare(0, n, rule.name) == 0 : upper == rule.name)
            return rule.apply(upper.substr(n), s);
    }
    return {ArgError::IllegalSwitch, 0};
}

}  // namespace octaview
