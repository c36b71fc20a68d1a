// The current user's settings of this program (organisation "Velmora", application "Beamdesk").
#pragma once

#include <QSettings>

QSettings& ProgramSettings();
