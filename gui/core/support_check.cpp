/*
 * Cuts a support-request text at its marks, names and encodes its file, and checks a returned file
 * before its counters are explained. CheckSupportText brings the bytes into one normal form, puts
 * the template back into the CRC line and compares length and CRC. Inspect passes one list of
 * lines through its steps: each finds a line by name, reads the value behind the colon and appends
 * a note to that line. Names that can repeat are marked with an underscore during the search, and
 * Inspect takes the marks out near its end. An absent counter is passed over, an unreadable one
 * ends the work without a result.
 */
#include "support_check.h"

#include "crc_unit.h"
#include "binding/lib_text.h"
#include "protocol_lines.h"

#include <QLocale>

#include <cctype>
#include <cmath>
#include <cstdint>

namespace support_check {
namespace {

const QString kSnip = QStringLiteral("<snip>");
const QString kSnap = QStringLiteral("<snap>");
const QString kCrcLine = QStringLiteral("  Support Info CRC: (");
// The template is 11 characters long and takes the place of 10, so putting it back makes the text
// one character longer. The recorded length counts that longer form.
const QString kTemplate = QStringLiteral("%5.5d|%4.4X");
constexpr int kNumbersWidth = 10;  // "LLLLL|CCCC"

// Numbers with a fraction follow the user's decimal separator.
QString Fixed(double v, int width, int precision) {
    // The width is applied before the point is exchanged: 50 with width 8 and precision 2 gives
    // three blanks and "50.00".
    QString s = QString::asprintf("%*.*f", width, precision, v);
    return s.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
}

// Hours are not wrapped into days and are padded to five places: 3725 s gives "    1:02:05".
QString Hms(unsigned long long s) {
    return QString::asprintf("%5llu:%2.2llu:%2.2llu", s / 3600, s % 3600 / 60, s % 60);
}

// A list's lines searched by name: the part in front of the separator, case ignored.
int FindLine(const QStringList& lines, const QString& name, QChar sep = QLatin1Char(':')) {
    for (int i = 0; i < lines.size(); ++i) {
        const qsizetype at = lines[i].indexOf(sep);
        // The whole text in front of the separator has to match, leading blanks included, so
        // callers pass names with their four blanks. Lines without the separator are skipped.
        if (at >= 0 && lines[i].left(at).compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QString Value(const QString& line, QChar sep = QLatin1Char(':')) {
    // Only the first separator counts, so further colons stay in the value. Without a separator
    // the whole line is the value.
    return line.mid(line.indexOf(sep) + 1).trimmed();
}

// "0x...": the digits behind the first two characters.
std::optional<unsigned long long> HexValue(const QString& value) {
    bool ok = false;
    const unsigned long long v = value.mid(2).toULongLong(&ok, 16);
    if (!ok || value.size() <= 2) return std::nullopt;
    return v;
}

std::optional<long long> DecValue(const QString& value) {
    bool ok = false;
    const long long v = value.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

// A found line is marked so that the next search finds the next line of its name.
void Mark(QString& line) { line.insert(4, QLatin1Char('_')); }

QString TemperatureNote(long long v) {
    // The limits also keep the formula below defined: zero would divide by zero, and far above 498
    // the resistance would reach zero or less and have no logarithm.
    if (v <= 0 || v >= 498) return QStringLiteral("   =>  sensor n.c.");
    const double r = (1536.0 / (2.5 * double(v)) - 1.0) * 10000.0;
    // With r at 4700 the logarithm is zero and the result is 25 °C. A reading of 418 gives r of
    // about 4699 and so prints 25.0.
    const double t = 1.0 / (std::log(4700.0 / r) * 0.00025075225677031093 + 0.00335401643468053) - 273.15;
    return QStringLiteral("   => ") + Fixed(t, 12, 1) + QStringLiteral(" \u00B0C");
}

// Stricter than toInt, which also takes signs and blanks around the number. A character outside
// Latin-1 becomes zero and is refused.
bool AllDigits(const QString& s, int base) {
    if (s.isEmpty()) return false;
    for (QChar c : s) {
        const char a = c.toLatin1();
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(a)) : std::isdigit(static_cast<unsigned char>(a))))
            return false;
    }
    return true;
}

bool Uptimes(QStringList& lines) {
    // UT_3 has to come first: it divides by the value in the line above it, and a note already
    // appended there would make that value unreadable.
    for (int k = 3; k >= 1; --k) {
        const QString name = QString::asprintf("    UT_%1d", k);
        for (int i; (i = FindLine(lines, name)) >= 0;) {
            // The underscore changes the name in front of the colon, so the loop ends when no
            // unmarked line of this name is left.
            Mark(lines[i]);
            const auto v = HexValue(Value(lines[i]));
            if (!v) return false;
            if (k == 3) {
                if (i == 0) return false;
                const auto y = HexValue(Value(lines[i - 1]));
                // The line above is the divisor, so a zero there counts as unreadable.
                if (!y || *y == 0) return false;
                lines[i] += QString::asprintf("   => %10lld units = ", static_cast<long long>(*v)) +
                            Fixed(double(*v) * 100.0 / double(*y), 8, 2) +
                            QStringLiteral("% power load factor (100%*ut_3/ut_2)");
            } else {
                // 255 units are 5 minutes: 1020 units give 20 minutes, shown as 0:20.
                const auto minutes = static_cast<long long>(std::nearbyint(double(*v) * 5.0 / 255.0));
                lines[i] += QString::asprintf("   => %10lld units = %5lld:%2.2lld h %s", static_cast<long long>(*v),
                                              minutes / 60, minutes % 60, k == 1 ? "total  uptime" : "active uptime");
            }
        }
    }
    return true;
}

// The first line of a name, its value read by `read` and annotated by `note`.
template <typename Read, typename Note>
bool First(QStringList& lines, const char* name, Read read, Note note) {
    const int i = FindLine(lines, QLatin1String(name));
    // A text without this counter is still good; only a value that cannot be read stops the
    // inspection. The line is not marked, so a second one of the same name stays without a note.
    if (i < 0) return true;
    const auto v = read(Value(lines[i]));
    if (!v) return false;
    lines[i] += note(*v);
    return true;
}

bool PowerCycleTimes(QStringList& lines) {
    struct Row {
        const char* name;
        const char* what;
    };
    static constexpr Row kRows[] = {{"    UT_OA", "uptime over all"},
                                    {"    UT_SD", "uptime since first delivery"},
                                    {"    UT_SFC", "uptime since last fiber change"}};
    for (const Row& row : kRows)
        if (!First(lines, row.name, HexValue, [&](unsigned long long s) {
                return QString::asprintf("   => %10lld s = ", static_cast<long long>(s)) + Hms(s) +
                       QStringLiteral(" h ") + QLatin1String(row.what);
            }))
            return false;
    return true;
}

bool LaserUptimes(QStringList& lines) {
    const QChar bracket = QLatin1Char('[');
    unsigned long long sum[2] = {0, 0};  // eco, boost
    double weighted[2] = {0, 0};
    int last = -1;
    // The name ends at the bracket here, while the value still stands behind the colon. Marked
    // lines no longer match, so the hits come in rising order and the last one is the lowest line
    // in the text.
    for (int i; (i = FindLine(lines, QStringLiteral("    UTPC"), bracket)) >= 0;) {
        Mark(lines[i]);
        QString& line = lines[i];
        const qsizetype open = line.indexOf(bracket), comma = line.indexOf(QLatin1Char(','), open);
        // These positions are taken after the mark went in, as it moves the rest of the line by
        // one. A missing comma leaves ff empty, which the test below refuses.
        const QString m = line.mid(open + 1, 1), ff = comma < 0 ? QString() : line.mid(comma + 1, 2);
        const auto u = DecValue(Value(line));
        if (!AllDigits(m, 10) || ff.size() != 2 || !AllDigits(ff, 10) || !u || *u < 0) return false;
        const int band = ff.toInt();
        // The first index chooses the mode: 0 is boost, 1 and above are eco.
        const int mode = m.toInt() >= 1 ? 0 : 1;
        sum[mode] += static_cast<unsigned long long>(*u);
        // Band 10, 36 to 40 MHz, has weight 1.0. A line with [1,05] and 3600 s is eco mode at 16
        // to 20 MHz and adds 1800 s to the weighted sum.
        weighted[mode] += band * 0.1 * double(*u);
        line += QStringLiteral("   =>  ") + Hms(static_cast<unsigned long long>(*u)) + QStringLiteral(" h ") +
                QString::asprintf(" %s triggered with %2d to %2d MHz", mode == 0 ? "in Eco-Mode,   " : "in Boost-Mode, ",
                                  4 * (band - 1), 4 * band);
        last = i;
    }
    if (last <= 0) return true;
    const auto row = [](const char* head, unsigned long long v, const char* what) {
        return QString::asprintf("%s%8llu   =>  ", head, v) + Hms(v) + QStringLiteral(" h  ") + QLatin1String(what);
    };
    const auto rounded = [](double w) { return static_cast<unsigned long long>(std::max(0.0, std::nearbyint(w - 0.5))); };
    // The total is rounded from the unrounded sums, so it can differ by one from the two rows
    // above it: 10.6 and 10.6 show as 10 and 10, their total as 21.
    const unsigned long long we = rounded(weighted[0]), wp = rounded(weighted[1]),
                             wt = rounded(weighted[0] + weighted[1]);
    // The last entry carries a line end of its own. When Inspect joins and splits the lines again,
    // it becomes an empty line behind the summary.
    const QStringList summary = {
        QString(),
        row("    UTPCSumE:       ", sum[0], "total uptime with laser unlocked in eco mode"),
        row("    UTPCSumP:       ", sum[1], "total uptime with laser unlocked in boost mode"),
        QStringLiteral("                    --------"),
        row("    UTPCSumTotal:   ", sum[0] + sum[1], "total uptime with laser unlocked"),
        QStringLiteral("                    ========"),
        QString(),
        row("    UTPCWghtE:      ", we, "total weighted eco mode uptime in 40MHz equivalence"),
        row("    UTPCWghtP:      ", wp, "total weighted boost mode uptime in 40MHz equivalence"),
        QStringLiteral("                    --------"),
        row("    UTPCWghtTotal:  ", wt, "total weighted uptime in 40MHz equivalence"),
        QStringLiteral("                    ========\r\n")};
    // Inserted only after the search is over, directly below the last counter line; adding k keeps
    // the rows in order.
    for (int k = 0; k < summary.size(); ++k) lines.insert(last + 1 + k, summary[k]);
    return true;
}

QString Joined(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    return text;
}

}  // namespace

// A text that ends in a line end gives no extra empty line, but empty lines inside it are kept:
// "a", CR LF, CR LF, "b" gives "a", "" and "b".
QStringList SplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
        lines << text.mid(start, i - start);
        // The LF of a CR LF pair is stepped over, otherwise each such pair would add an empty
        // line.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < text.size()) lines << text.mid(start);
    return lines;
}

QString CutForCustomer(const QString& text) {
    const qsizetype snip = std::max<qsizetype>(text.indexOf(kSnip), 0);
    const qsizetype snap = text.indexOf(kSnap, snip);
    // The length takes in the closing mark itself; -1 makes mid() run to the end of the text.
    return text.mid(snip, snap < 0 ? -1 : snap + kSnap.size() - snip);
}

// Splitting and joining again turns lone CR or LF into CR LF and closes the last line.
QByteArray SupportFileBytes(const QString& part) { return Orvex2_ImportUnit::ToLibText(Joined(SplitLines(part))); }

QString SupportFileName(const QString& serial, const QDateTime& now) {
    return QStringLiteral("ServiceRequest_SN") + serial.trimmed() +
           now.toString(QStringLiteral("'_'yyyyMMdd'_'hhmmss")) + QStringLiteral(".txt");
}

QString CheckedFileName(const QString& fileName, bool faulty) {
    const QString suffix = faulty ? QStringLiteral(".checked_faulty") : QStringLiteral(".checked_OK");
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers a name without a dot and a dot that belongs to a folder: "a.b/report" becomes
    // "a.b/report.checked_OK", while "report.txt" becomes "report.checked_OK.txt".
    if (dot <= slash) return fileName + suffix;
    return fileName.left(dot) + suffix + fileName.mid(dot);
}

TCheck CheckSupportText(const QByteArray& fileBytes) {
    TCheck c;
    // The text ends at the first zero byte, or at the end of the file when there is none.
    const qsizetype zero = fileBytes.indexOf('\0');
    QString& w = c.working;
    w = Orvex2_ImportUnit::FromLibText(fileBytes.constData(), zero < 0 ? fileBytes.size() : zero);
    const qsizetype snip = w.indexOf(kSnip);
    if (snip > 0) w.remove(0, snip);
    const qsizetype snap = w.indexOf(kSnap);
    // Without the closing mark only five characters stay, too few to hold the CRC line, so the
    // check ends with that line not found.
    w.truncate(snap < 0 ? 5 : snap + kSnap.size());
    // Degree signs as the old console code page and as UTF-8 read in ANSI; mail programs' CR CR LF.
    w.replace(QChar(0x00F8), QChar(0x00B0));
    // Two characters become one here, so this has to happen before the length is compared.
    w.replace(QStringLiteral("\u00C2\u00B0"), QStringLiteral("\u00B0"));
    w.replace(QStringLiteral("\r\r"), QStringLiteral("\r"));

    const qsizetype line = w.indexOf(kCrcLine);
    // Every return below carries a verdict; faulty keeps its default of true until length and CRC
    // have both matched.
    c.judged = true;
    if (line < 0) {
        c.reason = QStringLiteral("Couldn't find Support Info CRC!");
        return c;
    }
    const qsizetype at = line + kCrcLine.size();
    const QString length = w.mid(at, 5), crc = w.mid(at + 6, 4);
    // A text that breaks off inside the numbers gives shorter pieces, which the size tests catch
    // before anything is converted.
    if (length.size() != 5 || crc.size() != 4 || !AllDigits(length, 10) || !AllDigits(crc, 16)) {
        c.reason = QStringLiteral("Couldn't decode CRC or original length of support info text!    ");
        return c;
    }
    // The library checksummed the line with the template between its parentheses.
    w.replace(at, kNumbersWidth, kTemplate);
    // The library ends its lines in LF alone under Wine; the saved file ends them in CR LF.
    QString lf = w;
    lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const auto sameLength = [&](const QString& t) { return t.size() == length.toInt(); };
    // The CRC runs over the 8-bit form of the text, not over its QString characters.
    const auto sameCrc = [&](const QString& t) {
        const QByteArray bytes = Orvex2_ImportUnit::ToLibText(t);
        return CRC::ORVEX2_LIB_Block_CRC(true, 0xFFFF, reinterpret_cast<const uint8_t*>(bytes.constData()),
                                         static_cast<uint32_t>(bytes.size())) == crc.toUInt(nullptr, 16);
    };
    if (!sameLength(w) && !sameLength(lf)) {
        c.reason = QStringLiteral("Length of support info text doesn't match!    ");
        return c;
    }
    // Length and CRC must fit the same form of the text; a length that fits with LF and a CRC that
    // fits with CR LF do not count together.
    if (!(sameLength(w) && sameCrc(w)) && !(sameLength(lf) && sameCrc(lf))) {
        c.reason = QStringLiteral("CRC of support info text doesn't match!    ");
        return c;
    }
    c.faulty = false;
    return c;
}

// The list is taken by value, so the caller's lines stay as they were when a step gives up
// halfway.
std::optional<QStringList> Inspect(QStringList lines, const QDateTime& checked) {
    const auto hexNote = [](const char* format) {
        return [format](unsigned long long v) { return QString::asprintf(format, static_cast<long long>(v)); };
    };
    const auto temperature = [](long long v) { return TemperatureNote(v); };
    if (!Uptimes(lines)) return std::nullopt;
    if (!First(lines, "    PSCnt", HexValue, hexNote("   => %10lld times switched power on"))) return std::nullopt;
    // 1024 counts are 25 A, so a reading of 512 shows 12.5 A.
    if (!First(lines, "    SensTotCur", DecValue,
               [](long long v) { return QStringLiteral("   => ") + Fixed(double(v) * 25.0 / 1024.0, 12, 1) + QStringLiteral(" A"); }))
        return std::nullopt;
    if (!First(lines, "    SensOpt1", DecValue, temperature) || !First(lines, "    SensOpt2", DecValue, temperature))
        return std::nullopt;
    if (!PowerCycleTimes(lines)) return std::nullopt;
    for (int i; (i = FindLine(lines, QStringLiteral("    SensTemp"), QLatin1Char('['))) >= 0;) {
        Mark(lines[i]);
        const auto v = DecValue(Value(lines[i]));
        if (!v) return std::nullopt;
        lines[i] += TemperatureNote(*v);
    }
    if (!LaserUptimes(lines)) return std::nullopt;

    QString text = Joined(lines);
    // Takes back the underscores that Mark put behind the four leading blanks.
    text.replace(QStringLiteral(" _UT"), QStringLiteral(" UT"));
    text.replace(QStringLiteral(" _Sens"), QStringLiteral(" Sens"));
    lines = SplitLines(text);
    const int created = FindLine(lines, QStringLiteral("***               Created"));
    // Goes directly below the "Created" line. When there is none, created is -1 and the stamp
    // becomes the first line.
    lines.insert(created + 1, QStringLiteral("***               Checked: ") + GetTimeStampString(checked) +
                                  QStringLiteral("               ***"));
    return lines;
}

}  // namespace support_check
