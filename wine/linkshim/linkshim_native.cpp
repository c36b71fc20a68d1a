// The native Linux face of the bridge (liblinkshim.so): the entry the library's start-up calls
// and the diagnostic exports. Thin on purpose: everything else lives in the core, which a
// Wine built-in entry shares.
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "linkshim_core.h"
#include "orvex2_settings.h"

extern "C" {

ORVEX2_API int linkshimentry(UsbPointers *record) { return linkshim_take_record(record); }

// A ready-filled record for native callers; no part of the system reads it.
ORVEX2_API UsbPointers Usb = linkshim_ready_record();

ORVEX2_API void outputUsbPointerDiagnostics(const UsbPointers *record) { linkshim_write_diagnostics(record); }

ORVEX2_API void __trace(const char *format, ...) {
    va_list args;
    va_start(args, format);
    linkshim_vtrace(format, args);
    va_end(args);
}

}  // extern "C"

namespace {

bool g_handOverPending = true;

// The bridge file beside this library, where the library's start-up looks for it too; never
// a bare name from the search path.
std::string bridgePath() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&bridgePath), &info) == 0 || !info.dli_fname) return {};
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + ORVEX2_BRIDGE_FILE_NATIVE;
}

// A failure report: formatted into 257 bytes, written to stderr and once more through the
// trace, and the bridge unloaded again.
void report(void *&bridge, const char *format, int code) {
    char text[257];
    std::snprintf(text, sizeof text, format, code);
    std::fputs(text, stderr);
    __trace("%s", text);
    if (bridge) dlclose(bridge);
    bridge = nullptr;
}

}  // namespace

// The library's hand-over with its progress on stderr, for trying the bridge by hand. Linux
// loaders show no message boxes, so there is no error mode to save and restore.
extern "C" ORVEX2_API int InitializeUsbPointers(UsbPointers *record) {
    if (!g_handOverPending) return 0;
    g_handOverPending = false;
    std::fputs("Initializing usbwrapper pointers.\n Trying to link stub dll...\n", stderr);

    const std::string path = bridgePath();
    errno = 0;
    void *bridge = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!bridge) {
        report(bridge, "Could not load linkshim library. GetLastError returned: %d. Fallback to windows.\n", errno);
        __trace("linkshim loading error\n");
        outputUsbPointerDiagnostics(record);
        return -1;
    }
    const auto entry = reinterpret_cast<UsbBridgeEntryFn>(dlsym(bridge, ORVEX2_BRIDGE_ENTRY));
    if (!entry) {
        report(bridge, "GetProcAddress failed in InitializeUsbPointers with GetLastError: %d.\nFallback to windows.\n ",
               errno);
        outputUsbPointerDiagnostics(record);
        return 0;
    }
    const int r = entry(record);
    if (r < 0) {
        report(bridge, "linkshim initialization error. \nlinkshim.dll reported error code %1d.\nFallback to windows.\n", r);
        outputUsbPointerDiagnostics(record);
        return -2;
    }
    std::fputs("Initialized stub. Switched to Wine Stub\n", stderr);
    outputUsbPointerDiagnostics(record);
    return 0;  // the bridge stays loaded for the life of the process
}
