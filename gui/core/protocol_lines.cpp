/*
 * Builds the log's texts as strings and lists; nothing here writes to a log or keeps state between
 * calls. Small helpers format hex values and hours and test version prefixes, and the public
 * functions join the pieces into lines with fixed indents. UptimeLines gives fewer lines when
 * counters are too small, and the two version checks return an empty list when there is nothing to
 * warn about, so each result can be appended as it is.
 */
#include "protocol_lines.h"

#include <cmath>

namespace {

const QString kRunningAnyway = QStringLiteral("              Running it anyway may cause unpredictable results!");

// n has to be the length of both prefixes, as the whole head is compared: 7 fits "1.2.64.", 5 fits
// "2.01.". A shorter or empty text matches neither, so an unknown version gets the warning.
bool BeginsWithEither(const QString& text, int n, const char* a, const char* b) {
    const QString head = text.left(n);
    return head.compare(QLatin1String(a), Qt::CaseInsensitive) == 0 ||
           head.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

QString Hex8(uint32_t value) { return QString::number(value, 16).toUpper().rightJustified(8, '0'); }

// Counter ticks of 5/255 minutes as "%5d:%2.2dh".
QString Hours(uint32_t ticks) {
    // 255 ticks are 5 minutes, so 3060 ticks give 60 minutes, shown as 1:00h. Rounding comes
    // before the split, so the minutes part stays within 0 to 59.
    const long long minutes = std::llround(static_cast<double>(ticks) * 5.0 / 255.0);
    return QString::asprintf("%5lld:%2.2lldh", minutes / 60, minutes % 60);
}

}  // namespace

QString Quoted(const QString& text) { return QStringLiteral("\"") + text + QStringLiteral("\""); }

QString FrameLogPrefix(const QString& frameName) { return QStringLiteral("     ") + frameName; }

QString ProtocolRuleLine() { return QStringLiteral("    ") + QString(49, '='); }

QString MarkerLine(QChar marker, bool addTime, const QTime& time) {
    QString line = QStringLiteral("    ") + QString(49, marker);
    if (addTime) {
        const QString stamp = QStringLiteral("  ") + time.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("  ");
        // The line has 53 characters: 12 are overwritten from index 37 on, and 4 markers remain
        // after the stamp.
        line.replace(line.size() - 12 - 3 - 1, 12, stamp);  // position size - 15, counted from 1
    }
    return line;
}

QString GetTimeStampString(const QDateTime& dt) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    return QString::asprintf("%4.4d-%2.2d-%2.2d; %2.2d:%2.2d:%2.2d.%3.3d", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second(), t.msec());
}

QStringList UptimeLines(int mapIdx, int slot, uint32_t t0, uint32_t t1, uint32_t t2) {
    QStringList lines;
    lines << QString::asprintf("     Module %d in slot %3.3d has timer(s) :", mapIdx, slot);
    lines << QStringLiteral("       t0 = 0x") + Hex8(t0) + QStringLiteral("; => appr. ") + Hours(t0) +
                 QStringLiteral(" tot.uptime");
    // t1 is the divisor in the t2 line, so that line is nested here and a zero t1 drops both. With
    // t1 = 1000 and t2 = 500 it shows 50.0%.
    if (t1 > 0) {
        lines << QStringLiteral("       t1 = 0x") + Hex8(t1) + QStringLiteral("; => appr. ") + Hours(t1) +
                     QStringLiteral(" act.uptime");
        if (t2 > 255)
            lines << QStringLiteral("       t2 = 0x") + Hex8(t2) +
                         QString::asprintf("; => pwrfact:t2*100%%/t1 = %5.1f%%", static_cast<double>(t2) * 100.0 / t1);
    }
    return lines;
}

QStringList LibVersionWarning(const QString& libVersion) {
    if (BeginsWithEither(libVersion, 7, "1.2.64.", "1.1.64.")) return {};
    return {QString(),
            QStringLiteral("     Warning: This application was built"),
            QStringLiteral("              for library version  1.2.64.xxx"),
            QStringLiteral("              or its predecessor   1.1.64.xxx"),
            QStringLiteral("              The version found is ") + libVersion + QStringLiteral("!"),
            kRunningAnyway,
            QString()};
}

QStringList FirmwareVersionWarning(const QString& fwVersion) {
    if (BeginsWithEither(fwVersion, 5, "2.01.", "1.05.")) return {};
    return {QString(),
            QStringLiteral("     Warning: This application was built"),
            QStringLiteral("              for firmware version  2.01.xxx"),
            QStringLiteral("              or for the FW version 1.05.xxx"),
            QStringLiteral("              The version found is  ") + fwVersion + QStringLiteral("!"),
            kRunningAnyway,
            QString()};
}
