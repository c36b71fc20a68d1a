// TFrmGetManuals: keeps a local folder of the product manuals up to date. Reads the server's list
// of current manuals, compares each with the version last downloaded (remembered per manual in
// the user's settings), offers the outdated ones and downloads the chosen ones.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdint>
#include <optional>
#include <vector>

class TOrvex2_MainObj;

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

class TFrmGetManuals : public QDialog {
    Q_OBJECT
public:
    explicit TFrmGetManuals(QWidget* owner = nullptr);

    TOrvex2_MainObj* Orvex2() const { return FOrvex2; }
    void SetOrvex2(QObject* value);

    void ShowManualsList();
    bool SetManualsFolder();
    void UpdateCheckStates();
    void ChkLbxManualsClickCheck() { UpdateCheckStates(); }
    void btnSelectDeselectAllClick();
    void btnOpenManualsFolderClick();
    void btnGetManualsClick();

    // The list's and a manual's address on the server.
    static QString ListAddress();
    static QString ManualAddress(const QString& manualPath);

    QLabel *lblGetTheLatestManuals, *lblManualsFolder, *lblAllManualsAreUpToDate;
    QPlainTextEdit* edtManualsInfo;
    QLineEdit* edtCurrentManualsFolder;
    QListWidget* ChkLbxManuals;
    QPushButton *btnSelectDeselectAll, *btnOpenManualsFolder, *btnGetManuals;

    QString ManualsDir;
    std::vector<TManualInfo> ManualInfos;
    int iNettoLines = 0;
    bool bSomeVersionsDiffer = false;
    bool bSomeManualsChecked = false;
    bool bAllManualsChecked = false;

private:
    void Log(const QString& line) const;
    void ReadEntries(const QString& listText);
    void FillRows();
    // Downloads entry `i`; the message to show, empty on success.
    QString GetManual(TManualInfo& info);

    TOrvex2_MainObj* FOrvex2 = nullptr;
    bool FFilling = false;
};

// The program's manuals dialog (created at program start, or on first use).
TFrmGetManuals& ManualsDialog();
