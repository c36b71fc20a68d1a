// The support desk's two pieces of text work: the part of a support-request text the customer
// sends (between the cutting marks), and the check of such a file when it comes back (its
// length and CRC-16 line) with the decoding of its raw counters.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace support_check {

// From the first "<snip>" through the first "<snap>" behind it; without a "<snip>" from the
// start, without a "<snap>" to the end.
QString CutForCustomer(const QString& text);

// The file's content as it is saved: every line, the last one too, ended by CR LF, 8-bit.
QByteArray SupportFileBytes(const QString& part);

// The proposed file name: ServiceRequest_SN<serial>_yyyymmdd_hhnnss.txt.
QString SupportFileName(const QString& serial, const QDateTime& now);

// The annotated copy's name: the suffix in front of the extension, appended without one.
QString CheckedFileName(const QString& fileName, bool faulty);

struct TCheck {
    QString reason = QStringLiteral("Unexpected Error!    ");
    bool faulty = true;
    bool judged = false;
    QString working;  // the cut and normalised text, the CRC line with the template once decoded
};

// Steps of the check after the file was read: cut, normalise, find and decode the CRC line,
// compare length and CRC-16 (computed by the library's checksum).
TCheck CheckSupportText(const QByteArray& fileBytes);

// Decodes the counters of the text's lines and appends the annotations; nullopt when a value
// cannot be read (no annotated copy then). `checked` stamps the check line.
std::optional<QStringList> Inspect(QStringList lines, const QDateTime& checked);

// Lines split at CR, LF or CR LF, as a text list loads them.
QStringList SplitLines(const QString& text);

}  // namespace support_check
