// Multiplexer paths and slot numbers. A path is 3 bytes, level 1 first; a byte names a
// multiplexer (number n = (b >> 4) & 7 at I2C address 0xE0 + 2n) and its channel (b & 0x0F,
// 1..4; 0 = the multiplexer without a channel); a 0 byte ends the path.
#pragma once

#include <cstdint>

inline constexpr int kPathLength = 3;

// 8-bit I2C address of the multiplexer a path byte names.
constexpr uint8_t MuxAddressOf(uint8_t pathByte) { return static_cast<uint8_t>(0xE0 + 2 * ((pathByte >> 4) & 7)); }

// Decimal slot number of a path. A path from a well-formed map gives 0..989; channel bits
// above 4 (possible in a damaged map) give up to 1322, so callers bound the result before
// using it as an index.
// Takes note of a path of the device's module map: its multiplexers are present, and each one
// below the first level hangs behind the channel the path names above it.
void NoteMapPath(int dev, const uint8_t path[kPathLength]);

int16_t PathToSlotId(const uint8_t path[kPathLength]);

// Selects the path on device dev: closes the multiplexers that would put another module on
// the bus and opens one channel per level. Answers from the per-device cache when the path is
// already selected. 0, or -3007 when a selecting write failed (the cache is then dropped, so
// a retry sends the selection again).
int16_t SetPath(int dev, const uint8_t path[kPathLength]);

// True when every multiplexer the path names (up to its end: a 0 byte or a multiplexer
// without channel) occurs in the device's module map. The selection passes over any other
// multiplexer, so a path naming one would leave whatever was selected before on the bus.
bool PathIsReachable(int dev, const uint8_t path[kPathLength]);

// Reads the selected path from the multiplexers' control registers and stores it as the
// device's current path. A multiplexer that does not answer counts as closed; one that the
// map shows behind channels read closed is not asked. Always 0.
int16_t GetActivePath(int dev, uint8_t path[kPathLength]);

// Probes the frame: 'L' when the multiplexer at 0xE4 answers, 'S' when it does not but 0xE0
// does. When neither answers the device is not answering: the stored type is kept and the
// read error (-3006) is returned; else 0.
int16_t DetectFrameType(int dev);
