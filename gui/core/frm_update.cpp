/*
 * Asks the web server for a newer program version and fetches its ZIP archive on request.
 * CheckforUpdates sends the address, deciphers the answer with the http form of that address as
 * key and hands the text to EvaluateUpdateAnswer, which compares version codes, keeps the offered
 * address in Link and runs the dialog modally. The dialog's button leads to btnDownLoadClick,
 * which checks Link, finds a target, streams the body into it and commits the file only after the
 * length and the signature fit. Progress goes through the one shared panel, redrawn by
 * ShowDownloadProgress as its timer handler. SetOrvex2 has to come first if the protocol lines are
 * to be kept.
 */
#include "frm_update.h"

#include "message_boxes.h"
#include "modal_dialogs.h"
#include "online_client.h"
#include "online_settings.h"
#include "binding/orvex2_import_unit.h"
#include "orvex2_main_obj.h"
#include "progress_panel.h"
#include "safe_files.h"
#include "update_answer.h"
#include "update_keystream.h"
#include "protocol_log.h"
#include "version_text.h"

#include <QApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// In the test mode this takes the place of the program's own version both in the request and in
// the comparison, so that both work from the same number.
const QString kDebugVersion = QStringLiteral("1.2.64.675");
// The lowest value EvaluateUpdateAnswer takes as the current version outside the test mode.
constexpr uint32_t kBuiltInVersionCode = 0x01020355;

// The text after "://" and after the next "/".
QString PathOf(const QString& url) {
    qsizetype at = url.indexOf(QLatin1String("://"));
    QString rest = at < 0 ? url : url.mid(at + 3);
    at = rest.indexOf(QLatin1Char('/'));
    return at < 0 ? QString() : rest.mid(at + 1);
}

// Only a newline with a blank in front of it is changed, and the blank stays; a bare "\n" passes
// through as it is. The message texts therefore end their lines with " \n".
QString WithCrLf(QString text) {
    return text.replace(QLatin1String(" \n"), QLatin1String(" \r\n"));
}

// Runs its action when the scope ends, also when an exception leaves it.
template <class F>
struct TFinally {
    // The action must not throw: a destructor is noexcept by default, so an exception leaving it
    // ends the program. Keep the object in one named variable, since a copy would run the action a
    // second time.
    F action;
    ~TFinally() { action(); }
};
// Lets TFinally name{lambda} find F by itself; an aggregate has no constructor to deduce it from
// before C++20.
template <class F>
TFinally(F) -> TFinally<F>;

}  // namespace

TFrmUpdate::TFrmUpdate(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmUpdate"));
    setWindowTitle(QStringLiteral("Update Available"));
    resize(588, 378);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("New Software Version available"), this);
    Label1->setAlignment(Qt::AlignCenter);
    QFont large = Label1->font();
    large.setPointSize(large.pointSize() + 6);
    Label1->setFont(large);
    layout->addWidget(Label1);
    edtVersInfo = new QPlainTextEdit(this);
    edtVersInfo->setObjectName(QStringLiteral("edtVersInfo"));
    edtVersInfo->setReadOnly(true);
    edtVersInfo->setFrameShape(QFrame::NoFrame);
    edtVersInfo->setFont(QFont(QStringLiteral("Courier New")));
    edtVersInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(edtVersInfo, 1);
    btnDownLoad = new QPushButton(QStringLiteral("Download &new software version"), this);
    btnDownLoad->setObjectName(QStringLiteral("btnDownLoad"));
    layout->addWidget(btnDownLoad);
    // The lambda drops the checked flag of clicked and passes no file name, so a click always
    // leads to the save dialog.
    connect(btnDownLoad, &QPushButton::clicked, this, [this] { online::RunOnline(QStringLiteral("The download failed"), [this] { btnDownLoadClick(); }); });
}

QFileDialog* TFrmUpdate::SaveUpdateDialog() {
    if (!FSaveUpdateDialog) {
        FSaveUpdateDialog = new QFileDialog(this, QStringLiteral("Choose Place to Save."));
        FSaveUpdateDialog->setAcceptMode(QFileDialog::AcceptSave);
        FSaveUpdateDialog->setFileMode(QFileDialog::AnyFile);
        FSaveUpdateDialog->setDefaultSuffix(QStringLiteral("zip"));
        FSaveUpdateDialog->setNameFilter(QStringLiteral("ZIP archives (*.zip)"));
    }
    return FSaveUpdateDialog;
}

void TFrmUpdate::SetOrvex2(QObject* value) {
    // A null or an object of another type leaves the earlier link in place. The pointer is a plain
    // one, so the object must outlive its use here.
    if (auto* obj = qobject_cast<TOrvex2_MainObj*>(value)) FOrvex2 = obj;
}

void TFrmUpdate::Log(const QString& line) const {
    // Without a central object or a protocol the line is dropped silently, so a check can run
    // before either exists.
    if (FOrvex2 && FOrvex2->Protocol()) FOrvex2->Protocol()->Add(line);
}

void TFrmUpdate::Report(const QString& prefix, const QString& text) const {
    // The box comes first and blocks until it is closed, so the protocol line is written after the
    // user has answered. The box gets the text with its plain newlines.
    ShowMessageBox(TMsgKind::Information, text);
    Log(prefix + WithCrLf(text));
}

QString TFrmUpdate::RequestAddress() const {
    // The finished text counts twice, as the address and, with http in place of https, as the key
    // of the answer. A change to its form changes the key as well.
    QString request = online::WebServerURL() + QStringLiteral("swurq.php?pn=%1&sn=%2&over=%3");
    request.replace(QLatin1String("%1"), QLatin1String("Beamdesk"));
    request.replace(QLatin1String("%2"), QLatin1String("xxxxxxx"));
    request.replace(QLatin1String("%3"), FDebugUpdater ? kDebugVersion : GUIVersionText);
    return request;
}

void TFrmUpdate::CheckforUpdates() {
    const QString request = RequestAddress();
    Log(QString());
    Log(QStringLiteral("Checking for Updates:"));
    Log(QStringLiteral("  SWU-ReQuest = \"%1\"").arg(request));
    // This request is made outside the try block below, so an exception from it goes to the caller
    // and not into the error message here.
    const QString answer = GetUrlTextContent(request);
    const bool refused = answer.isEmpty() || answer.indexOf(QLatin1String("<html>"), 1) >= 0 ||
                         answer == QLatin1String("Error");
    bool success = false;
    bool exception = false;
    if (!refused) {
        try {
            // The key is built on the http form of the address even though the request itself may
            // go out over https; with the https text the keystream would differ.
            const QByteArray key =
                update_answer::ReplaceFirst(request, QStringLiteral("https://"), QStringLiteral("http://")).toLatin1();
            const QByteArray plain = DecodeUpdateAnswer(answer.toLatin1(), key);
            success = EvaluateUpdateAnswer(QString::fromLatin1(plain));
        } catch (const std::exception&) {
            success = false;
            exception = true;
        }
    }
    // The error also comes for a readable answer whose link was refused, because
    // EvaluateUpdateAnswer then returns false. The raw answer is logged only after an exception.
    if (refused || !success) {
        ShowMessageBox(TMsgKind::Information, QStringLiteral("Error checking online for updates!"));
        Log(QStringLiteral("  Error on checking online for updates!"));
        if (exception) Log(QStringLiteral("  - Answer was \"%1\"").arg(answer));
    }
}

QString TFrmUpdate::GetUrlTextContent(const QString& url) {
    return online::BodyText(online::Get(url, online::kTextLimit));
}

QByteArray TFrmUpdate::DecodeUpdateAnswer(const QByteArray& answer, const QByteArray& key) {
    return keystream::Decipher(answer, key);
}

uint32_t TFrmUpdate::VersionTextToCode(const QString& text) { return update_answer::VersionTextToCode(text); }

bool TFrmUpdate::EvaluateUpdateAnswer(const QString& answer) {
    // The higher of the library's version and the built-in one counts. With a library at
    // 0x01020300 the current code is still 0x01020355, so an offer of 0x01020355 is not taken as
    // new.
    const uint32_t current = FDebugUpdater ? VersionTextToCode(kDebugVersion)
                                           : std::max(VersionTextToCode(Orvex2_ImportUnit::strLibVersion), kBuiltInVersionCode);
    const update_answer::TOffer offer = update_answer::Read(answer);
    const QString& link = offer.link;
    // A link off the program's own server is never offered for download.
    const bool result = link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) && online::OnWebServer(link);

    QString message;
    if (offer.code > current) {
        btnDownLoad->setText(QStringLiteral("Download &new software version"));
        Link = link;
        // The dialog is kept between checks, so the old description must go first: the empty text
        // box is the sign of failure below. An info address without https, an HTML page or an
        // empty page all leave it empty.
        edtVersInfo->clear();
        if (offer.info.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            const QString page = GetUrlTextContent(offer.info);
            if (!online::LooksLikeHtml(page)) edtVersInfo->setPlainText(page);
        }
        if (edtVersInfo->toPlainText().isEmpty()) {
            message = QStringLiteral("Error in download.");
        } else {
            // Returns only when the dialog is closed, so a whole download can run inside this
            // call.
            ShowModal(*this);
        }
    } else {
        message = QStringLiteral("No updates available.");
    }
    if (!message.isEmpty()) {
        Report(QStringLiteral("  - "), message);
        Log(QString());
    }
    // The result tells whether the link was acceptable, not whether a newer version exists: "No
    // updates available." with a good link gives true.
    return result;
}

void TFrmUpdate::btnDownLoadClick(const std::optional<QString>& fileName) {
    // Link is public and is stored whatever the verdict on it was, so the address is checked here
    // before anything is requested.
    if (!Link.startsWith(QLatin1String("http"), Qt::CaseInsensitive) ||
        !Link.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) || !online::OnWebServer(Link)) {
        Report(QStringLiteral("  download failed: "), QStringLiteral("Illegal Download Link"));
        return;
    }
    // Events are processed while the download runs, so an enabled button could start a second
    // download inside the first.
    btnDownLoad->setEnabled(false);
    const QString path = PathOf(Link);
    TProgressPanel& panel = ProgressPanel();

    bool aborted = false;
    bool completed = false;
    // Runs on every way out. It holds aborted and completed by reference, so both must be declared
    // before it; after an exception or a reported error both are false and it only cleans up. As
    // file is declared later, it is already destroyed when these messages appear. StopProgress
    // must bear a call on a panel that was never started and a second call after a download.
    TFinally closing{[&] {
        panel.StopProgress();
        if (aborted) {
            Report(QStringLiteral("  download failed :"), QStringLiteral(" Aborted by user."));
        } else if (completed) {
            Report(QStringLiteral(" \r\n"),
                   QStringLiteral("Download successfully completed! \n \nNote that this download did not install "
                                  "anything!   \n  First you must: \n  * close this software, \n  * unpack the zip "
                                  "archive and \n  * install the new software version. \n "));
        }
        panel.hide();
        btnDownLoad->setEnabled(true);
    }};

    QString target;
    if (fileName) {
        target = *fileName;
    } else {
        QFileDialog* dialog = SaveUpdateDialog();
        dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
        // Suggests the last part of the path: "a/b.zip" gives "b.zip".
        dialog->selectFile(path.section(QLatin1Char('/'), -1));
        if (ShowModal(*dialog) == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            target = dialog->selectedFiles().first();
    }
    // A cancelled dialog and an empty fileName argument both end here and are reported as aborted
    // by the user.
    if (target.isEmpty()) {
        aborted = true;
        return;
    }
    Log(QStringLiteral("  download target = \"%1\"").arg(target));

    // Streamed into a new file beside the target, renamed over it only when complete, so that a
    // stopped or failed download leaves neither a partial archive nor a damaged older file.
    TFileBeside file(target);
    if (!file.Open()) {
        Report(QStringLiteral("  error: "), QStringLiteral("Cannot write \"%1\": %2").arg(target, file.ErrorString()));
        return;
    }
    qint64 count = -1;
    const TDownloaded data = GetUpdateFromUrl(Link, count, file);
    Log(QStringLiteral("  download length = %1 bytes").arg(count));
    // Comes before the length check, because a stopped download is short and would otherwise be
    // reported as corrupted.
    if (data.stopped) {
        aborted = true;
        return;
    }
    // An announced length of 1000 with 800 bytes received is reported as corrupted. A count below
    // 1 skips that comparison but is refused by the last test, so a file passes only with an
    // announced and matching length of at least 3 and "PK" at its start.
    QString error;
    if (file.Size() == 0) {
        error = QStringLiteral("File length is zero.");
    } else if (count >= 1 && count != file.Size()) {
        error = QStringLiteral("File is probably corrupted: \n  Expected length = %1 \n  Received length = %2 \n ")
                    .arg(count)
                    .arg(file.Size());
    } else if (count <= 2 || !data.start.startsWith("PK")) {
        error = QStringLiteral("Illegal answer: No ZIP-file. \n  Aborted! \n ");
    }
    if (!error.isEmpty()) {
        Report(QStringLiteral("  error: "), error);
        return;
    }
    // The target is replaced only here; each return above leaves without a commit.
    if (!file.Commit()) {
        Report(QStringLiteral("  error: "), QStringLiteral("Cannot write \"%1\": %2").arg(target, file.ErrorString()));
        return;
    }
    completed = true;
}

TFrmUpdate::TDownloaded TFrmUpdate::GetUpdateFromUrl(const QString& url, qint64& count, TFileBeside& file) {
    // Asked before the transfer, because the panel needs the total as its maximum and the caller
    // compares it with the bytes received. The 2 below is the length of "PK".
    count = online::AnnouncedLength(url);
    return DownloadWithProgress(url, QStringLiteral("Downloading from URL  \"%1\" ").arg(PathOf(url)), count, file, 2);
}

TFrmUpdate::TDownloaded TFrmUpdate::DownloadWithProgress(const QString& url, const QString& title, qint64 total,
                                                         TFileBeside& file, qint64 keep) {
    TProgressPanel& panel = ProgressPanel();
    panel.hide();
    panel.InitProgress(title, 0, total, true);
    panel.SetTimerHandler(&TFrmUpdate::ShowDownloadProgress);
    panel.StartProgress();
    TFinally stop{[&] { panel.StopProgress(); }};
    TDownloaded result;
    online::TDownload download;
    download.sink = [&](const char* data, qint64 size) {
        // A chunk can be shorter than keep, so the start is gathered across chunks: with keep 2
        // and chunks of 1 and 500 bytes, one byte is taken from each.
        if (result.start.size() < keep) result.start.append(data, std::min<qint64>(size, keep - result.start.size()));
        return file.Write(data, size);
    };
    download.progress = [&](qint64 received) { panel.UpdateProgress(received); };
    download.stopped = [&] { return panel.StopPressed; };
    // The callbacks hold local variables by reference, which works because download is used only
    // within this call.
    result.stopped = !online::Download(url, download);
    return result;
}

void TFrmUpdate::ShowDownloadProgress(TProgressPanel& panel) {
    const bool timerWasOn = panel.Timer->isActive();
    panel.Timer->stop();
    if (!panel.Opened() || panel.FPos() == 0) return;
    const qint64 run = (TProgressPanel::TickCount() - panel.TStart()) / 1000;
    // Scales the seconds run so far to the whole: 20 s for 25 of 100 gives 80 s in all and 60 s to
    // go. The return above keeps the divisor from being zero.
    const qint64 approx = std::llround(double(run) / panel.FPos() * panel.Progress->maximum());
    panel.SetLastTA(static_cast<uint32_t>(approx));
    const qint64 toGo = approx - run;
    QString text;
    if (!panel.ValueUnit.isEmpty() || panel.AutoScaleUnit) {
        auto scaled = [&](qint64 v) {
            // Positions are multiplied by Scale before they are shown; the estimate needs no
            // scaling, since it uses only their ratio.
            const qint64 value = v * panel.Scale();
            if (panel.AutoScaleUnit) return FormatValueWithUnit(double(value), panel.Decimals, panel.ValueUnit);
            return QString::number(value) + QLatin1Char(' ') + panel.ValueUnit;
        };
        text = QStringLiteral("%1 / %2   (Run: %3   Approx: %4;    To go: %5)")
                   .arg(scaled(panel.FPos()), scaled(panel.Progress->maximum()), FormatRunTime(run),
                        FormatRunTime(approx), FormatRunTime(toGo));
    } else {
        text = QStringLiteral("Approx: %1;    To go: %2").arg(FormatRunTime(approx), FormatRunTime(toGo));
    }
    panel.ProgressText->setText(text);
    panel.Progress->setValue(static_cast<int>(panel.FPos()));
    panel.Progress->repaint();
    if (timerWasOn) panel.Timer->start();
    // Lets a click on Stop be handled during the transfer; other event handlers can run here too.
    QApplication::processEvents();
}

QString TFrmUpdate::FormatRunTime(qint64 seconds) {
    // 3725 seconds give "1:02:05". Hours are not wrapped into days: 90000 seconds give "25:00:00".
    return QString::asprintf("%d:%2.2d:%2.2d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

QString TFrmUpdate::FormatValueWithUnit(double value, int decimals, const QString& unit) {
    const QLocale locale;
    auto number = [&](double v) { return locale.toString(v, 'f', decimals); };
    // Zero has no logarithm, so it must leave before the exponent is computed; no unit and "a.u."
    // take no prefix.
    if (value == 0 || unit.isEmpty() || unit == QLatin1String("a.u."))
        return number(value) + QLatin1Char(' ') + unit;
    // 90 s become 1.5 min and 5400 s become 1.5 h. Shorter and negative times go on to the
    // prefixes.
    if (unit == QLatin1String("s") && value >= 60) {
        if (value < 3600) return number(value / 60) + QStringLiteral(" min");
        if (value < 86400) return number(value / 3600) + QStringLiteral(" h");
        return number(value / 86400) + QStringLiteral(" d");
    }
    // The power of 1000 picks the prefix: 2500000 with "B" gives e = 2, index 10 and "2.5 MB" at
    // one decimal. The factor 1.01 moves up a little early, so 995 is shown as 0.995 k. The clamp
    // keeps e + 8 within the 17 characters, where a blank stands for e = 0.
    const int e = std::clamp(int(std::floor(std::log(std::fabs(value) * 1.01) / std::log(1000.0))), -8, 8);
    static const QString prefixes = QStringLiteral("yzafpn\u00B5m kMGTPEZY");
    return number(value / std::pow(1000.0, e)) + QLatin1Char(' ') + prefixes[e + 8] + unit;
}

// The first call builds a widget, so it must come after the QApplication exists and from its
// thread.
TFrmUpdate& UpdateDialog() {
    static TFrmUpdate* dialog = new TFrmUpdate;  // lives as long as the program
    return *dialog;
}
