// The WinUSB/SetupAPI implementation of the 17 slots (the record's initial contents).
// Each slot checks the device index first: outside 0..7 gives -201, a closed index -208.
#pragma once

#include <cstdint>

#include "usb_pointers.h"

namespace winusb {

int ORVEX2_CALL UsbOpenDevice(int dev, uint8_t mode, const char* accessName, uint16_t vendorId, uint16_t productId,
                              char* product, char* serial);
int ORVEX2_CALL UsbGetDriverVersion(int dev, uint16_t version[2]);
int ORVEX2_CALL UsbGetDevVersion(int dev, uint16_t version[2]);
int ORVEX2_CALL UsbRegisterForDeviceNotification(int dev, void* recipient, void** notifyHandle);
int ORVEX2_CALL UsbGetMaxPktSize(int dev, uint8_t pipe, uint16_t* size);
int ORVEX2_CALL UsbGetStringDescr(int dev, uint8_t index, char* text);
int ORVEX2_CALL UsbVendorCommand(int dev, uint8_t dirIn, uint8_t request, uint16_t value, uint16_t index,
                                 uint16_t length, void* data);
int ORVEX2_CALL UsbBulkRead(int dev, uint8_t pipe, uint32_t length, void* buffer);
int ORVEX2_CALL UsbBulkWrite(int dev, uint8_t pipe, uint32_t length, const void* buffer);
int ORVEX2_CALL UsbAbortPipe(int dev, uint8_t pipe);
int ORVEX2_CALL UsbCloseDevice(int dev);
int ORVEX2_CALL UsbIsOpenDevice(int dev);
int ORVEX2_CALL UsbResetPipe(int dev, uint8_t pipe);
int ORVEX2_CALL UsbGetProductId(int dev, uint16_t* productId);
int ORVEX2_CALL UsbGetDriverInfo(uint16_t vendorId, uint16_t productId, UsbDriverInfo* info);
int ORVEX2_CALL UsbCheckServiceName(uint16_t vendorId, uint16_t productId);
int ORVEX2_CALL UsbSetPipeTimeout(int dev, uint8_t pipeId, uint32_t milliseconds);

// Closes every index and forgets the recorded device paths: a fresh process for the next test.
void ForgetDevices();

}  // namespace winusb
