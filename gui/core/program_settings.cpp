/*
 * Hands out one shared QSettings object, built on first call.
 */
#include "program_settings.h"

QSettings& ProgramSettings() {
    static QSettings settings(QSettings::UserScope, QStringLiteral("Velmora"), QStringLiteral("Beamdesk"));
    return settings;
}
