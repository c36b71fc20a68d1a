// The support request's table of module dumps, filled by the families at start-up.
#include "support_dumps.h"

#include <array>

#include "export_frame.h"
#include "orvex2_lib.h"

namespace support {

namespace {
// One row for each value of a type byte, so indexing needs no range check. Both objects are
// constant-initialised, so registrations made during library load are not overwritten later.
std::array<ModuleDump, 256> gDumps{};
PumpReaders gPump;
}  // namespace

void RegisterModuleDump(uint8_t type, ModuleDump dump) { gDumps[type] = dump; }

ModuleDump DumpOf(uint8_t type) { return gDumps[type]; }

int AppendModuleDump(Text& t, int dev, int m, int slot, uint8_t type, bool decoded) {
    const ModuleDump dump = gDumps[type];
    return dump ? dump(t, dev, m, slot, type, decoded) : 0;
}

void RegisterPumpReaders(PumpReaders readers) { gPump = readers; }

// Each reader is tested by itself, as a family may register only one.
int ReadPumpIdentity(int dev, int m, char* text) {
    return gPump.identity ? gPump.identity(dev, m, text) : family::AGX.wrongType;
}

int AppendPumpOperatingTime(Text& t, int dev, int m) {
    return gPump.operatingTime ? gPump.operatingTime(t, dev, m) : family::AGX.wrongType;
}

// The buffer starts empty, so a code that DecodeError leaves without text gives an empty string.
std::string ErrorText(int code) {
    char text[ORVEX2_ERROR_TEXT_SIZE] = "";
    ORVEX2_LIB_DecodeError(code, text);
    return text;
}

}  // namespace support
