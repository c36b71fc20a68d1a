/*
 * Finds the selector's side of a pair: LoadedSelector through the loader entered at start-up,
 * SelectorOf straight from the module map.
 */
#include "sc_pair.h"

namespace sc_pair {

namespace {
SelectorLoader gLoader = nullptr;
}  // namespace

void SetSelectorLoader(SelectorLoader load) { gLoader = load; }

SelectorSide* LoadedSelector(int dev, int m) { return gLoader ? gLoader(dev, m) : nullptr; }

SelectorSide* SelectorOf(int dev, int m) {
    map::Module* mod = map::ModuleAt(dev, m);
    return mod ? map::HeldRecord<SelectorSide>(*mod) : nullptr;
}

}  // namespace sc_pair
