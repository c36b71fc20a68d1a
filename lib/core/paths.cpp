#include "paths.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "device_state.h"
#include "error_codes.h"
#include "vendor_requests.h"

namespace {

struct SlotWeight {
    uint8_t mux;  // 8-bit address
    int16_t base;
    int16_t factor;
};

// What a channel of each multiplexer adds to the slot number, per level. Any other
// multiplexer at a level adds nothing.
constexpr SlotWeight kLevel1Weights[] = {{0xE0, 0, 100}, {0xE4, 200, 100}, {0xE6, 600, 100}};
constexpr SlotWeight kLevel2Weights[] = {{0xE2, 10, 10}, {0xEA, 50, 10}, {0xE8, 0, 1}, {0xEC, 2, 1}, {0xEE, 6, 1}};
constexpr SlotWeight kLevel3Weights[] = {{0xE8, 0, 1}, {0xEC, 2, 1}, {0xEE, 6, 1}};

struct LevelWeights {
    const SlotWeight* weights;
    int count;
};
constexpr LevelWeights kSlotWeights[kPathLength] = {{kLevel1Weights, 3}, {kLevel2Weights, 5}, {kLevel3Weights, 3}};

}  // namespace

int16_t PathToSlotId(const uint8_t path[kPathLength]) {
    int slot = 0;
    for (int level = 0; level < kPathLength; ++level) {
        const uint8_t mux = MuxAddressOf(path[level]);
        const int channel = path[level] & 7;
        const int steps = channel > 0 ? channel - 1 : 0;
        const LevelWeights& lw = kSlotWeights[level];
        for (int i = 0; i < lw.count; ++i)
            if (lw.weights[i].mux == mux) slot += lw.weights[i].base + steps * lw.weights[i].factor;
    }
    return static_cast<int16_t>(slot);
}

namespace {

// Multiplexers that may carry each level, in the order they are looked at.
constexpr uint8_t kLevel1Muxes[] = {0xE0, 0xE4, 0xE6};
constexpr uint8_t kLevel2Muxes[] = {0xE2, 0xEA, 0xE8, 0xEC, 0xEE};
constexpr uint8_t kLevel3Muxes[] = {0xE8, 0xEC, 0xEE};
constexpr std::span<const uint8_t> kLevelMuxes[kPathLength] = {kLevel1Muxes, kLevel2Muxes, kLevel3Muxes};

// Multiplexers that must never be open together with one of their group.
constexpr uint8_t kUpperGroup[] = {0xE2, 0xEA};
constexpr uint8_t kLowerGroup[] = {0xE8, 0xEC, 0xEE};
constexpr std::span<const uint8_t> kSiblingGroups[] = {kLevel1Muxes, kUpperGroup, kLowerGroup};

bool Contains(std::span<const uint8_t> list, uint8_t mux) { return std::find(list.begin(), list.end(), mux) != list.end(); }

bool ValidDevice(int dev) { return dev >= 0 && dev < kDeviceCount; }

int MuxIndex(uint8_t mux) { return (mux - 0xE0) / 2; }

// Channel (1..4) a control byte opens; 0 when it opens none.
int ChannelOf(uint8_t control) { return (control & 4) ? (control & 3) + 1 : 0; }

class PathSelection {
public:
    explicit PathSelection(int dev) : dev_(dev), state_(DeviceStates[dev]) {
        std::fill(std::begin(open_), std::end(open_), kUnknown);
        // What the first level holds decides which multiplexers behind it are on the bus.
        for (uint8_t mux : kLevel1Muxes)
            if (const auto held = state_.MuxControls.find(MuxKey(0, mux)); held != state_.MuxControls.end())
                open_[MuxIndex(mux)] = ChannelOf(held->second);
    }

    bool present(uint8_t mux) const { return state_.MuxPresent[MuxIndex(mux)] != 0; }
    bool smallFrame() const { return state_.FrameType == 'S'; }

    // A multiplexer known to hang behind channels that are closed is not on the bus: a
    // transfer to it would only be refused.
    bool reachable(uint8_t mux) const { return present(mux) && !offTheBus(mux); }

    // The path bytes that lead to the level written next; writes behind a level that was not
    // selected here reach multiplexers this selection cannot tell apart, and are always sent.
    void enterLevel(const uint8_t selected[kPathLength], int level, bool known) {
        upstream_ = level == 0 ? 0 : uint16_t(selected[0] << 8 | (level == 2 ? selected[1] : 0));
        upstreamKnown_ = known;
    }

    // Closing writes: their results do not count.
    void close(uint8_t mux) { write(mux, 0); }
    void closeIfPresent(uint8_t mux) {
        if (reachable(mux)) close(mux);
    }
    // A control register as read. Every selection closes the siblings of the multiplexer it
    // opens (those of the first level only in a large frame), so they are closed too.
    void seen(uint8_t mux, uint8_t control) {
        open_[MuxIndex(mux)] = ChannelOf(control);
        if (ChannelOf(control) == 0) return;
        for (std::span<const uint8_t> group : kSiblingGroups)
            if (Contains(group, mux) && !(group.data() == kLevel1Muxes && smallFrame()))
                for (uint8_t other : group)
                    if (other != mux) open_[MuxIndex(other)] = 0;
    }
    int16_t select(uint8_t mux, uint8_t control) { return write(mux, control); }
    void closeAllPresent(std::span<const uint8_t> muxes) {
        for (uint8_t mux : muxes) closeIfPresent(mux);
    }

    // The empty path closes the first level whatever it is known to hold.
    void closeLevel1() {
        for (uint8_t mux : kLevel1Muxes)
            if (mux == 0xE0 || reachable(mux)) send(mux, 0);  // every frame has 0xE0
    }

    void closeSiblingsOf(uint8_t mux) {
        if (Contains(kLevel1Muxes, mux)) {
            if (smallFrame()) return;
            if (mux != 0xE0) close(0xE0);
            for (uint8_t other : {uint8_t{0xE4}, uint8_t{0xE6}})
                if (other != mux) closeIfPresent(other);
        } else {
            for (std::span<const uint8_t> group : {std::span<const uint8_t>(kUpperGroup), std::span<const uint8_t>(kLowerGroup)})
                if (Contains(group, mux))
                    for (uint8_t other : group)
                        if (other != mux) closeIfPresent(other);
        }
    }

private:
    static constexpr int kUnknown = -1;

    uint32_t keyOf(uint8_t mux) const { return MuxKey(Contains(kLevel1Muxes, mux) ? 0 : upstream_, mux); }
    // Whether the multiplexer written next is told apart from others of its address.
    bool tracked(uint8_t mux) const { return upstreamKnown_ || Contains(kLevel1Muxes, mux); }

    // A multiplexer known to hold the control byte already is not written again.
    int16_t write(uint8_t mux, uint8_t control) {
        if (tracked(mux)) {
            const auto held = state_.MuxControls.find(keyOf(mux));
            if (held != state_.MuxControls.end() && held->second == control) {
                open_[MuxIndex(mux)] = ChannelOf(control);
                return err::kOk;
            }
        }
        return send(mux, control);
    }
    int16_t send(uint8_t mux, uint8_t control) {
        const int16_t r = VReqWriteMuxCtrl(dev_, mux, control);
        // What this selection wrote; a failed write leaves the channel unknown (and the
        // failed transfer has made every multiplexer's state unknown).
        open_[MuxIndex(mux)] = r == err::kOk ? ChannelOf(control) : kUnknown;
        if (r == err::kOk && tracked(mux)) state_.MuxControls[keyOf(mux)] = control;
        return r;
    }
    // Off the bus: every channel it hangs behind is known closed or hangs off the bus itself
    // (looked up as deep as a path goes, which also ends a loop in a damaged map).
    bool offTheBus(uint8_t mux, int depth = kPathLength) const {
        const uint32_t parents = state_.MuxParents[MuxIndex(mux)];
        if (parents == 0 || depth == 0) return false;
        for (int parent = 0; parent < 8; ++parent)
            for (int channel = 1; channel <= 4; ++channel)
                if (parents & (1u << (4 * parent + channel - 1)) && (open_[parent] == kUnknown || open_[parent] == channel) &&
                    !offTheBus(uint8_t(0xE0 + 2 * parent), depth - 1))
                    return false;
        return true;
    }

    int dev_;
    DeviceState& state_;
    int open_[8];  // per multiplexer: the channel this selection left open, 0, or kUnknown
    uint16_t upstream_ = 0;
    bool upstreamKnown_ = true;
};

uint8_t ControlByteOf(uint8_t pathByte) {
    const int channel = pathByte & 0x0F;
    return channel == 0 ? 0 : static_cast<uint8_t>(((channel - 1) & 3) | 4);
}

}  // namespace

int16_t SetPath(int dev, const uint8_t path[kPathLength]) {
    if (!ValidDevice(dev) || !path) return err::kI2cWrite;
    DeviceState& state = DeviceStates[dev];
    if (state.CurrentPathKnown && std::memcmp(state.CurrentPath, path, kPathLength) == 0) return err::kOk;

    PathSelection sel(dev);
    uint8_t selected[kPathLength];
    std::memcpy(selected, path, kPathLength);
    int16_t result = err::kOk;
    bool upstreamKnown = true;
    for (int level = 0; level < kPathLength; ++level) {
        sel.enterLevel(selected, level, upstreamKnown);
        const uint8_t b = selected[level];
        if (b == 0) {
            // The path ends here: close what hangs below the previous level.
            if (level == 0) {
                sel.closeLevel1();
            } else if (level == 1) {
                selected[2] = 0;
                sel.closeAllPresent(kLevel2Muxes);
            } else if (Contains(kUpperGroup, MuxAddressOf(selected[1]))) {
                sel.closeAllPresent(kLevel3Muxes);
            }
            break;
        }
        const uint8_t mux = MuxAddressOf(b);
        const uint8_t control = ControlByteOf(b);
        sel.closeSiblingsOf(mux);
        if (!sel.present(mux)) {
            upstreamKnown = false;
            continue;
        }
        if (sel.select(mux, control) != err::kOk) {
            result = err::kI2cWrite;
            break;
        }
        if (control == 0) {
            // A multiplexer named without a channel ends the path.
            std::fill(selected + level + 1, selected + kPathLength, uint8_t{0});
            break;
        }
    }
    // After a failed write the multiplexers' state is not known: the next selection of any
    // path, this one included, goes to the device again.
    std::memcpy(state.CurrentPath, selected, kPathLength);
    state.CurrentPathKnown = (result == err::kOk);
    return result;
}

void NoteMapPath(int dev, const uint8_t path[kPathLength]) {
    if (!ValidDevice(dev) || !path) return;
    DeviceState& state = DeviceStates[dev];
    for (int level = 0; level < kPathLength; ++level) {
        if (path[level] == 0) continue;
        const int mux = MuxIndex(MuxAddressOf(path[level]));
        state.MuxPresent[mux] = 1;
        const uint8_t above = level > 0 ? path[level - 1] : 0;
        if (const int channel = ChannelOf(ControlByteOf(above)))
            state.MuxParents[mux] |= 1u << (4 * MuxIndex(MuxAddressOf(above)) + channel - 1);
    }
}

bool PathIsReachable(int dev, const uint8_t path[kPathLength]) {
    if (!ValidDevice(dev) || !path) return false;
    const PathSelection sel(dev);
    for (int level = 0; level < kPathLength && path[level] != 0; ++level) {
        if (!sel.present(MuxAddressOf(path[level]))) return false;
        if (ControlByteOf(path[level]) == 0) break;
    }
    return true;
}

int16_t GetActivePath(int dev, uint8_t path[kPathLength]) {
    uint8_t found[kPathLength] = {0, 0, 0};
    if (ValidDevice(dev)) {
        PathSelection sel(dev);
        for (int level = 0; level < kPathLength; ++level) {
            std::span<const uint8_t> muxes = kLevelMuxes[level];
            if (level == 0 && sel.smallFrame()) muxes = muxes.first(1);
            for (uint8_t mux : muxes) {
                uint8_t channel = 0;
                if (!sel.reachable(mux) || VReqReadMuxCtrl(dev, mux, &channel, nullptr) != err::kOk) continue;
                sel.seen(mux, channel);
                // A first-level multiplexer is the only one of its address: what it holds is known now.
                if (level == 0) DeviceStates[dev].MuxControls[MuxKey(0, mux)] = channel;
                if (channel == 0) continue;
                found[level] = static_cast<uint8_t>((((mux - 0xE0) / 2) << 4) | ((channel & 3) + 1));
                break;
            }
            if (found[level] == 0) break;
        }
        // A multiplexer of both lower lists counts once.
        if (found[2] == found[1]) found[2] = 0;
        if (found[1] == found[0]) found[1] = 0;
        DeviceState& state = DeviceStates[dev];
        std::memcpy(state.CurrentPath, found, kPathLength);
        state.CurrentPathKnown = true;
    }
    if (path) std::memcpy(path, found, kPathLength);
    return err::kOk;
}

int16_t DetectFrameType(int dev) {
    if (!ValidDevice(dev)) return err::kI2cRead;
    uint8_t channel = 0;
    char frame = 'L';
    if (VReqReadMuxCtrl(dev, 0xE4, &channel, nullptr) != err::kOk) {
        // No answer from 0xE4: a small frame, unless 0xE0, which every frame has, is silent too.
        const int16_t r = VReqReadMuxCtrl(dev, 0xE0, &channel, nullptr);
        if (r != err::kOk) return r;
        frame = 'S';
    }
    DeviceStates[dev].FrameType = frame;
    return err::kOk;
}
