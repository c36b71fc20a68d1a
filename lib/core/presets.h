// Presets: copies of a module's command list in its preset blocks, with a valid flag and a
// comment. Saving copies the main block's list into a preset; recalling copies it back and
// replays it.
#pragma once

#include <cstdint>

namespace preset {

// Block numbers: -1 default block, 0 main block, 1 and 2 the presets.
uint16_t BlockOffset(int block);

// Copies the list of block s (-1..2) over that of block t (0..2); both lists must have the same
// count and length (-2020). Rewrites the target's CRC, and for the main block its back-up.
int16_t CopyPresetBlock(int dev, int m, int s, int t);
// Writes the 64-byte comment of block b (0..2): the first 64 characters, zero-padded.
int16_t WritePresetComment(int dev, int m, int b, const char* text);
// Valid flag and comment (at least 65 bytes) of block b (-1..2).
int16_t GetModulePresetInfo(int dev, int m, int b, uint8_t* valid, char* comment);

int16_t SaveAsPreset(int dev, int m, int presetIdx, const char* comment);
int16_t RecallPreset(int dev, int m, int presetIdx);

// A family whose modules need their own replay (the oscillator with delay) registers it here:
// the status read before the copy (result not used) and the replay instead of DoI2CCmds.
struct ReplayHooks {
    int16_t (*readStatus)(int dev, int m) = nullptr;
    int16_t (*replay)(int dev, int m) = nullptr;
};
void SetReplayHooks(uint8_t moduleType, ReplayHooks hooks);

}  // namespace preset
