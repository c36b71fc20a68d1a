/*
 * Turns the plain answer into an offer: Read splits it into lines, switches the two addresses to
 * https and packs the version text into one number. Missing lines give defaults, but a bad version
 * part throws out through Read.
 */
#include "update_answer.h"

#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>

namespace update_answer {
namespace {

// The first occurrence of "http://" (letter case ignored) made "https://".
QString SecureScheme(const QString& text) {
    return ReplaceFirst(text, QStringLiteral("http://"), QStringLiteral("https://"));
}

}  // namespace

QString ReplaceFirst(QString text, const QString& from, const QString& to) {
    const qsizetype at = text.indexOf(from, 0, Qt::CaseInsensitive);
    if (at >= 0) text.replace(at, from.size(), to);
    return text;
}

uint32_t VersionTextToCode(const QString& text) {
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[.\\r\\n]")), Qt::SkipEmptyParts);
    auto part = [&](int i, uint32_t max) {
        bool ok = false;
        const uint32_t value = parts[i].toUInt(&ok, 10);
        if (!ok || value > max) throw std::invalid_argument("version part out of range");
        return value;
    };
    uint32_t code = 0;
    if (parts.size() >= 1) code |= part(0, 255) << 24;
    if (parts.size() >= 2) code |= part(1, 255) << 16;
    if (parts.size() >= 4) code |= part(3, 65535);
    return code;
}

TOffer Read(const QString& answer) {
    const QStringList lines = answer.split(QRegularExpression(QStringLiteral("[\\r\\n]")), Qt::SkipEmptyParts);
    TOffer offer;
    // The default "0" lets an empty answer pass as an offer with code 0 instead of throwing.
    offer.versionText = lines.value(0, QStringLiteral("0"));
    offer.link = SecureScheme(lines.value(1));
    offer.info = SecureScheme(lines.value(2));
    offer.code = VersionTextToCode(offer.versionText);
    return offer;
}

}  // namespace update_answer
