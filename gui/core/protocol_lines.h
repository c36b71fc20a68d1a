// The fixed texts of the protocol log: marker lines, time stamps, the lines of a module's
// uptime counters and the warnings about library and firmware versions.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

// The text in double quotes, as the log shows names and the library's texts.
QString Quoted(const QString& text);
// What a frame's own lines start with: five blanks and the frame's name ("     AGX_700").
QString FrameLogPrefix(const QString& frameName);
// The indent of the value lines under a frame's success and Read Device lines (fifteen blanks).
inline const QString kValueIndent = QStringLiteral("               ");
// The 49-character equals line of the log head and foot (with its four leading blanks).
QString ProtocolRuleLine();
// 4 blanks and 49 marker characters; with the time "  hh:nn:ss  " written over positions 38
// to 49 (counted from 1).
QString MarkerLine(QChar marker, bool addTime, const QTime& time);
// "yyyy-mm-dd; hh:nn:ss.zzz"
QString GetTimeStampString(const QDateTime& dt);
// The lines of a module's uptime counters (t1 only when above 0, t2 only when above 255).
QStringList UptimeLines(int mapIdx, int slot, uint32_t t0, uint32_t t1, uint32_t t2);
// Warning lines when the library version begins with neither "1.2.64." nor "1.1.64."
// (case ignored); empty otherwise.
QStringList LibVersionWarning(const QString& libVersion);
// Warning lines when the firmware version begins with neither "2.01." nor "1.05."; empty
// otherwise.
QStringList FirmwareVersionWarning(const QString& fwVersion);
