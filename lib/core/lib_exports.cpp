// ORVEX2_LIB_: version texts, the Wine flag, error texts and the two checksums. None of them
// needs a device.
#include <cstdint>
#include <cstdio>

#include "crc.h"
#include "error_texts.h"
#include "orvex2_lib.h"
#include "startup.h"
#include "usb/usb_layer.h"

namespace {
// The second number is the build's word size.
#if UINTPTR_MAX == 0xFFFFFFFFu
constexpr char kLibraryVersion[] = "1.2.32.853";
#else
constexpr char kLibraryVersion[] = "1.2.64.853";
#endif
constexpr char kUsbLayerVersion[] = "354";
}  // namespace

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_LIB_GetVersion(char* text) {
    if (text) std::snprintf(text, ORVEX2_LIB_VERSION_TEXT_SIZE, "%s", kLibraryVersion);
    return 0;
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_LIB_GetLibUSBVersion(char* text) {
    if (text) std::snprintf(text, ORVEX2_LIB_USB_VERSION_TEXT_SIZE, "%s", kUsbLayerVersion);
    return 0;
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_LIB_IsRunningOnWine(uint8_t* isWine) {
    // The answer depends on the hand-over, so it must have run: as the first call of a host
    // that skipped the load-time start-up this would otherwise say 0 with a bridge present.
    EnsureLibInit();
    if (isWine) *isWine = Usb.Wine != 0 ? 1 : 0;
    return 0;
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_LIB_DecodeError(int code, char* text) { return DecodeErrorCode(code, text); }

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_LIB_B2F3B177(int flag, int start, const uint8_t* data, unsigned int count) {
    return CalcCRC16(flag, static_cast<uint16_t>(start), data, count);
}

ORVEX2_EXPORT unsigned int ORVEX2_CALL ORVEX2_LIB_9D2CFBCE(int flag, unsigned int start, const uint8_t* data,
                                                          unsigned int count) {
    return CalcCRC32(flag, start, data, count);
}
