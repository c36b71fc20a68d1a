// Opening and closing device indexes for the library: the device-table entry, the open count,
// the product text of the index and the USB layer's open state move together here.
#pragma once

#include <cstdint>

#include "device_table.h"

// Serial texts: 12 characters for the family's product id, 8 for any other.
inline constexpr int kSerialTextSize = 13;
int SerialTextSize(uint16_t productId);

// Opens index dev through slot 0 with the caller's product and serial texts (in: filter or
// empty, tidied in place; out: the device's texts) and checks them and the driver's major
// version. On 0 and -2006 the device-table entry holds dev and the index is open; a failure
// after the USB layer opened the index (-2002, -3215) closes it again and frees the entry.
// Layer failures come back mapped (-3200..-3216), a bad index as -2011.
int16_t OpenUsbDevice(int dev, uint8_t mode, uint16_t productId, char* product, char* serial);

// Closes through slot 10: 0 with the entry freed, or -2005 with the entry left.
int16_t CloseUsbDevice(int dev);

// Marks the entry of dev set or free; the open count follows the entries, so it counts each
// index once however often it is opened.
void SetDeviceEntry(int dev, bool open);

// Opens the index, hands out its product and serial texts and closes it again; an index the
// caller holds open is answered from its session, which stays open. The state of the index as
// a library code: 0 for a device that answered, -9004, -9005, -9026, -9027, -9090 or -9003.
// closeResult (may be null) receives the close's result when the probe closed what it opened.
int ProbeIndex(int dev, uint16_t productId, char* product, char* serial, int16_t* closeResult);
int ProbeDeviceState(int dev, uint16_t productId, char* product, char* serial);

// String descriptor through slot 5, without checks; the slot's result.
int GetUsbStringDescr(int dev, uint8_t index, char* text);
