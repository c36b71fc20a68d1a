/*
 * Generates the FWR wrappers from their table and adds two by hand: one narrows the returned mode
 * to a byte, the other carries a text too long for the shared text buffers. Both run inside Run,
 * so they are traced and answer kFunctionMissing for an empty slot like the rest.
 */
#include "wrapper_call.h"

namespace Orvex2_ImportUnit {

ORVEX2_FWR_WRAPPERS(ORVEX2_DEFINE_WRAPPER)

int ORVEX2_FWR_GetWorkingMode(int dev, T_ORVEX2_FWR_WORKINGMODE& mode) {
    return call::Run<decltype(&::ORVEX2_FWR_GetWorkingMode)>(id_ORVEX2_FWR_GetWorkingMode, -1, [&](auto fn) {
        // Starts from the caller's mode, so a call that fails without writing gives that mode back
        // and not zero.
        int value = mode;
        const int r = fn(dev, &value);
        // Only the low byte counts: 0x0102 becomes 0x02. This runs for a failed call too.
        mode = static_cast<T_ORVEX2_FWR_WORKINGMODE>(static_cast<uint8_t>(value));
        return r;
    });
}

int ORVEX2_FWR_CreateSupportRequestText(int dev, const QString& preamble, const QString& callingSoftware,
                                        unsigned options, QString& text) {
    return call::Run<decltype(&::ORVEX2_FWR_CreateSupportRequestText)>(
        id_ORVEX2_FWR_CreateSupportRequestText, -1, [&](auto fn) {
            // Without the big buffer the answer is the same code as for an empty slot, and the
            // caller's text stays as it was.
            if (!BigTextBuffer) return kFunctionMissing;
            // Clears the text of the previous request, which a failing call would otherwise hand
            // out again.
            std::memset(BigTextBuffer, 0, BigTextBufferSize);
            // Named locals keep the bytes alive while the library reads them through constData.
            const QByteArray p = ToLibText(preamble), c = ToLibText(callingSoftware);
            // One byte less than the buffer: its last zero always ends the text.
            const int r = fn(dev, p.constData(), c.constData(), options, static_cast<int>(BigTextBufferSize - 1),
                             BigTextBuffer);
            text = FromLibText(BigTextBuffer, BigTextBufferSize - 1);
            return r;
        });
}

}  // namespace Orvex2_ImportUnit
