// A bridge that accepts the USB record and marks it taken over, leaving its slots alone (the
// Wine-flag test makes no USB call).
#include "orvex2_platform.h"
#include "usb_pointers.h"

ORVEX2_EXPORT int ORVEX2_CALL linkshimentry(UsbPointers* record) {
    if (record == nullptr || record->Version != USB_POINTERS_VERSION) return -1;
    record->Wine = 1;
    return 0;
}
