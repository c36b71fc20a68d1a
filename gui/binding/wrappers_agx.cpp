/*
 * Turns the AGX tables into wrapper bodies and writes two getters by hand. The table rows reach
 * the export through Run, or RunInternal for the internal ones. The hand-written getters use Run
 * too, but take the library's bytes into locals and copy them out only for code 0, which the
 * BoolOut adapter would not do.
 */
#include "wrapper_call.h"

namespace Orvex2_ImportUnit {

ORVEX2_AGX_WRAPPERS(ORVEX2_DEFINE_WRAPPER)
ORVEX2_AGX_INTERNAL_WRAPPERS(ORVEX2_DEFINE_INTERNAL_WRAPPER)

int ORVEX2_AGX_GetFiberAmplifierFail(int dev, int slot, bool& failed) {
    return call::Run<decltype(&::ORVEX2_AGX_GetFiberAmplifierFail)>(
        id_ORVEX2_AGX_GetFiberAmplifierFail, slot, [&](auto fn) {
            // Local byte instead of BoolOut: that adapter stores its value when it is destroyed,
            // whatever the code, and a failed call would then report false.
            uint8_t flag = 0;
            const int r = fn(dev, slot, &flag);
            if (r == 0) failed = flag != 0;
            return r;
        });
}

int ORVEX2_AGX_GetPumpPowerState(int dev, int slot, bool& eco, bool& automatic) {
    return call::Run<decltype(&::ORVEX2_AGX_GetPumpPowerState)>(id_ORVEX2_AGX_GetPumpPowerState, slot, [&](auto fn) {
        uint8_t state = 0, mode = 0;
        const int r = fn(dev, slot, &state, &mode);
        // Both bytes are copied together, so a failed call leaves the caller with its two old
        // values and not one old and one new.
        if (r == 0) {
            eco = state != 0;
            automatic = mode != 0;
        }
        return r;
    });
}

}  // namespace Orvex2_ImportUnit
