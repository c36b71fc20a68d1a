// The checks every export begins with, in one place:
//   1. lazy start-up, 2. device index open (-9006), 3. slot to map index (-9020, -9008,
//   -9009), 4. module type of the map entry (the family's wrong-type code),
// then the export's own argument checks and its worker, whose 16-bit result is returned
// widened to int. Exports use the templates below and never repeat the steps:
//
//   ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_SetIntensityFineStep(int dev, int slot, uint16_t fineStep) {
//       return SlotExport(dev, slot, family::HDX, [&](int16_t m) -> int16_t {
//           if (fineStep > hdx::kMaxFineStep) return hdx::kIllegalIntensity;   // step 5
//           return hdx::SetIntensityFineStep(dev, m, fineStep);                 // step 6
//       });
//   }
//
// An export with outputs names them in Given(...), which answers -9910 for a null one:
//
//   return SlotExport(dev, slot, family::HDX, Given(fineStep),
//                     [&](int16_t m) -> int16_t { return hdx::GetIntensityFineStep(dev, m, fineStep); });
#pragma once

#include <cstdint>

#include "error_codes.h"

// Module-type codes a family accepts (one or two) and its wrong-type code.
struct Family {
    uint8_t type;
    uint8_t otherType;
    int16_t wrongType;

    bool accepts(uint8_t t) const { return t == type || t == otherType; }
};

namespace family {
inline constexpr Family KGD{0x40, 0x40, -9010};
inline constexpr Family CKG{0x50, 0x50, -9011};
inline constexpr Family HDX{0x70, 0x70, -9012};
inline constexpr Family NHX{0x60, 0x60, -9013};
inline constexpr Family PFX{0x43, 0x43, -9014};
inline constexpr Family TRX{0x71, 0x71, -9015};
inline constexpr Family BPX{0x44, 0x44, -9016};
inline constexpr Family AGX{0x45, 0x45, -9017};
inline constexpr Family CKGX{0x51, 0x51, -9019};
inline constexpr Family TBX{0x61, 0x61, -9022};
inline constexpr Family KYR_DOV{0x73, 0x72, -9023};
inline constexpr Family SLV{0x74, 0x74, -9024};
}  // namespace family

// Steps 1 and 2: 0 or -9006.
int EnterDeviceExport(int dev);

// Steps 1 to 4; family null skips step 4 (the common functions). 0 with *mapIdx set, or the
// first failing step's code.
int EnterSlotExport(int dev, int slot, int primary, const Family* family, int16_t* mapIdx);

// An export with a device index but no slot: body() runs after steps 1 and 2.
template <class Body>
int DeviceExport(int dev, Body&& body) {
    int r = EnterDeviceExport(dev);
    return r != 0 ? r : static_cast<int>(static_cast<int16_t>(body()));
}

// A family export: the primary slot table and the family's type check; body(mapIdx) runs
// steps 5 and 6.
template <class Body>
int SlotExport(int dev, int slot, const Family& family, Body&& body) {
    int16_t mapIdx = -1;
    int r = EnterSlotExport(dev, slot, 1, &family, &mapIdx);
    return r != 0 ? r : static_cast<int>(static_cast<int16_t>(body(mapIdx)));
}

// Step 5's check of the outputs an export must be given: false when one of them is null.
template <class... Outputs>
constexpr bool Given(const Outputs*... outputs) {
    return ((outputs != nullptr) && ...);
}

// A family export whose outputs must all be given (outputsGiven, from Given): after steps 1 to
// 4 a missing one answers -9910 (illegal parameter) before body(mapIdx) runs.
template <class Body>
int SlotExport(int dev, int slot, const Family& family, bool outputsGiven, Body&& body) {
    return SlotExport(dev, slot, family, [&](int16_t mapIdx) -> int16_t {
        return outputsGiven ? static_cast<int16_t>(body(mapIdx)) : err::kLibIllegalParameter;
    });
}

// A common export: the caller's primary/secondary flag, any module type.
template <class Body>
int CommonSlotExport(int dev, int slot, int primary, Body&& body) {
    int16_t mapIdx = -1;
    int r = EnterSlotExport(dev, slot, primary, nullptr, &mapIdx);
    return r != 0 ? r : static_cast<int>(static_cast<int16_t>(body(mapIdx)));
}

// USB-layer result to library code: -248..-200 move to -3248..-3200, -299..-249 give -3349,
// everything else is returned unchanged.
int MapUsbError(int r);
