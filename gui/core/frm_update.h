// TFrmUpdate: asks the maker's web server whether a newer version of the software exists, shows
// the server's description of it and downloads the offered ZIP archive into a file the user
// chooses, streamed into a new file beside it. Nothing is installed; every step goes to the central object's protocol.
#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdint>
#include <optional>

class TOrvex2_MainObj;
class TFileBeside;
class TProgressPanel;

class TFrmUpdate : public QDialog {
    Q_OBJECT
public:
    explicit TFrmUpdate(QWidget* owner = nullptr);

    TOrvex2_MainObj* Orvex2() const { return FOrvex2; }
    void SetOrvex2(QObject* value);
    // The test mode of the switch DBG_UPDATER: an old version is asked for.
    void SetDebugUpdater(bool on) { FDebugUpdater = on; }

    void CheckforUpdates();
    QString GetUrlTextContent(const QString& url);
    // What a download brought besides the file's bytes: their first two, and whether Stop ended it.
    struct TDownloaded {
        QByteArray start;
        bool stopped = false;
    };
    // Streams the address into `file`; count receives the length the server announces.
    TDownloaded GetUpdateFromUrl(const QString& url, qint64& count, TFileBeside& file);
    // Streams `url` into `file` while the progress window shows `title` and the received part
    // of `total`, with its Stop button; the result keeps the body's first `keep` bytes. The
    // window stays shown (hidden by the caller or by Stop).
    static TDownloaded DownloadWithProgress(const QString& url, const QString& title, qint64 total, TFileBeside& file,
                                            qint64 keep);
    // fileName: the save dialog's answer (empty: cancelled); nullopt shows the dialog.
    void btnDownLoadClick(const std::optional<QString>& fileName = std::nullopt);
    bool EvaluateUpdateAnswer(const QString& answer);
    static QByteArray DecodeUpdateAnswer(const QByteArray& answer, const QByteArray& key);
    // Throws std::invalid_argument for a part that is not a number or does not fit its field.
    static uint32_t VersionTextToCode(const QString& text);
    static void ShowDownloadProgress(TProgressPanel& panel);
    static QString FormatRunTime(qint64 seconds);
    static QString FormatValueWithUnit(double value, int decimals, const QString& unit);

    // The request address of a check (exposed for the protocol and the tests).
    QString RequestAddress() const;

    QLabel* Label1;
    QPlainTextEdit* edtVersInfo;
    QPushButton* btnDownLoad;
    // Built when first asked for and kept.
    QFileDialog* SaveUpdateDialog();
    QString Link;

private:
    void Log(const QString& line) const;
    // Shows `text` and writes it to the protocol with `prefix`, each " \n" as " \r\n".
    void Report(const QString& prefix, const QString& text) const;

    TOrvex2_MainObj* FOrvex2 = nullptr;
    bool FDebugUpdater = false;
    QFileDialog* FSaveUpdateDialog = nullptr;
};

// The program's update dialog (created at program start, or on first use).
TFrmUpdate& UpdateDialog();
