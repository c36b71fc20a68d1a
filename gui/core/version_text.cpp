#include "version_text.h"

QString GUIVersionText;

// No version resource on this platform: the build's project version stands in for it.
QString GetFileVersionString() { return QStringLiteral(BEAMDESK_VERSION_TEXT); }
