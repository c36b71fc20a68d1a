// Inside the bridge's core: the slot table and what the tests of the core may look at.
// Not part of the bridge's exports.
#pragma once

#include <cstdint>

#include "usb_pointers.h"

namespace linkshim {

constexpr int kDeviceCount = 8;         // device indices 0..7
constexpr int kPipeCount = 8;           // pipe indices 0..7 of interface 0, setting 0
constexpr uint32_t kDefaultTimeoutMs = 5000;

// Writes the 17 slot implementations into the record, in record order.
void write_slots(UsbPointers &record);

// Time-outs in force for a device index (index 0..7): the control pipe's, set through pipe
// id 0, and a bulk pipe's by pipe index.
uint32_t control_timeout(int dev);
uint32_t pipe_timeout(int dev, int pipe);

// Closes every open index, shuts libusb down and forgets all assignments and time-outs, so
// the next open starts as in a fresh process. For tests that run many cases in one process.
void reset();

}  // namespace linkshim
