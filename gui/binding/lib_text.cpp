#include "lib_text.h"

#include <cstring>

namespace Orvex2_ImportUnit {
namespace {

// The one character of code page 1252 outside Latin-1 that the library writes: the per-mille
// sign of the support-request text.
constexpr unsigned char kPerMille1252 = 0x89;
constexpr char16_t kPerMilleUnicode = 0x2030;

}  // namespace

QString FromLibText(const char* text, size_t size) {
    if (!text) return {};
    const size_t length = strnlen(text, size);
    QString out;
    out.reserve(static_cast<qsizetype>(length));
    for (size_t k = 0; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        out.append(c == kPerMille1252 ? QChar(kPerMilleUnicode) : QChar(c));
    }
    return out;
}

QByteArray ToLibText(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() == kPerMilleUnicode)
            out.append(static_cast<char>(kPerMille1252));
        else if (c.unicode() < 0x100)
            out.append(static_cast<char>(c.unicode()));
        else
            out.append('?');
    }
    return out;
}

}  // namespace Orvex2_ImportUnit
