// One wrapper per library export the program calls, named like the export: texts travel as
// QString, Booleans come back as true/false, and the result is the library's code. A wrapper
// whose slot is empty answers kFunctionMissing without a call; the wrappers of internal-only
// exports answer it also while the internal library is not loaded. The wrappers share the
// binding's text buffers: not reentrant, main thread only.
#pragma once

#include "orvex2_import_unit.h"
#include "orvex2_lib.h"

#include <QString>

#include <cstdint>

namespace Orvex2_ImportUnit {

using T_ORVEX2_FWR_WORKINGMODE = ::T_ORVEX2_FWR_WORKINGMODE;

// Codes of the program's own (their texts are the library's).
constexpr int kFunctionMissing = -9900;      // internal-only export without the internal library
// Kept apart from kFunctionMissing, so a caller comparing results can tell the two cases from each
// other.
constexpr int kIllegalParameter = -9910;

// The text comes back through the reference and the return value is only the code. Check the code
// first: with an empty slot no call is made and the library supplies no text.
int ORVEX2_LIB_GetVersion(QString& text);
int ORVEX2_LIB_GetLibUSBVersion(QString& text);
// The answer is in isWine, not in the return value. Written as a condition, if
// (ORVEX2_LIB_IsRunningOnWine(w)) would test the result code.
int ORVEX2_LIB_IsRunningOnWine(bool& isWine);
// Two codes meet here: code is the one to be put into words, the return value tells how this call
// itself went. Storing the second over the first loses the error being reported.
int ORVEX2_LIB_DecodeError(int code, QString& text);

int ORVEX2_USB_OpenDevice(int dev, QString& product, QString& serial);
int ORVEX2_USB_CloseDevice(int dev);
int ORVEX2_USB_GetStrDescriptor(int dev, QString& text);
// The index is eight bits wide. A larger int is narrowed on the way in, so 256 would ask for index
// 0 and 257 for index 1; keep it within 0 to 255.
int ORVEX2_USB_GetStrDescrByIdx(int dev, uint8_t index, QString& text);
int ORVEX2_USB_OpenGetSerNumAndClose(int dev, QString& product, QString& serial);
int ORVEX2_USB_IsOpenDevice(int dev, bool& isOpen);

int ORVEX2_FWR_GetVersion(int dev, QString& text);
// The return value tells whether the query worked, errorCode what it reported. phase is a number
// for ORVEX2_FWR_DecodeErrPhaseName, while condition is already a text.
int ORVEX2_FWR_GetLastError(int dev, int& errorCode, int& phase, int& location, int& slot, QString& condition);
int ORVEX2_FWR_DecodeErrPhaseName(int phase, QString& text);
int ORVEX2_FWR_GetWorkingMode(int dev, T_ORVEX2_FWR_WORKINGMODE& mode);
int ORVEX2_FWR_SetWorkingMode(int dev, T_ORVEX2_FWR_WORKINGMODE mode);
int ORVEX2_FWR_RollBackToPermanentValues(int dev);
int ORVEX2_FWR_StoreAsPermanentValues(int dev);
int ORVEX2_FWR_GetModuleMap(int dev, bool restart, int& moduleCount);
// Leads from a map index to a slot, the number that the ORVEX2_COM calls take. Both are plain int,
// so passing mapIdx where a slot is meant compiles unnoticed.
int ORVEX2_FWR_GetModuleInfoByMapIdx(int dev, int mapIdx, int& slot, bool& isPrimary, bool& isBackplane,
                                     bool& hasUptimeCounter);
int ORVEX2_FWR_GetUptimeInfoByMapIdx(int dev, int mapIdx, uint32_t& t0, uint32_t& t1, uint32_t& t2);
int ORVEX2_FWR_CreateSupportRequestText(int dev, const QString& preamble, const QString& callingSoftware,
                                        unsigned options, QString& text);

// Takes the number that ORVEX2_COM_GetModuleType delivers, so naming a module takes two calls,
// each with a code of its own to check.
int ORVEX2_COM_DecodeModuleType(int type, QString& text);
int ORVEX2_COM_DecodeModuleTypeAbbr(int type, QString& text);
int ORVEX2_COM_HasSecondaryModule(int dev, int slot, bool& hasSecondary);
int ORVEX2_COM_GetModuleType(int dev, int slot, bool primary, int& type);
int ORVEX2_COM_GetSerialNumber(int dev, int slot, bool primary, QString& serial);
// Mind the order of primary and presetIdx: bool and int convert into each other silently. With the
// two swapped, preset 3 of the primary module arrives as primary = true and presetIdx = 1, a
// different preset, and the call still compiles.
int ORVEX2_COM_GetPresetInfo(int dev, int slot, bool primary, int presetIdx, bool& filled, QString& comment);
int ORVEX2_COM_RecallPreset(int dev, int slot, bool primary, int presetIdx);
// No length limit shows in this signature. The 64 characters of the preset comment dialog are that
// dialog's own rule, so a caller taking the text from elsewhere cannot count on them.
int ORVEX2_COM_SaveAsPreset(int dev, int slot, bool primary, int presetIdx, const QString& comment);
int ORVEX2_COM_IsWritableModule(int dev, int slot, bool primary, bool& writable);
int ORVEX2_COM_UpdateModuleData(int dev, int slot, bool primary, const QString& fileName);

int ORVEX2_KGD_GetPowerAndLaserLEDS(int dev, int slot, bool& powerLED, bool& laserLED);
int ORVEX2_KGD_GetLaserLocked(int dev, int slot, bool& locked);
int ORVEX2_KGD_GetLaserSoftLock(int dev, int slot, bool& softLocked);
int ORVEX2_KGD_SetLaserSoftLock(int dev, int slot, bool softLocked);

int ORVEX2_KYR_DOV_GetDeviceType(int dev, int slot, QString& deviceType, bool& cwOption, bool& fanOption);

// ---- internal-only exports: -9900 unless the internal library is loaded --------------------
// Only their arguments are fixed; the internal library lies outside this program.
#define ORVEX2_INTERNAL_WRAPPERS(X)                                                                          \
    X(ORVEX2_KGD_GetVoltageRanges, (int dev, int slot, T_KGD_VoltageRanges& ranges), (dev, slot, &ranges))    \
    X(ORVEX2_KGD_GetVoltage, (int dev, int slot, uint8_t idx, uint16_t& raw, float& volts),                   \
      (dev, slot, idx, &raw, &volts))                                                                         \
    X(ORVEX2_KGD_GetTemperature, (int dev, int slot, float& temperature), (dev, slot, &temperature))         \
    X(ORVEX2_CKGX_Calibrate, (int dev, int slot, uint8_t parameter), (dev, slot, parameter))                 \
    X(ORVEX2_TBX_SetBiasVoltage, (int dev, int slot, int32_t bias), (dev, slot, bias))                       \
    X(ORVEX2_AGX_GetOutputStageControl, (int dev, int slot, uint16_t& value), (dev, slot, &value))           \
    X(ORVEX2_AGX_SetOutputStageControl, (int dev, int slot, uint16_t value), (dev, slot, value))             \
    X(ORVEX2_BPX_GetAbsMotorPos, (int dev, int slot, uint8_t module, uint8_t motor, int32_t& position),       \
      (dev, slot, module, motor, &position))                                                                  \
    X(ORVEX2_BPX_MoveMotor, (int dev, int slot, uint8_t module, uint8_t motor, int16_t steps),               \
      (dev, slot, module, motor, steps))                                                                      \
    X(ORVEX2_BPX_GetMotorData, (int dev, int slot, uint8_t module, uint8_t motor, T_BPX_MotorData& data),    \
      (dev, slot, module, motor, &data))                                                                      \
    X(ORVEX2_BPX_SetMotorData, (int dev, int slot, uint8_t module, uint8_t motor, const T_BPX_MotorData& data), \
      (dev, slot, module, motor, &data))                                                                      \
    X(ORVEX2_BPX_ReInitMotor, (int dev, int slot, uint8_t module, uint8_t motor), (dev, slot, module, motor)) \
    X(ORVEX2_BPX_GetFilterData, (int dev, int slot, uint8_t filter, bool upperEdge, double& polynomial),      \
      (dev, slot, filter, static_cast<uint8_t>(upperEdge ? 1 : 0), &polynomial))                              \
    X(ORVEX2_TRX_GetCorrRanges,                                                                              \
      (int dev, int slot, int32_t& r1, int32_t& r2, int32_t& r3, int32_t& r4, int32_t& r5, int32_t& r6,       \
       int32_t& r7, int32_t& r8, int32_t& r9),                                                                \
      (dev, slot, &r1, &r2, &r3, &r4, &r5, &r6, &r7, &r8, &r9))                                               \
    X(ORVEX2_TRX_GetCorrParams, (int dev, int slot, int32_t& p1, int32_t& p2, int32_t& p3),                  \
      (dev, slot, &p1, &p2, &p3))                                                                             \
    X(ORVEX2_TRX_SetCorrParams, (int dev, int slot, int32_t p1, int32_t p2, int32_t p3), (dev, slot, p1, p2, p3)) \
    X(ORVEX2_HDT_GetControlValue, (int dev, int slot, uint8_t& value), (dev, slot, &value))                  \
    X(ORVEX2_HDT_SetControlValue, (int dev, int slot, uint8_t value), (dev, slot, value))                    \
    X(ORVEX2_RDX_OpenShutter, (int dev, int slot), (dev, slot))                                              \
    X(ORVEX2_RDX_SetTempCtrl, (int dev, int slot, int32_t setPoint), (dev, slot, setPoint))                  \
    X(ORVEX2_RDX_GetPowerDiodeCurrent, (int dev, int slot, int32_t& raw, int32_t& converted, float& value),  \
      (dev, slot, &raw, &converted, &value))                                                                  \
    X(ORVEX2_RDX_GetExternalTemp, (int dev, int slot, int32_t& raw, int32_t& converted, float& temperature), \
      (dev, slot, &raw, &converted, &temperature))                                                            \
    X(ORVEX2_RDX_GetInternalTemp, (int dev, int slot, float& temperature), (dev, slot, &temperature))        \
    X(ORVEX2_RDX8_InitMeasurement, (int dev, int slot, bool mode), (dev, slot, static_cast<uint8_t>(mode ? 1 : 0))) \
    X(ORVEX2_RDX8_SendTrigger, (int dev, int slot), (dev, slot))                                             \
    /* The export fills eight powers and eight temperatures. */                                             \
    X(ORVEX2_RDX8_GetMeasurementData, (int dev, int slot, float (&powers)[8], float (&temperatures)[8]),      \
      (dev, slot, static_cast<void*>(nullptr), &powers[0], &temperatures[0]))

// The selector's motor record as it crosses the boundary.
#pragma pack(push, 1)
struct T_BPX_MotorData {
    // These ten fields are the memory layout itself, since the wrappers hand the export the
    // record's address. Order, width and packing must match the library's: swapping two names
    // keeps the size and compiles, but puts values into the wrong fields.
    int16_t iStepMode, iPosCount, iIndexSearchDir, iLowerPos, iUpperPos, iDefaultPos, iActiveCur, iStandByCur,
        iMinVelocity, iMaxVelocity;
};
#pragma pack(pop)
// Ten fields of two bytes without padding make 20. One more int16_t, or a field widened to
// int32_t, gives 22 and stops the build here.
static_assert(sizeof(T_BPX_MotorData) == 20);
// This record crosses by address too, in ORVEX2_KGD_GetVoltageRanges, so its size is pinned as
// well: a smaller one could let the export write past its end.
static_assert(sizeof(T_KGD_VoltageRanges) == 280);

// Turns a list entry into a declaration and leaves args unused: the shutter entry becomes int
// ORVEX2_RDX_OpenShutter(int dev, int slot). The parentheses around params in the list keep its
// commas from splitting the macro's arguments.
#define ORVEX2_DECLARE_INTERNAL(name, params, args) int name params;
// The list is only text until this point, which is why it may name T_BPX_MotorData above its
// definition. The expansion itself must stay below the struct.
ORVEX2_INTERNAL_WRAPPERS(ORVEX2_DECLARE_INTERNAL)
#undef ORVEX2_DECLARE_INTERNAL

int ORVEX2_BPX_GetMotorName(int dev, int slot, uint8_t module, uint8_t motor, QString& name);
// Declared by hand like its neighbours: their text or bool outputs need converting after the call,
// and the list's args only say what goes into it.
int ORVEX2_BPX_GetFilterDscr(int dev, int slot, uint8_t filter, QString& description);
int ORVEX2_RDX_GetShutterState(int dev, int slot, bool& open);
int ORVEX2_RDX_GetTempCtrlOK(int dev, int slot, bool& ok);

}  // namespace Orvex2_ImportUnit
