// What the test double of the internal library keeps per device and slot, for the tests that
// seed and observe it (OrvexDouble_Module). Plain data; the record shapes are those the program's
// binding hands over.
#pragma once

#include <cstdint>

#include "orvex2_lib.h"

extern "C" {

#pragma pack(push, 1)
// A selector motor's record, 20 bytes.
typedef struct {
    int16_t iStepMode, iPosCount, iIndexSearchDir, iLowerPos, iUpperPos, iDefaultPos, iActiveCur, iStandByCur,
        iMinVelocity, iMaxVelocity;
} T_BPX_MotorRecord;
// An edge-filter sledge's description, 20 bytes.
typedef struct {
    uint8_t bMotModule, bMotor;
    int16_t iPosition;
    int32_t iMinUpper, iMaxUpper, iMinLower, iMaxLower;
} T_BPX_FilterRecord;
#pragma pack(pop)

typedef struct {
    // controller and head tester
    T_KGD_VoltageRanges voltageRanges;
    uint16_t voltageRaw[8];
    float volts[8];
    float controllerTemperature;
    uint8_t headTesterControl;
    // oscillator with delay
    int calibrations;
    uint8_t lastCalibration;
    // selector motors 0..2 x 1..3 and filters 0..7 (coefficients of the upper and lower edge)
    int32_t motorPosition[3][3];
    T_BPX_MotorRecord motorData[3][3];
    T_BPX_FilterRecord filters[8];
    double filterCoefficients[8][2][7];
    // seed module: upper, lower, increment of each of the three correction parameters
    int32_t correctionRanges[9];
    int32_t correction[3];
    // meter modules
    uint8_t shutterOpen, temperatureOk, continuous, measurementReady;
    int32_t temperatureSetPoint;
    int32_t diodeRaw, diodeConverted;
    float diodeCurrent;
    int32_t externalRaw, externalConverted;
    float externalTemperature, internalTemperature;
    int triggers;
    float powers[8], temperatures[8];
} OrvexDoubleModule;

// The record of a device's slot (made on first use); all records dropped.
typedef OrvexDoubleModule* (*OrvexDoubleModuleFn)(int dev, int slot);
typedef void (*OrvexDoubleResetFn)();

}  // extern "C"

// The double as a test reaches it: the file the binding loads from the same folder, open while
// this lives; its records are dropped when it goes.
#include <dlfcn.h>

#include <string>

class TIntlibDoubleAccess {
public:
    explicit TIntlibDoubleAccess(const char* dir)
        : FHandle(dlopen((std::string(dir) + "/libOrvex2_intLib.so").c_str(), RTLD_NOW)) {
        if (!FHandle) return;
        FModule = reinterpret_cast<OrvexDoubleModuleFn>(dlsym(FHandle, "OrvexDouble_Module"));
        FReset = reinterpret_cast<OrvexDoubleResetFn>(dlsym(FHandle, "OrvexDouble_Reset"));
    }
    ~TIntlibDoubleAccess() {
        if (FReset) FReset();
        if (FHandle) dlclose(FHandle);
    }
    TIntlibDoubleAccess(const TIntlibDoubleAccess&) = delete;
    TIntlibDoubleAccess& operator=(const TIntlibDoubleAccess&) = delete;

    bool Ready() const { return FModule != nullptr; }
    // The record of a device's slot, made on first use.
    OrvexDoubleModule* Module(int dev, int slot) const { return FModule(dev, slot); }

private:
    void* FHandle;
    OrvexDoubleModuleFn FModule = nullptr;
    OrvexDoubleResetFn FReset = nullptr;
};
