/* The USB function record: every USB operation of the library goes through these 17 slots.
   The bridge fills the record by position, so field order and sizes are fixed (80 bytes in a
   32-bit build, 152 in a 64-bit build). Plain C: the bridge includes it too.

   Slot results: 0 (or a byte count for the bulk slots) on success, else a layer code:
     -200 WinUSB initialisation failed      -209 no device information for the index
     -201 invalid argument / index not 0..7  -210 the WinUSB or policy call failed
     -202 device still open                  -211 vendor command failed (bridge)
     -203 not enough memory                  -212 no such pipe
     -204 open failed / no device            -213 notification registration failed
     -205 descriptor read failed             -214 unknown device (vendor/product id)
     -206 product or serial differs          -215 wrong driver
     -207 device busy (opened elsewhere)     -216 a Windows service call failed
     -208 index not open / handle invalid */
#ifndef ORVEX2_USB_POINTERS_H
#define ORVEX2_USB_POINTERS_H

#include <stddef.h>
#include <stdint.h>

#include "orvex2_platform.h"

#ifdef __cplusplus
extern "C" {
#endif

#define USB_POINTERS_VERSION 0x00040000u

enum UsbLayerCode {
  USB_OK = 0,
  USB_ERR_INIT = -200,
  USB_ERR_ARGUMENT = -201,
  USB_ERR_STILL_OPEN = -202,
  USB_ERR_MEMORY = -203,
  USB_ERR_OPEN = -204,
  USB_ERR_DESCRIPTOR = -205,
  USB_ERR_OTHER_DEVICE = -206,
  USB_ERR_BUSY = -207,
  USB_ERR_NOT_OPEN = -208,
  USB_ERR_NO_DEVICE_INFO = -209,
  USB_ERR_TRANSFER = -210,
  USB_ERR_VENDOR_COMMAND = -211,
  USB_ERR_NO_PIPE = -212,
  USB_ERR_NOTIFICATION = -213,
  USB_ERR_UNKNOWN_DEVICE = -214,
  USB_ERR_WRONG_DRIVER = -215,
  USB_ERR_SERVICE = -216
};

/* Installed driver's texts (slot 14): 291 bytes, zero-terminated texts. */
typedef struct UsbDriverInfo {
  char date[11];     /* "%02d.%02d.%04d": day, month, year */
  char version[24];  /* "%u.%u.%u.%u" */
  char service[256]; /* service name of the installed driver */
} UsbDriverInfo;

typedef int(ORVEX2_CALL *UsbOpenDeviceFn)(int dev, uint8_t mode, const char *accessName, uint16_t vendorId,
                                           uint16_t productId, char *product, char *serial);
typedef int(ORVEX2_CALL *UsbGetDriverVersionFn)(int dev, uint16_t version[2]);
typedef int(ORVEX2_CALL *UsbGetDevVersionFn)(int dev, uint16_t version[2]);
typedef int(ORVEX2_CALL *UsbRegisterForDeviceNotificationFn)(int dev, void *recipient, void **notifyHandle);
typedef int(ORVEX2_CALL *UsbGetMaxPktSizeFn)(int dev, uint8_t pipe, uint16_t *size);
typedef int(ORVEX2_CALL *UsbGetStringDescrFn)(int dev, uint8_t index, char *text);
typedef int(ORVEX2_CALL *UsbVendorCommandFn)(int dev, uint8_t dirIn, uint8_t request, uint16_t value,
                                              uint16_t index, uint16_t length, void *data);
typedef int(ORVEX2_CALL *UsbBulkReadFn)(int dev, uint8_t pipe, uint32_t length, void *buffer);
typedef int(ORVEX2_CALL *UsbBulkWriteFn)(int dev, uint8_t pipe, uint32_t length, const void *buffer);
typedef int(ORVEX2_CALL *UsbAbortPipeFn)(int dev, uint8_t pipe);
typedef int(ORVEX2_CALL *UsbCloseDeviceFn)(int dev);
typedef int(ORVEX2_CALL *UsbIsOpenDeviceFn)(int dev);
typedef int(ORVEX2_CALL *UsbResetPipeFn)(int dev, uint8_t pipe);
typedef int(ORVEX2_CALL *UsbGetProductIdFn)(int dev, uint16_t *productId);
typedef int(ORVEX2_CALL *UsbGetDriverInfoFn)(uint16_t vendorId, uint16_t productId, UsbDriverInfo *info);
typedef int(ORVEX2_CALL *UsbCheckServiceNameFn)(uint16_t vendorId, uint16_t productId);
typedef int(ORVEX2_CALL *UsbSetPipeTimeoutFn)(int dev, uint8_t pipeId, uint32_t milliseconds);

typedef struct UsbPointers {
  uint32_t Size;    /* whole record in bytes */
  uint32_t Version; /* USB_POINTERS_VERSION */
  int32_t Wine;     /* 0 with the WinUSB slots, 1 once the bridge took them over */
  /* 64-bit builds: the compiler pads 4 bytes here to align the slots. */
  UsbOpenDeviceFn UsbOpenDevice;                                     /* slot 0 */
  UsbGetDriverVersionFn UsbGetDriverVersion;                         /* slot 1 */
  UsbGetDevVersionFn UsbGetDevVersion;                               /* slot 2 */
  UsbRegisterForDeviceNotificationFn UsbRegisterForDeviceNotification; /* slot 3 */
  UsbGetMaxPktSizeFn UsbGetMaxPktSize;                               /* slot 4 */
  UsbGetStringDescrFn UsbGetStringDescr;                             /* slot 5 */
  UsbVendorCommandFn UsbVendorCommand;                               /* slot 6 */
  UsbBulkReadFn UsbBulkRead;                                         /* slot 7 */
  UsbBulkWriteFn UsbBulkWrite;                                       /* slot 8 */
  UsbAbortPipeFn UsbAbortPipe;                                       /* slot 9 */
  UsbCloseDeviceFn UsbCloseDevice;                                   /* slot 10 */
  UsbIsOpenDeviceFn UsbIsOpenDevice;                                 /* slot 11 */
  UsbResetPipeFn UsbResetPipe;                                       /* slot 12 */
  UsbGetProductIdFn UsbGetProductId;                                 /* slot 13 */
  UsbGetDriverInfoFn UsbGetDriverInfo;                               /* slot 14 */
  UsbCheckServiceNameFn UsbCheckServiceName;                         /* slot 15 */
  UsbSetPipeTimeoutFn UsbSetPipeTimeout;                             /* slot 16 */
} UsbPointers;

/* The bridge's entry: accepts or refuses the record (negative: refused, record unchanged). */
typedef int(ORVEX2_CALL *UsbBridgeEntryFn)(UsbPointers *record);

#define USB_POINTERS_SLOT_COUNT 17

#if UINTPTR_MAX == 0xFFFFFFFFu
#define USB_POINTERS_SIZE 80
#define USB_POINTERS_FIRST_SLOT 12
#else
#define USB_POINTERS_SIZE 152
#define USB_POINTERS_FIRST_SLOT 16
#endif

#ifdef __cplusplus
}
static_assert(sizeof(UsbDriverInfo) == 291, "driver-info record is 291 bytes");
static_assert(sizeof(UsbPointers) == USB_POINTERS_SIZE, "USB record size");
static_assert(offsetof(UsbPointers, UsbOpenDevice) == USB_POINTERS_FIRST_SLOT, "first slot offset");
static_assert(offsetof(UsbPointers, UsbSetPipeTimeout) ==
                  USB_POINTERS_FIRST_SLOT + 16 * sizeof(void (*)(void)),
              "slot order");
#else
_Static_assert(sizeof(UsbDriverInfo) == 291, "driver-info record is 291 bytes");
_Static_assert(sizeof(UsbPointers) == USB_POINTERS_SIZE, "USB record size");
_Static_assert(offsetof(UsbPointers, UsbOpenDevice) == USB_POINTERS_FIRST_SLOT, "first slot offset");
#endif

#endif
