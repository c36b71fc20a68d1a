// Texts that cross the library boundary are 8-bit (code page 1252 on the library's side). The
// program's strings are QString; these two functions are the one place where they meet.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace Orvex2_ImportUnit {

// 8-bit text up to the first zero byte, read at most `size` bytes far.
QString FromLibText(const char* text, size_t size);
// The string as 8-bit text; characters the code page lacks become '?'.
QByteArray ToLibText(const QString& text);

}  // namespace Orvex2_ImportUnit
