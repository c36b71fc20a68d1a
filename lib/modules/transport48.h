// The command transport of the supercontinuum modules at I2C address 0x48 (the pump AGX and
// the wavelength selector BPX): command bytes written, a fixed-length answer read back, values
// high byte first. Both families also take firmware in the same 64-byte frames, find their
// partner module in a neighbouring slot the same way, and send cached commands the same way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/module_map.h"
#include "modules/family_write.h"

namespace t48 {

inline constexpr uint8_t kAddress = 0x48;
// Written before every pump command without answer, so a stray write cannot switch the pump.
inline constexpr uint8_t kGuardWord[2] = {0xA5, 0x5A};

// State word bits both modules share.
inline constexpr uint16_t kBusy = 0x02;
inline constexpr uint16_t kErrorPending = 0x10;

// Selects the module's path, writes cmd to 0x48 and, when answer is not empty, reads the
// answer. The first failing step's code; answer is filled only on success.
int16_t Command(int dev, const map::Module& mod, std::span<const uint8_t> cmd, std::span<uint8_t> answer = {});
// The same for a command without answer behind the guard word (its own write).
int16_t Guarded(int dev, const map::Module& mod, std::span<const uint8_t> cmd);

// The first cached power-up entry addressed to 0x48 that carries command cmd and at least
// minData data bytes (the command byte included); -1 when there is none.
int FindCommand(const map::Module& mod, uint8_t cmd, uint8_t minData);
// The same in the calibration list.
int FindCalibrationCommand(const map::Module& mod, uint8_t cmd, uint8_t minData);

// Sends power-up entry k with data (exactly its data bytes), also when they equal the cached
// ones, guarded or not; the cache takes them once the device accepted them. Failures count as
// the set's, and a failed set sends the earlier bytes back (family_write.h). Used for the
// commands that the module must see again on every set.
int16_t SendAlways(family_write::WriteSet& set, size_t k, std::span<const uint8_t> data, bool guarded);

// The slot (0..999) of map entry m in the device's primary slot table, or -1.
int SlotOf(int dev, int m);
// The partner of map entry m in a neighbouring slot: the first candidate slot whose module has
// the given type. False when there is none; else *slot and *idx are set.
bool FindPartner(int dev, int m, uint8_t type, int16_t* slot, int16_t* idx);
// The candidate slots of a module in slot (pure, for tests): multiples of 100 look at the
// hundreds, multiples of 10 at the tens of the same hundred, others at the units of the same ten.
// Slots above 999 and the slot itself are left out.
std::vector<int> PartnerCandidates(int slot);

// One bit of a state word and its name; whenClear: the name stands for the bit being clear.
struct StateBit {
    uint16_t mask;
    const char* name;
    bool whenClear = false;
};
// The names that apply joined by ", ", then "unknown state 0x.." for set bits of no name;
// "OK" when nothing applies.
std::string StateText(int state, std::span<const StateBit> bits);

// ---- firmware ----------------------------------------------------------------------------

inline constexpr size_t kFrameSize = 64;
inline constexpr size_t kFrameData = 58;
inline constexpr uint8_t kFrameMark = 0x11;
inline constexpr long kMaxFirmwareFile = 0x40000;
inline constexpr uint32_t kHeadPauseMs = 1000;
inline constexpr uint32_t kPollMs = 15;
inline constexpr uint64_t kFrameTimeoutMs = 3000;

// Number of data frames for a file of size bytes.
inline uint16_t FrameCount(size_t size) { return uint16_t((size + kFrameData - 1) / kFrameData); }
// Frame k (0 = head frame) of the file; the bytes behind the data are 0.
void BuildFrame(uint16_t k, std::span<const uint8_t> file, uint8_t frame[kFrameSize]);

// What tells the two modules' updates apart.
struct FirmwareCodes {
    int16_t fileOpen;
    int16_t fileRead;
    int16_t updateFailed;
    uint8_t statusCommand;
    int16_t (*headError)(uint16_t errorWord);   // error pending after the head frame
    int16_t (*frameError)(uint16_t errorWord);  // error pending after a data frame
};

// Reads the file, then sends the head frame and every data frame, waiting after each until
// the module is no longer busy (clock.h, so tests run on a virtual clock).
int16_t UpdateFirmware(int dev, const map::Module& mod, const char* fileName, const FirmwareCodes& codes);

}  // namespace t48
