/*
 * Generates the library and USB wrappers and adds DecodedError, a shortcut returning the text
 * itself.
 */
#include "wrapper_call.h"

namespace Orvex2_ImportUnit {
ORVEX2_LIB_USB_WRAPPERS(ORVEX2_DEFINE_WRAPPER)

QString DecodedError(int code) {
    QString text;
    // The result code is dropped: with an empty slot the text is never written and an empty string
    // is returned.
    ORVEX2_LIB_DecodeError(code, text);
    return text;
}
}  // namespace Orvex2_ImportUnit
