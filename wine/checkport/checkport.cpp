// Checkport: tells a caller outside the system whether libusb can be loaded into the process.
#include <dlfcn.h>

#include <cstdio>

#include "orvex2_platform.h"

// Asks for the plain development name on purpose: a host that has libusb only under its
// versioned name counts as "not loadable". A loaded libusb stays loaded.
extern "C" ORVEX2_API int ORVEX2_CALL Checkport(void) {
    const bool loaded = dlopen("libusb.so", RTLD_NOW | RTLD_GLOBAL) != nullptr;
    std::fputs(loaded ? "\nSuccess\n" : "\nFailed to load\n", stdout);
    std::fflush(stdout);
    return loaded ? 1 : 0;
}
