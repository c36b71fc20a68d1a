// Supercontinuum pump (type 0x45): its microcontroller at 0x48 speaks the command transport of
// transport48.h. Pump state, pump mode and the output stage also live in the cached power-up
// list (device 0x48, commands 0x13 and 0x16). On the QUENRA product the pump works with the
// wavelength selector in a neighbouring slot: in automatic mode the pump state follows the
// selector's wavelength.
#pragma once

#include <cstdint>

#include "core/module_map.h"
#include "core/support_request.h"
#include "orvex2_lib.h"

namespace agx {

inline constexpr uint8_t kCmdDescription = 0x01;
inline constexpr uint8_t kCmdFirmwareVersion = 0x02;
inline constexpr uint8_t kCmdManualCurrents = 0x03;
inline constexpr uint8_t kCmdControlMode = 0x04;
inline constexpr uint8_t kCmdControlRecord = 0x05;
inline constexpr uint8_t kCmdAmplifierHold = 0x06;
inline constexpr uint8_t kCmdPhotoCurrents = 0x07;
inline constexpr uint8_t kCmdPumpCurrents = 0x08;
inline constexpr uint8_t kCmdSensors = 0x09;
inline constexpr uint8_t kCmdTemperatureAdjust = 0x0A;
inline constexpr uint8_t kCmdOperatingTimes = 0x0D;
inline constexpr uint8_t kCmdAmplifierFail = 0x0E;
inline constexpr uint8_t kCmdStatus = 0x0F;
inline constexpr uint8_t kCmdWriteProtect = 0x12;
inline constexpr uint8_t kCmdPumpState = 0x13;
inline constexpr uint8_t kCmdOperationTimers = 0x14;
inline constexpr uint8_t kCmdOutputStage = 0x16;

inline constexpr int kDescriptionSize = 32;
inline constexpr int kControlRecordSize = 48;
inline constexpr int kOperatingTimes = 10;
inline constexpr uint16_t kMaxOutputStage = 1000;
inline constexpr const char* kIdentity = "Velmora QUENRA";

inline constexpr int16_t kIllegalInput = -7001;
inline constexpr int16_t kUpdateFailed = -7013;
inline constexpr int16_t kNotImplemented = -7017;
inline constexpr int16_t kFileOpen = -7021;
inline constexpr int16_t kFileRead = -7022;
inline constexpr int16_t kModuleErrorBase = -7000;

// State word bits.
inline constexpr uint16_t kInitialising = 0x01;
inline constexpr uint16_t kWriteProtected = 0x40;

// What the library keeps of a pump: its identity and its partner selector.
struct Link final : map::FamilyRecord {
    int16_t selectorSlot = -1;
    int16_t selectorIdx = -1;  // linked when above 0
    bool identity = false;     // the QUENRA pump
    bool made = false;         // the description was read
    bool linked() const { return selectorIdx > 0; }
};

// The pump's record, made on first use: description read, identity set, selector searched.
// The description's read failure is returned and the record is made again next time.
int16_t LinkOf(int dev, int m, Link** link);
// The record without anything read (the selector's loader fills identity and partner).
Link& RecordOf(int dev, int m);
// The pump's description as the module answers command 0x01: cut at "//", blanks trimmed.
int16_t ReadDescription(int dev, int m, char text[kDescriptionSize + 1]);
// Pure: the raw 32-byte answer to the text.
void TidyDescription(const uint8_t raw[kDescriptionSize], char text[kDescriptionSize + 1]);

// The state text of the exports (names of the set bits, "OK" when none).
void DecodeModuleState(int state, char* text);

// The cached pump state and mode (0 when the list has no 0x13 command, outputs untouched).
int16_t AGX_GetPumpPowerState(int dev, int m, uint8_t* state, uint8_t* mode);
// Writes pump state and mode. With consult and a linked selector in automatic mode the state
// follows the selector's wavelength.
int16_t AGX_SetPumpPowerState(int dev, int m, uint8_t state, uint8_t mode, bool consult);
// Status (command 0x0F): state word and error word as the module answers.
int16_t AGX_ReadStatus(int dev, int m, uint16_t* state, uint16_t* errorWord);
// Any 4-byte word command read high byte first (the selector's firmware version is 0x0F).
int16_t ReadWord32(int dev, int m, uint8_t cmd, uint32_t* value);

// For the support request: the raw answers.
int16_t AGX_ReadCmdByte(int dev, int m, uint8_t cmd, uint8_t* value);
int16_t AGX_ReadCmd03(int dev, int m, uint16_t currents[3]);
int16_t AGX_ReadCmd05(int dev, int m, uint8_t index, uint8_t record[kControlRecordSize]);
int16_t AGX_ReadCmd07(int dev, int m, uint32_t currents[3]);
int16_t AGX_ReadCmd08(int dev, int m, uint32_t currents[3]);
int16_t AGX_ReadCmd0D(int dev, int m, uint8_t index, uint32_t times[kOperatingTimes]);

// Workers of the exports (device, slot and type checked).
int16_t GetDeviceDescription(int dev, int m, char* text);
int16_t GetFiberAmplifierFail(int dev, int m, uint8_t* failed);
int16_t GetOperationTimers(int dev, int m, uint32_t timers[4]);
int16_t GetOutputStageControl(int dev, int m, uint16_t* value);
int16_t SetOutputStageControl(int dev, int m, uint16_t value);
int16_t GetPumpPowerState(int dev, int m, uint8_t* state, uint8_t* mode);
int16_t SetPumpPowerState(int dev, int m, uint8_t state, uint8_t mode);
int16_t GetSensorData(int dev, int m, T_AGX_SensorData* data);
int16_t GetStatusError(int dev, int m, uint16_t* state, int16_t* error);
int16_t GetTemperatureAdjust(int dev, int m, T_AGX_TemperatureAdjust* data);
int16_t ResetFiberAmplifierFail(int dev, int m, uint8_t reset);
int16_t SetFRAMWriteProtect(int dev, int m, uint8_t protect);
int16_t UpdateFirmware(int dev, int m, const char* fileName);

// The family's lines of the support request (agx_support.cpp), entered in the core's dump
// table by RegisterFamilies.
int AppendSupportDump(support::Text& t, int dev, int m, int slot, uint8_t type, bool decoded);
// The pump's identity text and operating-time block for the request's product lines.
int ReadSupportIdentity(int dev, int m, char* text);
int AppendOperatingTime(support::Text& t, int dev, int m);

}  // namespace agx
