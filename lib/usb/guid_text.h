// Parses a GUID written as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (the build setting's form).
#pragma once

#include <cstdint>

// Turns the text into sixteen bytes first and fills the GUID only after every check has passed, so
// a false result leaves the caller's object untouched.
template <class Guid>
bool ParseGuidText(const char* text, Guid* guid) {
    // Positions of the 16 bytes' first digits after the opening brace.
    static constexpr int kBytePos[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Makes sure that 38 characters exist before fixed positions are read; a shorter text ends
    // here without a read past its terminator.
    for (int i = 0; i < 38; ++i)
        if (text[i] == '\0') return false;
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
        text[37] != '}' || text[38] != '\0')
        return false;
    uint8_t b[16];
    for (int i = 0; i < 16; ++i) {
        int hi = hex(text[kBytePos[i]]), lo = hex(text[kBytePos[i] + 1]);
        if (hi < 0 || lo < 0) return false;
        b[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    // The text has the high byte first: "12345678" gives the bytes 12 34 56 78 and Data1
    // 0x12345678 on any host.
    guid->Data1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    guid->Data2 = static_cast<uint16_t>(b[4] << 8 | b[5]);
    guid->Data3 = static_cast<uint16_t>(b[6] << 8 | b[7]);
    for (int i = 0; i < 8; ++i) guid->Data4[i] = b[8 + i];
    return true;
}
