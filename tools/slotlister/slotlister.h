// Slotlister: lists the family's devices and, per device, the firmware version, the error
// logged at the last restart, the supply data of the last power-up, the module map with the
// controller's live supply data, and the uptime timers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/console.h"
#include "slotlister/listing.h"

namespace slotlister {

// Exit codes besides 0 and the running result.
inline constexpr int kArgumentError = -1;
inline constexpr int kFirmwareUnreadable = 1067;
inline constexpr int kNoDeviceFound = 1248;

// The whole run over the arguments after the program's name; returns the exit code.
int RunSlotlister(const std::vector<std::string>& args, tools::Console& con);

// The supply tables of the controller at path: mode 0 its scaling; mode 1 also its ranges and
// its actual readings. 0 or the first failing read's code; tables may be partly filled then.
int GetVoltages(int dev, int mode, const uint8_t path[3], SupplyTables& tables);

// The supply tables of the last power-up from controller memory: control bytes, minimum,
// actual and maximum readings. 0 or the first failing read's code; the tables change only
// when every read succeeded.
int orvex2_FW_GetPowerSupplyData(int dev, SupplyTables& tables);

}  // namespace slotlister
