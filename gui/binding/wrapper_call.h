// The one call helper of the wrappers, for the binding's own source files only.
//
// A wrapper traces its entry, calls the export through its slot (or answers kFunctionMissing
// when the slot is empty, or when an internal-only export is asked for without the internal
// library), traces its exit and returns the code. The argument adapters below turn the
// program's types into the library's and back: an adapter for an output lives until the end of
// the call expression and writes the caller's variable when it goes, so a wrapper that is not
// called leaves its outputs alone.
#pragma once

#include "lib_text.h"
#include "orvex2_import_unit.h"
#include "orvex2_wrappers.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Orvex2_ImportUnit::call {

inline const char* NameOf(ExportId id) { return id < BindingCount ? BindingRow(id).name : ""; }

// Trace in, run `body` for the result, trace out: the frame of every wrapper.
template <typename Body>
int Traced(ExportId id, int slot, Body body) {
    const char* name = NameOf(id);
    TraceLibCall(1, slot, name, 0);
    const int result = body();
    TraceLibCall(0, slot, name, result);
    return result;
}

// `body` with the slot's function of type Fn, or kFunctionMissing when the slot is empty.
template <typename Fn, typename Body>
int CallSlot(ExportId id, Body body) {
    auto fn = reinterpret_cast<Fn>(Slot(id));
    return fn ? body(fn) : kFunctionMissing;
}

template <typename Fn, typename Body>
int Run(ExportId id, int slot, Body body) {
    return Traced(id, slot, [&] { return CallSlot<Fn>(id, body); });
}

// ---- argument adapters -----------------------------------------------------------------------

inline uint8_t Byte(bool value) { return value ? 1 : 0; }

// A value limited to lo..hi and narrowed to T.
template <typename T>
T Clamped(int64_t value, int64_t lo = std::numeric_limits<T>::min(), int64_t hi = std::numeric_limits<T>::max()) {
    return static_cast<T>(std::clamp(value, lo, hi));
}

// An output the library writes as Lib and the caller keeps as To (a Boolean byte as bool, a
// 16-bit word sign-extended into an int, ...). The local starts at zero.
template <typename Lib, typename To>
struct Out {
    To& target;
    Lib local{};
    explicit Out(To& t) : target(t) {}
    ~Out() {
        if constexpr (std::is_same_v<To, bool>)
            target = local != 0;
        else
            target = static_cast<To>(local);
    }
    operator Lib*() { return &local; }
};
using BoolOut = Out<uint8_t, bool>;
using Int16Out = Out<int16_t, int>;

// A text input in a zero-filled shared buffer, cut to the buffer.
inline char* TextIn(char* buffer, const QString& text) {
    std::memset(buffer, 0, TextBufferSize);
    const QByteArray bytes = ToLibText(text);
    std::memcpy(buffer, bytes.constData(), std::min(static_cast<size_t>(bytes.size()), TextBufferSize - 1));
    return buffer;
}

// A text output through one of the shared buffers, zero-filled before the call; with an
// initial text, a text the export reads and overwrites in place.
struct TextOut {
    QString& target;
    char* buffer;
    TextOut(QString& t, char* b, const QString& initial = {}) : target(t), buffer(TextIn(b, initial)) {}
    ~TextOut() { target = FromLibText(buffer, TextBufferSize - 1); }
    operator char*() { return buffer; }
};
inline TextOut Text1(QString& t, const QString& initial = {}) { return TextOut(t, TextBuffer1, initial); }
inline TextOut Text2(QString& t, const QString& initial = {}) { return TextOut(t, TextBuffer2, initial); }

// A file name as 8-bit text, passed as it is.
struct FileName {
    QByteArray bytes;
    explicit FileName(const QString& name) : bytes(ToLibText(name)) {}
    operator const char*() const { return bytes.constData(); }
};

// What an argument is at the library's side: the adapter's buffer, or the value itself.
template <typename T>
T Pass(const T& value) { return value; }
template <typename Lib, typename To>
Lib* Pass(Out<Lib, To>& out) { return &out.local; }
inline char* Pass(TextOut& out) { return out.buffer; }

// The same for an export only the internal library has: -9900 while that one is not loaded.
// Its functions are not declared anywhere; they take the arguments as the wrapper passes them.
template <typename Body>
int RunInternal(ExportId id, int slot, Body body) {
    return Traced(id, slot, [&] {
        if (!bInternalLibrary) return kFunctionMissing;
        return CallSlot<void*>(id, [&](void* fn) {
            return body([fn](auto&&... a) { return reinterpret_cast<int (*)(decltype(Pass(a))...)>(fn)(Pass(a)...); });
        });
    });
}

}  // namespace Orvex2_ImportUnit::call

// A wrapper of plain shape, one table row: X(name, trace slot, (parameters), (arguments)).
// The arguments are what the export gets, written with the adapters above.
#define ORVEX2_UNPAREN(...) __VA_ARGS__
#define ORVEX2_DEFINE_WRAPPER(name, traceSlot, params, args)                                     \
    int name params {                                                                            \
        using namespace ::Orvex2_ImportUnit::call;                                               \
        return Run<decltype(&::name)>(id_##name, traceSlot, [&](auto fn) { return fn args; });  \
    }
#define ORVEX2_DEFINE_INTERNAL_WRAPPER(name, traceSlot, params, args)                                      \
    int name params {                                                                                      \
        using namespace ::Orvex2_ImportUnit::call;                                                         \
        return RunInternal(id_##name, traceSlot, [&](auto fn) { return fn(ORVEX2_UNPAREN args); });       \
    }
