// The hex dump: 16 bytes a line in groups of four, the line's start position in front and its
// characters behind.
#pragma once

#include <cstdint>
#include <cstdio>

namespace octaview {

// Writes count bytes as dump lines labelled from start on, pads a shorter last line so that
// its character column lines up, and flushes the stream. A count of 0 writes nothing. False
// as soon as a write to the stream failed.
bool WriteDumpLine(std::FILE* out, uint32_t start, uint32_t count, const uint8_t* bytes);

// The character a byte shows in the character column.
char DumpCharacter(uint8_t byte);

}  // namespace octaview
