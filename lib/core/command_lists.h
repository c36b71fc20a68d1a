// I2C command lists of a module memory: the power-up list of the main (or default) parameter
// block, the same layout in the preset blocks, and the calibration list in the header. The
// library caches a module's power-up and calibration lists at map reading; the family workers
// find a setting by the command that carries it.
//
// Entry in module memory: L (whole entry), 8-bit device address (0 = none, skipped when run),
// n data bytes, then the name (L - 3 - n characters, not terminated). Every entry read from a
// module is checked against the limits below before anything of it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "memory_port.h"

namespace cmdlist {

inline constexpr uint8_t kMinEntry = 3;
inline constexpr uint8_t kMaxEntry = 68;
inline constexpr uint8_t kMaxData = 60;
inline constexpr uint8_t kMaxPowerUpName = 6;
inline constexpr uint8_t kMaxCalibrationName = 10;
// A power-up list ends before the block's data area does; the calibration list before the
// header's memo text (0x1838..0x197B).
inline constexpr uint16_t kMaxPowerUpList = 1415;
inline constexpr uint16_t kMaxCalibrationList = 0x197C - 0x1838;

// Where the lists live.
inline constexpr uint16_t kCalibrationHead = 0x1834;  // power-up mode, count, length (2)
inline constexpr uint16_t kPowerUpModeOffset = 0x1834;
inline constexpr uint16_t HeadOf(uint16_t block) { return uint16_t(block + 0x10); }

// Cached entry: 72 bytes for the power-up list (name up to 6 characters), 76 for the
// calibration list (up to 10). Compared and copied as a whole by the working-mode code.
template <size_t NameBytes>
struct CmdEntry {
    uint8_t offsetHi = 0;  // module-memory offset of the entry, high byte first
    uint8_t offsetLo = 0;
    uint8_t length = 0;    // L
    uint8_t device = 0;
    uint8_t dataLength = 0;  // n
    uint8_t data[kMaxData] = {};
    char name[NameBytes] = {};

    uint16_t offset() const { return uint16_t(offsetHi << 8 | offsetLo); }
    // Module-memory offset of the first data byte.
    uint32_t dataOffset() const { return uint32_t(offset()) + 3; }
    bool named(const char* text) const { return std::strncmp(name, text, NameBytes) == 0; }
};
using PowerUpEntry = CmdEntry<kMaxPowerUpName + 1>;
using CalibrationEntry = CmdEntry<kMaxCalibrationName + 1>;
static_assert(sizeof(PowerUpEntry) == 72);
static_assert(sizeof(CalibrationEntry) == 76);

// The cached lists of one map entry. current: data as last sent to the module; permanent: as
// last stored (or at entering a volatile working mode).
struct ModuleCmdRecord {
    std::vector<PowerUpEntry> current;
    std::vector<PowerUpEntry> permanent;
    std::vector<CalibrationEntry> calibration;
};

// Checks an entry head (L, n) read at listOffset bytes into a list of listLength bytes. The
// entry must fit the list, its data the entry, its name maxName.
bool EntryHeadValid(uint8_t length, uint8_t dataLength, uint8_t maxName, uint32_t listOffset,
                    uint32_t listLength);

// Reads a list whose 4-byte head (second byte: count; bytes 2-3: length, low byte first) lies
// at headOffset and whose entries follow the head. maxList and maxName bound it. A malformed
// list gives malformedCode; a failed transfer its code; out is replaced only on success.
template <size_t NameBytes>
int16_t ReadList(MemoryPort& port, uint16_t headOffset, uint16_t maxList, int16_t malformedCode,
                 std::vector<CmdEntry<NameBytes>>& out);

extern template int16_t ReadList(MemoryPort&, uint16_t, uint16_t, int16_t, std::vector<PowerUpEntry>&);
extern template int16_t ReadList(MemoryPort&, uint16_t, uint16_t, int16_t, std::vector<CalibrationEntry>&);

// The power-up list of the parameter block at block, as the firmware would replay it.
int16_t ReadPowerUpList(MemoryPort& port, uint16_t block, std::vector<PowerUpEntry>& out);
// The calibration list of the header.
int16_t ReadCalibrationList(MemoryPort& port, std::vector<CalibrationEntry>& out);

// Device-side operations on map entry m of device dev.

// Fills the entry's ModuleCmdRecord from module memory (power-up list of the block chosen by
// the power-up mode, and with withCalibration the calibration list). Entries whose stored
// address is neither 0xAC nor 0xAE have no lists (0). A main block just read from the module
// (from offset 0) serves what lies inside it, and so does a piece of the header just read
// (header, starting at headerOffset).
int16_t ReadI2CCmdLists(int dev, int m, bool withCalibration, std::span<const uint8_t> mainBlock = {},
                        uint16_t headerOffset = 0, std::span<const uint8_t> header = {});

// Replays the module's power-up list from its memory: each command with a device goes out in
// one I2C write; a failed send gives -2100 - k.
int16_t DoI2CCmds(int dev, int m);

// Power-up mode byte (0x1834) through the header address of the entry.
int16_t GetPwrUpMode(int dev, int m, uint8_t* mode);

// For the family workers: the index of the first cached entry with the given name, or -1.
template <class Entry>
int FindEntry(const std::vector<Entry>& list, const char* name) {
    for (size_t k = 0; k < list.size(); ++k)
        if (list[k].named(name)) return int(k);
    return -1;
}

// Sends current power-up entry k of map entry m to its device (one I2C write of its n data
// bytes) after selecting the module's path. An entry without device sends nothing.
int16_t SendEntry(int dev, int m, size_t k);

}  // namespace cmdlist
