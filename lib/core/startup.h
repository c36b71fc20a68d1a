// Library start-up: runs once per process, on load (ELF constructor / DllMain, see
// lib/library_entry.cpp) or at the first export call when the host skipped that.
#pragma once

// The one-time start-up: hands `Usb` to the bridge (the outcome is not reported), lets the
// families fill the core's tables, frees the 8 device-table entries, empties the product
// texts, sets the initialised flag. Later calls change nothing.
void LibInit();
bool LibInitialised();

// The families' one registration call (lib/modules/families.cpp): their support-request
// dumps, the controller's calibration load at map reading, preset replays. The core names no
// family; it only calls this once from LibInit.
void RegisterFamilies();

// Step 1 of every export: the lazy start-up.
inline void EnsureLibInit() {
    if (!LibInitialised()) LibInit();
}
