// The program's own version as four numbers joined by points.
#pragma once

#include <QString>

extern QString GUIVersionText;
QString GetFileVersionString();
