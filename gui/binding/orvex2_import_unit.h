// The binding of the device library: loaded by file name at program start, every export
// looked up by name in one fixed order (export_table.h), one function slot per export, and a
// single verdict whether the library is usable. The wrappers (orvex2_wrappers.h) call through
// the slots; everything else reads the globals below.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace Orvex2_ImportUnit {

enum class ExportKind { REQUIRED, SUBSTITUTED, INTERNAL };

enum ExportId : int {
#define ORVEX2_EXPORT_ROW(name, kind) id_##name,
#include "export_table.h"
#undef ORVEX2_EXPORT_ROW
    // Bound apart by the checksum unit, through the same library handle.
    id_ORVEX2_LIB_B2F3B177,
    id_ORVEX2_LIB_9D2CFBCE,
    SlotCount
};

struct ExportRow {
    const char* name;
    ExportKind kind;
};

// The binding order: exactly the exports of export_table.h.
constexpr int BindingCount = id_ORVEX2_LIB_B2F3B177;
const ExportRow& BindingRow(int index);

// Number and date formats of the program: English, date separator '/', short date yy/mm/dd.
struct TFormatSettings {
    QLocale Locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QChar DecimalSeparator = '.';
    QChar DateSeparator = '/';
    QString ShortDateFormat = QStringLiteral("yy/MM/dd");
};

// Size of the shared text buffers and of the support-request buffer.
constexpr size_t TextBufferSize = 1025;
constexpr size_t BigTextBufferSize = 0x40001;

extern void* hOrvexLib;
extern bool bLibraryOK;
extern bool bInternalSwitch;
extern bool bInternalLibrary;
extern QString strLibErrorReason;
extern QString strLibVersion;
extern QString strUSBVersion;
extern int32_t BoundExportCount;
extern TFormatSettings EnglishFormatSettings;
extern char* TextBuffer1;
extern char* TextBuffer2;
extern char* BigTextBuffer;

// File names of the two libraries on this platform, looked for in the program's own folder.
QString CustomerLibraryFile();
QString InternalLibraryFile();

// Loads and binds the library. `params` are the command-line parameters without the program
// name; `libraryDir` the folder the libraries are loaded from (the program's own folder; never
// the loader's search path). Runs once; FinalizeImportUnit undoes it.
void InitializeImportUnit(const QStringList& params, const QString& libraryDir);
// Resolves one export for its slot: the found function, the substitute, or null.
void* BindExport(const char* name, bool internalOnly, void* substitute);
void ReportImportResult();
void FinalizeImportUnit();

// The slot of an export (null when empty).
void* Slot(ExportId id);
// Writes the slot; for the checksum unit and for tests that stand in for a library function.
void SetSlot(ExportId id, void* function);

// The program's diagnostic channel (the debugger output on Windows). Default: standard error.
void DebugOutput(const QString& text);
void SetDebugOutput(std::function<void(const QString&)> sink);

// Trace hooks of the wrappers and of the program's own handlers: kind 1 on entry, 0 on exit,
// -1 for a note in between. They do nothing unless a sink is set.
void TraceLibCall(int kind, int slot, const char* name, int result);
void TraceGUIEvent(int kind, int slot, const QString& name, const QString& text);
void SetTraceLibCall(std::function<void(int, int, const char*, int)> sink);

// "*  Error after " + the count right-aligned in three characters (of a longer number its last
// three) + " DLL-functions!  *".
QString ErrorAfterReason(int32_t count);

// First seven characters of `version` compared byte by byte with `reference`: below it.
bool VersionBelow(const QString& version, const char* reference);

// The three substitutes, with the argument lists of the exports they stand for.
int SUBST_LIB_GetLibUSBVersion(char* text);
int SUBST_USB_GetStrDescrByIdx(int dev, uint8_t index, char* text);
int SUBST_USB_IsOpenDevice(int dev, uint8_t* isOpen);

}  // namespace Orvex2_ImportUnit
