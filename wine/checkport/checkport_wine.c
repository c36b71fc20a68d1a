/* The library entry of the Wine built-in Checkport.dll, compiled with winegcc; the probe is
   the native code of checkport.cpp. */
#include <stdarg.h> /* before the Windows headers: winbase.h needs va_list on i386 */
#include <windef.h>
#include <winbase.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
