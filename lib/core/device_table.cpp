/*
 * Defines the shared open-index state; CheckDeviceIdx runs EnsureLibInit before it reads the table
 * and leaves *checked untouched for an index that is not open.
 */
#include "device_table.h"

#include "error_codes.h"
#include "startup.h"

int32_t DeviceTable[kDeviceCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
int32_t OpenCount = 0;
char ProductText[kDeviceCount][kProductTextSize] = {};

bool IsDeviceOpen(int dev) { return dev >= 0 && dev < kDeviceCount && DeviceTable[dev] == dev; }

int CheckDeviceIdx(int dev, int* checked) {
    EnsureLibInit();
    if (!IsDeviceOpen(dev)) return err::kLibUnknownHandle;
    if (checked != nullptr) *checked = dev;
    return err::kOk;
}
