/*
 * Forwards calls from Qt code to the exports of a device library whose entry points are looked up
 * in a slot table at run time, translating QString and bool to and from the C side's char buffers
 * and flag variables. A public wrapper hands a lambda to Run, which fetches the pointer, brackets
 * the call with trace lines and passes the library's result code back unchanged. When the export
 * is not called, the lambda does not run, so output arguments keep the caller's values; check the
 * code before using them. Text outputs pass through a few shared buffers and must be copied into a
 * QString before another wrapper reuses them. A second group of wrappers answers only while the
 * internal library is loaded.
 */
#include "orvex2_wrappers.h"

#include "lib_text.h"

#include <cstring>

namespace Orvex2_ImportUnit {
namespace {

// Every wrapper: trace in, call through the slot (or answer kFunctionMissing when it is
// empty), trace out.
template <typename Fn, typename Body>
int Run(ExportId id, int slot, Body body) {
    // An id outside the binding table gets an empty name, so the trace still has something to
    // print.
    const char* name = id < BindingCount ? BindingRow(id).name : "";
    TraceLibCall(1, slot, name, 0);
    auto fn = reinterpret_cast<Fn>(Slot(id));
    // body only ever sees a non-null pointer, so the wrappers need no check of their own. The code
    // for an empty slot goes through the closing trace like any other result, which keeps the
    // trace lines paired.
    const int result = fn ? body(fn) : kFunctionMissing;
    TraceLibCall(0, slot, name, result);
    return result;
}

// The wrapper and the C export share a name, so the leading :: is needed to pick the global
// declaration rather than the wrapper in this namespace. decltype takes only its type and creates
// no link dependency on the library. The lambda arrives as variadic arguments because braces do
// not shield commas from the preprocessor: a declaration such as "power = 0, laser = 0" would
// otherwise split it.
#define ORVEX2_WRAP(name, slot, ...) Run<decltype(&::name)>(id_##name, slot, __VA_ARGS__)

// A zero-filled shared buffer for one text output; str() reads it back.
struct TextOut {
    // Not owned: the struct only points at a shared buffer, so str() has to be called before
    // anything else writes there.
    char* buf;
    explicit TextOut(char* buffer) : buf(buffer) { std::memset(buf, 0, TextBufferSize); }
    QString str() const { return FromLibText(buf, TextBufferSize - 1); }
};

// A text input in a zero-filled shared buffer, cut to the buffer.
char* TextIn(char* buffer, const QString& text) {
    std::memset(buffer, 0, TextBufferSize);
    const QByteArray bytes = ToLibText(text);
    // The limit counts converted bytes, not QString characters, and stops one short of the buffer,
    // so the last zero from the memset remains as terminator even for a text that is too long.
    std::memcpy(buffer, bytes.constData(), std::min(static_cast<size_t>(bytes.size()), TextBufferSize - 1));
    return buffer;
}

// Turns a bool into the one-byte 0 or 1 that the exports take for flags passed by value.
uint8_t Byte(bool value) { return value ? 1 : 0; }

// The shape of the decode functions and of the device texts: one value in, one text out.
template <typename Fn>
int TextQuery(ExportId id, int value, QString& text) {
    // The value may be an error code, a module type or a device index, so no module slot applies
    // and the trace gets -1. The text is replaced even when the library reports an error; it then
    // holds whatever was written to the zeroed buffer, possibly nothing.
    return Run<Fn>(id, -1, [&](Fn fn) {
        TextOut out(TextBuffer1);
        const int r = fn(value, out.buf);
        text = out.str();
        return r;
    });
}

// Builds the function type from the arguments themselves, so the compiler cannot check it against
// the export. Passing dev, slot and &flag with a uint8_t flag calls an int(int, int, uint8_t*).
// Each argument must therefore already have the exact type the export expects; an int in place of
// a uint8_t would silently change the signature.
template <typename... A>
int CallRaw(void* fn, A... a) {
    return reinterpret_cast<int (*)(A...)>(fn)(a...);
}

template <typename Body>
int RunInternal(ExportId id, int slot, Body body) {
    // Without the internal library the slot table is not consulted at all, yet the attempt is
    // still traced as a pair of lines, just as Run does for an empty slot.
    if (!bInternalLibrary) {
        TraceLibCall(1, slot, BindingRow(id).name, 0);
        TraceLibCall(0, slot, BindingRow(id).name, kFunctionMissing);
        return kFunctionMissing;
    }
    // These exports have no typed declaration to take a decltype from, so the pointer stays a
    // void* until CallRaw casts it.
    return Run<void*>(id, slot, body);
}

// Strips the parentheses from an argument list that travelled through a macro as one item: (dev,
// slot, x) becomes dev, slot, x.
#define ORVEX2_UNPAREN(...) __VA_ARGS__

}  // namespace

// ---- LIB_ ------------------------------------------------------------------------------------

int ORVEX2_LIB_GetVersion(QString& text) {
    return ORVEX2_WRAP(ORVEX2_LIB_GetVersion, -1, [&](auto fn) {
        TextOut out(TextBuffer1);
        const int r = fn(out.buf);
        text = out.str();
        return r;
    });
}

int ORVEX2_LIB_GetLibUSBVersion(QString& text) {
    return ORVEX2_WRAP(ORVEX2_LIB_GetLibUSBVersion, -1, [&](auto fn) {
        TextOut out(TextBuffer1);
        const int r = fn(out.buf);
        text = out.str();
        return r;
    });
}

int ORVEX2_LIB_IsRunningOnWine(bool& isWine) {
    return ORVEX2_WRAP(ORVEX2_LIB_IsRunningOnWine, -1, [&](auto fn) {
        // The export writes a byte, so it gets a uint8_t rather than the address of a bool, which
        // must not hold anything but 0 or 1. Starting at 0 makes the answer false if the call
        // returns without writing.
        uint8_t flag = 0;
        const int r = fn(&flag);
        isWine = flag != 0;
        return r;
    });
}

int ORVEX2_LIB_DecodeError(int code, QString& text) {
    return TextQuery<decltype(&::ORVEX2_LIB_DecodeError)>(id_ORVEX2_LIB_DecodeError, code, text);
}

// ---- USB_ ------------------------------------------------------------------------------------

int ORVEX2_USB_OpenDevice(int dev, QString& product, QString& serial) {
    return ORVEX2_WRAP(ORVEX2_USB_OpenDevice, -1, [&](auto fn) {
        // Both texts are input and output: the trimmed product and serial go in, and the buffers
        // are read back after the call whatever its result. Two buffers are needed because both
        // strings are in use during the same call.
        char* p = TextIn(TextBuffer1, product.trimmed());
        char* s = TextIn(TextBuffer2, serial.trimmed());
        const int r = fn(dev, p, s);
        product = FromLibText(p, TextBufferSize - 1);
        serial = FromLibText(s, TextBufferSize - 1);
        return r;
    });
}

int ORVEX2_USB_OpenGetSerNumAndClose(int dev, QString& product, QString& serial) {
    return ORVEX2_WRAP(ORVEX2_USB_OpenGetSerNumAndClose, -1, [&](auto fn) {
        // Unlike the open call, this one passes the texts untrimmed. They are also overwritten on
        // return, so a loop that reuses the same strings hands the previous device's texts to the
        // next call.
        char* p = TextIn(TextBuffer1, product);
        char* s = TextIn(TextBuffer2, serial);
        const int r = fn(dev, p, s);
        product = FromLibText(p, TextBufferSize - 1);
        serial = FromLibText(s, TextBufferSize - 1);
        return r;
    });
}

int ORVEX2_USB_CloseDevice(int dev) {
    return ORVEX2_WRAP(ORVEX2_USB_CloseDevice, -1, [&](auto fn) { return fn(dev); });
}

int ORVEX2_USB_GetStrDescriptor(int dev, QString& text) {
    return TextQuery<decltype(&::ORVEX2_USB_GetStrDescriptor)>(id_ORVEX2_USB_GetStrDescriptor, dev, text);
}

int ORVEX2_USB_GetStrDescrByIdx(int dev, uint8_t index, QString& text) {
    return ORVEX2_WRAP(ORVEX2_USB_GetStrDescrByIdx, -1, [&](auto fn) {
        TextOut out(TextBuffer1);
        const int r = fn(dev, index, out.buf);
        text = out.str();
        return r;
    });
}

int ORVEX2_USB_IsOpenDevice(int dev, bool& isOpen) {
    return ORVEX2_WRAP(ORVEX2_USB_IsOpenDevice, -1, [&](auto fn) {
        uint8_t flag = 0;
        const int r = fn(dev, &flag);
        isOpen = flag != 0;
        return r;
    });
}

// ---- FWR_ ------------------------------------------------------------------------------------

int ORVEX2_FWR_GetVersion(int dev, QString& text) {
    return TextQuery<decltype(&::ORVEX2_FWR_GetVersion)>(id_ORVEX2_FWR_GetVersion, dev, text);
}

int ORVEX2_FWR_GetLastError(int dev, int& errorCode, int& phase, int& location, int& slot, QString& condition) {
    return ORVEX2_WRAP(ORVEX2_FWR_GetLastError, -1, [&](auto fn) {
        TextOut out(TextBuffer1);
        // The four numbers are written straight into the caller's variables with no preset, so
        // they keep their old values if the library leaves them alone. Only the condition text
        // takes the detour through the buffer.
        const int r = fn(dev, &errorCode, &phase, &location, &slot, out.buf);
        condition = out.str();
        return r;
    });
}

int ORVEX2_FWR_DecodeErrPhaseName(int phase, QString& text) {
    return TextQuery<decltype(&::ORVEX2_FWR_DecodeErrPhaseName)>(id_ORVEX2_FWR_DecodeErrPhaseName, phase, text);
}

int ORVEX2_FWR_GetWorkingMode(int dev, T_ORVEX2_FWR_WORKINGMODE& mode) {
    return ORVEX2_WRAP(ORVEX2_FWR_GetWorkingMode, -1, [&](auto fn) {
        // The export works on an int while the enum is narrower in use, hence the local. It starts
        // from the caller's mode, and the result is cut to its low byte before the cast: 257 would
        // come back as 1.
        int value = mode;
        const int r = fn(dev, &value);
        mode = static_cast<T_ORVEX2_FWR_WORKINGMODE>(static_cast<uint8_t>(value));
        return r;
    });
}

int ORVEX2_FWR_SetWorkingMode(int dev, T_ORVEX2_FWR_WORKINGMODE mode) {
    return ORVEX2_WRAP(ORVEX2_FWR_SetWorkingMode, -1, [&](auto fn) { return fn(dev, static_cast<int>(mode)); });
}

int ORVEX2_FWR_RollBackToPermanentValues(int dev) {
    return ORVEX2_WRAP(ORVEX2_FWR_RollBackToPermanentValues, -1, [&](auto fn) { return fn(dev); });
}

int ORVEX2_FWR_StoreAsPermanentValues(int dev) {
    return ORVEX2_WRAP(ORVEX2_FWR_StoreAsPermanentValues, -1, [&](auto fn) { return fn(dev); });
}

int ORVEX2_FWR_GetModuleMap(int dev, bool restart, int& moduleCount) {
    // moduleCount is handed over directly and not preset, so a caller that loops up to it should
    // initialise it and check the result first.
    return ORVEX2_WRAP(ORVEX2_FWR_GetModuleMap, -1, [&](auto fn) { return fn(dev, restart ? 1 : 0, &moduleCount); });
}

int ORVEX2_FWR_GetModuleInfoByMapIdx(int dev, int mapIdx, int& slot, bool& isPrimary, bool& isBackplane,
                                     bool& hasUptimeCounter) {
    return ORVEX2_WRAP(ORVEX2_FWR_GetModuleInfoByMapIdx, -1, [&](auto fn) {
        uint8_t primary = 0, backplane = 0, uptime = 0;
        // The slot is written directly to the caller, while the three flags go through zeroed
        // bytes and read as false if left unwritten.
        const int r = fn(dev, mapIdx, &slot, &primary, &backplane, &uptime);
        isPrimary = primary != 0;
        isBackplane = backplane != 0;
        hasUptimeCounter = uptime != 0;
        return r;
    });
}

int ORVEX2_FWR_GetUptimeInfoByMapIdx(int dev, int mapIdx, uint32_t& t0, uint32_t& t1, uint32_t& t2) {
    return ORVEX2_WRAP(ORVEX2_FWR_GetUptimeInfoByMapIdx, -1, [&](auto fn) { return fn(dev, mapIdx, &t0, &t1, &t2); });
}

// The texts go in as they are (the preamble is longer than a text buffer); the text comes back
// through the big buffer, zeroed first.
int ORVEX2_FWR_CreateSupportRequestText(int dev, const QString& preamble, const QString& callingSoftware,
                                        unsigned options, QString& text) {
    return ORVEX2_WRAP(ORVEX2_FWR_CreateSupportRequestText, -1, [&](auto fn) {
        // A missing big buffer is reported with the same code as a missing export, and text stays
        // untouched.
        if (!BigTextBuffer) return kFunctionMissing;
        std::memset(BigTextBuffer, 0, BigTextBufferSize);
        // The converted bytes need named locals, since constData() points into them and must stay
        // valid for the whole call.
        const QByteArray p = ToLibText(preamble), c = ToLibText(callingSoftware);
        // The library is told one byte less than the buffer holds, which leaves the final zero in
        // place as terminator.
        const int r = fn(dev, p.constData(), c.constData(), options, static_cast<int>(BigTextBufferSize - 1),
                         BigTextBuffer);
        text = FromLibText(BigTextBuffer, BigTextBufferSize - 1);
        return r;
    });
}

// ---- COM_ ------------------------------------------------------------------------------------

int ORVEX2_COM_DecodeModuleType(int type, QString& text) {
    return TextQuery<decltype(&::ORVEX2_COM_DecodeModuleType)>(id_ORVEX2_COM_DecodeModuleType, type, text);
}

int ORVEX2_COM_DecodeModuleTypeAbbr(int type, QString& text) {
    return TextQuery<decltype(&::ORVEX2_COM_DecodeModuleTypeAbbr)>(id_ORVEX2_COM_DecodeModuleTypeAbbr, type, text);
}

int ORVEX2_COM_HasSecondaryModule(int dev, int slot, bool& hasSecondary) {
    return ORVEX2_WRAP(ORVEX2_COM_HasSecondaryModule, slot, [&](auto fn) {
        // This export reports its flag through an int, not a byte as its neighbours do. The local
        // must match that width, or the library would write past it.
        int flag = 0;
        const int r = fn(dev, slot, &flag);
        hasSecondary = flag != 0;
        return r;
    });
}

int ORVEX2_COM_GetModuleType(int dev, int slot, bool primary, int& type) {
    // The slot appears twice in module calls: the first only labels the trace, the second is the
    // argument the library receives.
    return ORVEX2_WRAP(ORVEX2_COM_GetModuleType, slot, [&](auto fn) { return fn(dev, slot, Byte(primary), &type); });
}

int ORVEX2_COM_GetSerialNumber(int dev, int slot, bool primary, QString& serial) {
    return ORVEX2_WRAP(ORVEX2_COM_GetSerialNumber, slot, [&](auto fn) {
        TextOut out(TextBuffer1);
        const int r = fn(dev, slot, Byte(primary), out.buf);
        serial = out.str();
        return r;
    });
}

int ORVEX2_COM_GetPresetInfo(int dev, int slot, bool primary, int presetIdx, bool& filled, QString& comment) {
    return ORVEX2_WRAP(ORVEX2_COM_GetPresetInfo, slot, [&](auto fn) {
        TextOut out(TextBuffer1);
        uint8_t flag = 0;
        const int r = fn(dev, slot, Byte(primary), presetIdx, &flag, out.buf);
        // Flag and comment are both taken over whatever the result code, so an unwritten preset
        // reads as not filled with an empty comment.
        filled = flag != 0;
        comment = out.str();
        return r;
    });
}

int ORVEX2_COM_RecallPreset(int dev, int slot, bool primary, int presetIdx) {
    return ORVEX2_WRAP(ORVEX2_COM_RecallPreset, slot, [&](auto fn) { return fn(dev, slot, Byte(primary), presetIdx); });
}

int ORVEX2_COM_SaveAsPreset(int dev, int slot, bool primary, int presetIdx, const QString& comment) {
    return ORVEX2_WRAP(ORVEX2_COM_SaveAsPreset, slot, [&](auto fn) {
        // The comment travels through the shared buffer and is cut to TextBufferSize - 1 bytes; a
        // longer one is shortened without an error.
        return fn(dev, slot, Byte(primary), presetIdx, TextIn(TextBuffer1, comment));
    });
}

int ORVEX2_COM_IsWritableModule(int dev, int slot, bool primary, bool& writable) {
    return ORVEX2_WRAP(ORVEX2_COM_IsWritableModule, slot, [&](auto fn) {
        uint8_t flag = 0;
        const int r = fn(dev, slot, Byte(primary), &flag);
        writable = flag != 0;
        return r;
    });
}

int ORVEX2_COM_UpdateModuleData(int dev, int slot, bool primary, const QString& fileName) {
    return ORVEX2_WRAP(ORVEX2_COM_UpdateModuleData, slot, [&](auto fn) {
        // A path must not be cut, so it is passed from its own byte array instead of the
        // fixed-size text buffer; the local keeps it alive until the call returns.
        const QByteArray name = ToLibText(fileName);
        return fn(dev, slot, Byte(primary), name.constData());
    });
}

// ---- KGD_ ------------------------------------------------------------------------------------

int ORVEX2_KGD_GetPowerAndLaserLEDS(int dev, int slot, bool& powerLED, bool& laserLED) {
    return ORVEX2_WRAP(ORVEX2_KGD_GetPowerAndLaserLEDS, slot, [&](auto fn) {
        // Each light needs its own byte because the library fills both in one call.
        uint8_t power = 0, laser = 0;
        const int r = fn(dev, slot, &power, &laser);
        powerLED = power != 0;
        laserLED = laser != 0;
        return r;
    });
}

int ORVEX2_KGD_GetLaserLocked(int dev, int slot, bool& locked) {
    return ORVEX2_WRAP(ORVEX2_KGD_GetLaserLocked, slot, [&](auto fn) {
        uint8_t flag = 0;
        const int r = fn(dev, slot, &flag);
        locked = flag != 0;
        return r;
    });
}

int ORVEX2_KGD_GetLaserSoftLock(int dev, int slot, bool& softLocked) {
    return ORVEX2_WRAP(ORVEX2_KGD_GetLaserSoftLock, slot, [&](auto fn) {
        uint8_t flag = 0;
        const int r = fn(dev, slot, &flag);
        softLocked = flag != 0;
        return r;
    });
}

int ORVEX2_KGD_SetLaserSoftLock(int dev, int slot, bool softLocked) {
    return ORVEX2_WRAP(ORVEX2_KGD_SetLaserSoftLock, slot, [&](auto fn) { return fn(dev, slot, Byte(softLocked)); });
}

// ---- KYR_DOV_ --------------------------------------------------------------------------------

int ORVEX2_KYR_DOV_GetDeviceType(int dev, int slot, QString& deviceType, bool& cwOption, bool& fanOption) {
    return ORVEX2_WRAP(ORVEX2_KYR_DOV_GetDeviceType, slot, [&](auto fn) {
        // The type text and the two option bytes come from a single call, so all three outputs are
        // replaced together.
        TextOut out(TextBuffer1);
        uint8_t cw = 0, fan = 0;
        const int r = fn(dev, slot, out.buf, &cw, &fan);
        deviceType = out.str();
        cwOption = cw != 0;
        fanOption = fan != 0;
        return r;
    });
}

// ---- internal-only ---------------------------------------------------------------------------

#define ORVEX2_DEFINE_INTERNAL(name, params, args)                                                   \
    int name params {                                                                                \
        return RunInternal(id_##name, slot, [&](void* fn) { return CallRaw(fn, ORVEX2_UNPAREN args); }); \
    }
// Expands the list into one function per entry. Every parameter list must contain a parameter
// called slot, because the macro body uses that name for the trace. The parenthesised argument
// list fixes the signature CallRaw casts to, so its types and order must match the export exactly.
ORVEX2_INTERNAL_WRAPPERS(ORVEX2_DEFINE_INTERNAL)
#undef ORVEX2_DEFINE_INTERNAL

int ORVEX2_BPX_GetMotorName(int dev, int slot, uint8_t module, uint8_t motor, QString& name) {
    // Written out by hand because the text needs the buffer round trip. module and motor stay
    // uint8_t, which makes the call an int(int, int, uint8_t, uint8_t, char*).
    return RunInternal(id_ORVEX2_BPX_GetMotorName, slot, [&](void* fn) {
        TextOut out(TextBuffer1);
        const int r = CallRaw(fn, dev, slot, module, motor, out.buf);
        name = out.str();
        return r;
    });
}

int ORVEX2_BPX_GetFilterDscr(int dev, int slot, uint8_t filter, QString& description) {
    return RunInternal(id_ORVEX2_BPX_GetFilterDscr, slot, [&](void* fn) {
        TextOut out(TextBuffer1);
        // The filter number must remain a uint8_t here, since its type becomes part of the
        // signature used for the call.
        const int r = CallRaw(fn, dev, slot, filter, out.buf);
        description = out.str();
        return r;
    });
}

// The two flag reads preset their byte to 0 before the call.
int ORVEX2_RDX_GetShutterState(int dev, int slot, bool& open) {
    // Without the internal library open keeps the caller's value and does not become false, so the
    // result code has to be checked before the state is believed.
    return RunInternal(id_ORVEX2_RDX_GetShutterState, slot, [&](void* fn) {
        uint8_t flag = 0;
        const int r = CallRaw(fn, dev, slot, &flag);
        open = flag != 0;
        return r;
    });
}

int ORVEX2_RDX_GetTempCtrlOK(int dev, int slot, bool& ok) {
    return RunInternal(id_ORVEX2_RDX_GetTempCtrlOK, slot, [&](void* fn) {
        uint8_t flag = 0;
        // &flag makes the last parameter a uint8_t*; passing the address of ok itself would change
        // the signature to a bool*.
        const int r = CallRaw(fn, dev, slot, &flag);
        ok = flag != 0;
        return r;
    });
}

}  // namespace Orvex2_ImportUnit
