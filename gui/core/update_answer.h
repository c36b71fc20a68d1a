// The update server's deciphered answer: lines separated by CR and/or LF (empty lines do not
// count), the offered version, the download link and the address of the information page.
// Qt Core only (the fuzz target reads it too).
#pragma once

#include <QString>

#include <cstdint>

namespace update_answer {

// The first occurrence of `from` (letter case ignored) replaced by `to`.
QString ReplaceFirst(QString text, const QString& from, const QString& to);

// The code of a version text: parts split at "." (and CR or LF), part 1 in bits 24..31, part 2
// in bits 16..23, part 4 in bits 0..15; part 3 is not used. Throws std::invalid_argument for a
// part that is not a number or does not fit its field.
uint32_t VersionTextToCode(const QString& text);

struct TOffer {
    QString versionText;  // line 1, "0" when there is none
    uint32_t code = 0;
    QString link;  // line 2, its first "http://" made "https://"
    QString info;  // line 3, likewise
};
// Throws std::invalid_argument as VersionTextToCode does.
TOffer Read(const QString& answer);

}  // namespace update_answer
