// Hostcheck: tells a caller outside the system whether a library of a given name loads. A
// name that exists only under Wine tells a Windows program that it runs under Wine.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "orvex2_platform.h"

// The loaded library stays loaded; why a load failed stays with the loader's error state.
extern "C" ORVEX2_API int ORVEX2_CALL TryLoad(const char *name) {
    if (!name || !*name) return 0;  // neither loader has a meaning for "no name" that fits here
#if defined(_WIN32)
    return LoadLibraryA(name) != nullptr ? 1 : 0;
#else
    return dlopen(name, RTLD_NOW | RTLD_LOCAL) != nullptr ? 1 : 0;
#endif
}
