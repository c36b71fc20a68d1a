// The internal-only exports of the test double of the internal library. The double is the
// customer library with these added: each takes the arguments the program's binding passes, runs
// the library's export frame for its slot (so a missing module or a wrong type answers as the
// library does), and keeps what it sets in a record per device and slot. Where the customer
// library reads the same value from the module, the double writes the module through the
// library's own code (the bias voltage), so the simulated device sees it.
//
// Tests reach the records through OrvexDouble_Module(dev, slot), exported for them only.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "core/export_frame.h"
#include "intlib_double.h"
#include "modules/tbx/tbx_worker.h"
#include "orvex2_lib.h"

namespace {

// The map is built on first use and lives as long as the library is loaded. Adding a record never
// moves the ones already there, so a pointer a test holds stays good while other slots get theirs;
// only clearing the map ends it.
std::map<std::pair<int, int>, OrvexDoubleModule>& Modules() {
    static std::map<std::pair<int, int>, OrvexDoubleModule> modules;
    return modules;
}

// The first access to a device and slot makes a record with every field zero. A slot no test has
// seeded therefore reads as zeros, with its motors at position 0 and its ranges empty.
OrvexDoubleModule& Of(int dev, int slot) { return Modules()[{dev, slot}]; }

// Any module in the slot; the internal exports of the meters and the head tester check no type.
template <class Body>
int AnyModule(int dev, int slot, Body&& body) {
    // The record is looked up inside the lambda, so a call whose body the frame does not run
    // leaves no record behind. The frame's own argument for the module is dropped here.
    return CommonSlotExport(dev, slot, 1, [&](int16_t) -> int16_t { return body(Of(dev, slot)); });
}

// As AnyModule, but the frame is also given the family, so a module of another type is answered
// with the frame's error before a record is touched.
template <class Body>
int FamilyModule(int dev, int slot, const Family& f, Body&& body) {
    return SlotExport(dev, slot, f, [&](int16_t m) -> int16_t { return body(Of(dev, slot), m); });
}

// Motor modules 0..2, motors 1..3, filters 0..7, supply inputs 0..7.
bool MotorOk(uint8_t module, uint8_t motor) { return module < 3 && motor >= 1 && motor <= 3; }
// One code serves every refusal made in this double, a bad index as well as a reading without its
// trigger. The tests compare against its literal value, so the two must change together.
constexpr int16_t kOutOfRange = -9910;

}  // namespace

// C linkage keeps the names unmangled for a lookup by dlsym, and default visibility exports them
// even when the library is built with hidden symbols.
#define DOUBLE_EXPORT extern "C" __attribute__((visibility("default")))

// Hands out the live record, not a copy: what a test writes is what the next export reads. It goes
// round the export frame, so it makes a record even for a slot without a module.
DOUBLE_EXPORT OrvexDoubleModule* OrvexDouble_Module(int dev, int slot) { return &Of(dev, slot); }
// Every pointer handed out before this dangles afterwards. The next access starts again from a
// zeroed record.
DOUBLE_EXPORT void OrvexDouble_Reset() { Modules().clear(); }

// ---- controller and head tester ----------------------------------------------------------------

DOUBLE_EXPORT int ORVEX2_KGD_GetVoltageRanges(int dev, int slot, T_KGD_VoltageRanges* ranges) {
    return FamilyModule(dev, slot, family::KGD, [&](OrvexDoubleModule& s, int16_t) -> int16_t {
        *ranges = s.voltageRanges;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_KGD_GetVoltage(int dev, int slot, uint8_t idx, uint16_t* raw, float* volts) {
    return FamilyModule(dev, slot, family::KGD, [&](OrvexDoubleModule& s, int16_t) -> int16_t {
        // The index is unsigned, so one comparison covers both ends. On refusal the caller's
        // outputs keep their old contents.
        if (idx >= 8) return kOutOfRange;
        *raw = s.voltageRaw[idx];
        *volts = s.volts[idx];
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_KGD_GetTemperature(int dev, int slot, float* temperature) {
    return FamilyModule(dev, slot, family::KGD, [&](OrvexDoubleModule& s, int16_t) -> int16_t {
        *temperature = s.controllerTemperature;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_HDT_GetControlValue(int dev, int slot, uint8_t* value) {
    return AnyModule(dev, slot, [&](OrvexDoubleModule& s) -> int16_t {
        *value = s.headTesterControl;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_HDT_SetControlValue(int dev, int slot, uint8_t value) {
    return AnyModule(dev, slot, [&](OrvexDoubleModule& s) -> int16_t {
        // Any byte is accepted and read back unchanged by the getter.
        s.headTesterControl = value;
        return 0;
    });
}

// ---- oscillator with delay, temperature and bias ------------------------------------------------

DOUBLE_EXPORT int ORVEX2_CKGX_Calibrate(int dev, int slot, uint8_t parameter) {
    return FamilyModule(dev, slot, family::CKGX, [&](OrvexDoubleModule& s, int16_t) -> int16_t {
        // The counter grows with each call while the parameter keeps only the latest, so a test
        // can tell a repeated calibration from a single one.
        s.calibrations++;
        s.lastCalibration = parameter;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_TBX_SetBiasVoltage(int dev, int slot, int32_t bias) {
    // Uses the frame directly because no record is involved: the value goes to the module, and the
    // tests read it back through the customer library's getter.
    return SlotExport(dev, slot, family::TBX, [&](int16_t m) -> int16_t {
        // The check must come before the narrowing: 100000 cast to 16 bits would become -31072 and
        // reach the module as a plausible voltage.
        if (bias < INT16_MIN || bias > INT16_MAX) return kOutOfRange;
        return tbx::SetBiasVoltage(dev, m, int16_t(bias));
    });
}

// ---- wavelength selector: motors and filters ----------------------------------------------------

DOUBLE_EXPORT int ORVEX2_BPX_GetAbsMotorPos(int dev, int slot, uint8_t module, uint8_t motor, int32_t* position) {
    return FamilyModule(dev, slot, family::BPX, [&](OrvexDoubleModule& s, int16_t) -> int16_t {
        // Motors count from 1 but the arrays from 0, so motor 2 is index 1. The check has to
        // precede the indexing, as motor 0 would give -1.
        if (!MotorOk(module, motor)) return kOutOfRange;
        *position = s.motorPosition[module][motor - 1];
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_BPX_MoveMotor(int dev, int slot, uint8_t module, uint8_t motor, int16_t steps) {
    return FamilyModule(dev, slot, family::BPX, [&](OrvexDoubleModule& s, int16_t) -> int16_t {
        if (!MotorOk(module, motor)) return kOutOfRange;
        const T_BPX_MotorRecord& d = s.motorData[module][motor - 1];
        // A reference, so that both the step and the stop at an end position change the record
        // itself.
        int32_t& p = s.motorPosition[module][motor - 1];
        // Steps are relative to the present position. With ends -50 and 50, 80 steps from 0 give
        // 80, which is then held at 50. Equal ends, as in a fresh record, set no limit.
        p += steps;
        // The motor stops at its end positions when the record sets them.
        if (d.iUpperPos > d.iLowerPos) p = p < d.iLowerPos ? d.iLowerPos : p > d.iUpperPos ? d.iUpperPos : p;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_BPX_GetMotorName(int dev, int slot, uint8_t module, uint8_t motor, char* name) {
    return FamilyModule(dev, slot, family::BPX, [&](OrvexDoubleModule&, int16_t) -> int16_t {
        if (!MotorOk(module, motor)) return kOutOfRange;
        // The caller's buffer must hold 32 bytes, terminator included. Module 1, motor 2 gives
        // "Motor 1.2".
        std::snprintf(name, 32, "Motor %d.%d", module, motor);
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_BPX_GetMotorData(int dev, int slot, uint8_t module, uint8_t motor, T_BPX_MotorRecord* data) {
    return FamilyModule(dev, slot, family::BPX, [&](OrvexDoubleModule& s, int16_t) -> int16_t {
        if (!MotorOk(module, motor)) return kOutOfRange;
        *data = s.motorData[module][motor - 1];
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_BPX_SetMotorData(int dev, int slot, uint8_t module, uint8_t motor,
                                          const T_BPX_MotorRecord* data) {
    return FamilyModule(dev, slot, family::BPX, [&](OrvexDoubleModule& s, int16_t) -> int16_t {
        if (!MotorOk(module, motor)) return kOutOfRange;
        // Only the record is replaced. A position outside the new ends stays where it is until the
        // next move or re-initialisation.
        s.motorData[module][motor - 1] = *data;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_BPX_ReInitMotor(int dev, int slot, uint8_t module, uint8_t motor) {
    return FamilyModule(dev, slot, family::BPX, [&](OrvexDoubleModule& s, int16_t) -> int16_t {
        if (!MotorOk(module, motor)) return kOutOfRange;
        // The default position is taken as it stands, without holding it to the end positions.
        s.motorPosition[module][motor - 1] = s.motorData[module][motor - 1].iDefaultPos;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_BPX_GetFilterDscr(int dev, int slot, uint8_t filter, T_BPX_FilterRecord* description) {
    return FamilyModule(dev, slot, family::BPX, [&](OrvexDoubleModule& s, int16_t) -> int16_t {
        if (filter >= 8) return kOutOfRange;
        *description = s.filters[filter];
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_BPX_GetFilterData(int dev, int slot, uint8_t filter, uint8_t lowerEdge, double* coefficients) {
    return FamilyModule(dev, slot, family::BPX, [&](OrvexDoubleModule& s, int16_t) -> int16_t {
        if (filter >= 8) return kOutOfRange;
        // The caller's array must hold seven doubles. Any non-zero lowerEdge picks the second set,
        // the lower edge; zero picks the upper.
        std::memcpy(coefficients, s.filterCoefficients[filter][lowerEdge ? 1 : 0], 7 * sizeof(double));
        return 0;
    });
}

// ---- seed module ---------------------------------------------------------------------------------

DOUBLE_EXPORT int ORVEX2_TRX_GetCorrRanges(int dev, int slot, int32_t* r1, int32_t* r2, int32_t* r3, int32_t* r4,
                                           int32_t* r5, int32_t* r6, int32_t* r7, int32_t* r8, int32_t* r9) {
    return FamilyModule(dev, slot, family::TRX, [&](OrvexDoubleModule& s, int16_t) -> int16_t {
        // The pointers are lined up in the order of the record: upper, lower and increment of the
        // first parameter, then of the second and third.
        int32_t* out[9] = {r1, r2, r3, r4, r5, r6, r7, r8, r9};
        for (int i = 0; i < 9; ++i) *out[i] = s.correctionRanges[i];
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_TRX_GetCorrParams(int dev, int slot, int32_t* p1, int32_t* p2, int32_t* p3) {
    return FamilyModule(dev, slot, family::TRX, [&](OrvexDoubleModule& s, int16_t) -> int16_t {
        *p1 = s.correction[0];
        *p2 = s.correction[1];
        *p3 = s.correction[2];
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_TRX_SetCorrParams(int dev, int slot, int32_t p1, int32_t p2, int32_t p3) {
    return FamilyModule(dev, slot, family::TRX, [&](OrvexDoubleModule& s, int16_t) -> int16_t {
        // Each parameter within its range: upper, lower, increment of the ranges' three triples.
        const int32_t p[3] = {p1, p2, p3};
        // All three are checked before anything is stored, so one bad value leaves the earlier
        // parameters whole. For the second parameter the limits are entries 3 and 4; the increment
        // in entry 5 is not checked.
        for (int i = 0; i < 3; ++i) {
            const int32_t upper = s.correctionRanges[3 * i], lower = s.correctionRanges[3 * i + 1];
            // A range counts only when its upper limit lies above its lower one, so zeroed ranges
            // accept any value. With 100 and -100, 101 is refused and both limits themselves pass.
            if (upper > lower && (p[i] < lower || p[i] > upper)) return kOutOfRange;
        }
        std::memcpy(s.correction, p, sizeof p);
        return 0;
    });
}

// ---- meter test modules --------------------------------------------------------------------------

DOUBLE_EXPORT int ORVEX2_RDX_GetShutterState(int dev, int slot, uint8_t* open) {
    return AnyModule(dev, slot, [&](OrvexDoubleModule& s) -> int16_t {
        *open = s.shutterOpen;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_RDX_OpenShutter(int dev, int slot) {
    return AnyModule(dev, slot, [&](OrvexDoubleModule& s) -> int16_t {
        // No export here closes the shutter again; a test does that through the record or by
        // dropping all records.
        s.shutterOpen = 1;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_RDX_SetTempCtrl(int dev, int slot, int32_t setPoint) {
    return AnyModule(dev, slot, [&](OrvexDoubleModule& s) -> int16_t {
        // Only stored: the temperature-OK flag does not follow the set point and has to be seeded
        // by the test.
        s.temperatureSetPoint = setPoint;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_RDX_GetTempCtrlOK(int dev, int slot, uint8_t* ok) {
    return AnyModule(dev, slot, [&](OrvexDoubleModule& s) -> int16_t {
        *ok = s.temperatureOk;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_RDX_GetPowerDiodeCurrent(int dev, int slot, int32_t* raw, int32_t* converted, float* value) {
    return AnyModule(dev, slot, [&](OrvexDoubleModule& s) -> int16_t {
        *raw = s.diodeRaw;
        *converted = s.diodeConverted;
        *value = s.diodeCurrent;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_RDX_GetExternalTemp(int dev, int slot, int32_t* raw, int32_t* converted, float* temperature) {
    return AnyModule(dev, slot, [&](OrvexDoubleModule& s) -> int16_t {
        *raw = s.externalRaw;
        *converted = s.externalConverted;
        *temperature = s.externalTemperature;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_RDX_GetInternalTemp(int dev, int slot, float* temperature) {
    return AnyModule(dev, slot, [&](OrvexDoubleModule& s) -> int16_t {
        *temperature = s.internalTemperature;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_RDX8_InitMeasurement(int dev, int slot, uint8_t continuous) {
    return AnyModule(dev, slot, [&](OrvexDoubleModule& s) -> int16_t {
        s.continuous = continuous;
        // Starting anew discards a trigger sent earlier, so a single measurement needs one sent
        // after this call.
        s.measurementReady = 0;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_RDX8_SendTrigger(int dev, int slot) {
    return AnyModule(dev, slot, [&](OrvexDoubleModule& s) -> int16_t {
        s.triggers++;
        // Readiness is a flag, not a count: two triggers before a reading still give one
        // measurement, though the trigger counter shows both.
        s.measurementReady = 1;
        return 0;
    });
}

DOUBLE_EXPORT int ORVEX2_RDX8_GetMeasurementData(int dev, int slot, void*, float* powers, float* temperatures) {
    return AnyModule(dev, slot, [&](OrvexDoubleModule& s) -> int16_t {
        // A single measurement needs its trigger first.
        if (!s.continuous && !s.measurementReady) return kOutOfRange;
        // Each of the caller's arrays must hold eight floats.
        std::memcpy(powers, s.powers, sizeof s.powers);
        std::memcpy(temperatures, s.temperatures, sizeof s.temperatures);
        // Reading uses up a single measurement, so the next reading needs a new trigger. In
        // continuous mode readings need none and the flag is left alone.
        if (!s.continuous) s.measurementReady = 0;
        return 0;
    });
}

// The internal-only exports the program binds but never calls: present by name, nothing behind.
// (The pump's output stage and the pulse-waveform table read are the customer library's own.)
#define DOUBLE_UNCALLED(name) DOUBLE_EXPORT int name() { return kOutOfRange; }
// Each of these answers -9910 whatever it is called with and leaves the caller's outputs
// untouched.
DOUBLE_UNCALLED(ORVEX2_COM_I2C_Write)
DOUBLE_UNCALLED(ORVEX2_COM_I2C_WriteRead)
DOUBLE_UNCALLED(ORVEX2_COM_I2C_Read)
DOUBLE_UNCALLED(ORVEX2_PFX_SetCalTableVal)
DOUBLE_UNCALLED(ORVEX2_AGX_GetManualPumpCurrent)
DOUBLE_UNCALLED(ORVEX2_AGX_GetControlMode)
DOUBLE_UNCALLED(ORVEX2_AGX_GetPumpCtrlParams)
DOUBLE_UNCALLED(ORVEX2_AGX_GetPhotoDiodeCurrents)
DOUBLE_UNCALLED(ORVEX2_AGX_GetPumpCurrents)
DOUBLE_UNCALLED(ORVEX2_AGX_GetUpTimePowerTable)
DOUBLE_UNCALLED(ORVEX2_AGX_SetManualPumpCurrent)
DOUBLE_UNCALLED(ORVEX2_AGX_SetControlMode)
DOUBLE_UNCALLED(ORVEX2_AGX_SetPumpCtrlParams)
DOUBLE_UNCALLED(ORVEX2_AGX_TransferParams)
DOUBLE_UNCALLED(ORVEX2_AGX_SetTemperatureAdjust)
DOUBLE_UNCALLED(ORVEX2_AGX_ResetOperationTimers)
DOUBLE_UNCALLED(ORVEX2_BPX_SetGUIRanges)
DOUBLE_UNCALLED(ORVEX2_BPX_SetAbsMotorPos)
DOUBLE_UNCALLED(ORVEX2_BPX_SetFilterDscr)
DOUBLE_UNCALLED(ORVEX2_BPX_SetFilterData)
DOUBLE_UNCALLED(ORVEX2_KYR_DOV_GetPumpData)
DOUBLE_UNCALLED(ORVEX2_KYR_DOV_SetPumpData)
