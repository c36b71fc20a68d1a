/* The record's layout checks, compiled as C for the compiler's own word size. */
#include "usb_pointers.h"

_Static_assert(sizeof(void *) == 4 ? USB_POINTERS_SIZE == 80 : USB_POINTERS_SIZE == 152, "record size per word size");
_Static_assert(offsetof(UsbPointers, Wine) == 8, "Wine flag at offset 8");
_Static_assert(offsetof(UsbPointers, UsbSetPipeTimeout) == USB_POINTERS_SIZE - sizeof(void *), "last slot ends the record");
_Static_assert(offsetof(UsbPointers, UsbCloseDevice) == USB_POINTERS_FIRST_SLOT + 10 * sizeof(void *), "slot 10");
