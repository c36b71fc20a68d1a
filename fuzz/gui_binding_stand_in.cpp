// The pieces of the program's library binding that the GUI parsers reach, for their fuzz
// targets: the checksum slots, served by the library's own CRC routines, the English number
// format and a silent trace; no library is loaded.
#include "core/crc.h"
#include "binding/orvex2_import_unit.h"

namespace {

int Crc16(int flag, int start, const uint8_t* data, unsigned int count) {
    return CalcCRC16(flag, uint16_t(start), data, count);
}
unsigned int Crc32(int flag, unsigned int start, const uint8_t* data, unsigned int count) {
    return CalcCRC32(flag, start, data, count);
}

}  // namespace

namespace Orvex2_ImportUnit {

TFormatSettings EnglishFormatSettings;
void* hOrvexLib = nullptr;
bool bLibraryOK = false;

void* Slot(ExportId id) {
    if (id == id_ORVEX2_LIB_B2F3B177) return reinterpret_cast<void*>(&Crc16);
    if (id == id_ORVEX2_LIB_9D2CFBCE) return reinterpret_cast<void*>(&Crc32);
    return nullptr;
}

void SetSlot(ExportId, void*) {}
void* BindExport(const char*, bool, void*) { return nullptr; }
void TraceLibCall(int, int, const char*, int) {}

}  // namespace Orvex2_ImportUnit
