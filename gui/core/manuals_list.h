// The manuals list of the maker's web server, one line at a time: its entries and the local
// file names they give. Qt Core only (the fuzz target reads it too).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// A version as four bytes: major high and low, minor high and low; compared unsigned.
struct TVersionCode {
    uint32_t dwVersion = 0;
    uint16_t wMinVers() const { return uint16_t(dwVersion); }
    uint16_t wMajVers() const { return uint16_t(dwVersion >> 16); }
    uint8_t bMinVersLo() const { return uint8_t(dwVersion); }
    uint8_t bMinVersHi() const { return uint8_t(dwVersion >> 8); }
    uint8_t bMajVersLo() const { return uint8_t(dwVersion >> 16); }
    uint8_t bMajVersHi() const { return uint8_t(dwVersion >> 24); }
};

struct TManualInfo {
    QString ManualName;
    QString ManualPath;
    QString ManualVers;
    TVersionCode VersionCode;
    QString CurrentVers;
    TVersionCode CurVersCode;
    QString ManualSize;
    int32_t FileSize = 0;
};

// The manuals list's syntax, one line at a time. Each answer is nullopt for what is not accepted.
namespace manuals_list {
// The fields of a line: ";" separates, quotes keep a ";" inside, blanks and tabs in front of a
// field are skipped, empty fields do not count.
QStringList SplitFields(const QString& line);
std::optional<TVersionCode> ParseVersion(const QString& field);
std::optional<int32_t> ParseSize(const QString& field);
// The local file name of a manual path (after its first "/"), accepted only as a bare name.
std::optional<QString> LocalFileName(const QString& manualPath);
// A manual's entry from a list line; nullopt with `why` set when the line is refused, and
// nullopt with `why` empty for a line that carries no entry (empty, comment, field count).
std::optional<TManualInfo> ParseLine(const QString& line, QString& why);
}  // namespace manuals_list
