// Where the program finds the maker's web server, which extra certificates it trusts there, and
// how long one request may take. All are settings of the current user (QSettings of the
// program's organisation and name).
#pragma once

#include <QString>

namespace online {

// The server's base address, an https address that ends with "/" (the client refuses any other
// scheme).
QString WebServerURL();
// A PEM file whose certificates are trusted beside the system's; empty when not set.
QString TrustedCertificatesFile();
// Whole-request deadlines in seconds: of a text answer (setting "TextAnswerSeconds", 10 by
// default) and of a download (setting "DownloadSeconds", 1800 by default).
int TextAnswerSeconds();
int DownloadSeconds();

}  // namespace online
