/*
 * Wraps two related module variants, CKG and CKGX, and picks or refuses the export by the type of
 * the module in the slot. Shared operations go through RunByType, which asks the type first and
 * then calls the export of that variant. Operations of a single variant go through RunRefusing,
 * which answers with an error code for a module of the other type. The remaining CKGX tables use
 * the ordinary wrappers and ask no type. The burst and sequencer functions are written by hand
 * because their values need converting or checking.
 */
#include "wrapper_call.h"

#include <type_traits>

namespace Orvex2_ImportUnit {
namespace {

using namespace call;

// The module type of the slot's primary module, asked through its slot without a trace.
int ModuleTypeOf(int dev, int slot, int& type) {
    // Uses CallSlot and not the wrapper of the same name, whose trace would land inside the
    // caller's. The 1 selects the primary module. An empty slot gives kFunctionMissing, which the
    // callers return as their own result.
    return CallSlot<decltype(&::ORVEX2_COM_GetModuleType)>(id_ORVEX2_COM_GetModuleType,
                                                           [&](auto fn) { return fn(dev, slot, 1, &type); });
}

// A shared operation: the delay variant's export for type 0x51, the plain one's otherwise (the
// library refuses a module of the wrong type itself).
template <typename FnCkg, typename FnCkgx, typename Body>
int RunByType(ExportId ckg, ExportId ckgx, int dev, int slot, Body body) {
    // Traced under the CKG id even when the CKGX export is the one called.
    return Traced(ckg, slot, [&] {
        int type = 0;
        // Any nonzero code ends the operation here, because without a type there is no export to
        // choose.
        if (const int r = ModuleTypeOf(dev, slot, type)) return r;
        // The body is compiled for both function types, so its arguments must fit both exports
        // unless it tells them apart itself. Only the chosen slot has to be filled.
        return type == kTypeCKGX ? CallSlot<FnCkgx>(ckgx, body) : CallSlot<FnCkg>(ckg, body);
    });
}

// An operation of one variant, refused with `code` for a module of the other variant's type.
// `argumentsValid` false gives kIllegalParameter before the type is asked.
template <typename Fn, typename Body>
int RunRefusing(ExportId id, int refusedType, int code, int dev, int slot, Body body, bool argumentsValid = true) {
    return Traced(id, slot, [&] {
        // Checked first, so a bad argument costs no call to the library.
        if (!argumentsValid) return kIllegalParameter;
        int type = 0;
        if (const int r = ModuleTypeOf(dev, slot, type)) return r;
        // Only the other variant's type is stopped; a module of some third type still reaches the
        // export, and the library's code decides.
        if (type == refusedType) {
            // The refused type tells which variant the function belongs to: refusing CKGX means it
            // is a CKG function.
            const bool ckgFunction = refusedType == kTypeCKGX;
            DebugOutput(QStringLiteral("Error: --- %1 function \"%2\" called for %3 module!")
                            .arg(QLatin1String(ckgFunction ? "CKG" : "CKGX"), QLatin1String(NameOf(id)),
                                 QLatin1String(ckgFunction ? "CKGX" : "CKG")));
            // The body has not run, so no adapter was built and the caller's outputs keep their
            // values.
            return code;
        }
        return CallSlot<Fn>(id, body);
    });
}

}  // namespace

// The operation name is pasted behind both prefixes, so both exports and both ids must exist under
// it. The parameter list must name dev and slot, which the body uses directly.
#define ORVEX2_DEFINE_CKG_DISPATCH(op, params, args)                                                       \
    int ORVEX2_CKG_##op params {                                                                           \
        return RunByType<decltype(&::ORVEX2_CKG_##op), decltype(&::ORVEX2_CKGX_##op)>(                     \
            id_ORVEX2_CKG_##op, id_ORVEX2_CKGX_##op, dev, slot, [&](auto fn) { return fn args; });         \
    }
// Refuses a CKGX module with kNoCkgxFunction.
#define ORVEX2_DEFINE_CKG_ONLY(name, traceSlot, params, args)                                              \
    int name params {                                                                                      \
        return RunRefusing<decltype(&::name)>(id_##name, kTypeCKGX, kNoCkgxFunction, dev, slot,            \
                                              [&](auto fn) { return fn args; });                           \
    }
// The mirror case: refuses a CKG module with kNoCkgFunction.
#define ORVEX2_DEFINE_CKGX_ONLY(name, traceSlot, params, args)                                             \
    int name params {                                                                                      \
        return RunRefusing<decltype(&::name)>(id_##name, kTypeCKG, kNoCkgFunction, dev, slot,              \
                                              [&](auto fn) { return fn args; });                           \
    }

ORVEX2_CKG_DISPATCH_WRAPPERS(ORVEX2_DEFINE_CKG_DISPATCH)
ORVEX2_CKG_ONLY_WRAPPERS(ORVEX2_DEFINE_CKG_ONLY)
ORVEX2_CKGX_ONLY_WRAPPERS(ORVEX2_DEFINE_CKGX_ONLY)
ORVEX2_CKGX_WRAPPERS(ORVEX2_DEFINE_WRAPPER)
ORVEX2_CKGX_INTERNAL_WRAPPERS(ORVEX2_DEFINE_INTERNAL_WRAPPER)

int ORVEX2_CKG_GetBurstValues(int dev, int slot, uint16_t& divider, uint8_t& preSync, uint8_t& syncMask) {
    using FnCkgx = decltype(&::ORVEX2_CKGX_GetBurstValues);
    return RunByType<decltype(&::ORVEX2_CKG_GetBurstValues), FnCkgx>(
        id_ORVEX2_CKG_GetBurstValues, id_ORVEX2_CKGX_GetBurstValues, dev, slot, [&](auto fn) {
            // The divider is 16 bits wide in the CKGX export and 8 bits in the CKG one. The choice
            // must be made at compile time, since each call compiles only for its own function
            // type.
            if constexpr (std::is_same_v<decltype(fn), FnCkgx>) {
                return fn(dev, slot, &divider, &preSync, &syncMask);
            } else {
                // The byte is widened into the caller's 16-bit divider after the call; a failure
                // that writes nothing leaves 0 there.
                return fn(dev, slot, Out<uint8_t, uint16_t>(divider), &preSync, &syncMask);
            }
        });
}

int ORVEX2_CKG_SetBurstValues(int dev, int slot, uint16_t divider, uint8_t preSync, uint8_t syncMask) {
    using FnCkgx = decltype(&::ORVEX2_CKGX_SetBurstValues);
    return RunByType<decltype(&::ORVEX2_CKG_SetBurstValues), FnCkgx>(
        id_ORVEX2_CKG_SetBurstValues, id_ORVEX2_CKGX_SetBurstValues, dev, slot, [&](auto fn) {
            if constexpr (std::is_same_v<decltype(fn), FnCkgx>) {
                return fn(dev, slot, divider, preSync, syncMask);
            } else {
                // This limit belongs to the 8-bit export alone, so it is tested after the type is
                // known. A plain cast would turn 256 into 0 and 300 into 44.
                if (divider < 1 || divider > 255) return kIllegalCkgDivider;
                return fn(dev, slot, static_cast<uint8_t>(divider), preSync, syncMask);
            }
        });
}

namespace {
// Outputs are numbered 1 to 8 for the caller and 0 to 7 for the library.
bool IsOutputNumber(int output) { return output >= 1 && output <= 8; }
}  // namespace

int ORVEX2_CKGX_GetSeqOutputInfos(int dev, int slot, uint8_t output, bool& delayed, bool& forcedUndelayed,
                                  uint8_t& combination, bool& masked, double& coarseDelayNs, uint8_t& fineDelay) {
    return RunRefusing<decltype(&::ORVEX2_CKGX_GetSeqOutputInfos)>(
        id_ORVEX2_CKGX_GetSeqOutputInfos, kTypeCKG, kNoCkgFunction, dev, slot,
        [&](auto fn) {
            // Output 8 goes in as 7. The subtraction is done only after IsOutputNumber has
            // accepted the number; 0 would otherwise wrap to 255.
            return fn(dev, slot, static_cast<uint8_t>(output - 1), BoolOut(delayed), BoolOut(forcedUndelayed),
                      &combination, BoolOut(masked), &coarseDelayNs, &fineDelay);
        },
        IsOutputNumber(output));
}

int ORVEX2_CKGX_SetSeqOutputInfos(int dev, int slot, int output, bool delayed, uint8_t combination, bool masked,
                                  double coarseDelayNs, int fineDelay) {
    // The fine delay is limited, not refused: 300 becomes 255 and -5 becomes 0.
    const auto fine = Clamped<uint8_t>(fineDelay);
    return RunRefusing<decltype(&::ORVEX2_CKGX_SetSeqOutputInfos)>(
        id_ORVEX2_CKGX_SetSeqOutputInfos, kTypeCKG, kNoCkgFunction, dev, slot,
        [&](auto fn) {
            // The check covers the whole int before it is narrowed; 257 would otherwise become 0
            // and address the first output.
            return fn(dev, slot, static_cast<uint8_t>(output - 1), Byte(delayed), combination, Byte(masked),
                      coarseDelayNs, fine);
        },
        IsOutputNumber(output));
}

}  // namespace Orvex2_ImportUnit
