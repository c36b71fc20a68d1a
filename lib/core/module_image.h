// Layout of a module memory (8 KB; also the module-data file, offset for offset), the
// library's working image of a module's main parameter block with its shadow, the store of
// changed runs, block CRCs and copies, the write probe and the module-data upload.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "command_lists.h"
#include "memory_port.h"

namespace image {

// Parameter blocks and their fields (offsets from a block's start).
inline constexpr uint16_t kMainBlock = 0x0000;
inline constexpr uint16_t kBackupBlock = 0x0600;
inline constexpr uint16_t kPreset1Block = 0x0C00;
inline constexpr uint16_t kPreset2Block = 0x1200;
inline constexpr uint16_t kDefaultBlock = 0x1A00;
inline constexpr uint16_t kBlockSize = 0x05DE;
inline constexpr uint16_t kValidFlag = 0x000F;
inline constexpr uint16_t kListHead = 0x0010;
inline constexpr uint16_t kComment = 0x059C;
inline constexpr uint16_t kCommentSize = 64;
inline constexpr uint16_t kBlockCrc = 0x05DC;
inline constexpr uint16_t kBackupDistance = kBackupBlock - kMainBlock;

// Header.
inline constexpr uint16_t kHeaderMarker = 0x1800;
inline constexpr uint16_t kFormatVersion = 0x1804;
inline constexpr uint16_t kTypeAbbreviation = 0x1808;
inline constexpr uint16_t kUptimeFlag = 0x180F;
inline constexpr uint16_t kLabel = 0x1810;
inline constexpr uint16_t kSerialNumber = 0x1818;
inline constexpr uint16_t kSerialSize = 12;
inline constexpr uint16_t kPowerUpMode = 0x1834;
inline constexpr uint16_t kMemo = 0x197C;
inline constexpr uint16_t kMemoSize = 128;

// Uptime counters of a module (main timer block) and of a backplane.
inline constexpr uint16_t kModuleUptime = 0x05F0;
inline constexpr uint16_t kBackplaneUptime = 0x17F0;
// The 16 bytes the module-data upload keeps from the module, and their back-up copy.
inline constexpr uint16_t kKeptUptimeSize = 16;
inline constexpr uint16_t kKeptUptimeBackup = 0x0BF0;

inline constexpr uint8_t kBlockMarker[4] = {0xFF, 0x00, 0xAA, 0x55};

// The working copy of the main parameter block and the shadow: what the module memory is known
// to hold. Commands whose data lie outside 0x000..0x5DB are not part of it. A byte is unsure
// when a write of its run failed: the memory may or may not have taken it (a write whose
// acknowledge got lost), so the next store writes it again whatever the shadow says.
struct WorkingImage {
    std::array<uint8_t, kBlockSize> work{};
    std::array<uint8_t, kBlockSize> shadow{};
    std::array<bool, kBlockSize> unsure{};
};

// A run of changed bytes to write: at most 62 bytes (the memory's write frame), ending on a
// changed byte.
struct Run {
    uint16_t offset;
    uint16_t length;
};

// The runs in which work differs from shadow or is unsure, in order.
std::vector<Run> ChangedRuns(const WorkingImage& img);

// True when a command's data lie inside the working image (0x000..0x5DB).
bool InImage(const cmdlist::PowerUpEntry& e);

// Copies the current data of command e into the working image when they lie inside it.
void ApplyCommand(WorkingImage& img, const cmdlist::PowerUpEntry& e);

// Copies the current data of every command whose data differ from its permanent data into the
// working image. Commands whose data would lie outside the image are left out; those of the
// main block among them (data reaching the CRC) are counted in *outside. Returns true when the
// image changed.
bool ApplyCommands(WorkingImage& img, const std::vector<cmdlist::PowerUpEntry>& current,
                   const std::vector<cmdlist::PowerUpEntry>& permanent, unsigned* outside);

// Recomputes the block CRC (bytes 0..0x5DB, start 0xFFFF) into 0x5DC, high byte first.
void SealBlock(uint8_t* block);

// Reads the module-data file: exactly 8192 bytes or -2301 (open), -2302 (length), -2303 (read).
int16_t ReadModuleDataFile(const char* fileName, std::array<uint8_t, kModuleMemorySize>& data);

// Device operations (map entry m of device dev).

// Stores the changed settings of entry m (or of every entry for m = -1) into module memory:
// the changed runs of the main block and the same runs in the back-up block. Only what was
// written moves into the shadow and the permanent data. Returns the first failure; a main-block
// command whose data reach the CRC is not stored and gives -2010. Commands of the default
// block (a module whose power-up mode is not 0) are not stored: the module powers up with its
// defaults whatever the store does, so a set on it lasts until the next power-up.
int16_t UpdateFRAMImage(int dev, int m);

// CRC-16 over length bytes of memory from offset; with write the CRC is written behind them,
// else it must come out 0 (-2022).
int16_t BlockCRC(int dev, uint8_t address8, uint16_t offset, uint16_t start, uint16_t length, bool write);
// Copies length bytes within the memory and checks the copy's CRC.
int16_t CopyFRAMBlock(int dev, uint8_t address8, uint16_t source, uint16_t target, uint16_t start,
                      uint16_t length);
// Write probe at the header marker; a memory that refuses writes is reported as not writable.
int16_t IsWritableModuleFRAM(int dev, int m, bool* writable);
// Uploads an 8192-byte module-data file after checking type and serial against the module.
int16_t UpdateModuleDataFromFile(int dev, int m, const char* fileName);
// Format version word (0x1804, high byte first).
int16_t ReadFormatVersionWord(int dev, int m, uint16_t* version);

}  // namespace image
