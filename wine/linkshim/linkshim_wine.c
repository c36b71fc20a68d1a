/* The Windows face of the Wine built-in linkshim.dll, compiled with winegcc: the library entry
   and linkshimentry. Everything that calls libusb stays in the core, compiled by the plain
   Linux compiler (libusb.h must not see _WIN32). */
#include <stdarg.h> /* before the Windows headers: winbase.h needs va_list on i386 */
#include <windef.h>
#include <winbase.h>

#include "linkshim_core.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}

/* Called by the Windows library with its record; the core checks and fills it. */
int WINAPI linkshimentry(UsbPointers *record) { return linkshim_take_record(record); }
