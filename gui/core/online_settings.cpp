#include "online_settings.h"

#include "program_settings.h"

namespace online {

QString WebServerURL() {
    QString url = ProgramSettings().value(QStringLiteral("WebServerURL"),
                                          QStringLiteral("https://software.velmora.com/beamdesk/"))
                      .toString()
                      .trimmed();
    if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
    return url;
}

QString TrustedCertificatesFile() {
    return ProgramSettings().value(QStringLiteral("TrustedCertificates")).toString();
}

}  // namespace online
