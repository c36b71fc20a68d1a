// A stand-in for the device library in the binding's tests. What its version queries answer
// comes from the environment, so one build serves every version rule:
//   FAKE_ORVEX2_VERSION         version text (default "1.2.64.700")
//   FAKE_ORVEX2_VERSION_RESULT  result of ORVEX2_LIB_GetVersion (default 0)
//   FAKE_ORVEX2_USB_RESULT      result of ORVEX2_LIB_GetLibUSBVersion (default 0)
//   FAKE_ORVEX2_DESCRIPTOR      text of ORVEX2_USB_GetStrDescriptor
#include "orvex2_lib.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace {

const char* Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

void Copy(char* out, const char* text, size_t size) {
    std::snprintf(out, size, "%s", text);
}

}  // namespace

ORVEX2_EXPORT int ORVEX2_LIB_GetVersion(char* text) {
    Copy(text, Env("FAKE_ORVEX2_VERSION", "1.2.64.700"), ORVEX2_LIB_VERSION_TEXT_SIZE);
    return std::atoi(Env("FAKE_ORVEX2_VERSION_RESULT", "0"));
}

ORVEX2_EXPORT int ORVEX2_LIB_GetLibUSBVersion(char* text) {
    Copy(text, "853", ORVEX2_LIB_USB_VERSION_TEXT_SIZE);
    return std::atoi(Env("FAKE_ORVEX2_USB_RESULT", "0"));
}

ORVEX2_EXPORT int ORVEX2_USB_GetStrDescriptor(int, char* text) {
    Copy(text, Env("FAKE_ORVEX2_DESCRIPTOR", "Velmora, Orvex II, Build 853, OX2-0001"), ORVEX2_STR_DESCRIPTOR_TEXT_SIZE);
    return 0;
}

ORVEX2_EXPORT int ORVEX2_COM_GetSerialNumber(int, int slot, int, char* serial) {
    Copy(serial, slot == -1 ? "BPL-25000001" : "", ORVEX2_SERIAL_TEXT_SIZE);
    return 0;
}

ORVEX2_EXPORT int ORVEX2_LIB_B2F3B177(int, int start, const uint8_t*, unsigned int) { return start & 0; }
ORVEX2_EXPORT unsigned int ORVEX2_LIB_9D2CFBCE(int, unsigned int, const uint8_t*, unsigned int) { return 0; }
