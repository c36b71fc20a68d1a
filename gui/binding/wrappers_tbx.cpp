/*
 * Generates the temperature and bias wrappers, ordinary and internal ones.
 */
#include "wrapper_call.h"

namespace Orvex2_ImportUnit {
ORVEX2_TBX_WRAPPERS(ORVEX2_DEFINE_WRAPPER)
ORVEX2_TBX_INTERNAL_WRAPPERS(ORVEX2_DEFINE_INTERNAL_WRAPPER)
}  // namespace Orvex2_ImportUnit
