// The table of open device indexes, the open count and each index's product text: the state
// that device open and close keep and every device-addressed export checks.
#pragma once

#include <cstdint>

inline constexpr int kDeviceCount = 8;
inline constexpr int kProductTextSize = 33;  // 32 characters

// Entry i holds i while index i counts as open, -1 while it is free (all -1 after LibInit).
extern int32_t DeviceTable[kDeviceCount];
// Devices opened through ORVEX2_USB_OpenDevice and not yet closed through ORVEX2_USB_CloseDevice.
extern int32_t OpenCount;
// Product text of each index as read at its opening; empty after LibInit and a failed opening.
extern char ProductText[kDeviceCount][kProductTextSize];

// True when dev is 0..7 and its table entry equals dev.
bool IsDeviceOpen(int dev);

// Runs LibInit when needed; 0 with *checked = dev for an open index, else -9006.
int CheckDeviceIdx(int dev, int* checked);
