// Library start-up: runs once per process, on load (ELF constructor / DllMain, see
// lib/library_entry.cpp) or at the first export call when the host skipped that.
#pragma once

// The one-time start-up: hands `Usb` to the bridge (the outcome is not reported), frees the
// 8 device-table entries, empties the product texts, sets the initialised flag. Later calls
// change nothing.
void LibInit();
bool LibInitialised();

// Step 1 of every export: the lazy start-up.
inline void EnsureLibInit() {
    if (!LibInitialised()) LibInit();
}
