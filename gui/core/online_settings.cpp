/*
 * Reads the online settings afresh at each call and replaces missing or unusable values by
 * defaults.
 */
#include "online_settings.h"

#include "program_settings.h"

#include <algorithm>

namespace online {
namespace {

// A number of seconds from the setting `key`, `fallback` when unset or not a positive number.
int Seconds(const QString& key, int fallback) {
    // Text, 0 or a negative number gives the fallback; larger values are capped at one day, so
    // 100000 becomes 86400.
    bool ok = false;
    const int value = ProgramSettings().value(key, fallback).toInt(&ok);
    return ok && value > 0 ? std::min(value, 24 * 3600) : fallback;
}

}  // namespace

QString WebServerURL() {
    QString url = ProgramSettings().value(QStringLiteral("WebServerURL"),
                                          QStringLiteral("https://software.velmora.com/beamdesk/"))
                      .toString()
                      .trimmed();
    // Also applied to a configured address, so callers can rely on the final slash.
    if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
    return url;
}

QString TrustedCertificatesFile() {
    return ProgramSettings().value(QStringLiteral("TrustedCertificates")).toString();
}

int TextAnswerSeconds() { return Seconds(QStringLiteral("TextAnswerSeconds"), 10); }
int DownloadSeconds() { return Seconds(QStringLiteral("DownloadSeconds"), 1800); }

}  // namespace online
