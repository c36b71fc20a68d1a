/*
 * Keeps a local folder of product manuals in step with a list read from the web server.
 * ShowManualsList fetches the list, ReadEntries turns it into ManualInfos with the versions
 * remembered in the settings, FillRows shows one row per entry, and UpdateCheckStates derives the
 * row states and buttons from both. btnGetManualsClick sends the checked rows through GetManual
 * and then reads the list again. Row i of the list widget belongs to ManualInfos[i - 1], because
 * row 0 is the header. FFilling is set while code changes rows, so that the widget's change signal
 * does not start a recalculation.
 */
#include "frm_get_manuals.h"

#include "color_panel.h"
#include "frm_update.h"
#include "message_boxes.h"
#include "modal_dialogs.h"
#include "online_client.h"
#include "online_settings.h"
#include "binding/orvex2_import_unit.h"
#include "orvex2_main_obj.h"
#include "program_settings.h"
#include "progress_panel.h"
#include "protocol_log.h"
#include "safe_files.h"
#include "wait_cursor.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kManualsKey = QStringLiteral("Manuals");
// Goes together with version code 0: the text is what the row shows, the code is what gets
// compared.
const QString kNoVersion = QStringLiteral("V0.0.0");
// More entries than any product has manuals: the rest of a longer list is not read.
constexpr int kMaxManuals = 1000;
// How much of a downloaded manual is searched for the marks of a web page.
constexpr qint64 kPageProbe = 64 * 1024;

// Settings path of one remembered value: the name "Guide" with "VersCode" gives
// "Manuals/Guide/VersCode".
QString ManualKey(const QString& name, const char* value) {
    return kManualsKey + QLatin1Char('/') + name + QLatin1Char('/') + QLatin1String(value);
}

// Rounds to the nearest KB, and an exact half goes to the even number in the default rounding
// mode: 1536 bytes give 2, 2560 bytes also give 2.
int32_t RoundedKB(int64_t bytes) {
    return static_cast<int32_t>(std::nearbyint(double(bytes) / 1024.0));
}

}  // namespace


TFrmGetManuals::TFrmGetManuals(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmGetManuals"));
    setWindowTitle(QStringLiteral("Get Latest Manuals"));
    resize(479, 373);
    auto* layout = new QVBoxLayout(this);
    lblGetTheLatestManuals = new QLabel(QStringLiteral("Get the Latest Manual Versions"), this);
    layout->addWidget(lblGetTheLatestManuals);
    const QFont fixed(QStringLiteral("Courier New"));
    edtManualsInfo = new QPlainTextEdit(this);
    edtManualsInfo->setReadOnly(true);
    edtManualsInfo->setFrameShape(QFrame::NoFrame);
    edtManualsInfo->setFont(fixed);
    edtManualsInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(edtManualsInfo, 1);
    auto* folder = new QHBoxLayout;
    lblManualsFolder = new QLabel(QStringLiteral("Folder: "), this);
    edtCurrentManualsFolder = new QLineEdit(QStringLiteral("<unknown>"), this);
    edtCurrentManualsFolder->setReadOnly(true);
    folder->addWidget(lblManualsFolder);
    folder->addWidget(edtCurrentManualsFolder, 1);
    layout->addLayout(folder);
    ChkLbxManuals = new QListWidget(this);
    ChkLbxManuals->setObjectName(QStringLiteral("ChkLbxManuals"));
    ChkLbxManuals->setFont(fixed);
    layout->addWidget(ChkLbxManuals, 2);
    lblAllManualsAreUpToDate = new QLabel(QStringLiteral("All manuals are up-to-date!"), this);
    layout->addWidget(lblAllManualsAreUpToDate);
    auto* buttons = new QHBoxLayout;
    btnSelectDeselectAll = new QPushButton(QStringLiteral("Select &All"), this);
    btnOpenManualsFolder = new QPushButton(QStringLiteral("&Open Folder"), this);
    btnGetManuals = new QPushButton(QStringLiteral("&Get Selected Manuals"), this);
    for (QPushButton* b : {btnSelectDeselectAll, btnOpenManualsFolder, btnGetManuals}) buttons->addWidget(b);
    layout->addLayout(buttons);

    // itemChanged also fires when code sets a check state or flags, so only changes made outside a
    // filling phase count as clicks.
    connect(ChkLbxManuals, &QListWidget::itemChanged, this, [this] {
        if (!FFilling) ChkLbxManualsClickCheck();
    });
    connect(btnSelectDeselectAll, &QPushButton::clicked, this, &TFrmGetManuals::btnSelectDeselectAllClick);
    connect(btnOpenManualsFolder, &QPushButton::clicked, this, &TFrmGetManuals::btnOpenManualsFolderClick);
    connect(btnGetManuals, &QPushButton::clicked, this, [this] { online::RunOnline(QStringLiteral("Reading the manuals list failed"), [this] { btnGetManualsClick(); }); });
}

// A null pointer or an object of another class leaves the present FOrvex2 in place, so this cannot
// be used to clear it.
void TFrmGetManuals::SetOrvex2(QObject* value) {
    if (auto* obj = qobject_cast<TOrvex2_MainObj*>(value)) FOrvex2 = obj;
}

// Without a central object or a protocol the line is dropped, so callers need no check of their
// own.
void TFrmGetManuals::Log(const QString& line) const {
    if (FOrvex2 && FOrvex2->Protocol()) FOrvex2->Protocol()->Add(line);
}

QString TFrmGetManuals::ListAddress() {
    return online::WebServerURL() + QStringLiteral("dl_manuals/Beamdesk_ManualVersions.txt");
}

// Encodes the path piece by piece so that the slashes stay separators: "en/My Guide.pdf" becomes
// "en/My%20Guide.pdf". Encoding the whole path at once would turn the slash into %2F.
QString TFrmGetManuals::ManualAddress(const QString& manualPath) {
    QStringList segments;
    for (const QString& segment : manualPath.split(QLatin1Char('/')))
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return online::WebServerURL() + QStringLiteral("dl_manuals/") + segments.join(QLatin1Char('/'));
}

void TFrmGetManuals::ShowManualsList() {
    {
        WaitCursor busy;
        QSettings& settings = ProgramSettings();
        ManualsDir = settings.value(kManualsKey + QStringLiteral("/DirName")).toString();
        // The remembered folder is used only while it still exists; otherwise SetManualsFolder
        // creates and stores the default one and reports its own failure.
        const bool folderReady = (!ManualsDir.isEmpty() && QFileInfo(ManualsDir).isDir()) || SetManualsFolder();
        if (folderReady) {
            edtCurrentManualsFolder->setText(ManualsDir);
            const QString listText = online::BodyText(online::Get(ListAddress(), online::kTextLimit));
            Log(QString());
            Log(QStringLiteral("Reading Manuals List:"));
            Log(QString());
            Log(QStringLiteral("  URL = \"%1\"").arg(ListAddress()));
            Log(QString());
            Log(QStringLiteral("<BOF>"));
            Log(listText);
            Log(QStringLiteral("<EOF>"));
            Log(QString());
            // Checked before ReadEntries, which clears ManualInfos: after an empty answer or a web
            // page instead of the list, the former entries and rows stay as they were and the
            // dialog is not opened.
            if (listText.isEmpty() || online::LooksLikeHtml(listText)) {
                ShowMessageBox(TMsgKind::Information, QStringLiteral("Error checking online for manuals!"));
                return;
            }
            edtManualsInfo->setPlainText(listText);
            ReadEntries(listText);
            FillRows();
        }
        UpdateCheckStates();
    }
    // btnGetManualsClick also ends here with the dialog already open, and a second modal run must
    // not start then. The block above has closed by now, so its WaitCursor no longer exists while
    // the user works in the dialog.
    if (!isVisible()) ShowModal(*this);
}

void TFrmGetManuals::ReadEntries(const QString& listText) {
    QSettings& settings = ProgramSettings();
    ManualInfos.clear();
    // Splits at every CR and every LF; skipping empty parts keeps a CR LF pair from yielding a
    // blank line in between.
    for (const QString& line : listText.split(QRegularExpression(QStringLiteral("[\\r\\n]")), Qt::SkipEmptyParts)) {
        QString why;
        std::optional<TManualInfo> entry = manuals_list::ParseLine(line, why);
        // A line without an entry is passed over silently when the parser gives no reason, and
        // logged when it does.
        if (!entry) {
            if (!why.isEmpty()) Log(QStringLiteral("  manual line refused, %1: \"%2\"").arg(why, line.trimmed()));
            continue;
        }
        // Refused lines do not count towards the limit: with 1000 entries kept, the next valid
        // line ends the reading.
        if (int(ManualInfos.size()) >= kMaxManuals) {
            Log(QStringLiteral("  more than %1 manuals listed: the rest is not read").arg(kMaxManuals));
            break;
        }
        TManualInfo& info = ManualInfos.emplace_back(std::move(*entry));
        info.CurrentVers = settings.value(ManualKey(info.ManualName, "VersString")).toString();
        if (info.CurrentVers.isEmpty()) {
            info.CurrentVers = kNoVersion;
            settings.setValue(ManualKey(info.ManualName, "VersString"), kNoVersion);
        }
        // toUInt yields 0 for a missing or unreadable value, so such a manual counts as older than
        // any listed version above 0.
        bool ok = false;
        info.CurVersCode.dwVersion = settings.value(ManualKey(info.ManualName, "VersCode")).toUInt(&ok);
        if (!ok) settings.setValue(ManualKey(info.ManualName, "VersCode"), 0u);
        // The settings may name a version whose file has since been deleted. Resetting text and
        // code to "none" makes the manual be offered again.
        if (!QFileInfo::exists(QDir(ManualsDir).filePath(*manuals_list::LocalFileName(info.ManualPath)))) {
            info.CurrentVers = kNoVersion;
            info.CurVersCode.dwVersion = 0;
            settings.setValue(ManualKey(info.ManualName, "VersString"), kNoVersion);
            settings.setValue(ManualKey(info.ManualName, "VersCode"), 0u);
        }
    }
    iNettoLines = int(ManualInfos.size());
}

void TFrmGetManuals::FillRows() {
    // Adding and checking rows raises itemChanged, which would run UpdateCheckStates on a
    // half-filled list.
    FFilling = true;
    ChkLbxManuals->clear();
    // Takes row 0 and has no check box, so loops over the manuals start at 1.
    auto* header = new QListWidgetItem(QStringLiteral("    Manual           | Cur.Vers. | Available | Size"));
    header->setFlags(Qt::ItemIsEnabled);
    const QColor paleGreen(0xCC, 0xFF, 0xCC);
    header->setBackground(paleGreen);
    header->setForeground(TextColorOn(paleGreen));
    ChkLbxManuals->addItem(header);
    for (const TManualInfo& info : ManualInfos) {
        // The UTF-8 temporaries live until the end of this full expression, which is long enough
        // for asprintf to read them.
        auto* row = new QListWidgetItem(QString::asprintf(" %-16s | %-9s | %-9s | %5d KB",
                                                          info.ManualName.toUtf8().constData(),
                                                          info.CurrentVers.toUtf8().constData(),
                                                          info.ManualVers.toUtf8().constData(),
                                                          RoundedKB(info.FileSize)));
        // Version codes decide, not the version texts. Outdated rows start checked, the others
        // unchecked and disabled.
        const bool outdated = info.CurVersCode.dwVersion < info.VersionCode.dwVersion;
        row->setFlags(outdated ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::ItemIsUserCheckable);
        row->setCheckState(outdated ? Qt::Checked : Qt::Unchecked);
        ChkLbxManuals->addItem(row);
    }
    FFilling = false;
}

bool TFrmGetManuals::SetManualsFolder() {
    // Cleared first, so that ManualsDir stays empty on either failure path below.
    ManualsDir.clear();
    // A folder of the current user's: no other user can plant files or links in it.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Beamdesk/Manuals");
    if (!QDir().mkpath(folder)) {
        ShowMessageBox(TMsgKind::Information, QStringLiteral("Cannot create \"%1\"!").arg(folder));
        return false;
    }
    const QString testFile = QDir(folder).filePath(QStringLiteral("TestFileWritten.txt"));
    // A test file left behind by an earlier run has to go, since NewOnly refuses to open an
    // existing file.
    QFile::remove(testFile);
    QFile probe(testFile);
    // The file is not opened in text mode, so the line end is not translated and the count is 5 on
    // Windows too.
    const bool writable = probe.open(QIODevice::WriteOnly | QIODevice::NewOnly) && probe.write("Test\n") == 5;
    probe.close();
    const bool written = writable && QFileInfo::exists(testFile);
    QFile::remove(testFile);
    if (!written) {
        ShowMessageBox(TMsgKind::Information, QStringLiteral("No writing permission to the manuals folder!"));
        return false;
    }
    // Remembered only after the write test has passed, so a folder that cannot be written to never
    // reaches the settings from here.
    ProgramSettings().setValue(kManualsKey + QStringLiteral("/DirName"), folder);
    ManualsDir = folder;
    return true;
}

// Recomputes the three summary flags from rows and entries, then the buttons and the label from
// the flags. It has to run after every change of check states or versions.
void TFrmGetManuals::UpdateCheckStates() {
    FFilling = true;
    bSomeVersionsDiffer = false;
    bSomeManualsChecked = false;
    // Starts true and is cleared by the first outdated row that is unchecked. With no outdated row
    // it stays true, which is why its readers also test bSomeVersionsDiffer.
    bAllManualsChecked = true;
    for (int i = 1; i < ChkLbxManuals->count() && i - 1 < int(ManualInfos.size()); ++i) {
        const TManualInfo& info = ManualInfos[i - 1];
        QListWidgetItem* row = ChkLbxManuals->item(i);
        if (info.CurVersCode.dwVersion < info.VersionCode.dwVersion) {
            const bool checked = row->checkState() == Qt::Checked;
            bSomeVersionsDiffer = true;
            bSomeManualsChecked = bSomeManualsChecked || checked;
            bAllManualsChecked = bAllManualsChecked && checked;
            row->setFlags(row->flags() | Qt::ItemIsEnabled);
        } else {
            // A manual that has just been downloaded ends up here: its code now equals the listed
            // one, so the row loses its check mark and is disabled.
            row->setCheckState(Qt::Unchecked);
            row->setFlags(row->flags() & ~Qt::ItemIsEnabled);
        }
    }
    FFilling = false;
    btnGetManuals->setEnabled(bSomeManualsChecked);
    lblAllManualsAreUpToDate->setVisible(!bSomeVersionsDiffer);
    btnSelectDeselectAll->setVisible(bSomeVersionsDiffer);
    btnSelectDeselectAll->setText(bSomeVersionsDiffer && bAllManualsChecked ? QStringLiteral("Deselect &All")
                                                                             : QStringLiteral("Select &All"));
}

void TFrmGetManuals::btnSelectDeselectAllClick() {
    // Clears only when every outdated row is checked: with two of three checked, the click checks
    // the third; the next click clears them.
    const Qt::CheckState target = bSomeVersionsDiffer && bAllManualsChecked ? Qt::Unchecked : Qt::Checked;
    FFilling = true;
    for (int i = 1; i < ChkLbxManuals->count(); ++i) {
        QListWidgetItem* row = ChkLbxManuals->item(i);
        // Disabled rows are the up-to-date manuals and must stay unchecked, or btnGetManualsClick
        // would download them again.
        if ((row->flags() & Qt::ItemIsEnabled) && row->checkState() != target) row->setCheckState(target);
    }
    FFilling = false;
    // One recalculation for the whole change, since the rows' own signals were held back.
    UpdateCheckStates();
}

void TFrmGetManuals::btnOpenManualsFolderClick() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(ManualsDir));
}

QString TFrmGetManuals::GetManual(TManualInfo& info, bool& stopped) {
    const QString localName = QDir(ManualsDir).filePath(*manuals_list::LocalFileName(info.ManualPath));
    const QString failed = QStringLiteral(
                               "Error on creating manual file\n\"%1\"!   \n \nCheck if you have sufficient rights to "
                               "write to the manuals directory;If not, retry with administrator privileges...")
                               .arg(localName);
    // Written into a new file beside the old copy and renamed over it only when the download is
    // good: a link planted under the manual's name is replaced, never written through.
    TFileBeside file(localName);
    if (!file.Open()) return failed;
    TFrmUpdate::TDownloaded got;
    try {
        got = TFrmUpdate::DownloadWithProgress(ManualAddress(info.ManualPath),
                                               QStringLiteral("Downloading manual  \"%1\" ").arg(info.ManualPath),
                                               info.FileSize, file, kPageProbe);
    } catch (const online::TOnlineError& e) {
        Log(QStringLiteral("  download of \"%1\" failed: %2").arg(info.ManualPath, QString::fromStdString(e.what())));
        return failed;
    }
    // Tested before the content, because a stopped download is incomplete and would otherwise be
    // judged as if it were a finished one.
    stopped = got.stopped;
    if (stopped) return QStringLiteral(" Aborted by user.");
    // A server may answer with an error page instead of the manual. Only the start of the
    // download, up to kPageProbe bytes, is searched for that.
    if (file.Size() == 0 || online::LooksLikeHtml(online::BodyText(got.start)))
        return QStringLiteral("Download of \"%1\" not successful!").arg(info.ManualPath);
    if (!file.Commit()) return failed;
    const qint64 written = file.Size();
    const qint64 difference = std::llabs(written - qint64(info.FileSize));
    // Runs after the commit, so the new file is already in place, but its version is not recorded
    // and the manual stays on offer. With 500000 bytes listed, 500900 received pass; 502048 are
    // reported as 2 KB off.
    if (difference >= 1024)
        return QStringLiteral("Download of \"%1\" successful,\nbut file size differs by %2 KB!\nPlease check the "
                              "manual file...")
            .arg(info.ManualPath)
            .arg(RoundedKB(difference));
    // info refers to the element in ManualInfos, so UpdateCheckStates sees the new version at
    // once, while the settings carry it to the next ReadEntries.
    info.FileSize = static_cast<int32_t>(written);
    info.CurrentVers = info.ManualVers;
    info.CurVersCode = info.VersionCode;
    ProgramSettings().setValue(ManualKey(info.ManualName, "VersString"), info.CurrentVers);
    ProgramSettings().setValue(ManualKey(info.ManualName, "VersCode"), info.VersionCode.dwVersion);
    return QString();
}

void TFrmGetManuals::btnGetManualsClick() {
    // Rows and entries are matched by position, so nothing is downloaded when their numbers
    // disagree. A list never filled has no header either and gives -1, which ends here too.
    if (ChkLbxManuals->count() - 1 != int(ManualInfos.size())) return;
    {
        WaitCursor busy;
        for (int i = 1; i < ChkLbxManuals->count(); ++i) {
            if (ChkLbxManuals->item(i)->checkState() != Qt::Checked) continue;
            bool stopped = false;
            const QString message = GetManual(ManualInfos[i - 1], stopped);
            ProgressPanel().hide();
            // A failed manual is reported and the loop goes on with the next one.
            if (!message.isEmpty()) ShowMessageBox(TMsgKind::Information, message);
            if (stopped) break;  // Stop ends the whole batch
        }
        UpdateCheckStates();
    }
    // Must come after the loop: it refills ManualInfos, to whose elements GetManual holds
    // references.
    ShowManualsList();
}

TFrmGetManuals& ManualsDialog() {
    // Created on the first call, which needs a running QApplication. Holding it by pointer keeps
    // static destruction from deleting a widget after the application object has gone.
    static TFrmGetManuals* dialog = new TFrmGetManuals;  // lives as long as the program
    return *dialog;
}
