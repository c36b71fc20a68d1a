/*
 * Keeps one state per device and decides whether changes are stored at once or held back.
 * RefreshWorkingMode has to run first, because the setters rely on the firmwareKeepsMode flag it
 * fills in. Leaving mode 0 copies the current commands to the permanent ones, and RollBackModules
 * later writes that copy back to the modules. Storing goes the other way, through
 * image::UpdateFRAMImage.
 */
#include "working_mode.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "firmware_info.h"
#include "module_codes.h"
#include "module_image.h"
#include "module_map.h"
#include "vendor_requests.h"

namespace wmode {

namespace {
std::array<State, 8> gStates;
}

// at() throws std::out_of_range for a device number outside 0 to 7; a negative one becomes a huge
// index and throws too.
const State& Of(int dev) { return gStates.at(size_t(dev)); }
uint16_t ModeOf(int dev) { return Of(dev).mode; }

// Build counts only within version 0x0105: build 419 gives false, 420 gives true, and 0x0106 gives
// true with any build.
bool KeepsModeWord(uint16_t version, uint16_t build) {
    return version > 0x0105 || (version == 0x0105 && build > 419);
}

bool RefreshWorkingMode(int dev, FwWords* words) {
    State& st = gStates.at(size_t(dev));
    // Cleared before the read, so a failed read leaves mode 0 and not the mode of an earlier call.
    st.mode = 0;
    st.firmwareKeepsMode = false;
    // Version, build and mode word in one read.
    FwWords read;
    if (!words) words = &read;
    if (ReadFwWords(dev, words) != 0) return false;
    if (GetFwVersionFrom(dev, *words, &st.version, &st.build) != 0) return true;
    if (!KeepsModeWord(st.version, st.build)) return true;
    st.firmwareKeepsMode = true;
    st.mode = words->at(kModeWordAddress);
    return true;
}

int16_t SetWorkingModeWord(int dev, int mode) {
    State& st = gStates.at(size_t(dev));
    if (mode < 0 || mode > 2 || (mode == kVolatile && !st.firmwareKeepsMode)) return err::kFwWrongWorkingMode;
    int16_t r = 0;
    if (st.firmwareKeepsMode) {
        const uint8_t b[2] = {0, uint8_t(mode)};
        r = VReqWriteFwMem(dev, kModeWordAddress, b, sizeof b);
    }
    // The cached mode changes even when the write failed; EnterVolatileMode puts the old one back
    // for that reason.
    st.mode = uint16_t(mode);
    return r;
}

int16_t EnterVolatileMode(int dev, int mode) {
    if (ModeOf(dev) != kStayPermanent) return err::kFwWrongWorkingMode;
    // The copy is taken while still in mode 0, before any held-back change can alter the current
    // commands.
    for (map::Module& mod : map::Of(dev).modules) mod.cmds.permanent = mod.cmds.current;
    const uint16_t before = ModeOf(dev);
    const int16_t r = SetWorkingModeWord(dev, mode);
    if (r != 0) gStates.at(size_t(dev)).mode = before;
    return r;
}

int16_t EnterStayPermanentMode(int dev) {
    // Storing comes first: if it fails, the device stays in its mode and the held-back changes can
    // still be rolled back.
    if (int16_t r = image::UpdateFRAMImage(dev, -1)) return r;
    const int16_t r = SetWorkingModeWord(dev, kStayPermanent);
    gStates.at(size_t(dev)).mode = kStayPermanent;
    return r;
}

// A command to roll back: its cache differs from the permanent copy, which names a device and data.
static bool NeedsRollBack(const cmdlist::PowerUpEntry& current, const cmdlist::PowerUpEntry& perm) {
    return std::memcmp(&current, &perm, sizeof perm) != 0 && perm.length != 0 && perm.device != 0 &&
           perm.dataLength != 0;
}

int16_t RollBackModules(int dev) {
    for (map::Module& mod : map::Of(dev).modules) {
        auto& cmds = mod.cmds;
        const size_t count = std::min(cmds.current.size(), cmds.permanent.size());
        bool any = false;
        for (size_t k = 0; k < count && !any; ++k) any = NeedsRollBack(cmds.current[k], cmds.permanent[k]);
        if (any) {
            if (int16_t r = map::SelectModule(dev, mod)) return r;
            int16_t result = 0;
            for (size_t k = 0; k < count; ++k) {
                const auto& perm = cmds.permanent[k];
                if (!NeedsRollBack(cmds.current[k], perm)) continue;
                // A failed write does not stop the others; the first failing index goes into the
                // code, so k = 3 gives kI2cInitCommandExecution - 3.
                if (I2C_Write(dev, perm.device, perm.data, perm.dataLength) != 0 && result == 0)
                    result = int16_t(err::kI2cInitCommandExecution - int(k));
            }
            if (result != 0) return result;
        }
        // Reached only without a failure, so a failed module still differs from its permanent copy
        // and the next call tries it again.
        cmds.current = cmds.permanent;
    }
    return SetWorkingModeWord(dev, kStayPermanent);
}

int16_t StoreIfStayPermanent(int dev, int m) {
    return ModeOf(dev) == kStayPermanent ? image::UpdateFRAMImage(dev, m) : 0;
}

int16_t SetWorkingMode(int dev, int mode) {
    if (mode == ModeOf(dev)) return err::kFwWrongWorkingMode;
    if (mode == kStayPermanent) return EnterStayPermanentMode(dev);
    if (mode == kVolatile && !Of(dev).firmwareKeepsMode) return err::kFwInsufficientVersion;
    if (mode != kVolatile && mode != kFastUpdating) return err::kFwWrongWorkingMode;
    return EnterVolatileMode(dev, mode);
}

int16_t StoreAsPermanentValues(int dev) {
    if (ModeOf(dev) == kStayPermanent) return err::kFwWrongWorkingMode;
    return image::UpdateFRAMImage(dev, -1);
}

int16_t RollBackToPermanentValues(int dev) {
    if (ModeOf(dev) == kStayPermanent) return err::kFwWrongWorkingMode;
    return RollBackModules(dev);
}

const char* ModeName(int mode) {
    static const char* const kNames[] = {"stay permanent", "volatile", "fast updating"};
    return mode >= 0 && mode <= 2 ? kNames[mode] : "";
}

}  // namespace wmode
