// Wrappers of the functions every module has: type, serial number, presets, writability and
// the module-data upload.
#pragma once

#include "orvex2_wrappers.h"

// Byte(primary) sends 1 for the primary module and 0 for the secondary one. HasSecondaryModule
// needs Out<int, bool> because its export writes a whole int, while BoolOut offers only a byte.
// SaveAsPreset cuts its comment to TextBufferSize - 1 bytes, so a zero still ends it. TextIn and
// Text1 both work in TextBuffer1, so one row must not use them together; a second text belongs in
// TextBuffer2. GetPresetInfo stores its flag and comment whatever the code, and false may then
// mean an empty preset or a failed call.
#define ORVEX2_COM_WRAPPERS(X)                                                                              \
    X(ORVEX2_COM_DecodeModuleType, -1, (int type, QString& text), (type, Text1(text)))                      \
    X(ORVEX2_COM_DecodeModuleTypeAbbr, -1, (int type, QString& text), (type, Text1(text)))                  \
    X(ORVEX2_COM_HasSecondaryModule, slot, (int dev, int slot, bool& hasSecondary),                         \
      (dev, slot, Out<int, bool>(hasSecondary)))                                                            \
    X(ORVEX2_COM_GetModuleType, slot, (int dev, int slot, bool primary, int& type),                         \
      (dev, slot, Byte(primary), &type))                                                                    \
    X(ORVEX2_COM_GetSerialNumber, slot, (int dev, int slot, bool primary, QString& serial),                 \
      (dev, slot, Byte(primary), Text1(serial)))                                                            \
    X(ORVEX2_COM_GetPresetInfo, slot,                                                                       \
      (int dev, int slot, bool primary, int presetIdx, bool& filled, QString& comment),                     \
      (dev, slot, Byte(primary), presetIdx, BoolOut(filled), Text1(comment)))                               \
    X(ORVEX2_COM_RecallPreset, slot, (int dev, int slot, bool primary, int presetIdx),                      \
      (dev, slot, Byte(primary), presetIdx))                                                                \
    X(ORVEX2_COM_SaveAsPreset, slot, (int dev, int slot, bool primary, int presetIdx, const QString& comment), \
      (dev, slot, Byte(primary), presetIdx, TextIn(TextBuffer1, comment)))                                  \
    X(ORVEX2_COM_IsWritableModule, slot, (int dev, int slot, bool primary, bool& writable),                 \
      (dev, slot, Byte(primary), BoolOut(writable)))                                                        \
    X(ORVEX2_COM_UpdateModuleData, slot, (int dev, int slot, bool primary, const QString& fileName),        \
      (dev, slot, Byte(primary), FileName(fileName)))

namespace Orvex2_ImportUnit {
// The wrappers bear the names of the exports but live in this namespace. Inside it a plain name
// means the wrapper, and a leading :: means the export's own declaration.
ORVEX2_COM_WRAPPERS(ORVEX2_DECLARE_WRAPPER)
}  // namespace Orvex2_ImportUnit
