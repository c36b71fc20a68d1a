/*
 * Generates the bodies of the BPX wrappers from their two tables.
 */
#include "wrapper_call.h"

namespace Orvex2_ImportUnit {
ORVEX2_BPX_WRAPPERS(ORVEX2_DEFINE_WRAPPER)
ORVEX2_BPX_INTERNAL_WRAPPERS(ORVEX2_DEFINE_INTERNAL_WRAPPER)
}  // namespace Orvex2_ImportUnit
