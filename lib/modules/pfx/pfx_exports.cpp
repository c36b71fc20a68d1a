// ORVEX2_PFX_ exports: the pulse-waveform module's constants, curves, external attenuation and
// calibration tables.
#include <cmath>
#include <cstdint>

#include "core/export_frame.h"
#include "core/module_map.h"
#include "core/paths.h"
#include "orvex2_lib.h"
#include "pfx_worker.h"

// Runs body on the module's path and selects the path that was active before again (whatever
// that selection gives). A failed selection of the module's path is the result.
template <class Body>
static int16_t OnModulePath(int dev, int16_t m, Body&& body) {
    // Remembers the active path so that the export does not change it for the caller. The
    // attenuation and calibration exports run through here; the constants and curve exports call
    // their workers directly.
    uint8_t saved[kPathLength] = {};
    GetActivePath(dev, saved);
    int16_t r = map::SelectModule(dev, *map::ModuleAt(dev, m));
    // The body runs only once the module's path is active, so a body that sets a flag can tell its
    // caller that the selection succeeded.
    if (r == 0) r = body();
    SetPath(dev, saved);
    return r;
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_PFX_GetUIConstants(int dev, int slot, uint8_t* ranges, uint16_t* maxAmplitude,
                                                       uint16_t* maxRampSlew, uint16_t* exponentialRamp,
                                                       uint16_t* userMin, uint16_t* userMax, uint16_t* resolution) {
    return SlotExport(dev, slot, family::PFX,
                      Given(ranges, maxAmplitude, maxRampSlew, exponentialRamp, userMin, userMax, resolution),
                      [&](int16_t m) -> int16_t {
                          return pfx::GetUIConstants(dev, m, ranges, maxAmplitude, maxRampSlew, exponentialRamp,
                                                     userMin, userMax, resolution);
                      });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_PFX_DecodeRangeIdx(int dev, int slot, int rangeIdx, int* upperNs) {
    return SlotExport(dev, slot, family::PFX, [&](int16_t m) -> int16_t {
        // The unsigned comparison catches negative indexes too, since -1 turns into a huge value.
        // The index is tested before the pointer, so a bad index is reported even when upperNs is
        // null.
        if (unsigned(rangeIdx) >= unsigned(pfx::kRanges)) return pfx::kIllegalRange;
        if (!upperNs) return err::kLibIllegalParameter;
        return pfx::DecodeRangeIdx(dev, m, rangeIdx, upperNs);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_PFX_GetCurveParams(int dev, int slot, int curve, uint8_t* rangeIdx,
                                                       uint16_t* pulseAmplitude, uint16_t* rampSlewRate,
                                                       uint16_t* pulseStartDelay, uint16_t* rampStartDelay,
                                                       uint16_t* waveStopDelay) {
    return SlotExport(dev, slot, family::PFX, [&](int16_t m) -> int16_t {
        // This order is the layout of CurveParams::values and must match the initializer in
        // ORVEX2_PFX_SetCurveParams, or the two exports would disagree on which value is which.
        uint16_t* values[5] = {pulseAmplitude, rampSlewRate, pulseStartDelay, rampStartDelay, waveStopDelay};
        if (!rangeIdx) return err::kLibIllegalParameter;
        for (uint16_t* v : values)
            if (!v) return err::kLibIllegalParameter;
        // Outputs whose entry is missing keep what the caller had.
        pfx::CurveParams p;
        // The caller's variables are read as well as written, so they should hold defined values
        // before the call.
        p.range = *rangeIdx;
        for (int i = 0; i < 5; ++i) p.values[i] = *values[i];
        const int16_t r = pfx::GetCurveParams(dev, m, curve, p);
        // Copied back only on success: after an error all six outputs still hold what the caller
        // passed in.
        if (r == 0) {
            *rangeIdx = p.range;
            for (int i = 0; i < 5; ++i) *values[i] = p.values[i];
        }
        return r;
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_PFX_SetCurveParams(int dev, int slot, int curve, uint8_t rangeIdx,
                                                       uint16_t pulseAmplitude, uint16_t rampSlewRate,
                                                       uint16_t pulseStartDelay, uint16_t rampStartDelay,
                                                       uint16_t waveStopDelay) {
    return SlotExport(dev, slot, family::PFX, [&](int16_t m) -> int16_t {
        // Same value order as in ORVEX2_PFX_GetCurveParams.
        const pfx::CurveParams p{rangeIdx,
                                 {pulseAmplitude, rampSlewRate, pulseStartDelay, rampStartDelay, waveStopDelay}};
        return pfx::SetCurveParams(dev, m, curve, p);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_PFX_GetExtAtten(int dev, int slot, float* attenuationDb) {
    return SlotExport(dev, slot, family::PFX, Given(attenuationDb), [&](int16_t m) -> int16_t {
        uint8_t tenths = 0;
        // Separates a failed path selection, which leaves the output untouched, from a failed read
        // after it, which still writes the output from whatever tenths holds, 0 at the start.
        bool selected = false;
        const int16_t r = OnModulePath(dev, m, [&] {
            selected = true;
            return pfx::GetExtAtten(dev, m, &tenths);
        });
        // The module counts attenuation in positive tenths of a dB, while the export reports it as
        // a negative number: 65 becomes -6.5.
        if (selected) *attenuationDb = float(tenths * -0.1);
        return r;
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_PFX_SetExtAtten(int dev, int slot, float attenuationDb) {
    return SlotExport(dev, slot, family::PFX, [&](int16_t m) -> int16_t {
        // Written so that a NaN fails too.
        if (!(attenuationDb <= 0.0f && attenuationDb >= -24.0f)) return pfx::kIllegalAttenuation;
        // Changes the sign and rounds to the nearest tenth: -6.5 gives floor(65.5) = 65, and -6.56
        // gives floor(66.1) = 66. The limit of -24 dB gives 240, which still fits the byte.
        const auto tenths = uint8_t(std::floor(0.5 - 10.0 * double(attenuationDb)));
        return OnModulePath(dev, m, [&] { return pfx::SetExtAtten(dev, m, tenths); });
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_PFX_GetCalTableVal(int dev, int slot, const char* tableTag, uint8_t row,
                                                       uint8_t field, int16_t* value) {
    return SlotExport(dev, slot, family::PFX, Given(tableTag, value), [&](int16_t m) -> int16_t {
        // The value is handed on as the signed 16-bit number from the table; any scaling is up to
        // the caller.
        return OnModulePath(dev, m, [&] { return pfx::GetCalTableVal(dev, m, tableTag, row, field, value); });
    });
}
