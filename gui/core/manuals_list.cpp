/*
 * Turns one line of the manuals list into a TManualInfo or refuses it with a reason. ParseLine
 * drops blank and comment lines, cuts the rest with SplitFields and has the name, path, version
 * and size checked before it fills in the numbers. The functions keep no state between lines, and
 * CurrentVers and CurVersCode are left at their defaults.
 */
#include "manuals_list.h"

#include "binding/orvex2_import_unit.h"

#include <cmath>
#include <limits>

namespace {

// A name that stays one path element and one settings key: no separators, not "." or "..".
bool IsBareName(const QString& name) {
    // On Windows a colon would name a drive or a stream, and a null character would end the name
    // early in system calls.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':')) &&
           !name.contains(QChar(0));
}

}  // namespace

namespace manuals_list {

// The quotes stay part of the field: 'a;b';c gives 'a;b' and c. A quote that is never closed takes
// in the rest of the line.
QStringList SplitFields(const QString& line) {
    QStringList fields;
    QString field;
    QChar quote;
    bool started = false;
    auto finish = [&] {
        if (!field.isEmpty()) fields << field;
        field.clear();
        started = false;
    };
    for (QChar c : line) {
        if (!quote.isNull()) {
            field += c;
            if (c == quote) quote = QChar();
        } else if (c == QLatin1Char(';')) {
            // Blanks in front of the ";" already belong to the field and are kept.
            finish();
        } else if (!started && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            continue;
        } else {
            started = true;
            field += c;
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) quote = c;
        }
    }
    finish();
    return fields;
}

std::optional<TVersionCode> ParseVersion(const QString& field) {
    QStringList parts = field.trimmed().split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 4) return std::nullopt;
    QString first = parts[0].toUpper();
    // Removes these letters one by one, so "Version 1", "V1" and "1" all leave "1".
    for (QChar letter : QStringLiteral("VERSION")) first.remove(letter);
    parts[0] = first.trimmed();
    uint32_t value[4] = {0, 0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        value[i] = parts[i].trimmed().toUInt(&ok, 10);
        if (!ok) return std::nullopt;
    }
    // Three parts a.b.c carry a 16-bit minor number, four parts a.b.c.d two bytes.
    const bool wideMinor = parts.size() == 3;
    if (value[0] > 255 || value[1] > 255 || value[2] > (wideMinor ? 65535u : 255u) || value[3] > 255)
        return std::nullopt;
    TVersionCode code;
    code.dwVersion = value[0] << 24 | value[1] << 16 | (wideMinor ? value[2] : (value[2] << 8 | value[3]));
    return code;
}

// "1.5 MB" gives 1.5 * 1048576 = 1572864. With both letters present, M wins over K.
std::optional<int32_t> ParseSize(const QString& field) {
    QString text = field.toUpper();
    double factor = 1;
    if (text.contains(QLatin1Char('K'))) factor = 1024;
    if (text.contains(QLatin1Char('M'))) factor = 1048576;
    for (QChar letter : QStringLiteral("BKM")) text.remove(letter);
    bool ok = false;
    const double number = Orvex2_ImportUnit::EnglishFormatSettings.Locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(number) || number < 0) return std::nullopt;
    const double bytes = std::nearbyint(number * factor);  // ties to even
    // Must come before the cast, because converting a double outside the int32_t range is
    // undefined.
    if (bytes > double(INT32_MAX)) return std::nullopt;
    return static_cast<int32_t>(bytes);
}

std::optional<QString> LocalFileName(const QString& manualPath) {
    // Every segment is tested, since the one before the first slash is cut off below: "../x.pdf"
    // would otherwise pass as "x.pdf".
    for (const QString& segment : manualPath.split(QLatin1Char('/')))
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) return std::nullopt;
    const qsizetype slash = manualPath.indexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? manualPath : manualPath.mid(slash + 1);
    // "en/guide.pdf" gives "guide.pdf", while "a/b/c.pdf" leaves "b/c.pdf" and is refused.
    if (!IsBareName(name)) return std::nullopt;
    return name;
}

std::optional<TManualInfo> ParseLine(const QString& rawLine, QString& why) {
    why.clear();
    const QString line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('*'))) return std::nullopt;
    const QStringList fields = SplitFields(line);
    if (fields.size() != 4) return std::nullopt;
    TManualInfo info;
    info.ManualName = fields[0];
    info.ManualPath = fields[1];
    info.ManualVers = fields[2];
    info.ManualSize = fields[3];
    const auto version = ParseVersion(info.ManualVers);
    const auto size = ParseSize(info.ManualSize);
    // The first failed test gives the reason.
    if (!IsBareName(info.ManualName))
        why = QStringLiteral("the name is not a plain name");
    else if (!LocalFileName(info.ManualPath))
        why = QStringLiteral("the path does not end in a plain file name");
    else if (!version)
        why = QStringLiteral("the version is not readable");
    else if (!size)
        why = QStringLiteral("the size is not readable");
    // An empty why proves that version and size hold values, so they can be dereferenced below.
    if (!why.isEmpty()) return std::nullopt;
    info.VersionCode = *version;
    info.FileSize = *size;
    return info;
}

}  // namespace manuals_list
