// Library result codes used by the code itself. The text of every code lives in the one
// table of error_texts.cpp; this header only names the numbers. Internal workers return
// them as 16-bit values, the exports widen them to int.
#pragma once

#include <cstdint>

namespace err {

inline constexpr int16_t kOk = 0;

// firmware-dependent checks
inline constexpr int16_t kFwUnknownPhase = -1006;
inline constexpr int16_t kFwInsufficientVersion = -1007;
inline constexpr int16_t kFwWrongWorkingMode = -1008;

// device handling, addressing, module memory
inline constexpr int16_t kUsbOpenDevice = -2002;
inline constexpr int16_t kUsbCloseDevice = -2005;
inline constexpr int16_t kUsbDeviceChanged = -2006;
inline constexpr int16_t kI2cAddress = -2010;
inline constexpr int16_t kUsbDeviceIndex = -2011;
inline constexpr int16_t kI2cMuxPath = -2012;
inline constexpr int16_t kI2cSlotId = -2014;
inline constexpr int16_t kFramNoUptimeCounter = -2015;
inline constexpr int16_t kFramBlockWrite = -2020;
inline constexpr int16_t kFramBlockRead = -2021;
inline constexpr int16_t kFramCrcCheck = -2022;
inline constexpr int16_t kRamAllocation = -2023;
inline constexpr int16_t kRamSecureHandling = -2024;

// command lists of the module (a failing command k gives the list's base code - k)
inline constexpr int16_t kI2cInitCommandExecution = -2100;
inline constexpr int16_t kI2cFetchInitCommands = -2101;
inline constexpr int16_t kI2cWriteInitCommands = -2102;
inline constexpr int16_t kI2cCalibrating = -2200;
inline constexpr int16_t kI2cFetchCalCommands = -2201;
inline constexpr int16_t kI2cWriteCalCommands = -2202;

// module-data file
inline constexpr int16_t kDclFileOpen = -2301;
inline constexpr int16_t kDclFileLength = -2302;
inline constexpr int16_t kDclFileRead = -2303;
inline constexpr int16_t kFramWriteProtected = -2304;
inline constexpr int16_t kDclOtherModuleType = -2305;
inline constexpr int16_t kDclOtherSerial = -2306;

// transfers
inline constexpr int16_t kI2cInvalidArgument = -3001;
inline constexpr int16_t kI2cRead = -3006;
inline constexpr int16_t kI2cWrite = -3007;

// USB-layer results moved by -3000
inline constexpr int16_t kUsbLayerOffset = -3000;
inline constexpr int16_t kUsbInvalidArgument = -3201;
inline constexpr int16_t kUsbStillOpen = -3202;
inline constexpr int16_t kUsbNoDevice = -3204;  // no such device, or it is gone
inline constexpr int16_t kUsbInappropriateDevice = -3206;
inline constexpr int16_t kUsbBusy = -3207;
inline constexpr int16_t kUsbNotOpen = -3208;
inline constexpr int16_t kUsbIoctl = -3210;
inline constexpr int16_t kUsbUnknownDevice = -3214;
inline constexpr int16_t kUsbWrongDriver = -3215;
inline constexpr int16_t kUsbOutOfRange = -3349; // layer results -299..-249; no text of its own

// the library's own checks
inline constexpr int16_t kLibTooManyHandles = -9001;
inline constexpr int16_t kLibOpenError = -9003;
inline constexpr int16_t kLibBusy = -9004;
inline constexpr int16_t kLibAlreadyOpen = -9005;
inline constexpr int16_t kLibUnknownHandle = -9006;
inline constexpr int16_t kLibNoKgd = -9007;
inline constexpr int16_t kLibIllegalSlot = -9008;
inline constexpr int16_t kLibSlotNotInUse = -9009;
inline constexpr int16_t kLibNoMap = -9020;
inline constexpr int16_t kLibDeviceChanged = -9025;
inline constexpr int16_t kLibInappropriateDevice = -9026;
inline constexpr int16_t kLibUnknownProbe = -9027; // probe of an unknown device; no text of its own
inline constexpr int16_t kLibWrongDriver = -9090;
inline constexpr int16_t kLibUnknownFunction = -9900;
inline constexpr int16_t kLibIllegalParameter = -9910;
inline constexpr int16_t kLibUnknownError = -9999;

}  // namespace err
