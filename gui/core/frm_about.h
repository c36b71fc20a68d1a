// TFrmAbout: the program's About dialog and support desk. Shows the program's and the library's
// identity and the support-request text of the open device, saves the part the customer sends,
// and, with the internal library, checks such a file when it comes back.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <optional>

class TOrvex2_MainObj;

class TFrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget* owner);

    void FormCreate();
    void FormShow();
    // fileName: the save dialog's answer; nullopt shows the dialog.
    void btnCopyToFileClick(const std::optional<QString>& fileName = std::nullopt);
    // fileName: the open dialog's answer; nullopt shows the dialog.
    void btnCheckSupportInfosReceivedClick(const std::optional<QString>& fileName = std::nullopt);
    void btnCheckForUpdatesClick();
    void btnGetLatestManualsClick();

    TOrvex2_MainObj* Orvex2() const { return FOrvex2; }
    void SetOrvex2(QObject* value);

    // The texts handed to the library (FormShow builds them).
    static QString Preamble();
    static QString CallingSoftware(const TOrvex2_MainObj& obj, const QStringList& params);
    static unsigned OptionsWord(bool internal);
    // Of the three logos the one drawn for the active style.
    void ShowLogoOfStyle(const TOrvex2_MainObj& obj);

    QLabel *VM_Logo_dark, *VM_Logo_bright, *VM_Logo_winstyle;
    QLabel *lblAboutTitle, *lblVersTitle, *lblVers, *lblAppearanceTitel, *lblAppearance, *lblDLLVersTitel,
        *lblDLLVers, *lblDLLNameTitel, *lblDLLName, *lblSupportRequestChecker;
    QPlainTextEdit* MemoServiceRequest;
    QPushButton *btnCopyToFile, *btnCheckSupportInfosReceived, *btnCheckForUpdates, *btnGetLatestManuals;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TOrvex2_MainObj* FOrvex2 = nullptr;
};

// The About button: one logo for the current style, the central object, shown modally.
void ShowAbout(QWidget* mainForm, TOrvex2_MainObj* obj);
