/*
 * Generates the bodies of the power-meter wrappers as internal ones.
 */
#include "wrapper_call.h"

namespace Orvex2_ImportUnit {
ORVEX2_RDX_INTERNAL_WRAPPERS(ORVEX2_DEFINE_INTERNAL_WRAPPER)
}  // namespace Orvex2_ImportUnit
