// The USB layer as the rest of the library sees it: the process-wide record of slots and the
// one-time hand-over of that record to the bridge. The library calls USB only through `Usb`.
#pragma once

#include <string>

#include "usb_pointers.h"

// Starts out with the WinUSB implementations; the bridge may take the slots over once.
extern UsbPointers Usb;

// Offers the record to the bridge beside the library (ORVEX2_BRIDGE_FILE_NATIVE on Linux,
// ORVEX2_BRIDGE_FILE on Windows, loaded by full path, never through the search path).
// Runs once per process; later calls change nothing. Results: 0 (bridge installed, no entry,
// or already run), -1 (the bridge could not be loaded), -2 (the bridge refused the record).
int InitializeUsbPointers(UsbPointers* record);

// One hand-over attempt from the given directory, without the once-per-process rule.
// InitializeUsbPointers uses it with LibraryDirectory(); tests use it with their own folders.
// While the trace is written (ORVEX2_TRACE), an accepted record gets TraceBridgeSlots.
int HandOverToBridge(UsbPointers* record, const std::string& directory);

// Puts traced forwarders to the bridge's slots into a record the bridge has filled: the
// traced slots then write the same lines as the WinUSB implementation's.
void TraceBridgeSlots(UsbPointers* record);

// Directory of the module (shared library or program) that holds `Usb`, with a trailing
// separator; empty when it cannot be told (then no bridge is loaded).
std::string LibraryDirectory();

// Marks the hand-over as done without loading anything, so the WinUSB slots stay for good.
// For programs that link the library code statically and serve stand-in devices (tests).
void SkipBridgeHandOver();
