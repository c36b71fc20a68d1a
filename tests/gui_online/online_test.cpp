// The update check and the manuals download: their text rules, and both features end to end
// against a local HTTPS server whose certificate the test makes and the program trusts through
// its setting (verification stays on).
#include "core/color_panel.h"
#include "file_modes.h"
#include "core/frm_about.h"
#include "core/frm_get_manuals.h"
#include "core/frm_update.h"
#include "gui_test_support.h"
#include "https_test_server.h"
#include "core/message_boxes.h"
#include "core/modal_dialogs.h"
#include "core/online_client.h"
#include "core/orvex2_main_obj.h"
#include "core/program_settings.h"
#include "core/progress_panel.h"
#include "core/protocol_log.h"
#include "core/style_manager.h"
#include "core/update_keystream.h"
#include "core/version_text.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A file that cannot be opened reads as an empty array, so a missing file and an empty one compare
// equal here. Tests that care about the difference also ask QFile::exists or list the folder.
QByteArray Slurp(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held, and the destructor of the local QFile flushes and closes it
// before the caller goes on. The ASSERT leaves only this helper, so after a failed open the
// calling test still runs on, already marked as failed.
void Write(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

TEST(UpdateKeystream, RoundTripAndRefusals) {
    // The key has the form of an update request address with the http scheme. UpdateTest::Answer
    // builds its key in the same form from the dialog's own address.
    const QByteArray key = "http://127.0.0.1:4433/swurq.php?pn=Beamdesk&sn=xxxxxxx&over=1.2.64.675";
    const QByteArray plain = "1.2.64.900\r\nhttps://host/x.zip\r\n\x00\xff tail";
    const QByteArray cipher = keystream::Encipher(plain, key);
    // The cipher text is written as hexadecimal digits, two for each byte of the plain text.
    EXPECT_EQ(cipher.size(), plain.size() * 2);
    EXPECT_NE(QByteArray::fromHex(cipher), plain);
    EXPECT_EQ(keystream::Decipher(cipher, key), plain);
    // The appended 7 has no partner digit, so it yields no byte and the result still equals the
    // plain text.
    EXPECT_EQ(keystream::Decipher(cipher.toLower() + "7", key), plain);  // case and an odd last digit
    EXPECT_NE(keystream::Decipher(cipher, key + "x"), plain);
    // The G must raise an error. QByteArray::fromHex would silently skip such a character and
    // shift the digits after it.
    EXPECT_THROW(keystream::Decipher("12G4", key), keystream::TBadDigits);
}

TEST(UpdateVersionCode, Table) {
    struct {
        const char* text;
        uint32_t code;
    } const good[] = {{"1.2.64.853", 0x01020355}, {"1.2.99.853", 0x01020355}, {"1.2.64.900", 0x01020384},
                      {"3", 0x03000000},          {"3.4", 0x03040000},        {"3.4.5", 0x03040000},
                      {"255.255.0.65535", 0xFFFFFFFF}, {"1.2\r\n.3.4", 0x01020004}, {"", 0}};
    for (const auto& c : good) EXPECT_EQ(TFrmUpdate::VersionTextToCode(QString::fromLatin1(c.text)), c.code) << c.text;
    // The first two numbers must fit a byte and the fourth 16 bits, so 256 and 65536 are each one
    // too many. The eleven-digit number does not fit 32 bits either and must be refused, not
    // wrapped to a small value.
    for (const char* bad : {"256.0.0.0", "1.256", "1.2.3.65536", "1.x.3.4", "-1", "1.2.3.99999999999"})
        EXPECT_THROW(TFrmUpdate::VersionTextToCode(QString::fromLatin1(bad)), std::invalid_argument) << bad;
}

TEST(UpdateFormats, RunTimeAndUnits) {
    // 3725 s are 1 * 3600 + 2 * 60 + 5. The hours carry no leading zero, while minutes and seconds
    // have two digits.
    EXPECT_EQ(TFrmUpdate::FormatRunTime(3725), QStringLiteral("1:02:05"));
    EXPECT_EQ(TFrmUpdate::FormatRunTime(0), QStringLiteral("0:00:00"));
    // The C locale fixes the decimal point, so that 2.5 is not written with a comma on a machine
    // with other regional settings.
    QLocale::setDefault(QLocale::c());
    // The second argument gives the decimals: 1 yields 2.5 and 0 yields 2. Most units take a
    // prefix in steps of 1000, but seconds turn into minutes by 60, so 90 s become 1.5 min.
    EXPECT_EQ(TFrmUpdate::FormatValueWithUnit(2500000, 1, QStringLiteral("B")), QStringLiteral("2.5 MB"));
    EXPECT_EQ(TFrmUpdate::FormatValueWithUnit(0.002, 0, QStringLiteral("s")), QStringLiteral("2 ms"));
    EXPECT_EQ(TFrmUpdate::FormatValueWithUnit(90, 1, QStringLiteral("s")), QStringLiteral("1.5 min"));
    EXPECT_EQ(TFrmUpdate::FormatValueWithUnit(7, 0, QStringLiteral("a.u.")), QStringLiteral("7 a.u."));
}

TEST(ManualsList, LineSyntax) {
    struct {
        const char* line;
        bool entry;
        bool refused;  // with a reason for the protocol
        uint32_t version;
        int32_t size;
        const char* local;
    } const cases[] = {
        {"Orvex;docs/orvex.pdf;V1.2.3;850 KB", true, false, 0x01020003, 870400, "orvex.pdf"},
        {"  \tOrvex; docs/o.pdf ;Version1.2.3.4;2.5 MB", true, false, 0x01020304, 2621440, "o.pdf "},
        {"Quoted;\"a;b.pdf\";1.0.7;100", true, false, 0x01000007, 100, "\"a;b.pdf\""},
        {"Bare;plain.pdf;V2.1.0;1kb", true, false, 0x02010000, 1024, "plain.pdf"},
        {"* a comment;x;y;z", false, false, 0, 0, ""},
        {"", false, false, 0, 0, ""},
        {"Three;fields;only", false, false, 0, 0, ""},
        {"Five;a;b;c;d", false, false, 0, 0, ""},
        {"Up;docs/../../evil.pdf;V1.0.0;1 KB", false, true, 0, 0, ""},
        {"Deep;docs/sub/x.pdf;V1.0.0;1 KB", false, true, 0, 0, ""},
        {"Dot;docs/..;V1.0.0;1 KB", false, true, 0, 0, ""},
        {"a/b;docs/x.pdf;V1.0.0;1 KB", false, true, 0, 0, ""},
        {"Big;docs/x.pdf;V256.0.0;1 KB", false, true, 0, 0, ""},
        {"Word;docs/x.pdf;V1.x.0;1 KB", false, true, 0, 0, ""},
        {"Huge;docs/x.pdf;V1.0.0;9999 MB", false, true, 0, 0, ""},
        {"Neg;docs/x.pdf;V1.0.0;-5 KB", false, true, 0, 0, ""},
    };
    for (const auto& c : cases) {
        // An empty reason together with no entry means a line that was merely skipped. A filled
        // reason means a line that was refused, which the dialog writes to the protocol.
        QString why;
        const auto info = manuals_list::ParseLine(QString::fromLatin1(c.line), why);
        ASSERT_EQ(info.has_value(), c.entry) << c.line;
        EXPECT_EQ(!why.isEmpty(), c.refused) << c.line;
        if (!info) continue;
        EXPECT_EQ(info->VersionCode.dwVersion, c.version) << c.line;
        EXPECT_EQ(info->FileSize, c.size) << c.line;
        // The local name is what follows the last slash, otherwise unchanged: the blank before the
        // semicolon stays in "o.pdf " and the quotes stay around "a;b.pdf".
        EXPECT_EQ(manuals_list::LocalFileName(info->ManualPath), QString::fromLatin1(c.local)) << c.line;
    }
}

// One program run against the local server: settings and data folders of its own, message boxes
// and modal windows recorded, the central object's protocol in memory.
class OnlineTest : public ::testing::Test {
protected:
    // GoogleTest calls SetUp only after the whole fixture is constructed, dialog members included,
    // which would be too late for widgets that need a QApplication.
    OnlineTest() { guitest::EnsureApplication(); }  // before the dialogs of the derived fixtures
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // These come before the first use of ProgramSettings() in the test. QStandardPaths also
        // takes its data and desktop folders from these variables, and the folder tests below rely
        // on that.
        setenv("XDG_CONFIG_HOME", qPrintable(home.filePath(QStringLiteral("config"))), 1);
        setenv("XDG_DATA_HOME", qPrintable(home.filePath(QStringLiteral("data"))), 1);
        certificate = MakeTestCertificate(home);
        server = std::make_unique<TTestHttpsServer>(certificate);
        ProgramSettings().setValue(QStringLiteral("WebServerURL"), server->BaseUrl());
        // The certificate the server presents is itself named as trusted, so the connection passes
        // verification without switching it off. One test removes this setting to see the
        // connection fail.
        ProgramSettings().setValue(QStringLiteral("TrustedCertificates"), certificate.certFile);
        obj.SetProtocol(&protocol);
        // Each message box is answered with true at once and its text is kept, so no test waits
        // for a click.
        SetMessageBoxSink([this](TMsgKind, const QString& text) {
            messages << text;
            return true;
        });
        // Stands in for running a modal dialog. onModal acts as the user while the dialog would be
        // open, and the result is then Rejected, so a save dialog that comes through here counts
        // as cancelled. A dialog opened from within onModal enters this sink again.
        SetModalSink([this](QDialog& dialog) {
            ++modalRuns;
            if (onModal) onModal(dialog);
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override {
        // Both sinks capture this fixture, so they must be gone before it is destroyed, or a later
        // message box would call into a dead object.
        SetMessageBoxSink(nullptr);
        SetModalSink(nullptr);
    }
    // Searches all texts collected since the last clear, so a test that runs several cases has to
    // clear messages between them.
    bool Said(const QString& text) const {
        for (const QString& m : messages)
            if (m.contains(text)) return true;
        return false;
    }
    // Compares from the start of a protocol line, so the leading blanks in the expected texts
    // count.
    bool Logged(const QString& start) const {
        for (const QString& line : protocol.Lines())
            if (line.startsWith(start)) return true;
        return false;
    }

    // Clicks Stop in the progress window after `ms`; sinceStop runs from the click on.
    void ClickStopAfter(int ms) {
        // The timer fires only while the download under way processes events. If the download ends
        // first, the click comes too late or not at all, so the reply must be slow enough to still
        // be running after `ms`.
        QTimer::singleShot(ms, &ProgressPanel(), [this] {
            EXPECT_TRUE(ProgressPanel().isVisible());
            sinceStop.start();
            ProgressPanel().StopButton->click();
        });
    }

    // Declared first and therefore destroyed last of these members, so the folder with the
    // certificate outlives the server that uses it.
    QTemporaryDir home;
    // Stays invalid until the Stop click really happens, which lets a test tell a missing click
    // from a fast one.
    QElapsedTimer sinceStop;
    TTestCertificate certificate;
    std::unique_ptr<TTestHttpsServer> server;
    TOrvex2_MainObj obj;
    TStringList protocol;
    QStringList messages;
    int modalRuns = 0;
    std::function<void(QDialog&)> onModal;
};

class UpdateTest : public OnlineTest {
protected:
    void SetUp() override {
        // The base part must come first: it creates the server and writes the settings that the
        // dialog works with.
        OnlineTest::SetUp();
        dialog.SetOrvex2(&obj);
    }
    // The path and query under which the server files its reply. It must match the dialog's
    // request to the letter, the program's own version included, or the server does not know the
    // address.
    QString Target() const {
        return QStringLiteral("swurq.php?pn=Beamdesk&sn=xxxxxxx&over=") + GUIVersionText;
    }
    // The server's answer for these lines, enciphered as the program expects it.
    void Answer(const QString& lines) {
        QString key = dialog.RequestAddress();
        key.replace(0, 8, QStringLiteral("http://"));
        server->Set(Target(), {200, keystream::Encipher(lines.toLatin1(), key.toLatin1())});
    }
    // A newer version is offered, with its information page and its archive.
    void Offer(const QString& link, const TTestReply& archive) {
        // The answer has three lines: the version, the archive's link and the address of the
        // information page. The archive itself is filed on the local server even when `link`
        // points elsewhere, so a refused link is refused for its address and not for a missing
        // file.
        Answer(QStringLiteral("1.2.64.900\r\n%1\r\n%2info.txt\r\n").arg(link, server->BaseUrl()));
        server->Set(QStringLiteral("info.txt"), {200, "Version 1.2.64.900\nfaster"});
        server->Set(QStringLiteral("dl/Beamdesk.zip"), archive);
    }
    QString Archive() const { return home.filePath(QStringLiteral("Beamdesk.zip")); }
    void CheckAndDownload() {
        // Runs inside the update check, at the point where it shows its dialog. The page text is
        // read there, and the download starts while the dialog would be open, as it does for a
        // user.
        onModal = [this](QDialog&) {
            infoShown = dialog.edtVersInfo->toPlainText();
            // The inner RunOnline reports a failed download by itself, so the error does not
            // travel up through the check that is still running around it. Passing the path skips
            // the save dialog.
            online::RunOnline(QStringLiteral("failed"), [this] { dialog.btnDownLoadClick(Archive()); });
        };
        online::RunOnline(QStringLiteral("failed"), [this] { dialog.CheckforUpdates(); });
    }

    // A member of the derived fixture, so it is built after the base constructor has made the
    // application and destroyed before the server and the central object.
    TFrmUpdate dialog;
    QString infoShown;
};

TEST_F(UpdateTest, NewerVersionIsOfferedAndDownloaded) {
    // A ZIP archive starts with the letters PK. The 4 bytes of the signature and 10000 more make
    // the 10004 bytes expected in the protocol below.
    const QByteArray zip = "PK\x03\x04" + QByteArray(10000, 'z');
    Offer(server->BaseUrl() + QStringLiteral("dl/Beamdesk.zip"), {200, zip});
    CheckAndDownload();
    EXPECT_EQ(infoShown, QStringLiteral("Version 1.2.64.900\nfaster"));
    EXPECT_EQ(Slurp(Archive()), zip);
    EXPECT_TRUE(Said(QStringLiteral("Download successfully completed!"))) << messages.join('|').toStdString();
    EXPECT_FALSE(Said(QStringLiteral("Error checking online")));
    // The archive is asked for with HEAD as well, which yields its headers without its body.
    EXPECT_TRUE(server->Requests().contains(QStringLiteral("HEAD dl/Beamdesk.zip")));
    EXPECT_TRUE(Logged(QStringLiteral("  SWU-ReQuest = \"") + server->BaseUrl() + QStringLiteral("swurq.php?")));
    EXPECT_TRUE(Logged(QStringLiteral("  download length = 10004 bytes")));
    EXPECT_TRUE(dialog.btnDownLoad->isEnabled());
}

TEST_F(UpdateTest, AnswersThatOfferNothing) {
    struct {
        const char* name;
        QByteArray rawAnswer;  // sent as it stands when set, else the lines enciphered
        QString lines;
        const char* message;
        bool answerLogged;
    } const cases[] = {
        {"same version", {}, QStringLiteral("1.2.99.853\r\nhttps://x/y.zip\r\n"), "No updates available.", false},
        {"error", "Error", {}, "Error checking online for updates!", false},
        {"html", "x<html><body>oops</body></html>", {}, "Error checking online for updates!", false},
        {"not hex", "ZZ12", {}, "Error checking online for updates!", true},
        {"version too large", {}, QStringLiteral("1.300.0.0\r\n"), "Error checking online for updates!", true},
    };
    for (const auto& c : cases) {
        // Said and Logged search everything gathered so far, so a text left from the previous case
        // would satisfy this one.
        messages.clear();
        protocol.Clear();
        if (c.rawAnswer.isEmpty())
            Answer(c.lines);
        else
            server->Set(Target(), {200, c.rawAnswer});
        online::RunOnline(QStringLiteral("failed"), [this] { dialog.CheckforUpdates(); });
        EXPECT_TRUE(Said(QString::fromLatin1(c.message))) << c.name << ": " << messages.join('|').toStdString();
        EXPECT_EQ(Logged(QStringLiteral("  - Answer was")), c.answerLogged) << c.name;
    }
    // None of the answers may open the update dialog, counted over all the cases together.
    EXPECT_EQ(modalRuns, 0);
}

TEST_F(UpdateTest, DownloadsThatFailLeaveNoFile) {
    // 2 + 98 bytes make the received length of 100 that the first case expects in its message,
    // against the 120 announced.
    const QByteArray zip = "PK" + QByteArray(98, 'z');
    struct {
        const char* name;
        TTestReply archive;
        const char* message;
    } const cases[] = {
        {"length differs", {200, zip, true, 120}, "File is probably corrupted: \n  Expected length = 120 \n  Received length = 100"},
        {"no length", {200, zip, false}, "Illegal answer: No ZIP-file. \n  Aborted! \n "},
        {"not a zip", {200, QByteArray(100, 'x')}, "Illegal answer: No ZIP-file."},
        {"empty", {200, QByteArray()}, "File length is zero."},
        {"closes early", {200, zip + QByteArray(100000, 'y'), true, -1, true}, ""},
        {"not found", {404, "gone"}, ""},
    };
    for (const auto& c : cases) {
        messages.clear();
        // Each case starts without the file, so that one left by an earlier case cannot be
        // mistaken for its result.
        QFile::remove(Archive());
        Offer(server->BaseUrl() + QStringLiteral("dl/Beamdesk.zip"), c.archive);
        CheckAndDownload();
        // Cases without a text of their own fail in the client, whose wording is not pinned here;
        // it is enough that some message appears.
        if (*c.message) EXPECT_TRUE(Said(QString::fromLatin1(c.message))) << c.name << ": " << messages.join('|').toStdString();
        else EXPECT_FALSE(messages.isEmpty()) << c.name;  // the client's error text
        EXPECT_FALSE(Said(QStringLiteral("successfully"))) << c.name;
        EXPECT_FALSE(QFile::exists(Archive())) << c.name;
        // The star also finds a partly written file that carries a suffix behind the archive's
        // name.
        EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("Beamdesk.zip*")}, QDir::Files).isEmpty()) << c.name;
        EXPECT_TRUE(dialog.btnDownLoad->isEnabled()) << c.name;
    }
}

TEST_F(UpdateTest, LinksOffTheServerAreRefused) {
    // The first link names another host, the second the right host with another scheme. Either
    // difference is enough to refuse the link.
    for (const QString& link : {QStringLiteral("https://downloads.example.invalid/Beamdesk.zip"),
                                QStringLiteral("ftp://127.0.0.1/Beamdesk.zip")}) {
        messages.clear();
        // The server keeps its requests over both rounds, so the count is taken before each one
        // and compared as a difference.
        const int before = int(server->Requests().size());
        Offer(link, {200, "PK" + QByteArray(100, 'z')});
        CheckAndDownload();
        EXPECT_TRUE(Said(QStringLiteral("Illegal Download Link"))) << link.toStdString();
        EXPECT_TRUE(Said(QStringLiteral("Error checking online for updates!"))) << link.toStdString();
        EXPECT_FALSE(QFile::exists(Archive()));
        EXPECT_EQ(server->Requests().size(), before + 2);  // the answer and the info page only
    }
}

TEST_F(UpdateTest, ServerWithAnUntrustedCertificateIsAnError) {
    ProgramSettings().remove(QStringLiteral("TrustedCertificates"));
    Answer(QStringLiteral("1.2.64.900\r\n"));
    online::RunOnline(QStringLiteral("failed"), [this] { dialog.CheckforUpdates(); });
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("SSL"), Qt::CaseInsensitive)) << messages[0].toStdString();
    // The TLS handshake fails before any HTTP request is sent, so the server has nothing to
    // record.
    EXPECT_TRUE(server->Requests().isEmpty());
}

TEST_F(UpdateTest, ArchiveAboveOneMegabyteIsStreamedToTheFile) {
    // 2 << 20 is 2097152, so with the four signature bytes the archive is well above one megabyte.
    // The comparison of the whole content would show a block lost, doubled or out of order.
    const QByteArray zip = "PK\x03\x04" + QByteArray(2 << 20, 'z');
    Offer(server->BaseUrl() + QStringLiteral("dl/Beamdesk.zip"), {200, zip});
    CheckAndDownload();
    EXPECT_EQ(Slurp(Archive()), zip);
    EXPECT_TRUE(Said(QStringLiteral("Download successfully completed!"))) << messages.join('|').toStdString();
}

// A server that answers too slowly is cut at the whole request's deadline, however busy it
// keeps the connection, with a text that says what happened.
TEST_F(UpdateTest, SlowServersAreCutAtTheDeadline) {
    ProgramSettings().setValue(QStringLiteral("TextAnswerSeconds"), 1);
    // The silent server shows the limit for getting any answer, the dripping one the limit for the
    // whole of it. Its pieces come 200 ms apart, so a timeout that restarted with every piece
    // would not end it after 1 s. The two texts keep the cases apart.
    struct {
        const char* name;
        TTestReply reply;
        const char* message;
    } const cases[] = {
        {"silent", {200, "00", true, -1, false, 0, true}, "The update check failed: the server did not answer within 1 s"},
        {"dripping", {200, QByteArray(100, '0'), true, -1, false, 200},
         "The update check failed: the server did not send its whole answer within 1 s"},
    };
    for (const auto& c : cases) {
        messages.clear();
        server->Set(Target(), c.reply);
        QElapsedTimer clock;
        clock.start();
        online::RunOnline(QStringLiteral("The update check failed"), [this] { dialog.CheckforUpdates(); });
        // Leaves two seconds above the deadline for a slow machine, yet fails if the deadline is
        // not kept.
        EXPECT_LT(clock.elapsed(), 3000) << c.name;
        EXPECT_EQ(messages, QStringList{QString::fromLatin1(c.message)}) << c.name;
    }
}

TEST_F(UpdateTest, SlowDownloadIsCutAtItsDeadlineAndKeepsTheOldFile) {
    ProgramSettings().setValue(QStringLiteral("DownloadSeconds"), 1);
    // The earlier archive must survive a failed download, so new data may reach this name only
    // once it is complete.
    Write(Archive(), "old archive");
    Offer(server->BaseUrl() + QStringLiteral("dl/Beamdesk.zip"), {200, "PK" + QByteArray(100, 'z'), true, -1, false, 100});
    CheckAndDownload();
    EXPECT_TRUE(Said(QStringLiteral("the server did not send its whole answer within 1 s"))) << messages.join('|').toStdString();
    EXPECT_EQ(Slurp(Archive()), "old archive");
    // The star in front and the Hidden flag also find a temporary file whose name starts with a
    // dot or another prefix.
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("*Beamdesk.zip*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Beamdesk.zip")});
}

TEST_F(UpdateTest, StopEndsTheDownloadAtOnceAndKeepsTheOldFile) {
    Write(Archive(), "old archive");
    Offer(server->BaseUrl() + QStringLiteral("dl/Beamdesk.zip"), {200, "PK" + QByteArray(2000, 'z'), true, -1, false, 20});
    ClickStopAfter(400);
    CheckAndDownload();
    // Elapsed time of a timer that was not started means nothing, so the click is confirmed first.
    ASSERT_TRUE(sinceStop.isValid());
    // The clock has run from the click until CheckAndDownload returned, so this covers the whole
    // way out of the download.
    EXPECT_LT(sinceStop.elapsed(), 500);
    EXPECT_TRUE(Said(QStringLiteral(" Aborted by user."))) << messages.join('|').toStdString();
    EXPECT_EQ(Slurp(Archive()), "old archive");
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("*Beamdesk.zip*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Beamdesk.zip")});
}

TEST_F(UpdateTest, EndlessHeadersAreCutAtTheirBound) {
    // The last flag makes the server send headers without end, so the answer's body is not reached
    // and only a bound on the headers can stop it.
    server->Set(Target(), {200, "", true, -1, false, 0, false, true});
    online::RunOnline(QStringLiteral("The update check failed"), [this] { dialog.CheckforUpdates(); });
    EXPECT_EQ(messages, QStringList{QStringLiteral("The update check failed: the server's answer has more than 64 KB "
                                                   "of headers")});
    // The server can hand over more than the 64 KB the client accepts, since the socket buffers on
    // both sides take data before the connection closes. The bound is therefore loose: 4 << 20 is
    // 4 MB.
    EXPECT_LT(server->EndlessHeaderBytes(), 4 << 20);
}

// The progress window of a download stands above the modal dialog that started it and takes
// input (its Stop button) while the dialogs below wait.
TEST(ProgressPanel, ShowsAboveTheModalDialog) {
    // This test has no fixture, so it makes the application itself before the first widget.
    guitest::EnsureApplication();
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    // Without an active modal dialog there would be nothing for the panel to attach to, and the
    // checks below would prove nothing.
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    TProgressPanel& panel = ProgressPanel();
    panel.InitProgress(QStringLiteral("Downloading"), 0, 100, true);
    panel.StartProgress();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.parentWidget(), &modal);
    EXPECT_EQ(QApplication::activeModalWidget(), &panel);
    panel.StopProgress();
    panel.hide();
    // Qt deletes children together with their parent. The panel is shared by all downloads, so it
    // must let go of this dialog, which ends with the test, when it is hidden.
    EXPECT_EQ(panel.parentWidget(), nullptr);  // not taken along when the dialog goes
}

// An address that is not https is refused before anything is sent, with a text that names it.
TEST_F(UpdateTest, PlainHttpServerAddressIsRefused) {
    QString plain = server->BaseUrl();
    plain.replace(0, 8, QStringLiteral("http://"));
    ProgramSettings().setValue(QStringLiteral("WebServerURL"), plain);
    online::RunOnline(QStringLiteral("The update check failed"), [this] { dialog.CheckforUpdates(); });
    TFrmGetManuals manuals;
    online::RunOnline(QStringLiteral("Reading the manuals list failed"), [&] { manuals.ShowManualsList(); });
    // One message for each of the two features, in the order they were run; the checks below
    // depend on that order.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The update check failed: \"") + plain)) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Reading the manuals list failed: \"") + plain));
    for (const QString& m : messages) EXPECT_TRUE(m.contains(QStringLiteral("is not an https address")));
    EXPECT_TRUE(server->Requests().isEmpty());
}

class ManualsTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        // Hands over the central object after the base SetUp has given it a protocol, so that
        // Logged can see what the dialog writes.
        dialog.SetOrvex2(&obj);
    }
    // The document paths in the list are relative to dl_manuals/, the folder of the list itself:
    // "docs/a.pdf" is requested as "dl_manuals/docs/a.pdf".
    void List(const QByteArray& text) {
        server->Set(QStringLiteral("dl_manuals/Beamdesk_ManualVersions.txt"), {200, text});
    }
    // Usable only after ShowManualsList has set ManualsDir. With an empty folder name QDir means
    // the current directory, so tests that write through this check ManualsDir first.
    QString Local(const char* name) const { return QDir(dialog.ManualsDir).filePath(QString::fromLatin1(name)); }
    // Row 0 is the heading and gets no mark; the manuals start at row 1 and end in [x] or [ ]
    // according to their tick.
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < dialog.ChkLbxManuals->count(); ++i) {
            const QListWidgetItem* row = dialog.ChkLbxManuals->item(i);
            rows << row->text() + (i == 0 ? QString() : row->checkState() == Qt::Checked ? QStringLiteral(" [x]")
                                                                                            : QStringLiteral(" [ ]"));
        }
        return rows;
    }
    // The settings are kept under the manual's name from the first field of the list, not under
    // its file name. The result is empty if nothing is stored.
    QString Version(const char* name) const {
        return ProgramSettings().value(QStringLiteral("Manuals/%1/VersString").arg(QLatin1String(name))).toString();
    }

    TFrmGetManuals dialog;
};

TEST_F(ManualsTest, NewSameAndNewerVersions) {
    const QByteArray a(2048, 'a'), b(1024, 'b');
    server->Set(QStringLiteral("dl_manuals/docs/a.pdf"), {200, a});
    // The blank in "b x.pdf" is requested as %20, while the local file keeps the blank.
    server->Set(QStringLiteral("dl_manuals/docs/b%20x.pdf"), {200, b});
    // Mixes both kinds of line ends. The line with three fields is skipped, the one that climbs
    // out of docs is refused, and only A and B become rows. Their listed sizes match the bodies,
    // 2048 bytes for 2 KB and 1024 for 1 KB.
    List("* manuals\r\n\r\nA;docs/a.pdf;V1.2.3;2 KB\r\nB;docs/b x.pdf;V1.0.0;1 KB\r\nthree;fields;only\n"
         "Up;docs/../../evil.pdf;V1.0.0;1 KB\n");
    dialog.ShowManualsList();
    EXPECT_EQ(modalRuns, 1);
    // A manual that is not installed shows V0.0.0 as its current version and comes ready ticked.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("    Manual           | Cur.Vers. | Available | Size"),
                                   QStringLiteral(" A                | V0.0.0    | V1.2.3    |     2 KB [x]"),
                                   QStringLiteral(" B                | V0.0.0    | V1.0.0    |     1 KB [x]")}));
    EXPECT_TRUE(Logged(QStringLiteral("  manual line refused")));
    EXPECT_EQ(dialog.btnSelectDeselectAll->text(), QStringLiteral("Deselect &All"));

    dialog.btnGetManualsClick();
    EXPECT_EQ(Slurp(Local("a.pdf")), a);
    EXPECT_EQ(Slurp(Local("b x.pdf")), b);
    EXPECT_FALSE(QFile::exists(QDir(dialog.ManualsDir).filePath(QStringLiteral("../evil.pdf"))));
    EXPECT_EQ(Version("A"), QStringLiteral("V1.2.3"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    // The list is brought up to date after the download without another ShowManualsList: the
    // current version moves up and the tick goes.
    EXPECT_TRUE(Rows()[1].endsWith(QStringLiteral("V1.2.3    | V1.2.3    |     2 KB [ ]")));
    EXPECT_FALSE(dialog.lblAllManualsAreUpToDate->isHidden());
    EXPECT_FALSE(dialog.btnGetManuals->isEnabled());

    // A newer version of A: offered again and replaced.
    const QByteArray a2(2048, 'A');
    server->Set(QStringLiteral("dl_manuals/docs/a.pdf"), {200, a2});
    List("A;docs/a.pdf;V1.2.4;2 KB\r\nB;docs/b x.pdf;V1.0.0;1 KB\r\n");
    dialog.ShowManualsList();
    EXPECT_TRUE(Rows()[1].endsWith(QStringLiteral("[x]")));
    EXPECT_TRUE(Rows()[2].endsWith(QStringLiteral("[ ]")));
    // Only outdated rows count for the caption: B is up to date and unticked, yet the button
    // already offers to deselect.
    EXPECT_EQ(dialog.btnSelectDeselectAll->text(), QStringLiteral("Deselect &All"));
    // The first click unticks A, which leaves nothing to get; the second ticks it again so that
    // the download below has work to do.
    dialog.btnSelectDeselectAllClick();
    EXPECT_FALSE(dialog.btnGetManuals->isEnabled());
    dialog.btnSelectDeselectAllClick();
    dialog.btnGetManualsClick();
    EXPECT_EQ(Slurp(Local("a.pdf")), a2);
    EXPECT_EQ(Version("A"), QStringLiteral("V1.2.4"));

    // A copy deleted by the user counts as outdated.
    QFile::remove(Local("b x.pdf"));
    dialog.ShowManualsList();
    EXPECT_TRUE(Rows()[2].contains(QStringLiteral("| V0.0.0    | V1.0.0    |")));
    EXPECT_TRUE(Rows()[2].endsWith(QStringLiteral("[x]")));
}

TEST_F(ManualsTest, TheHeaderRowReadsInEveryStyle) {
    for (const char* file : {"/VMDark.vsf", "/VMStyle.vsf"})
        ASSERT_GE(StyleManager::LoadFromFile(QStringLiteral(STYLES_DIR) + QLatin1String(file)), 0) << file;
    List("A;docs/a.pdf;V1.2.3;2 KB\r\n");
    for (const QString& style : StyleManager::StyleNames()) {
        ASSERT_TRUE(StyleManager::TrySetStyle(style));
        // Builds the list again under the new style, so that the heading's colours are those of
        // this style.
        dialog.ShowManualsList();
        const QListWidgetItem* header = dialog.ChkLbxManuals->item(0);
        ASSERT_NE(header, nullptr);
        // 4.5 is the least contrast WCAG asks of normal text at level AA.
        EXPECT_GE(ContrastRatio(header->foreground().color(), header->background().color()), 4.5) << style.toStdString();
    }
    // The style belongs to the whole program, so it is put back for the tests that follow.
    StyleManager::TrySetStyle(QStringLiteral("Windows"));
    StyleManager::Reset();
}

TEST_F(ManualsTest, FailedDownloadsKeepTheOldCopy) {
    const QByteArray old(1024, 'o');
    // Establishes the folder; the list is not there yet, which the client's error box reports.
    online::RunOnline(QStringLiteral("failed"), [this] { dialog.ShowManualsList(); });
    ASSERT_FALSE(dialog.ManualsDir.isEmpty());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(modalRuns, 0);
    // The web page arrives with status 200, so only its content gives it away. It has a message of
    // its own, while the other two end as an error on creating the file.
    struct {
        const char* name;
        TTestReply reply;
        const char* message;
    } const cases[] = {
        {"html page", {200, "<!DOCTYPE HTML><html>no such manual</html>"}, "Download of \"docs/a.pdf\" not successful!"},
        {"not found", {404, "gone"}, "Error on creating manual file"},
        {"closes early", {200, QByteArray(200000, 'n'), true, -1, true}, "Error on creating manual file"},
    };
    for (const auto& c : cases) {
        messages.clear();
        // Each case starts with version 1.0.0 installed, as a file and in the settings. The text
        // and the code must agree: V1.0.0 packs to 0x01000000, below the offered 1.1.0.
        Write(Local("a.pdf"), old);
        ProgramSettings().setValue(QStringLiteral("Manuals/A/VersString"), QStringLiteral("V1.0.0"));
        ProgramSettings().setValue(QStringLiteral("Manuals/A/VersCode"), 0x01000000u);
        server->Set(QStringLiteral("dl_manuals/docs/a.pdf"), c.reply);
        List("A;docs/a.pdf;V1.1.0;1 KB\r\n");
        dialog.ShowManualsList();
        // The row must be ticked, or the click below would fetch nothing and the old copy would
        // survive for the wrong reason.
        ASSERT_TRUE(Rows().value(1).endsWith(QStringLiteral("[x]"))) << c.name;
        dialog.btnGetManualsClick();
        EXPECT_TRUE(Said(QString::fromLatin1(c.message))) << c.name << ": " << messages.join('|').toStdString();
        EXPECT_EQ(Slurp(Local("a.pdf")), old) << c.name;
        EXPECT_EQ(Version("A"), QStringLiteral("V1.0.0")) << c.name;
        // The old copy is the only file left, so no partly received one remains beside it.
        EXPECT_EQ(QDir(dialog.ManualsDir).entryList(QDir::Files), QStringList{QStringLiteral("a.pdf")}) << c.name;
    }
}

// A link planted under a manual's name is replaced by the manual; the file it points to stays.
TEST_F(ManualsTest, PlantedLinkIsReplacedNotFollowed) {
    const QByteArray a(1024, 'a');
    online::RunOnline(QStringLiteral("failed"), [this] { dialog.ShowManualsList(); });  // makes the folder
    ASSERT_FALSE(dialog.ManualsDir.isEmpty());
    const QString outside = home.filePath(QStringLiteral("outside.txt"));
    Write(outside, "keep me");
    // Opening this name for writing would follow the link and overwrite the outside file. Putting
    // a finished file in its place by renaming replaces the link itself.
    ASSERT_TRUE(QFile::link(outside, Local("a.pdf")));
    server->Set(QStringLiteral("dl_manuals/docs/a.pdf"), {200, a});
    List("A;docs/a.pdf;V1.1.0;1 KB\r\n");
    dialog.ShowManualsList();
    dialog.btnGetManualsClick();
    EXPECT_EQ(Slurp(outside), "keep me");
    EXPECT_FALSE(QFileInfo(Local("a.pdf")).isSymLink());
    EXPECT_EQ(Slurp(Local("a.pdf")), a);
    EXPECT_EQ(QDir(dialog.ManualsDir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.pdf")});
}

// Stop in the progress window ends the manual's download at once, keeps its old copy and
// leaves the manuals after it alone.
TEST_F(ManualsTest, StopEndsTheDownloadsAndKeepsTheOldCopy) {
    online::RunOnline(QStringLiteral("failed"), [this] { dialog.ShowManualsList(); });  // makes the folder
    ASSERT_FALSE(dialog.ManualsDir.isEmpty());
    Write(Local("a.pdf"), "old a");
    // The order in the list matters: the slow manual comes first and is stopped, so a request for
    // b.pdf would mean that the loop went on.
    server->Set(QStringLiteral("dl_manuals/docs/a.pdf"), {200, QByteArray(2000, 'a'), true, -1, false, 20});
    server->Set(QStringLiteral("dl_manuals/docs/b.pdf"), {200, QByteArray(1024, 'b')});
    List("Stopped;docs/a.pdf;V1.1.0;2 KB\r\nAfter;docs/b.pdf;V1.0.0;1 KB\r\n");
    dialog.ShowManualsList();
    ASSERT_TRUE(Rows().value(1).endsWith(QStringLiteral("[x]")));
    // Drops the error about the list that was not there yet, since the check below expects one
    // message and no other.
    messages.clear();
    ClickStopAfter(400);
    dialog.btnGetManualsClick();
    ASSERT_TRUE(sinceStop.isValid());
    EXPECT_LT(sinceStop.elapsed(), 500);
    EXPECT_EQ(messages, QStringList{QStringLiteral(" Aborted by user.")});
    EXPECT_EQ(Slurp(Local("a.pdf")), "old a");
    EXPECT_EQ(QDir(dialog.ManualsDir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.pdf")});
    EXPECT_FALSE(server->Requests().contains(QStringLiteral("GET dl_manuals/docs/b.pdf")));
}

TEST_F(ManualsTest, ListThatIsAWebPageIsRefused) {
    // The mixed case checks that a web page is recognised however its tags are written.
    List("<!doctype html><HTML>maintenance</HTML>");
    dialog.ShowManualsList();
    EXPECT_TRUE(Said(QStringLiteral("Error checking online for manuals!")));
    EXPECT_EQ(modalRuns, 0);
    EXPECT_TRUE(Logged(QStringLiteral("<BOF>")));
}

// The save dialog starts in the user's desktop folder and proposes the archive's own name;
// cancelling it downloads nothing.
TEST_F(UpdateTest, TheSaveDialogProposesTheDesktopAndTheArchivesName) {
    // Not the usual folder name, so a path put together with a fixed "Desktop" would fail here. On
    // Linux QStandardPaths reads the desktop's place from user-dirs.dirs in the configuration
    // folder.
    const QString desktop = home.filePath(QStringLiteral("Schreibtisch"));
    ASSERT_TRUE(QDir().mkpath(desktop));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config"))));
    Write(home.filePath(QStringLiteral("config/user-dirs.dirs")),
          QStringLiteral("XDG_DESKTOP_DIR=\"%1\"\n").arg(desktop).toUtf8());
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), desktop);
    Offer(server->BaseUrl() + QStringLiteral("dl/Beamdesk.zip"), {200, "PK" + QByteArray(100, 'z')});
    QString folder, name;
    // Called twice, the second time from within the first: the update dialog opens, its download
    // button without a path opens the save dialog, and that one comes back through the same sink.
    // Its Rejected is the cancel.
    onModal = [&](QDialog& shown) {
        if (&shown == &dialog) {
            online::RunOnline(QStringLiteral("failed"), [this] { dialog.btnDownLoadClick(); });
        } else if (auto* save = qobject_cast<QFileDialog*>(&shown)) {
            folder = save->directory().absolutePath();
            name = QFileInfo(save->selectedFiles().value(0)).fileName();
        }
    };
    online::RunOnline(QStringLiteral("failed"), [this] { dialog.CheckforUpdates(); });
    EXPECT_EQ(modalRuns, 2);
    EXPECT_EQ(folder, desktop);
    EXPECT_EQ(name, QStringLiteral("Beamdesk.zip"));
    EXPECT_TRUE(Said(QStringLiteral(" Aborted by user."))) << messages.join('|').toStdString();
    EXPECT_TRUE(Logged(QStringLiteral("  download failed : ")));
    // Cancelling comes before any contact with the server about the archive.
    EXPECT_FALSE(server->Requests().contains(QStringLiteral("HEAD dl/Beamdesk.zip")));
    EXPECT_TRUE(dialog.btnDownLoad->isEnabled());
}

}  // namespace

// What the desktop was asked to open.
class TOpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name as a string, so it must stay a slot that takes one
    // QUrl.
    void open(const QUrl& url) { urls << url; }
};

namespace {

TEST_F(ManualsTest, OpenFolderShowsTheManualsFolder) {
    List("A;docs/a.pdf;V1.0.0;1 KB\r\n");
    dialog.ShowManualsList();
    ASSERT_FALSE(dialog.ManualsDir.isEmpty());
    EXPECT_EQ(dialog.edtCurrentManualsFolder->text(), dialog.ManualsDir);
    TOpenedUrls opened;
    // Takes over the opening of file addresses, so no file manager starts. It is unset again
    // before `opened` goes out of scope, because Qt would otherwise keep calling a destroyed
    // receiver.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    dialog.btnOpenManualsFolder->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(dialog.ManualsDir)});
}

// The user's ticks decide what Get fetches: with the last outdated row unticked there is
// nothing to get, and Select All offers to tick them again.
TEST_F(ManualsTest, UntickingEveryOutdatedRowLeavesNothingToGet) {
    List("A;docs/a.pdf;V1.0.0;1 KB\r\nB;docs/b.pdf;V1.0.0;1 KB\r\n");
    dialog.ShowManualsList();
    ASSERT_TRUE(dialog.btnGetManuals->isEnabled());
    // One ticked row is enough to keep Get enabled, while one unticked outdated row is enough to
    // turn the caption to Select All.
    dialog.ChkLbxManuals->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(dialog.btnGetManuals->isEnabled());
    EXPECT_EQ(dialog.btnSelectDeselectAll->text(), QStringLiteral("Select &All"));
    dialog.ChkLbxManuals->item(2)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(dialog.btnGetManuals->isEnabled());
    // Calls the handler directly, past the disabled button, to show that it fetches nothing by
    // itself either.
    dialog.btnGetManualsClick();
    EXPECT_TRUE(QDir(dialog.ManualsDir).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(server->Requests().filter(QStringLiteral("docs/")).isEmpty()) << server->Requests().join('|').toStdString();
}

// A folder that cannot be made or written is named; the dialog still shows, without a list.
TEST_F(ManualsTest, AFolderThatCannotBeMadeOrWrittenIsNamed) {
    List("A;docs/a.pdf;V1.0.0;1 KB\r\n");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = data + QStringLiteral("/Beamdesk/Manuals");
    ASSERT_TRUE(QDir().mkpath(data));
    // A plain file at this place makes it impossible to create the folder Manuals below it.
    Write(data + QStringLiteral("/Beamdesk"), "a file where the folder belongs");
    dialog.ShowManualsList();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Cannot create \"%1\"!").arg(folder)});
    EXPECT_EQ(modalRuns, 1);
    EXPECT_TRUE(server->Requests().isEmpty());
    EXPECT_TRUE(dialog.ManualsDir.isEmpty());

    ASSERT_TRUE(QFile::remove(data + QStringLiteral("/Beamdesk")));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Readable and enterable but not writable, so the folder is found and only the test for
    // writing fails.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    messages.clear();
    {
        testsupport::FileModesApply modes;  // also as root
        dialog.ShowManualsList();
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(messages, QStringList{QStringLiteral("No writing permission to the manuals folder!")});
    EXPECT_EQ(modalRuns, 2);
    EXPECT_TRUE(server->Requests().isEmpty());
    // A folder that was turned down must not be remembered as the manuals folder.
    EXPECT_FALSE(ProgramSettings().contains(QStringLiteral("Manuals/DirName")));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// A manual much larger than the list says is kept, but not counted as the new version.
TEST_F(ManualsTest, AManualOfAnotherSizeIsKeptAndNamed) {
    // 4096 bytes are 4 KB against the 1 KB in the list, hence the 3 KB in the message.
    const QByteArray body(4096, 'a');
    server->Set(QStringLiteral("dl_manuals/docs/a.pdf"), {200, body});
    List("A;docs/a.pdf;V1.2.3;1 KB\r\n");
    dialog.ShowManualsList();
    dialog.btnGetManualsClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Download of \"docs/a.pdf\" successful,\nbut file size differs by 3 "
                                                   "KB!\nPlease check the manual file...")});
    EXPECT_EQ(Slurp(Local("a.pdf")), body);
    // The stored version stays at zero, so the manual remains outdated and ticked for another try
    // even though the file was kept.
    EXPECT_EQ(Version("A"), QStringLiteral("V0.0.0"));
    EXPECT_TRUE(Rows().value(1).endsWith(QStringLiteral("[x]")));
}

// About's two online buttons hand the central object over; the manuals window gets its size
// limits and its size.
TEST_F(OnlineTest, AboutsButtonsRunTheUpdateCheckAndTheManualsWindow) {
    TFrmAbout about(nullptr);
    about.SetOrvex2(&obj);
    server->Set(QStringLiteral("dl_manuals/Beamdesk_ManualVersions.txt"), {200, "A;docs/a.pdf;V1.0.0;1 KB\r\n"});
    QSize least, most, size;
    // The sizes are read at the moment the window would be shown, after About has set them.
    onModal = [&](QDialog& shown) {
        least = shown.minimumSize();
        most = shown.maximumSize();
        size = shown.size();
    };
    about.btnGetLatestManuals->click();
    EXPECT_EQ(modalRuns, 1);
    EXPECT_EQ(least, QSize(375, 335));
    EXPECT_EQ(most, QSize(545, 445));
    EXPECT_EQ(size, QSize(475, 375));
    // The heading and one manual. About uses the shared window from ManualsDialog(), not one owned
    // by this test.
    EXPECT_EQ(ManualsDialog().ChkLbxManuals->count(), 2);
    EXPECT_TRUE(Logged(QStringLiteral("Reading Manuals List:")));

    about.btnCheckForUpdates->click();
    EXPECT_TRUE(Logged(QStringLiteral("  SWU-ReQuest = \"") + server->BaseUrl()));
    EXPECT_EQ(messages.size(), 1);  // the server knows no update query: the client's error
}

}  // namespace

#include "online_test.moc"
