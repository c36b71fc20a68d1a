// Where the program finds the maker's web server, and which extra certificates it trusts there.
// Both are settings of the current user (QSettings of the program's organisation and name).
#pragma once

#include <QString>

namespace online {

// The server's base address, an https address that ends with "/".
QString WebServerURL();
// A PEM file whose certificates are trusted beside the system's; empty when not set.
QString TrustedCertificatesFile();

}  // namespace online
