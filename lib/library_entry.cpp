// Start-up hook of the shared library: the start-up runs when the library is loaded. Programs
// that link the library code statically get the lazy start-up of the exports only.
#include "core/startup.h"

#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) LibInit();
    return TRUE;  // detach leaves open devices alone
}
#else
__attribute__((constructor)) static void LibraryLoaded() { LibInit(); }
#endif
