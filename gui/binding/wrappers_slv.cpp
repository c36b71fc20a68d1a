/*
 * Generates the laser wrappers from their table; GetConstants is written out because it prepares
 * its record before the call.
 */
#include "wrapper_call.h"

namespace Orvex2_ImportUnit {

ORVEX2_SLV_WRAPPERS(ORVEX2_DEFINE_WRAPPER)

int ORVEX2_SLV_GetConstants(int dev, int slot, T_SLV_Constants* constants) {
    return call::Run<decltype(&::ORVEX2_SLV_GetConstants)>(id_ORVEX2_SLV_GetConstants, slot, [&](auto fn) {
        if (!constants) return kIllegalParameter;
        auto blanks = [](char* field, size_t size) {
            // A field of 8 bytes gets 7 blanks and a closing zero.
            std::memset(field, ' ', size - 1);
            field[size - 1] = '\0';
        };
        // The sizes are taken here, where the fields are still arrays; inside the lambda they are
        // plain pointers.
        blanks(constants->SelvinModuleID, sizeof constants->SelvinModuleID);
        blanks(constants->SelvinModuleType, sizeof constants->SelvinModuleType);
        blanks(constants->SelvinFWVers, sizeof constants->SelvinFWVers);
        return fn(dev, slot, constants);
    });
}

}  // namespace Orvex2_ImportUnit
