/*
 * Generates the bodies of the pulse-waveform wrappers from their table.
 */
#include "wrapper_call.h"

namespace Orvex2_ImportUnit {
ORVEX2_PFX_WRAPPERS(ORVEX2_DEFINE_WRAPPER)
}  // namespace Orvex2_ImportUnit
