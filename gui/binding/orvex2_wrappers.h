// One wrapper per library export the program calls, named like the export: texts travel as
// QString, Booleans as true/false, a few arguments are limited, the two oscillator families are
// chosen by the module's type, and the result is the library's code. A wrapper whose slot is
// empty answers kFunctionMissing without a call; the wrappers of internal-only exports answer it
// also while the internal library is not loaded. The wrappers share the binding's text buffers:
// not reentrant, main thread only.
//
// The wrappers are declared family by family in the wrappers_*.h files included below; a
// wrapper of plain shape is one row of its family's table.
#pragma once

#include "orvex2_import_unit.h"
#include "orvex2_lib.h"

#include <QString>

#include <cstdint>

namespace Orvex2_ImportUnit {

using T_ORVEX2_FWR_WORKINGMODE = ::T_ORVEX2_FWR_WORKINGMODE;

// Codes of the program's own (their texts are the library's).
constexpr int kFunctionMissing = -9900;      // internal-only export without the internal library
constexpr int kIllegalParameter = -9910;     // argument outside the range the wrapper accepts
constexpr int kNoCkgxFunction = -9011;       // oscillator operation asked of the delay variant
constexpr int kNoCkgFunction = -9019;        // delay-variant operation asked of the plain oscillator
constexpr int kIllegalCkgDivider = -5009;    // divider of the plain oscillator outside 1..255

// Module types of the two oscillator variants.
constexpr int kTypeCKG = 0x50;
constexpr int kTypeCKGX = 0x51;

// The controller's eight supply inputs, 0..7.
using T_KGD_VoltageIdx = uint8_t;
// The selector's motor modules 0..2 and their motors 1..3.
using T_BPX_Modules = uint8_t;
using T_BPX_Motors = uint8_t;

// The selector's motor record as it crosses the boundary.
#pragma pack(push, 1)
struct T_BPX_MotorData {
    int16_t iStepMode, iPosCount, iIndexSearchDir, iLowerPos, iUpperPos, iDefaultPos, iActiveCur, iStandByCur,
        iMinVelocity, iMaxVelocity;
};
// The description of one edge-filter sledge: its motor, its position (µsteps) and the edge
// ranges of its upper and lower filter (pm).
struct T_BPX_FilterDscr {
    uint8_t bMotModule, bMotor;
    int16_t iPosition;
    int32_t iMinUpper, iMaxUpper, iMinLower, iMaxLower;
};
#pragma pack(pop)
static_assert(sizeof(T_BPX_MotorData) == 20);
static_assert(sizeof(T_BPX_FilterDscr) == 20);

// A motor's record as the program keeps it, with the motor's name.
struct T_BPX_RichMotorData {
    QString strMotName;
    T_BPX_MotorData mdMotData{};
};
static_assert(sizeof(T_KGD_VoltageRanges) == 280);

}  // namespace Orvex2_ImportUnit

// A family table row: X(name, slot to trace, (parameters), (arguments the export gets)).
#define ORVEX2_DECLARE_WRAPPER(name, traceSlot, params, args) int name params;

#include "wrappers_lib_usb.h"
#include "wrappers_fwr.h"
#include "wrappers_com.h"
#include "wrappers_kgd.h"
#include "wrappers_hdx.h"
#include "wrappers_osc.h"
#include "wrappers_pfx.h"
#include "wrappers_tbx.h"
#include "wrappers_agx.h"
#include "wrappers_bpx.h"
#include "wrappers_trx.h"
#include "wrappers_kyr_dov.h"
#include "wrappers_slv.h"
#include "wrappers_rdx.h"
