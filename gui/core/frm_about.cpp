/*
 * Shows the program and library versions with a support text produced by the library, and lets the
 * user save that text or check a support file received from someone else. ShowAbout hands the main
 * object to a reused dialog and then shows it; the show event runs FormShow, which fills the
 * labels and the memo. The memo is shared state: saving takes its text from there, and a checked
 * file replaces its contents, after which saving stays disabled until FormShow runs again. The
 * update and manuals buttons pass the same main object on to their own dialogs.
 */
#include "frm_about.h"

#include "command_line.h"
#include "frm_get_manuals.h"
#include "frm_update.h"
#include "message_boxes.h"
#include "modal_dialogs.h"
#include "online_client.h"
#include "orvex2_main_obj.h"
#include "orvex2_settings.h"
#include "binding/orvex2_wrappers.h"
#include "safe_files.h"
#include "style_manager.h"
#include "support_check.h"
#include "version_text.h"
#include "wait_cursor.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace W = Orvex2_ImportUnit;

namespace {

// A support file is one text of at most the library's big buffer; anything larger is not one.
constexpr qint64 kMaxSupportFile = 4 * static_cast<qint64>(W::BigTextBufferSize);

// The library formats the calling-software text, each line with a prefix of 4 characters and
// its line end, in a work buffer of 1520 bytes; a longer text would leave the support text empty.
constexpr qsizetype kCallingSoftwareRoom = 1520;
// Charged once per line when CallingSoftware works out how much text still fits.
constexpr qsizetype kLinePrefix = 4;

QLabel* Label(const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Paints the logo into a transparent pixmap, so the dialog's background shows through whatever the
// style. The returned label belongs to the parent.
QLabel* Logo(const char* name, const QColor& text, const QColor& accent, QWidget* parent) {
    QPixmap picture(160, 48);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f(QStringLiteral("Arial"), 20, QFont::Bold);
    p.setFont(f);
    p.setPen(text);
    p.drawText(QRect(0, 0, 160, 38), Qt::AlignCenter, QStringLiteral("VELMORA"));
    p.fillRect(QRect(20, 40, 120, 3), accent);
    // The painter must let go of the pixmap before the label takes it over.
    p.end();
    auto* l = Label(QString(), name, parent);
    l->setPixmap(picture);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Replaces any existing content. A failed open and a short write both give false, so callers need
// just one error path.
bool WriteFile(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace

TFrmAbout::TFrmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmAbout"));
    resize(688, 229);
    // The minimum height wins over the 229 requested above, so the dialog starts 260 high.
    setMinimumSize(665, 260);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* logos = new QVBoxLayout;
    // The maker's logo drawn for each style: light on the dark one, dark blue on the bright one.
    VM_Logo_dark = Logo("VM_Logo_dark", QColor(0xe6, 0xe6, 0xe6), QColor(0x6c, 0xb4, 0xff), this);
    VM_Logo_bright = Logo("VM_Logo_bright", QColor(0x1b, 0x27, 0x33), QColor(0x1f, 0x5f, 0xa8), this);
    VM_Logo_winstyle = Logo("VM_Logo_winstyle", QColor(Qt::black), QColor(0x80, 0x80, 0x80), this);
    // All three logos share one place and start hidden; ShowLogoOfStyle later reveals the one that
    // suits the current style.
    for (QLabel* logo : {VM_Logo_dark, VM_Logo_bright, VM_Logo_winstyle}) {
        logo->hide();
        logos->addWidget(logo);
    }
    top->addLayout(logos);
    auto* labels = new QGridLayout;
    lblAboutTitle = Label(QString(), "lblAboutTitle", this);
    QFont big = lblAboutTitle->font();
    big.setPointSize(14);
    lblAboutTitle->setFont(big);
    lblAboutTitle->setAlignment(Qt::AlignCenter);
    labels->addWidget(lblAboutTitle, 0, 0, 1, 2);
    lblVersTitle = Label(QStringLiteral("GUI - Version :"), "lblVersTitle", this);
    lblVers = Label(QString(), "lblVers", this);
    lblAppearanceTitel = Label(QStringLiteral("Appearance :"), "lblAppearanceTitel", this);
    lblAppearance = Label(QString(), "lblAppearance", this);
    lblDLLVersTitel = Label(QStringLiteral("DLL- Version :"), "lblDLLVersTitel", this);
    lblDLLVers = Label(QString(), "lblDLLVers", this);
    lblDLLNameTitel = Label(QStringLiteral("DLL Name :"), "lblDLLNameTitel", this);
    lblDLLName = Label(QString(), "lblDLLName", this);
    // Row 0 belongs to the title, which spans both columns. The increment sits in the second call,
    // so a caption and its value land in the same row.
    int row = 1;
    for (auto [title, value] : {std::pair{lblVersTitle, lblVers}, std::pair{lblAppearanceTitel, lblAppearance},
                                std::pair{lblDLLVersTitel, lblDLLVers}, std::pair{lblDLLNameTitel, lblDLLName}}) {
        labels->addWidget(title, row, 0);
        labels->addWidget(value, row++, 1);
    }
    top->addLayout(labels, 1);
    layout->addLayout(top);
    lblSupportRequestChecker = Label(QStringLiteral("Support-Request Checker"), "lblSupportRequestChecker", this);
    layout->addWidget(lblSupportRequestChecker);
    MemoServiceRequest = new QPlainTextEdit(this);
    MemoServiceRequest->setObjectName(QStringLiteral("MemoServiceRequest"));
    MemoServiceRequest->setReadOnly(true);
    MemoServiceRequest->setFont(QFont(QStringLiteral("Courier New")));
    MemoServiceRequest->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(MemoServiceRequest, 1);
    auto* buttons = new QHBoxLayout;
    btnCopyToFile = Button(QStringLiteral("Copy Support &Infos"), "btnCopyToFile", this);
    btnCheckSupportInfosReceived = Button(QStringLiteral("&Load and Check Support Infos as Received from Customer"),
                                          "btnCheckSupportInfosReceived", this);
    btnCheckForUpdates = Button(QStringLiteral("Check for &Updates"), "btnCheckForUpdates", this);
    btnGetLatestManuals = Button(QStringLiteral("Get Latest &Manuals"), "btnGetLatestManuals", this);
    for (QPushButton* b : {btnCopyToFile, btnCheckSupportInfosReceived, btnCheckForUpdates, btnGetLatestManuals})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // The lambdas drop the signal's checked flag, because these two handlers take an optional file
    // name instead.
    connect(btnCopyToFile, &QPushButton::clicked, this, [this] { btnCopyToFileClick(); });
    connect(btnCheckSupportInfosReceived, &QPushButton::clicked, this, [this] { btnCheckSupportInfosReceivedClick(); });
    connect(btnCheckForUpdates, &QPushButton::clicked, this, &TFrmAbout::btnCheckForUpdatesClick);
    connect(btnGetLatestManuals, &QPushButton::clicked, this, &TFrmAbout::btnGetLatestManualsClick);
    // Has to come last, since FormCreate touches the widgets created above.
    FormCreate();
}

void TFrmAbout::FormCreate() {
    for (QWidget* w : std::initializer_list<QWidget*>{lblVersTitle, lblVers, lblAppearanceTitel, lblAppearance,
                                                      lblDLLVersTitel, lblDLLVers, lblDLLNameTitel, lblDLLName,
                                                      btnCheckForUpdates, btnGetLatestManuals, btnCopyToFile})
        w->setVisible(true);
    lblSupportRequestChecker->hide();
    // Checking received files is offered with the internal library alone; the caption for it stays
    // hidden in either case.
    btnCheckSupportInfosReceived->setVisible(W::bInternalLibrary);
    setWindowTitle(QStringLiteral("   About . . ."));
    resize(width(), 260);
    MemoServiceRequest->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TFrmAbout::btnCheckForUpdatesClick() {
    TFrmUpdate& update = UpdateDialog();
    // The dialog needs the main object before the check starts, so this comes ahead of RunOnline.
    update.SetOrvex2(FOrvex2);
    online::RunOnline(QStringLiteral("The update check failed"), [&] { update.CheckforUpdates(); });
}

void TFrmAbout::btnGetLatestManualsClick() {
    TFrmGetManuals& manuals = ManualsDialog();
    manuals.SetOrvex2(FOrvex2);
    manuals.setMinimumSize(375, 335);
    manuals.setMaximumSize(545, 445);
    manuals.resize(475, 375);
    online::RunOnline(QStringLiteral("Reading the manuals list failed"), [&] { manuals.ShowManualsList(); });
}

// A null pointer or an object of another class is ignored and the previous main object stays in
// place, so this cannot be used to clear it.
void TFrmAbout::SetOrvex2(QObject* value) {
    if (auto* obj = qobject_cast<TOrvex2_MainObj*>(value)) FOrvex2 = obj;
}

// Each show event refills the dialog, so the text of a file checked earlier gives way to fresh
// support infos.
void TFrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

QString TFrmAbout::Preamble() {
    return QStringLiteral(
               "For all support enquiries, please copy the information below including the \r\n"
               "cutting marks into a text file  ( - or simply press <Copy Support Infos>). \r\n"
               "Don't forget to attach this file to your support request to: \r\n\r\n   ") +
           QStringLiteral(ORVEX2_SUPPORT_ADDRESS) + QStringLiteral(" \r\n\r\n");
}

// Builds the lines that describe this program for the support text. params[0] is the program path,
// of which just the file name is used; the start parameters begin at index 1 and are joined by
// single spaces. A style index without a name gives an empty style.
QString TFrmAbout::CallingSoftware(const TOrvex2_MainObj& obj, const QStringList& params) {
    QString start;
    for (qsizetype k = 1; k < params.size(); ++k) start += params[k].trimmed() + QLatin1Char(' ');
    start = start.trimmed();
    const QString style = StyleManager::StyleNames().value(obj.StyleIdx);
    QString text = QStringLiteral("GUI:            ") + QFileInfo(params.value(0)).fileName() + QStringLiteral("\r\n") +
                   QStringLiteral("Version:        ") + GUIVersionText + QStringLiteral("\r\n") +
                   QStringLiteral("Appearance:     \"") + obj.Appearance() + QStringLiteral("\"\r\n") +
                   QStringLiteral("Style:          \"") + style.trimmed() + QStringLiteral("\"\r\n");
    if (!start.isEmpty()) {
        // The start parameters are as long as the user makes them: they get the room left.
        const QString head = QStringLiteral("Startparams:    ");
        // Counts the lines already written plus the one about to be added, as each of them gets
        // the library's prefix.
        const qsizetype lines = text.count(QStringLiteral("\r\n")) + 1;
        // With 120 characters in 4 lines so far, the room is 1520 - 1 - 120 - 5 * 4 - 16 - 2 =
        // 1361, where 16 is the head and 2 the closing line end. The finished text then takes 1499
        // characters plus 20 for prefixes, 1519 in all and one below the limit. A new line added
        // above is counted automatically, as both its text and its prefix enter the sum.
        const qsizetype room = kCallingSoftwareRoom - 1 - text.size() - lines * kLinePrefix - head.size() - 2;
        // The clamp matters because left() with a negative count returns the whole string, which
        // would overrun the room instead of dropping the parameters.
        text += head + start.left(std::max<qsizetype>(room, 0)) + QStringLiteral("\r\n");
    }
    return text;
}

// The marker goes into the upper 16 bits and the two options into the lower ones, where they add
// up to 0x1800. Without the internal library no option is set at all.
unsigned TFrmAbout::OptionsWord(bool internal) {
    // Internal: every module's multiplexer path and the uptime counters decoded by the library.
    return internal ? (ORVEX2_SUPPORT_INTERNAL_MARKER << 16) | 0x0800u | 0x1000u : 0u;
}

void TFrmAbout::FormShow() {
    // Undoes the disabling done after a file check, and comes before the early return so that it
    // happens even without a main object.
    btnCopyToFile->setEnabled(true);
    WaitCursor wait;
    if (!FOrvex2) return;
    lblAboutTitle->setText(QStringLiteral("Velmora Generic Laser Driver GUI"));
    lblVers->setText(GUIVersionText);
    lblDLLName->setText(W::bInternalLibrary ? QStringLiteral("Orvex2_intLib.dll") : QStringLiteral("Orvex2_Lib.dll"));
    lblDLLVers->setText(W::strLibVersion);
    lblAppearance->setText(FOrvex2->Appearance());
    // Under Wine the library ends its lines in LF alone and splits the given texts at LF: the
    // texts go in with the same line ends, so that the checked part has one kind throughout.
    bool wine = false;
    W::ORVEX2_LIB_IsRunningOnWine(wine);
    // CallingSoftware has measured its room with two-character line ends, so turning them into LF
    // can only shorten the text and the limit still holds.
    const auto lineEnds = [wine](QString t) { return wine ? t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")) : t; };
    QString text;
    W::ORVEX2_FWR_CreateSupportRequestText(FOrvex2->DevIdx(), lineEnds(Preamble()),
                                           lineEnds(CallingSoftware(*FOrvex2, ProgramArguments())),
                                           OptionsWord(W::bInternalLibrary), text);
    MemoServiceRequest->setPlainText(text);
}

void TFrmAbout::btnCopyToFileClick(const std::optional<QString>& fileName) {
    // The memo holds the text with its lines split; the part is cut from the text itself.
    const QString part = support_check::CutForCustomer(MemoServiceRequest->toPlainText());
    // A name passed in is used exactly as given; the dialog, the default name and the added
    // extension apply just when none is passed.
    QString name;
    if (fileName) {
        name = *fileName;
    } else {
        const QString serial = FOrvex2 ? FOrvex2->OrvexSerNo() : QString();
        name = QFileDialog::getSaveFileName(this, QStringLiteral("Save Support Infos..."),
                                            support_check::SupportFileName(serial, QDateTime::currentDateTime()),
                                            QStringLiteral("All Files (*.*)"));
        // Typing "infos" saves "infos.txt", while "infos.log" keeps its extension. The empty test
        // keeps a cancelled dialog from turning into a file called ".txt".
        if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".txt");
    }
    if (name.isEmpty()) return;
    if (!WriteFile(name, support_check::SupportFileBytes(part)))
        ShowMessageBox(TMsgKind::Error, QStringLiteral("Couldn't write \"") + name + QStringLiteral("\"!"));
}

// Reads and checks a support file, then decides whether to inspect it. A file that passes is
// inspected at once, one judged faulty only if the user agrees, and one that could not be judged
// ends with an error message. Inspection writes an annotated copy and shows it in the memo.
void TFrmAbout::btnCheckSupportInfosReceivedClick(const std::optional<QString>& fileName) {
    const QString name = fileName ? *fileName
                                  : QFileDialog::getOpenFileName(this, QStringLiteral("Select the Support Info File to Check..."),
                                                                 QStringLiteral("."), QStringLiteral("All Files (*.*)"));
    if (name.isEmpty()) return;
    WaitCursor wait;
    // Lets pending repaints through, such as the area the file dialog covered, before the reading
    // and checking block the event loop.
    QApplication::processEvents();
    support_check::TCheck check;
    QByteArray text;
    if (ReadRegularFile(name, kMaxSupportFile, text) != TFileRead::Ok) {
        // Sets the reason alone; faulty and judged keep the initial values of TCheck, and those
        // steer the branches below.
        check.reason = QStringLiteral("Couldn't open support info text!    ");
    } else {
        check = support_check::CheckSupportText(text);
    }
    // Inspection works on the text the check returned, not on the raw bytes of the file.
    const QStringList lines = support_check::SplitLines(check.working);
    const QString head = QStringLiteral("Error on checking a support info file!    \n");
    bool inspect = !check.faulty;
    if (check.faulty && check.judged)
        inspect = ShowMessageBox(TMsgKind::Confirmation,
                                 head + QStringLiteral("\n") + check.reason + QStringLiteral(" \n") +
                                     QStringLiteral("The file could contain damaged or falsified infos.\n") +
                                     QStringLiteral("Do you wish the file to be inspected anyway?"));
    else if (check.faulty)
        ShowMessageBox(TMsgKind::Error, head + QStringLiteral("\n") + check.reason);
    if (inspect) {
        const auto annotated = support_check::Inspect(lines, QDateTime::currentDateTime());
        const QString copy = support_check::CheckedFileName(name, check.faulty);
        // The order of the tests matters: without a result from Inspect nothing is dereferenced or
        // written. A failed write ends in the same message, and the memo then keeps its old text.
        if (!annotated || !WriteFile(copy, support_check::SupportFileBytes(annotated->join(QStringLiteral("\r\n"))))) {
            ShowMessageBox(TMsgKind::Information, QStringLiteral("There was an exception..."));
        } else {
            // The inserted part is spelled out here separately from CheckedFileName, so a change
            // to the naming has to be made in both places.
            ShowMessageBox(TMsgKind::Information,
                           (check.faulty ? QStringLiteral("Potentially falsified support info file given!    \n\n")
                                         : QStringLiteral("Successfully checked the support info file given!    \n\n")) +
                               QStringLiteral("A more interpretable version was created\n") + QStringLiteral("inserting \"") +
                               (check.faulty ? QStringLiteral(".checked_faulty") : QStringLiteral(".checked_OK")) +
                               QStringLiteral("\" between filename and extension.   \n \n") +
                               QStringLiteral("Inspect this version in the Textfield..."));
            MemoServiceRequest->setPlainText(annotated->join(QStringLiteral("\n")));
            // The memo now holds the annotated text rather than this program's own support infos,
            // so it must not be saved as those.
            btnCopyToFile->setEnabled(false);
        }
    }
    QApplication::processEvents();
}

// Exactly one logo ends up visible. Dark is tested first and wins should both theme indexes be
// equal; a style that is neither gets the third logo.
void TFrmAbout::ShowLogoOfStyle(const TOrvex2_MainObj& obj) {
    const bool dark = obj.StyleIdx == obj.DarkThemeIndex;
    const bool bright = !dark && obj.StyleIdx == obj.BrightThemeIndex;
    VM_Logo_dark->setVisible(dark);
    VM_Logo_bright->setVisible(bright);
    VM_Logo_winstyle->setVisible(!dark && !bright);
}

// The dialog is kept between calls and belongs to the main form. The QPointer turns null when that
// form destroys it, and a different form gets a dialog of its own. obj must not be null, as it is
// dereferenced for the logo; it is set before ShowModal because the show event already reads it.
void ShowAbout(QWidget* mainForm, TOrvex2_MainObj* obj) {
    static QPointer<TFrmAbout> dialog;
    if (!dialog || dialog->parent() != mainForm) dialog = new TFrmAbout(mainForm);
    dialog->ShowLogoOfStyle(*obj);
    dialog->SetOrvex2(obj);
    ShowModal(*dialog);
}
