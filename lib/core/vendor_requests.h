// The controller's vendor requests on the default control pipe and the I2C transfers they
// carry. Every wrapper returns a 16-bit code: 0, or the USB-layer result moved by -3000.
// I2C addresses are 8-bit (bit 0 = read/write); the request carries the 7-bit address.
#pragma once

#include <cstdint>

// Vendor request numbers.
inline constexpr uint8_t kReqFwMemory = 0xA3;
inline constexpr uint8_t kReqRestart = 0xAD;
inline constexpr uint8_t kReqSoftLock = 0xAE;
inline constexpr uint8_t kReqI2c = 0xAF;
inline constexpr uint8_t kReqStatusByte = 0xB0;

// Module memory moves in pieces of 62 data bytes behind a 2-byte offset: the controller's
// transfers hold 64 bytes.
inline constexpr int kMemPiece = 62;

// Pipe-0 time-outs around the firmware restart, in ms.
inline constexpr uint32_t kRestartTimeoutMs = 20000;
inline constexpr uint32_t kDefaultTimeoutMs = 5000;

// 0 for 0, else (r - 3000) in 16 bits: the one conversion of slot results into library codes.
int16_t ConvertTransferResult(int usbResult);

// Vendor requests sent so far, by every device: a caller that saw the count unchanged since
// its own last request knows that nothing else reached the bus in between.
uint32_t VendorRequestsSent();

int16_t VReqReadFwMem(int dev, uint16_t address, uint8_t* data, uint8_t length);
// One word of controller memory (high byte first); *word is left as it was on a failure.
int16_t VReqReadFwWord(int dev, uint16_t address, uint16_t* word);
int16_t VReqWriteFwMem(int dev, uint16_t address, const uint8_t* data, uint8_t length);
// Restarts the controller firmware under a long pipe-0 time-out. The request's own outcome is
// not reported (the firmware drops off the bus while it restarts): the result is that of
// setting the time-out back.
int16_t VReqRestartFirmware(int dev);
int16_t VReqGetSoftLock(int dev, uint8_t* value);
int16_t VReqSetSoftLock(int dev, uint8_t value);
// value written only on success
int16_t VReqGetStatusByte(int dev, uint8_t* value);

int16_t GetLaserSoftLockByte(int dev, uint8_t* value);
int16_t SetLaserSoftLockByte(int dev, uint8_t value);

int16_t I2C_Read(int dev, uint8_t address8, uint8_t* data, uint8_t length);
int16_t I2C_WriteRaw(int dev, uint8_t address8, const uint8_t* data, uint8_t length);
// I2C_Read with bit 0 of the address set.
int16_t I2C_Receive(int dev, uint8_t address8, uint8_t* data, uint8_t length);
// data starts with the 2-byte offset (high byte first). For memories (0xAx addresses) the end
// of the write must lie within the memory (64 KB for 0xA2, 8 KB for the others) and the
// offset must be complete: -2010 before any transfer. Other devices are not checked.
int16_t I2C_Write(int dev, uint8_t address8, const uint8_t* data, uint8_t length);

// Control register of a multiplexer: channel = 4..7 for enabled channel 1..4, else 0; high =
// bits 4..7 as read. 0 or -3006, outputs untouched on failure.
int16_t VReqReadMuxCtrl(int dev, uint8_t mux, uint8_t* channel, uint8_t* high);
// 0 or -3007.
int16_t VReqWriteMuxCtrl(int dev, uint8_t mux, uint8_t control);

// Block read and block write (with read-back) of device memory; every failure folds into
// -2021 (read) or -2020 (write). A length of 0 fails.
int16_t I2C_ReadMem(int dev, uint8_t address8, uint16_t offset, uint8_t* data, uint16_t length);
int16_t I2C_WriteMem(int dev, uint8_t address8, uint16_t offset, const uint8_t* data, uint16_t length);
