// A stand-in for the bridge in the hand-over tests. Built three times: accepting (takes every
// slot and sets the Wine flag), refusing (answers -4 and writes nothing), and without the entry.
#include <cstring>

#include "usb_pointers.h"

extern "C" {
// Provides a loadable bridge whose behaviour is fixed by a macro at build time. The entry counts
// its calls and keeps the record pointer before it decides anything, so a refused call is counted
// too. Both variables have C linkage and default visibility, which lets a test look them up by
// name with dlsym.
__attribute__((visibility("default"))) int fake_bridge_calls = 0;
__attribute__((visibility("default"))) void* fake_bridge_record = nullptr;
}

#if defined(FAKE_BRIDGE_ACCEPTING)
namespace {

// Every fake slot returns -211 and touches none of its arguments, so a caller can tell from the
// result alone that the call landed here.
int FakeOpen(int, uint8_t, const char*, uint16_t, uint16_t, char*, char*) { return -211; }
int FakeVersion(int, uint16_t*) { return -211; }
int FakeNotify(int, void*, void**) { return -211; }
int FakePacket(int, uint8_t, uint16_t*) { return -211; }
int FakeString(int, uint8_t, char*) { return -211; }
int FakeVendor(int, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t, void*) { return -211; }
int FakeRead(int, uint8_t, uint32_t, void*) { return -211; }
int FakeWrite(int, uint8_t, uint32_t, const void*) { return -211; }
int FakePipe(int, uint8_t) { return -211; }
int FakeDev(int) { return -211; }
int FakeProduct(int, uint16_t*) { return -211; }
int FakeInfo(uint16_t, uint16_t, UsbDriverInfo*) { return -211; }
int FakeService(uint16_t, uint16_t) { return -211; }
int FakeTimeout(int, uint8_t, uint32_t) { return -211; }

}  // namespace
#endif

#if defined(FAKE_BRIDGE_ACCEPTING) || defined(FAKE_BRIDGE_REFUSING)
extern "C" __attribute__((visibility("default"))) int linkshimentry(UsbPointers* record) {
    ++fake_bridge_calls;
    fake_bridge_record = record;
#if defined(FAKE_BRIDGE_REFUSING)
    return -4;
#else
    // The version is checked before anything is written, so a record with another layout stays
    // unchanged.
    if (record == nullptr || record->Version != USB_POINTERS_VERSION) return -4;
    record->Wine = 1;
    *record = UsbPointers{record->Size, record->Version, 1,
                          FakeOpen, FakeVersion, FakeVersion, FakeNotify, FakePacket, FakeString,
                          FakeVendor, FakeRead, FakeWrite, FakePipe, FakeDev, FakeDev, FakePipe,
                          FakeProduct, FakeInfo, FakeService, FakeTimeout};
    return 0;
#endif
}
#else
// No entry under the bridge's name.
extern "C" __attribute__((visibility("default"))) int some_other_entry(UsbPointers*) {
    // A module with this symbol loads normally; only the lookup of linkshimentry fails.
    ++fake_bridge_calls;
    return 0;
}
#endif
