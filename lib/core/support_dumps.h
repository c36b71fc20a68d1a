// The module-specific part of the support-request text: supply voltages, calibration tables,
// registers and sensors, read through each family's readers.
#pragma once

#include <cstdint>

#include "support_request.h"

namespace support {

// The dump of map entry m (in slot, of module-type byte type); decoded is option bit 12.
// Only the controller's reads and a piece that does not fit end the text with their code;
// every other family's failures stay inside its lines.
int AppendModuleDump(Text& t, int dev, int m, int slot, uint8_t type, bool decoded);

// The pump's identity text for the product name and the descriptor line: 0 with text filled
// (kPumpIdentitySize bytes), else the read's code. -9017 while the pump family is missing.
inline constexpr int kPumpIdentitySize = 64;
int ReadPumpIdentity(int dev, int m, char* text);

// The operating-time block of the current device's pump at map entry m (step 11).
int AppendPumpOperatingTime(Text& t, int dev, int m);

}  // namespace support
