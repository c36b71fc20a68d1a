// Keeps the WinUSB slots in this test program: the stand-in serves its devices.
#include "usb/usb_layer.h"

namespace {
[[maybe_unused]] const bool kept = (SkipBridgeHandOver(), true);
}
