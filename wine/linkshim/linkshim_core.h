/* The bridge's core: the 17 USB slots over libusb-1.0 and the checks of the entry.
   Plain C interface without Windows or libusb types, so the native entry (linkshim_native.cpp)
   and a Wine built-in entry compiled with winegcc share the same core. The core itself is
   always compiled by the plain Linux compiler: libusb.h must not see _WIN32. */
#ifndef LINKSHIM_CORE_H
#define LINKSHIM_CORE_H

#include <stdarg.h>

#include "usb_pointers.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The work of linkshimentry: a null record gives -1, a record the process cannot write over
   its whole extent -2, a version other than USB_POINTERS_VERSION -4; each refusal leaves the
   record untouched and writes its message to stderr. Otherwise sets Wine to 1, writes the
   17 slots and returns 0. The Size field is never read. */
int linkshim_take_record(UsbPointers *record);

/* A record that carries the bridge's slots: Size of this build, the version, Wine 0. */
UsbPointers linkshim_ready_record(void);

/* "Sizeof pointers: %d, Version: %x, Wine: %d\n\n" on stderr; nothing for a null record. */
void linkshim_write_diagnostics(const UsbPointers *record);

/* Formats a message, cut to 1998 characters, and writes it to stderr. */
void linkshim_vtrace(const char *format, va_list args);

#ifdef __cplusplus
}
#endif

#endif
