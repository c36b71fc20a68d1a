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

#endif
