/* Orvex2_Lib: the C interface of the device library.

   Every function returns an int: 0 for success, a negative error code otherwise
   (ORVEX2_LIB_DecodeError gives its text). Functions take the device index first and the slot
   number second, inputs before output pointers, and fill buffers the caller owns. Calls must
   not overlap: one client thread.

   Families are added below one section each; every function here has its line in
   lib/exports.list. */
#ifndef ORVEX2_LIB_H
#define ORVEX2_LIB_H

#include <stdint.h>

#include "orvex2_platform.h"

/* Device indexes 0..7 name the open devices. */
#define ORVEX2_DEVICE_COUNT 8
/* Slot number of the backplane. */
#define ORVEX2_SLOT_BACKPLANE (-1)

/* Buffer sizes of the texts that cross the interface. */
#define ORVEX2_PRODUCT_TEXT_SIZE 33 /* 32 characters */
#define ORVEX2_SERIAL_TEXT_SIZE 13  /* 12 characters */

/* Codes of the checks every device- and slot-addressed function begins with. */
#define ORVEX2_ERR_UNKNOWN_HANDLE (-9006)    /* index outside 0..7 or not open */
#define ORVEX2_ERR_ILLEGAL_SLOT (-9008)      /* slot number outside the frame */
#define ORVEX2_ERR_SLOT_NOT_IN_USE (-9009)   /* no module in the slot */
#define ORVEX2_ERR_NO_MAP (-9020)            /* no module map read for the device */

/* ---- ORVEX2_LIB_: library version, Wine flag, error texts, checksums --------------------- */

#define ORVEX2_LIB_VERSION_TEXT_SIZE 11  /* "1.2.64.853" */
#define ORVEX2_LIB_USB_VERSION_TEXT_SIZE 4
#define ORVEX2_ERROR_TEXT_SIZE 54        /* longest error text */

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_LIB_GetVersion(char* text);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_LIB_GetLibUSBVersion(char* text);
/* isWine: 1 when the USB calls go to the bridge onto libusb, else 0. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_LIB_IsRunningOnWine(uint8_t* isWine);
/* 0 for a code with a text of its own, -9999 otherwise; the text is written either way. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_LIB_DecodeError(int code, char* text);
/* CRC-16 (polynomial 0x1021, MSB first; start 0xFFFF runs as 0x1D0F): 0..0xFFFF. The flag is
   ignored. Bound by callers as ORVEX2_LIB_Block_CRC. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_LIB_B2F3B177(int flag, int start, const uint8_t* data, unsigned int count);
/* CRC-32 (reflected, polynomial 0xEDB88320); a previous result as start continues it. Bound
   by callers as ORVEX2_LIB_Block_CRC32. */
ORVEX2_EXPORT unsigned int ORVEX2_CALL ORVEX2_LIB_9D2CFBCE(int flag, unsigned int start, const uint8_t* data,
                                                          unsigned int count);

/* ---- ORVEX2_USB_: open, close, string descriptors, driver information --------------------- */

#define ORVEX2_STR_DESCRIPTOR_TEXT_SIZE 163  /* four descriptors of 39 characters, ", " between */
#define ORVEX2_DESCRIPTOR_TEXT_SIZE 40
#define ORVEX2_DRIVER_VERSION_TEXT_SIZE 24
#define ORVEX2_DRIVER_DATE_TEXT_SIZE 11
#define ORVEX2_DRIVER_SERVICE_TEXT_SIZE 256

/* product (ORVEX2_PRODUCT_TEXT_SIZE) and serial (ORVEX2_SERIAL_TEXT_SIZE): in, a filter or
   empty (a remark after "//" and trailing blanks do not count); out, the device's texts.
   -9001 eight devices open, -9003 open failed, -9004 busy or held elsewhere, -9005 already
   open, -9025 product or serial differ, -9026 another device, -9090 wrong driver (version).
   After -9004, -9005, -9025 and -9026 the index counts as open until closed. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_OpenDevice(int dev, char* product, char* serial);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_CloseDevice(int dev);
/* Asks the USB layer whether it holds the index open (no check of the library's table). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_IsOpenDevice(int dev, uint8_t* isOpen);
/* String descriptors 1 to 4 joined by ", " (ORVEX2_STR_DESCRIPTOR_TEXT_SIZE bytes). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_GetStrDescriptor(int dev, char* text);
/* One string descriptor (ORVEX2_DESCRIPTOR_TEXT_SIZE bytes). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_GetStrDescrByIdx(int dev, uint8_t index, char* text);
/* Opens the index for its product and serial texts and closes it again; an index this process
   holds open is answered from its session and stays open. -9027: a device of another kind. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_OpenGetSerNumAndClose(int dev, char* product, char* serial);
/* The installed driver of the family's devices; USB-layer codes (-201..-216) as they are. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_GetDriverInfo(int dev, char* version, char* date, char* service);

/* ---- ORVEX2_FWR_: firmware version and last error ---------------------------------------- */

#define ORVEX2_FW_VERSION_TEXT_SIZE 14     /* "major.minor.build" */
#define ORVEX2_FW_CONDITION_TEXT_SIZE 55
#define ORVEX2_FW_PHASE_NAME_SIZE 24

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_GetVersion(int dev, char* text);
/* The firmware's record of the last error it met while starting the frame; no map needed. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_GetLastError(int dev, int* errorCode, int* phase, int* location, int* slot,
                                                     char* condition);
/* 0 for a known phase, -1006 with "unknown phase!" otherwise. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_DecodeErrPhaseName(int phase, char* text);

#endif
