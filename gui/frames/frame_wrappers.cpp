/*
 * Carries six library exports to the module frames: each wrapper hands a lambda to Run, which
 * looks up the entry's slot, calls through it and traces both sides. The two text decoders go
 * through Decode and share one buffer, so a text is taken into the caller's QString before the
 * next decode can overwrite it. The library's result passes through unchanged; an empty slot gives
 * kFunctionMissing and leaves the caller's out arguments as they were.
 */
#include "frame_wrappers.h"

#include "lib_text.h"

#include <cstring>

namespace Orvex2_ImportUnit {
namespace {

// Trace in, call through the slot (or answer kFunctionMissing), trace out.
template <typename Fn, typename Body>
int Run(ExportId id, int slot, Body body) {
    const char* name = BindingRow(id).name;
    TraceLibCall(1, slot, name, 0);
    auto fn = reinterpret_cast<Fn>(Slot(id));
    const int result = fn ? body(fn) : kFunctionMissing;
    TraceLibCall(0, slot, name, result);
    return result;
}

// The :: is needed: inside this namespace the plain name would find the wrapper, not the library's
// declaration whose type the call must have.
#define FRAME_WRAP(name, slot, body) Run<decltype(&::name)>(id_##name, slot, body)

// One value in, one text out, through the zeroed shared buffer.
template <typename Fn>
int Decode(ExportId id, int value, QString& text) {
    return Run<Fn>(id, -1, [&](Fn fn) {
        std::memset(TextBuffer1, 0, TextBufferSize);
        const int r = fn(value, TextBuffer1);
        text = FromLibText(TextBuffer1, TextBufferSize - 1);
        return r;
    });
}

}  // namespace

int ORVEX2_HDX_DecodeFreqTrigMode(int index, QString& text) {
    return Decode<decltype(&::ORVEX2_HDX_DecodeFreqTrigMode)>(id_ORVEX2_HDX_DecodeFreqTrigMode, index, text);
}

int ORVEX2_HDX_DecodeHeadType(int headType, QString& text) {
    return Decode<decltype(&::ORVEX2_HDX_DecodeHeadType)>(id_ORVEX2_HDX_DecodeHeadType, headType, text);
}

int ORVEX2_HDX_GetIntensityFineStep(int dev, int slot, uint16_t& fineStep) {
    return FRAME_WRAP(ORVEX2_HDX_GetIntensityFineStep, slot, [&](auto fn) { return fn(dev, slot, &fineStep); });
}

int ORVEX2_HDX_SetIntensityFineStep(int dev, int slot, uint16_t fineStep) {
    return FRAME_WRAP(ORVEX2_HDX_SetIntensityFineStep, slot, [&](auto fn) { return fn(dev, slot, fineStep); });
}

int ORVEX2_HDX_GetPulseParameters(int dev, int slot, int& freqTrigIdx, bool& pulsedMode, int& headType) {
    return FRAME_WRAP(ORVEX2_HDX_GetPulseParameters, slot, [&](auto fn) {
        // The library writes a byte, so the flag is received in one and turned into a bool: 0
        // gives false, any other value true.
        uint8_t pulsed = 0;
        const int r = fn(dev, slot, &freqTrigIdx, &pulsed, &headType);
        pulsedMode = pulsed != 0;
        return r;
    });
}

int ORVEX2_HDX_SetPulseParameters(int dev, int slot, int freqTrigIdx, bool pulsedMode) {
    return FRAME_WRAP(ORVEX2_HDX_SetPulseParameters, slot, [&](auto fn) {
        // A negative index must reach the library as the out-of-range value it is.
        return fn(dev, slot, static_cast<uint32_t>(freqTrigIdx), static_cast<uint8_t>(pulsedMode ? 1 : 0));
    });
}

}  // namespace Orvex2_ImportUnit
