// libFuzzer target: the manuals list of the web server. Every entry it accepts names a bare
// local file inside the manuals folder and a size that fits its field.
#include <cstddef>
#include <cstdint>

#include <QRegularExpression>
#include <QString>

#include "core/manuals_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QRegularExpression lineEnd(QStringLiteral("[\\r\\n]"));
    for (const QString& line : text.split(lineEnd, Qt::SkipEmptyParts)) {
        QString why;
        const auto info = manuals_list::ParseLine(line, why);
        if (info && !why.isEmpty()) __builtin_trap();
        if (!info) continue;
        const auto local = manuals_list::LocalFileName(info->ManualPath);
        if (!local || local->isEmpty() || local->contains(QLatin1Char('/')) || local->contains(QLatin1Char('\\')) ||
            *local == QLatin1String("..") || *local == QLatin1String("."))
            __builtin_trap();
        if (info->FileSize < 0) __builtin_trap();
    }
    return 0;
}
