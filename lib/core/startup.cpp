#include "startup.h"

#include <cstring>

#include "device_table.h"
#include "usb/usb_layer.h"

namespace {
bool initialised = false;  // never cleared
}

void LibInit() {
    if (initialised) return;
    InitializeUsbPointers(&Usb);  // the outcome shows only in the record's Wine flag
    RegisterFamilies();
    for (int dev = 0; dev < kDeviceCount; ++dev) {
        DeviceTable[dev] = -1;
        ProductText[dev][0] = '\0';
    }
    initialised = true;
}

bool LibInitialised() { return initialised; }
