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

#include "manuals_list.h"

#include <cstdint>
#include <optional>
#include <vector>

class TOrvex2_MainObj;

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
    // Downloads an entry with the progress window; the message to show, empty on success.
    // `stopped` tells that Stop ended it (the old copy stays).
    QString GetManual(TManualInfo& info, bool& stopped);

    TOrvex2_MainObj* FOrvex2 = nullptr;
    bool FFilling = false;
};

// The program's manuals dialog (created at program start, or on first use).
TFrmGetManuals& ManualsDialog();
