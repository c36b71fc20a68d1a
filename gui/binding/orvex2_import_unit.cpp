/*
 * Loads the device library from a given folder, resolves its exports by name into a table of
 * function slots, and reduces the outcome to one flag plus a reason text. InitializeImportUnit
 * first undoes an earlier load, then opens the library, fills the slots through BindExport and
 * checks the versions last, because that check calls through the filled slots. The banner with the
 * result goes to the debug channel when initialisation ends. Three exports have local substitutes,
 * which are used when the library lacks them. State is held in plain globals without locking.
 */
#include "orvex2_import_unit.h"

#include "lib_text.h"
#include "orvex2_wrappers.h"

#include <QDir>

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Orvex2_ImportUnit {

void* hOrvexLib = nullptr;
bool bLibraryOK = false;
bool bInternalSwitch = false;
bool bInternalLibrary = false;
QString strLibErrorReason;
QString strLibVersion;
QString strUSBVersion;
int32_t BoundExportCount = 0;
TFormatSettings EnglishFormatSettings;
char* TextBuffer1 = nullptr;
char* TextBuffer2 = nullptr;
char* BigTextBuffer = nullptr;

namespace {

// Built from the same list as the ExportId values, so a row's index equals its id. The binding
// loop relies on this when it casts its counter to ExportId.
constexpr std::array<ExportRow, BindingCount> kBindingTable = {{
#define ORVEX2_EXPORT_ROW(name, kind) {#name, ExportKind::kind},
#include "export_table.h"
#undef ORVEX2_EXPORT_ROW
}};

// Longer than the binding table: the ids after BindingCount are not filled by the binding loop and
// have to be set through SetSlot. Initialising clears them too, so they must be set afterwards.
std::array<void*, SlotCount> g_slots{};
std::function<void(const QString&)> g_debugSink;
std::function<void(int, int, const char*, int)> g_traceSink;

// The program's substitute for an export, or null.
void* SubstituteFor(ExportId id) {
    switch (id) {
        case id_ORVEX2_LIB_GetLibUSBVersion: return reinterpret_cast<void*>(&SUBST_LIB_GetLibUSBVersion);
        case id_ORVEX2_USB_GetStrDescrByIdx: return reinterpret_cast<void*>(&SUBST_USB_GetStrDescrByIdx);
        case id_ORVEX2_USB_IsOpenDevice: return reinterpret_cast<void*>(&SUBST_USB_IsOpenDevice);
        default: return nullptr;
    }
}

// The absolute path keeps dlopen from using its search path. RTLD_NOW makes unresolved functions
// fail here rather than at a later call, and RTLD_LOCAL keeps the library's symbols from serving
// libraries loaded later.
void* LoadLibraryFrom(const QString& dir, const QString& file) {
    const QByteArray path = QFile::encodeName(QDir(dir).absoluteFilePath(file));
    return dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

QString ErrorAfterReason(int32_t count) {
    QString digits = QString::number(count).rightJustified(3, ' ');
    // rightJustified pads but does not shorten: 7 becomes two spaces and "7", while 1234 stays
    // four digits until this cut leaves "234".
    digits = digits.right(3);
    return QStringLiteral("*  Error after ") + digits + QStringLiteral(" DLL-functions!  *");
}

namespace {

// Needs the slots to be bound. The second test overwrites the first one's reason, so if both fail
// the banner names the USB wrapper.
void TestVersions() {
    if (ORVEX2_LIB_GetVersion(strLibVersion) != 0 ||
        (VersionBelow(strLibVersion, "1.2.64.") && VersionBelow(strLibVersion, "1.1.64."))) {
        strLibErrorReason = QStringLiteral("Library Orvex2_lib.dll not up-to-date!");
        bLibraryOK = false;
    }
    if (ORVEX2_LIB_GetLibUSBVersion(strUSBVersion) != 0) {
        strLibErrorReason = QStringLiteral("USB-wrapper SVN-version unknown!");
        bLibraryOK = false;
    }
}

}  // namespace

const ExportRow& BindingRow(int index) { return kBindingTable.at(static_cast<size_t>(index)); }

QString CustomerLibraryFile() { return QStringLiteral("libOrvex2_Lib.so"); }
QString InternalLibraryFile() { return QStringLiteral("libOrvex2_intLib.so"); }

bool VersionBelow(const QString& version, const char* reference) {
    const QByteArray head = ToLibText(version.left(7));
    return head < QByteArray(reference).left(7);
}

void* Slot(ExportId id) { return g_slots.at(static_cast<size_t>(id)); }
void SetSlot(ExportId id, void* function) { g_slots.at(static_cast<size_t>(id)) = function; }

void DebugOutput(const QString& text) {
    if (g_debugSink)
        g_debugSink(text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
void SetDebugOutput(std::function<void(const QString&)> sink) { g_debugSink = std::move(sink); }

void TraceLibCall(int kind, int slot, const char* name, int result) {
    if (g_traceSink) g_traceSink(kind, slot, name, result);
}
void TraceGUIEvent(int, int, const QString&, const QString&) {}
void SetTraceLibCall(std::function<void(int, int, const char*, int)> sink) { g_traceSink = std::move(sink); }

// An internal-only export without the internal library yields null but leaves the verdict alone.
// Otherwise the library's own function wins over the substitute, and having neither clears
// bLibraryOK.
void* BindExport(const char* name, bool internalOnly, void* substitute) {
    if (internalOnly && !bInternalLibrary) return nullptr;
    void* found = hOrvexLib ? dlsym(hOrvexLib, name) : nullptr;
    if (!found) {
        found = substitute;
        if (!found) bLibraryOK = false;
    }
    // Counting stops for good at the first missing export, since nothing in the binding loop sets
    // the flag again. If the third counted export is missing, the count stays 2, although later
    // slots are still filled.
    if (bLibraryOK && found) ++BoundExportCount;
    return found;
}

void ReportImportResult() {
    const QString frame = QStringLiteral("   *************************************");
    DebugOutput(frame);
    DebugOutput(bLibraryOK ? QStringLiteral("   *    Import Orvex2 Library found !  *")
                           : QStringLiteral("   *  Error on Import Orvex2 Library!  *"));
    DebugOutput(frame);
    if (!bLibraryOK) DebugOutput(QStringLiteral("   ") + strLibErrorReason);
}

void InitializeImportUnit(const QStringList& params, const QString& libraryDir) {
    FinalizeImportUnit();
    // The banner is written however the initialisation ends, also when it is left by an exception.
    struct ReportOnExit {
        ~ReportOnExit() { ReportImportResult(); }
    } report;
    EnglishFormatSettings = TFormatSettings{};
    TextBuffer1 = static_cast<char*>(std::calloc(TextBufferSize, 1));
    TextBuffer2 = static_cast<char*>(std::calloc(TextBufferSize, 1));
    BigTextBuffer = static_cast<char*>(std::calloc(BigTextBufferSize, 1));
    // Must be true before binding starts, because BindExport only ever clears it and counts only
    // while it is set.
    bLibraryOK = true;
    bInternalLibrary = false;
    BoundExportCount = 0;

    bInternalSwitch = false;
    // The whole parameter must match after its first character, in any case: "-vm_internal" and
    // "/VM_INTERNAL" both count.
    for (const QString& p : params)
        if (p.size() > 1 && (p[0] == '-' || p[0] == '/') &&
            p.mid(1).compare(QStringLiteral("vm_internal"), Qt::CaseInsensitive) == 0)
            bInternalSwitch = true;

    if (bInternalSwitch) {
        hOrvexLib = LoadLibraryFrom(libraryDir, InternalLibraryFile());
        bInternalLibrary = hOrvexLib != nullptr;
    }
    // Also the fallback when the internal library was asked for but did not load; bInternalLibrary
    // then stays false and the internal-only slots stay null.
    if (!hOrvexLib) hOrvexLib = LoadLibraryFrom(libraryDir, CustomerLibraryFile());

    if (!hOrvexLib) {
        strLibErrorReason = QStringLiteral("Library Orvex2_lib.dll not found!");
        bLibraryOK = false;
    } else {
        for (int k = 0; k < BindingCount; ++k) {
            const auto id = static_cast<ExportId>(k);
            const ExportRow& row = kBindingTable[static_cast<size_t>(k)];
            g_slots[static_cast<size_t>(k)] = BindExport(row.name, row.kind == ExportKind::INTERNAL, SubstituteFor(id));
        }
        // Set on success as well, but the banner prints it only when bLibraryOK is false.
        strLibErrorReason = ErrorAfterReason(BoundExportCount);
        if (bLibraryOK) TestVersions();
    }
}

// Can run before any initialisation and repeatedly: null handles are skipped and free accepts
// null. The slots are emptied along with the handle, as their pointers into the library end with
// it. The debug and trace sinks survive.
void FinalizeImportUnit() {
    g_slots.fill(nullptr);
    if (hOrvexLib) dlclose(hOrvexLib);
    hOrvexLib = nullptr;
    std::free(TextBuffer1);
    std::free(TextBuffer2);
    std::free(BigTextBuffer);
    TextBuffer1 = TextBuffer2 = BigTextBuffer = nullptr;
    bLibraryOK = false;
    bInternalSwitch = false;
    bInternalLibrary = false;
    BoundExportCount = 0;
    strLibErrorReason.clear();
    strLibVersion.clear();
    strUSBVersion.clear();
}

// ---- substitutes ---------------------------------------------------------------------------

namespace {

// Copies a string into the caller's buffer as 8-bit text; the libraries' descriptor texts
// hold at most 40 bytes, which bounds the copy.
void CopyOut(const QString& text, char* out, size_t size) {
    if (!out) return;
    const QByteArray bytes = ToLibText(text);
    // One byte is kept for the terminator, so `size` must be at least 1; with 40, a text of 50
    // characters is cut to 39.
    const size_t n = std::min(static_cast<size_t>(bytes.size()), size - 1);
    std::memcpy(out, bytes.constData(), n);
    out[n] = '\0';
}

constexpr size_t kDescriptorSize = 40;

}  // namespace

int SUBST_LIB_GetLibUSBVersion(char* text) {
    TraceLibCall(1, -1, "SUBST_LIB_GetLibUSBVersion", 0);
    if (text) std::strcpy(text, "0x0");
    TraceLibCall(0, -1, "SUBST_LIB_GetLibUSBVersion", 0);
    return 0;
}

// Cuts one field out of the combined descriptor. For "A, B, Build 12, 345" the indexes 1 to 4 give
// "A", "B", "Build 12" and "345", trimmed on copying. A field that is not there gives an empty
// text with result 0, and a failed descriptor call gives an empty text with its code.
int SUBST_USB_GetStrDescrByIdx(int dev, uint8_t index, char* text) {
    TraceLibCall(1, -1, "SUBST_USB_GetStrDescrByIdx", 0);
    QString all;
    int result = ORVEX2_USB_GetStrDescriptor(dev, all);
    QString part;
    if (result == 0) {
        const qsizetype comma1 = all.indexOf(',');
        const qsizetype comma2 = comma1 < 0 ? -1 : all.indexOf(',', comma1 + 1);
        const qsizetype build = all.indexOf(QStringLiteral("Build"));
        switch (index) {
            case 1: part = comma1 < 0 ? all : all.left(comma1); break;
            case 2:
                if (comma1 >= 0) part = comma2 < 0 ? all.mid(comma1 + 1) : all.mid(comma1 + 1, comma2 - comma1 - 1);
                break;
            case 3:
                if (build >= 0) {
                    const qsizetype end = all.indexOf(',', build);
                    part = end < 0 ? all.mid(build) : all.mid(build, end - build);
                }
                break;
            case 4:
                if (build >= 0) {
                    const qsizetype end = all.indexOf(',', build);
                    // With nothing after the build part, the serial number is asked from the
                    // device, and that call's code becomes the result.
                    if (end < 0)
                        result = ORVEX2_COM_GetSerialNumber(dev, -1, true, part);
                    else
                        part = all.mid(end + 1);
                }
                break;
            default:
                result = -3201;
                part = QStringLiteral(" ");
                break;
        }
    }
    CopyOut(part.trimmed(), text, kDescriptorSize);
    TraceLibCall(0, -1, "SUBST_USB_GetStrDescrByIdx", result);
    return result;
}

int SUBST_USB_IsOpenDevice(int dev, uint8_t* isOpen) {
    TraceLibCall(1, -1, "SUBST_USB_IsOpenDevice", 0);
    int result = -9900;
    char text[TextBufferSize] = {};
    // Calls the slot directly with a local buffer, so the shared text buffers stay untouched. An
    // empty slot leaves -9900 as the result and the device counted as not open.
    if (auto fn = reinterpret_cast<decltype(&::ORVEX2_USB_GetStrDescriptor)>(Slot(id_ORVEX2_USB_GetStrDescriptor)))
        result = fn(dev, text);
    // Success alone is not enough: the zeroed buffer must also have received a non-empty
    // descriptor.
    if (isOpen) *isOpen = (result == 0 && text[0] != '\0') ? 1 : 0;
    TraceLibCall(0, -1, "SUBST_USB_IsOpenDevice", result);
    return result;
}

}  // namespace Orvex2_ImportUnit
