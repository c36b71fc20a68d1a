#include "paths.h"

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
