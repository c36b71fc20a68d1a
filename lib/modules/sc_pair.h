// The pump (AGX) and the wavelength selector (BPX) of a supercontinuum product work as a pair
// in neighbouring slots: the selector switches the pump around its filter moves, and the pump
// in automatic mode boosts only where the selector's filter lets it. The selector's side of
// the pair lives here, beside their shared transport, so that the pump needs nothing of the
// selector family; the selector drives the pump through the pump's worker.
#pragma once

#include <cstdint>
#include <optional>

#include "core/module_map.h"

namespace sc_pair {

// What the pump knows of its selector, kept in the selector's map entry (the selector's own
// record derives from it).
struct SelectorSide : map::FamilyRecord {
    int16_t pumpSlot = -1;
    int16_t pumpIdx = -1;  // linked when above 0
    bool pumpLinked() const { return pumpIdx > 0; }
    // Whether the pump may boost at the wavelength the selector's cached list holds (its toggle
    // wavelength and direction); nullopt when the list holds no wavelength.
    virtual std::optional<bool> PumpMayBoost(const map::Module& selector) const = 0;
};

// The selector's record of map entry m with its constants loaded: the selector family's loader,
// entered at start-up (RegisterFamilies). Null while none is entered.
using SelectorLoader = SelectorSide* (*)(int dev, int m);
void SetSelectorLoader(SelectorLoader load);
SelectorSide* LoadedSelector(int dev, int m);

// The selector's record of map entry m as it is, null when it has none.
SelectorSide* SelectorOf(int dev, int m);

}  // namespace sc_pair
