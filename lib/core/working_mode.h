// Working modes of a device: 0 stay permanent (every change is stored at once), 1 volatile
// (the firmware is told; needs a firmware that keeps the mode word), 2 fast updating (the
// library alone). Modes 1 and 2 are entered from 0 only; storing makes the permanent data the
// current data, rolling back the reverse.
#pragma once

#include <cstdint>

struct FwWords;

namespace wmode {

inline constexpr uint16_t kModeWordAddress = 0xD016;
inline constexpr int kStayPermanent = 0;
inline constexpr int kVolatile = 1;
inline constexpr int kFastUpdating = 2;

struct State {
    uint16_t mode = 0;
    bool firmwareKeepsMode = false;
    uint16_t version = 0;
    uint16_t build = 0;
};

const State& Of(int dev);
uint16_t ModeOf(int dev);

// True for firmware newer than 1.05 build 419.
bool KeepsModeWord(uint16_t version, uint16_t build);

// Reads the firmware version and, where the firmware keeps one, the mode word, in one read of
// the controller's words; with words, they are handed on (the map reading needs more of them).
// Returns whether that read succeeded.
bool RefreshWorkingMode(int dev, FwWords* words = nullptr);
int16_t SetWorkingModeWord(int dev, int mode);
int16_t EnterVolatileMode(int dev, int mode);
int16_t EnterStayPermanentMode(int dev);
int16_t RollBackModules(int dev);

// What every set-worker calls after its write succeeded: in working mode 0 the change is
// stored in the module memory at once (UpdateFRAMImage for the entry), else nothing is done.
int16_t StoreIfStayPermanent(int dev, int m);

// The checks and steps of the exports (device and map checked by the caller).
int16_t SetWorkingMode(int dev, int mode);
int16_t StoreAsPermanentValues(int dev);
int16_t RollBackToPermanentValues(int dev);

// Text name of a mode for the support request ("stay permanent", "volatile", "fast updating").
const char* ModeName(int mode);

}  // namespace wmode
