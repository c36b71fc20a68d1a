// ORVEX2_COM_ exports: functions that work on any module, whatever its type.
#include <cstring>

#include "device_state.h"
#include "export_frame.h"
#include "module_codes.h"
#include "module_image.h"
#include "module_map.h"
#include "module_texts.h"
#include "module_types.h"
#include "vendor_requests.h"
#include "orvex2_lib.h"
#include "paths.h"
#include "presets.h"

namespace {

// The common frame: device, then the slot in the primary or secondary table; no type check.
int Lookup(int dev, int slot, int primary, int16_t* m) { return EnterSlotExport(dev, slot, primary, nullptr, m); }

// The map index must come from a successful Lookup, because the entry is dereferenced without a
// check here. The raw bytes start as zeros, so the text conversion has defined input even when the
// header read fails.
int16_t ReadSerial(int dev, int m, char* serial) {
    const map::Module& mod = *map::ModuleAt(dev, m);
    uint8_t raw[image::kSerialSize] = {};
    const int16_t r = map::ReadHeader(dev, mod, image::kSerialNumber, raw, sizeof raw);
    modtext::SerialText(raw, serial);  // also after a failed read: an empty text
    return r;
}

// Fills the four texts in two transfers: label, release date and revision from one raw block, then
// the memo from its own offset. If selecting the module or the first seek fails, the caller's
// buffers stay untouched; after that point all four are written.
int16_t ReadSupplementary(int dev, int m, char* label, char* releaseDate, char* revision, char* memo) {
    const map::Module& mod = *map::ModuleAt(dev, m);
    uint8_t raw[modtext::kSupplementarySize] = {};
    // The port below talks straight to the module's bus address, so the path to the module has to
    // be switched first.
    if (int16_t r = map::SelectModule(dev, mod)) return r;
    DeviceMemoryPort port(dev, mod.headerAddress());
    if (int16_t r = port.Seek(image::kLabel)) return r;
    // A failed transfer may have filled part of the buffer; clearing it keeps half-read texts from
    // the caller. Its code is not returned: the memo read below decides the result.
    if (port.Read(raw, sizeof raw) != 0) std::memset(raw, 0, sizeof raw);
    modtext::SupplementaryTexts(raw, label, releaseDate, revision);
    char text[modtext::kMemoTextSize] = {};
    const int16_t r = I2C_ReadMem(dev, mod.headerAddress(), image::kMemo, reinterpret_cast<uint8_t*>(text),
                                  image::kMemoSize);
    // The same for the memo, but here the failure code is returned along with the empty text.
    if (r != 0) std::memset(text, 0, sizeof text);
    // Copies only up to the terminator, so the caller's buffer is not written beyond the text
    // itself.
    std::memcpy(memo, text, std::strlen(text) + 1);
    return r;
}

}  // namespace

// Needs no device. A null buffer is accepted and still gives 0; otherwise the buffer must have
// room for the text and its terminator, as no size is passed.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_DecodeModuleType(int type, char* text) {
    if (text) std::strcpy(text, modtype::Text(type));
    return 0;
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_DecodeModuleTypeAbbr(int type, char* abbreviation) {
    if (abbreviation) std::strcpy(abbreviation, modtype::Abbreviation(type));
    return 0;
}

// The type comes from the module map, not from a fresh read of module memory. As in the exports
// below, the slot is looked up before the output pointer is checked, so a bad slot is reported
// even when the pointer is null too.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_GetModuleType(int dev, int slot, int primary, int* type) {
    int16_t m = 0;
    if (int r = Lookup(dev, slot, primary, &m)) return r;
    if (!type) return err::kLibIllegalParameter;
    *type = map::ModuleAt(dev, m)->type;
    return 0;
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_GetSerialNumber(int dev, int slot, int primary, char* serial) {
    int16_t m = 0;
    if (int r = Lookup(dev, slot, primary, &m)) return r;
    if (!serial) return err::kLibIllegalParameter;
    return ReadSerial(dev, m, serial);
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_GetSupplementaryInfos(int dev, int slot, int primary, char* label,
                                                              char* releaseDate, char* revision, char* memo) {
    int16_t m = 0;
    if (int r = Lookup(dev, slot, primary, &m)) return r;
    if (!label || !releaseDate || !revision || !memo) return err::kLibIllegalParameter;
    return ReadSupplementary(dev, m, label, releaseDate, revision, memo);
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_GetFormatVersion(int dev, int slot, int primary, uint16_t* version) {
    int16_t m = 0;
    if (int r = Lookup(dev, slot, primary, &m)) return r;
    if (!version) return err::kLibIllegalParameter;
    return image::ReadFormatVersionWord(dev, m, version);
}

// Looks the slot up twice, first as primary and then as secondary. An unused primary position is
// an error, while an unused secondary one is the answer 0. Any other secondary failure is
// returned, with the output left at the 0 set on entry.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_HasSecondaryModule(int dev, int slot, int* hasSecondary) {
    if (hasSecondary) *hasSecondary = 0;
    int16_t m = 0;
    if (int r = Lookup(dev, slot, 1, &m)) return r;
    const int r = Lookup(dev, slot, 0, &m);
    // Tested before the null check, so a null output gives 0 here and an error only if a secondary
    // module exists.
    if (r == err::kLibSlotNotInUse) return 0;
    if (r != 0) return r;
    if (!hasSecondary) return err::kLibIllegalParameter;
    *hasSecondary = 1;
    return 0;
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_IsWritableModule(int dev, int slot, int primary, uint8_t* writable) {
    int16_t m = 0;
    if (int r = Lookup(dev, slot, primary, &m)) return r;
    if (!writable) return err::kLibIllegalParameter;
    bool w = false;
    const int16_t r = image::IsWritableModuleFRAM(dev, m, &w);
    // On failure the caller's value is left as it was, so it means something only with a result of
    // 0.
    if (r == 0) *writable = w ? 1 : 0;
    return r;
}

// Resolves the slot to its map index and leaves the file and the module memory to the image code;
// the file name is passed on unchecked.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_UpdateModuleData(int dev, int slot, int primary, const char* fileName) {
    int16_t m = 0;
    if (int r = Lookup(dev, slot, primary, &m)) return r;
    return image::UpdateModuleDataFromFile(dev, m, fileName);
}

// In the three preset exports the preset index and the pointers go on unchanged; only device and
// slot are checked here.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_SaveAsPreset(int dev, int slot, int primary, int presetIdx, const char* comment) {
    int16_t m = 0;
    if (int r = Lookup(dev, slot, primary, &m)) return r;
    return preset::SaveAsPreset(dev, m, presetIdx, comment);
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_RecallPreset(int dev, int slot, int primary, int presetIdx) {
    int16_t m = 0;
    if (int r = Lookup(dev, slot, primary, &m)) return r;
    return preset::RecallPreset(dev, m, presetIdx);
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_GetPresetInfo(int dev, int slot, int primary, int presetIdx, uint8_t* filled,
                                                      char* comment) {
    int16_t m = 0;
    if (int r = Lookup(dev, slot, primary, &m)) return r;
    return preset::GetModulePresetInfo(dev, m, presetIdx, filled, comment);
}

// Enters with the device alone, since the path text depends on slot number and frame type and not
// on a module being in the slot.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_Slot2PathString(int dev, int slot, char* text) {
    if (int r = EnterDeviceExport(dev)) return r;
    if (!text) return err::kLibIllegalParameter;
    if (!modtext::SlotInPathTables(slot)) return err::kLibIllegalSlot;  // before the probe touches anything
    // Must run before FrameType is read below, which the path text is built from.
    if (int16_t r = DetectFrameType(dev)) return r;
    return modtext::SlotToPathText(slot, DeviceStates[dev].FrameType, text);
}
