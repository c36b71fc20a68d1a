// The program's version text: four numbers joined by points, read from a file's version
// record. The program carries its own record, made from the build setting BEAMDESK_FILE_VERSION.
#pragma once

#include <QString>

#include <cstdint>

// The program's own version; empty until the splash window stores it at start-up.
extern QString GUIVersionText;

// The file version of `fileName` ("1.2.64.675"), or empty when the file holds no version record.
QString GetFileVersionString(const QString& fileName);
// The same for the running program.
QString GetFileVersionString();

// A module's firmware version word (major in the top byte, minor in the next, build in the low
// 16 bits) as "major.minor.build".
QString FirmwareVersionText(uint32_t word);
// The same of the three numbers (inline: the firmware-image check is built without the rest).
inline QString FirmwareVersionText(int major, int minor, int build) {
    return QString::asprintf("%d.%d.%d", major, minor, build);
}
