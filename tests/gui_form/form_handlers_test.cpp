// The main form without a device, offscreen: the style files, the start-up boxes that come
// before a device is opened, the log's tools, Store Preset, the preset comment's typing rules
// and the splash window's minimum time.
#include <gtest/gtest.h>

#include "core/frm_about.h"
#include "core/frm_orvex2.h"
#include "gui_test_support.h"
#include "core/message_boxes.h"
#include "core/modal_dialogs.h"
#include "binding/orvex2_import_unit.h"
#include "core/preset_comment_dialog.h"
#include "special_files.h"
#include "core/splash_screen.h"
#include "core/style_manager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <vector>

namespace W = Orvex2_ImportUnit;

namespace {

// One message box the code under test asked for. The sink in Form stores these in the order they
// were raised, so a test can check their number, kind and exact wording.
struct Box {
    TMsgKind kind;
    QString text;
};

// Message boxes go to a sink instead of the screen: it records each one in boxes and returns
// answer, so no test waits for a click. The sink, the active style and the import unit outlive a
// single test, so TearDown puts all three back; a test that changes another such global, like the
// modal sink or the debug output, has to undo that itself.
class Form : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        SetMessageBoxSink([this](TMsgKind kind, const QString& text) {
            boxes.push_back({kind, text});
            return answer;
        });
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed; otherwise a later box would write into a dead object.
        SetMessageBoxSink(nullptr);
        StyleManager::Reset();
        W::FinalizeImportUnit();
    }
    std::vector<Box> boxes;
    // The reply the sink gives to each box. It stays false throughout these tests; the int of the
    // same name in the Store Preset test is a local one that hides it.
    bool answer = false;
};

// Creates or overwrites the file; it is flushed and closed when f goes out of scope. A failed
// ASSERT_TRUE leaves only this helper, so the calling test is marked as failed but runs on.
void WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// The one good style from which nearly all the cases are made by a single edit. Those edits search
// for literal pieces of this text, such as "}}" for the end of the palette and of the whole
// object, so a change in its spelling or spacing has to be made in the cases too.
const QByteArray kValidStyle =
    R"({"name": "Dark", "base": "Fusion", "palette": {"Window": "#102030", "WindowText": "#eeeeee",
        "Base": "#000000", "Text": "#ffffff", "Button": "#202020", "ButtonText": "#ffffff",
        "Highlight": "#3060a0", "HighlightedText": "#ffffff"}})";

// Works on a copy, so kValidStyle stays as it is. A piece that is not found leaves the text
// unchanged and therefore valid: a case that expects a refusal would then fail, but one that
// expects success would pass without testing its edit.
QByteArray Replaced(const char* from, const char* to) {
    QByteArray text = kValidStyle;
    return text.replace(from, to);
}

struct StyleCase {
    const char* what;
    QByteArray text;
    bool valid;
};

class StyleFile : public Form, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(StyleFile, IsCheckedBeforeItIsUsed) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("style.vsf"));
    WriteText(path, GetParam().text);
    QString reason;
    // The reason is asked for only to make a failure readable; this test does not compare its
    // wording.
    EXPECT_EQ(StyleManager::ReadStyleFile(path, &reason).has_value(), GetParam().valid)
        << GetParam().what << ": " << reason.toStdString();
    // The yes-or-no check has to agree with the full reader on the same file, or a style could be
    // called valid and then not load.
    EXPECT_EQ(StyleManager::IsValidStyle(path), GetParam().valid);
}

// Opening a pipe for reading can wait for a writer that never comes, and a device may deliver
// bytes without end. The refusal therefore has to come from the kind of file and not from its
// content, which is why the reason is checked as well as the failure.
TEST_F(Form, AStyleFileThatIsAPipeOrADeviceIsRefusedAtOnce) {
    QTemporaryDir dir;
    const testsupport::SpecialFiles special(dir.path().toStdString(), "pipe.vsf", "zero.vsf");
    special.EachEndsAtOnce([](const std::string& path) {
        QString reason;
        EXPECT_FALSE(StyleManager::ReadStyleFile(QString::fromStdString(path), &reason));
        EXPECT_TRUE(reason.contains(QStringLiteral("not a regular file"))) << reason.toStdString();
    });
}

// Each refused case breaks one rule, so a wrong result points to that rule. "navy" is a colour
// name Qt knows, yet only the # form is accepted; "#10203g" has the form but g is no hex digit.
// "Windows" is already the platform's entry in the style list. The last case adds 71680 blanks,
// which JSON allows after the object, so only the size can refuse it. The tests are named by index
// because the descriptions contain blanks and punctuation, which GoogleTest does not allow in
// names.
INSTANTIATE_TEST_SUITE_P(
    Styles, StyleFile,
    ::testing::Values(
        StyleCase{"valid", kValidStyle, true},
        StyleCase{"with disabled colours",
                  Replaced("}}", R"(}, "disabled": {"Text": "#808080"}})"), true},
        StyleCase{"no JSON", "Dark", false}, StyleCase{"a list", "[1, 2]", false},
        StyleCase{"no name", Replaced(R"("name": "Dark")", R"("nom": "Dark")"), false},
        StyleCase{"the platform's name", Replaced(R"("Dark")", R"("Windows")"), false},
        StyleCase{"a long name", Replaced(R"("Dark")", R"("DarkDarkDarkDarkDarkDarkDarkDarkDark")"), false},
        StyleCase{"unknown base", Replaced("Fusion", "Motif95"), false},
        StyleCase{"a colour missing", Replaced(R"("Window": "#102030",)", ""), false},
        StyleCase{"a colour by name", Replaced("#102030", "navy"), false},
        StyleCase{"a colour no colour", Replaced("#102030", "#10203g"), false},
        StyleCase{"disabled colours no object", Replaced("}}", R"(}, "disabled": 3})"), false},
        StyleCase{"too large", kValidStyle + QByteArray(70 * 1024, ' '), false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Form, TheShippedStylesAreValidAndNamedDarkAndBright) {
    EXPECT_EQ(StyleManager::ReadStyleFile(QStringLiteral(STYLES_DIR "/VMDark.vsf"))->name, QStringLiteral("Dark"));
    // File name and style name differ here: VMStyle.vsf holds the style called "Bright", and the
    // other tests look for it under that name.
    EXPECT_EQ(StyleManager::ReadStyleFile(QStringLiteral(STYLES_DIR "/VMStyle.vsf"))->name, QStringLiteral("Bright"));
}

TEST_F(Form, BothStyleFilesMakeTheDarkStyleActive) {
    QTemporaryDir dir;
    QFile::copy(QStringLiteral(STYLES_DIR "/VMDark.vsf"), dir.filePath(QStringLiteral("VMDark.vsf")));
    QFile::copy(QStringLiteral(STYLES_DIR "/VMStyle.vsf"), dir.filePath(QStringLiteral("VMStyle.vsf")));
    const auto styles = StyleManager::LoadProgramStyles(dir.path());
    // The indices below are positions in this list. The platform's look is always entry 0, so with
    // both files Dark is 1 and Bright is 2.
    EXPECT_EQ(StyleManager::StyleNames(), QStringList({"Windows", "Dark", "Bright"}));
    EXPECT_EQ(styles.WindowsStyleIdx, 0);
    EXPECT_EQ(styles.DarkThemeIndex, 1);
    EXPECT_EQ(styles.BrightThemeIndex, 2);
    EXPECT_EQ(styles.StyleIdx, 1);
    EXPECT_EQ(styles.ssh, 2);
    EXPECT_EQ(StyleManager::ActiveStyleName(), QStringLiteral("Dark"));
    // The window colour of the shipped dark style, read from the application's palette, shows that
    // the style was really applied and not just noted as active. Switching to "Windows" further
    // down must take this colour away again.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x2b, 0x2d, 0x30));
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(StyleManager::TrySetStyle(QStringLiteral("Windows")));
    EXPECT_NE(QApplication::palette().color(QPalette::Window), QColor(0x2b, 0x2d, 0x30));
    EXPECT_FALSE(StyleManager::TrySetStyle(QStringLiteral("Blue")));
}

// One bad file must not cost the user the other one. Dark drops out of the list, its index becomes
// -1, and Bright moves up from 2 to 1, so the indices depend on what was loaded and must not be
// taken as fixed.
TEST_F(Form, AnInvalidStyleFileIsNamedInAWarningAndTheOtherOneStays) {
    QTemporaryDir dir;
    WriteText(dir.filePath(QStringLiteral("VMDark.vsf")), "not a style");
    QFile::copy(QStringLiteral(STYLES_DIR "/VMStyle.vsf"), dir.filePath(QStringLiteral("VMStyle.vsf")));
    const auto styles = StyleManager::LoadProgramStyles(dir.path());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, TMsgKind::Warning);
    EXPECT_EQ(boxes[0].text, QStringLiteral("The style \"VMDark.vsf\" is not valid!"));
    EXPECT_EQ(StyleManager::StyleNames(), QStringList({"Windows", "Bright"}));
    EXPECT_EQ(styles.DarkThemeIndex, -1);
    EXPECT_EQ(styles.BrightThemeIndex, 1);
    EXPECT_EQ(styles.StyleIdx, 0);  // no dark style: the first of the list
    EXPECT_EQ(StyleManager::ActiveStyleName(), QStringLiteral("Windows"));
}

TEST_F(Form, WithoutStyleFilesTheProgramLooksAsThePlatform) {
    QTemporaryDir dir;
    const auto styles = StyleManager::LoadProgramStyles(dir.path());
    EXPECT_EQ(StyleManager::StyleNames(), QStringList({"Windows"}));
    EXPECT_EQ(styles.ssh, -1);
    EXPECT_EQ(styles.StyleIdx, 0);
    EXPECT_EQ(StyleManager::ActiveStyleName(), QStringLiteral("Windows"));
}

// The style switch is read before the library verdict; the test programs have the style files
// beside them as the program has.
TEST_F(Form, TheStyleSwitchChoosesTheStyleAndTheLogoAndTheSupportTextFollow) {
    struct Case {
        const char* param;
        const char* style;
    };
    // The switch may start with - or /, separate its value with = or :, and be written in either
    // case. An unknown style such as "blue" ends in the platform's look, not in Dark, although
    // Dark is what the program takes without a switch when its file is there.
    for (const Case& c : {Case{"-style=bright", "Bright"}, Case{"/STYLE:Dark", "Dark"}, Case{"-style=blue", "Windows"}}) {
        // With no library at this path FormCreate returns false, yet the style must already be set
        // by then. The error box it raises goes to the fixture's sink.
        guitest::Bind(QStringLiteral("/nonexistent"));
        TFrmOrvex2 form;
        EXPECT_FALSE(form.FormCreate({QString::fromLatin1(c.param)}));
        EXPECT_EQ(StyleManager::ActiveStyleName(), QLatin1String(c.style)) << c.param;
        // The index kept in the main object has to name the same style as the manager; value()
        // gives an empty string for an index outside the list, so a wrong index fails here instead
        // of crashing.
        EXPECT_EQ(StyleManager::StyleNames().value(form.Orvex2->StyleIdx), QLatin1String(c.style)) << c.param;
        EXPECT_TRUE(TFrmAbout::CallingSoftware(*form.Orvex2, {"Beamdesk", c.param})
                        .contains(QStringLiteral("Style:          \"") + QLatin1String(c.style) + QStringLiteral("\"\r\n")));
        TFrmAbout about(nullptr);
        about.ShowLogoOfStyle(*form.Orvex2);
        // The dialog is never shown, so isVisible() would be false for all three logos.
        // isVisibleTo() asks whether a logo would show if the dialog did.
        EXPECT_EQ(about.VM_Logo_dark->isVisibleTo(&about), QLatin1String(c.style) == QLatin1String("Dark")) << c.param;
        EXPECT_EQ(about.VM_Logo_bright->isVisibleTo(&about), QLatin1String(c.style) == QLatin1String("Bright"));
        EXPECT_EQ(about.VM_Logo_winstyle->isVisibleTo(&about), QLatin1String(c.style) == QLatin1String("Windows"));
    }
}

// The main form's About shows the dialog with the style's logo, at its least size or more.
TEST_F(Form, AboutShowsTheDialogWithTheLogoOfTheStyle) {
    guitest::Bind(QStringLiteral("/nonexistent"));
    TFrmOrvex2 form;
    EXPECT_FALSE(form.FormCreate({QStringLiteral("-style=bright")}));
    int shown = 0;
    // The sink is called in place of running the dialog, and its result is taken as the dialog's.
    // It returns int on every path because a lambda's return type is deduced and all returns must
    // agree.
    SetModalSink([&](QDialog& dialog) {
        ++shown;
        auto* about = dynamic_cast<TFrmAbout*>(&dialog);
        EXPECT_NE(about, nullptr);
        // EXPECT_NE only records the failure, so the null pointer has to be caught here. An ASSERT
        // is no choice, as it returns without a value and this lambda returns an int.
        if (!about) return int(QDialog::Rejected);
        EXPECT_TRUE(about->VM_Logo_bright->isVisibleTo(about));
        EXPECT_FALSE(about->VM_Logo_dark->isVisibleTo(about));
        EXPECT_FALSE(about->VM_Logo_winstyle->isVisibleTo(about));
        EXPECT_EQ(about->minimumSize(), QSize(665, 260));
        EXPECT_GE(about->width(), 665);
        EXPECT_GE(about->height(), 260);
        return int(QDialog::Rejected);
    });
    form.btnAbout->click();
    // The sink refers to locals of this test and must be removed before they go. The click is
    // handled before click() returns, so shown is final by now.
    SetModalSink(nullptr);
    EXPECT_EQ(shown, 1);
}

TEST_F(Form, LongStartParametersAreCutToTheRoomTheLibraryGivesTheCallingSoftware) {
    TOrvex2_MainObj obj;
    // This gives 3008 characters, about twice the limit tested below, so the text has to be cut.
    const QString serial = QStringLiteral("-serial=") + QString(3000, QLatin1Char('7'));
    const QString text = TFrmAbout::CallingSoftware(obj, {"Beamdesk", "-debug", serial});
    const qsizetype lines = text.count(QStringLiteral("\r\n"));
    // Each line end is charged four characters beyond its own two, and one more is kept free. With
    // five lines, for example, the text may have at most 1520 - 20 - 1 = 1499 characters.
    EXPECT_LE(text.size() + 4 * lines + 1, 1520);
    EXPECT_TRUE(text.contains(QStringLiteral("Startparams:    -debug -serial=7777")));
    // The cut is taken out of the parameters, not off the end of the text, so the closing line end
    // survives.
    EXPECT_TRUE(text.endsWith(QStringLiteral("7\r\n")));
    // A short one stays whole.
    EXPECT_TRUE(TFrmAbout::CallingSoftware(obj, {"Beamdesk", "-debug", "-verbose"})
                    .endsWith(QStringLiteral("Startparams:    -debug -verbose\r\n")));
}

TEST_F(Form, AnUnusableLibraryEndsTheStartWithItsReason) {
    for (const char* param : {"-debug", "-VM_Internal"}) {
        // Both rounds use the same fixture, so the box of the first must go before the count of
        // one is checked in the second.
        boxes.clear();
        guitest::Bind(QStringLiteral("/nonexistent"), {QString::fromLatin1(param)});
        // A precondition: if a library did load, the checks below would say nothing about the
        // error path.
        ASSERT_FALSE(W::bLibraryOK);
        TFrmOrvex2 form;
        EXPECT_FALSE(form.FormCreate({QString::fromLatin1(param)}));
        // The expected text differs only in the word "Internal", which the second switch adds. The
        // same text must reach the user twice, in the box and in the log, so that it can still be
        // read and copied after the box is closed.
        const QString text = QStringLiteral("Orvex2") +
                             (QLatin1String(param) == QLatin1String("-VM_Internal") ? QStringLiteral(" Internal ")
                                                                                    : QStringLiteral(" ")) +
                             QStringLiteral("Library Loading Error!\n\n") + W::strLibErrorReason;
        ASSERT_EQ(boxes.size(), 1u) << param;
        EXPECT_EQ(boxes[0].kind, TMsgKind::Error);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_TRUE(form.memoOut->toPlainText().contains(text));
    }
}

TEST_F(Form, CopyLogCopiesTheWholeLogAndKeepsTheSelection) {
    TFrmOrvex2 form;
    form.memoOut->setPlainText(QStringLiteral("alpha\nbeta\ngamma"));
    QTextCursor c = form.memoOut->textCursor();
    // "alpha" and its line break take positions 0 to 5, so 6 to 10 selects exactly "beta". Copying
    // the whole log by selecting it would lose this selection unless it is put back.
    c.setPosition(6);
    c.setPosition(10, QTextCursor::KeepAnchor);
    form.memoOut->setTextCursor(c);
    form.btnCopyLogClick();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("alpha\nbeta\ngamma"));
    EXPECT_EQ(form.memoOut->textCursor().selectedText(), QStringLiteral("beta"));
    EXPECT_EQ(form.memoOut->toPlainText(), QStringLiteral("alpha\nbeta\ngamma"));
}

TEST_F(Form, CtrlAloneWithCOrAIsTheLogsAndCtrlShiftCIsNot) {
    TFrmOrvex2 form;
    form.memoOut->setPlainText(QStringLiteral("one two"));
    // A known clipboard text makes it visible that the refused key wrote nothing.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    const auto key = [](int k, Qt::KeyboardModifiers m) { return QKeyEvent(QEvent::KeyPress, k, m); };
    // The handler returns true when it has dealt with the key itself and false when the key is not
    // its own. The order of the keys counts: Ctrl+A selects the whole log, which Ctrl+C then
    // copies.
    EXPECT_FALSE(form.memoOutKeyDown(key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier)));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(form.memoOutKeyDown(key(Qt::Key_A, Qt::ControlModifier)));
    EXPECT_EQ(form.memoOut->textCursor().selectedText(), QStringLiteral("one two"));
    EXPECT_TRUE(form.memoOutKeyDown(key(Qt::Key_C, Qt::ControlModifier)));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one two"));
    EXPECT_FALSE(form.memoOutKeyDown(key(Qt::Key_B, Qt::ControlModifier)));
}

TEST_F(Form, StorePresetKeepsTheFirst64CharactersOfTheTrimmedComment) {
    TFrmOrvex2 form;
    // FormCreate is not called here, so the main object is tied to its form by hand before a
    // preset is stored.
    form.Orvex2->SetMainForm(&form);
    const QString seventy = QString(64, QLatin1Char('a')) + QStringLiteral("bcdefg");
    // The blanks must go before the text is cut. Cutting first would keep two blanks and 62
    // letters, leaving only 62 characters after the trim instead of 64.
    form.btnStoreAsPSClick(1, QStringLiteral("  ") + seventy + QStringLiteral("  "));
    EXPECT_EQ(form.memoPS1->toPlainText(), seventy.left(64));
    // Only blanks: the central object stores the date and time instead.
    form.btnStoreAsPSClick(2, QStringLiteral("     "));
    // The time itself is not known in advance, so only the length of 19 characters is compared.
    EXPECT_EQ(form.MemoPS2->toPlainText().size(), QStringLiteral("yyyy/MM/dd-hh:mm:ss").size());
}

// Store Preset asks for the comment first: the dialog starts empty each time, OK stores the
// trimmed text, Cancel stores nothing. Each main form has a dialog of its own.
TEST_F(Form, StorePresetAsksForTheCommentAndCancelStoresNothing) {
    QString typed;
    int answer = QDialog::Accepted;
    QStringList shownWith;
    // typed and answer are captured by reference, so changing them between clicks decides what the
    // next dialog gets and how it ends. What the dialog shows is noted before the new text goes
    // in.
    SetModalSink([&](QDialog& dialog) {
        auto* comment = dynamic_cast<TFrmInquireComment*>(&dialog);
        if (!comment) return int(QDialog::Rejected);
        shownWith << comment->memoPS->toPlainText();
        comment->memoPS->setPlainText(typed);
        return answer;
    });
    for (int run = 0; run < 2; ++run) {
        TFrmOrvex2 form;
        form.Orvex2->SetMainForm(&form);
        typed = QStringLiteral("  first comment  ");
        form.btnStoreAsPS1->click();
        EXPECT_EQ(form.memoPS1->toPlainText(), QStringLiteral("first comment"));
        answer = QDialog::Rejected;
        typed = QStringLiteral("not stored");
        form.btnStoreAsPS2->click();
        // Cancel on a preset that already has a comment must leave that comment alone, not just
        // keep an empty one empty.
        form.btnStoreAsPS1->click();
        EXPECT_EQ(form.MemoPS2->toPlainText(), QString());
        EXPECT_EQ(form.memoPS1->toPlainText(), QStringLiteral("first comment"));
        // The second round starts with a dialog that is accepted again.
        answer = QDialog::Accepted;
    }
    SetModalSink(nullptr);
    // Three clicks in each of two rounds make six dialogs, and each must have started empty, also
    // the one for the second form.
    EXPECT_EQ(shownWith, QStringList(6, QString()));  // the last comment never shows again
}

// Add Marker writes the chosen symbol's line after an empty line, with the time when "Time"
// is checked.
TEST_F(Form, AddMarkerWritesTheChosenSymbolWithOrWithoutTheTime) {
    guitest::Bind(QStringLiteral("/nonexistent"));
    TFrmOrvex2 form;
    EXPECT_FALSE(form.FormCreate({}));  // the log is set up before the library verdict
    ASSERT_TRUE(form.chkAddMarkerTime->isChecked());
    // The failed start has written its error to the log; it is cleared so that the line numbers
    // below count only the markers.
    form.Orvex2->Protocol()->Clear();
    form.MarkerSymbols->button(4)->click();  // "*  "
    // The marker's time is taken somewhere inside the click, so it is checked against a moment
    // before and a moment after it.
    const QTime before = QTime::currentTime();
    form.btnAddMarker->click();
    const QTime after = QTime::currentTime();
    QStringList lines = form.memoOut->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << form.memoOut->toPlainText().toStdString();
    EXPECT_EQ(lines[0], QString());
    // Four blanks and 33 symbols come first, so the time field starts at column 37. It is 12 wide,
    // blanks included, and four more symbols follow it.
    const QString stamp = lines[1].mid(37, 12);
    EXPECT_EQ(lines[1], QStringLiteral("    ") + QString(33, '*') + stamp + QStringLiteral("****"));
    const QTime at = QTime::fromString(stamp.trimmed(), QStringLiteral("hh:mm:ss"));
    EXPECT_TRUE(at.isValid()) << stamp.toStdString();
    // The stamp has whole seconds only. Without cutting the milliseconds off the lower bound, a
    // click at 10:00:05.300 would be stamped 10:00:05 and seem to come too early.
    EXPECT_GE(at, QTime(before.hour(), before.minute(), before.second()));
    EXPECT_LE(at, after);

    // This click unchecks the box, which is why its checked state was asserted at the start.
    form.chkAddMarkerTime->click();
    form.MarkerSymbols->button(5)->click();  // "#  "
    form.btnAddMarker->click();
    lines = form.memoOut->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[2], QString());
    // The 49 symbols fill the same width as 33 + 12 + 4 with the time, so both kinds of marker
    // line up.
    EXPECT_EQ(lines[3], QStringLiteral("    ") + QString(49, '#'));
}

TEST_F(Form, ClosingTheWindowWritesTheCloseQueryLineAndIsAllowed) {
    QStringList debugLines;
    // The output is set before the form exists, so the exact comparison below also shows that
    // creating and showing the form write no debug line.
    W::SetDebugOutput([&](const QString& line) { debugLines << line; });
    TFrmOrvex2 form;
    form.show();
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(debugLines, QStringList{QStringLiteral("CloseQuery")});
    W::SetDebugOutput(nullptr);
}

// Typed keys go through the dialog as the user's keyboard would send them.
void Press(TFrmInquireComment& dialog, int key, const QString& text = QString()) {
    // The event is handled before sendEvent returns, so the dialog's state can be checked on the
    // next line of a test.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(dialog.memoPS, &press);
}
// Kept apart from Press because the dialog acts on both: a press can be refused and turn OK off,
// and the release checks the length again.
void Release(TFrmInquireComment& dialog, int key) {
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(dialog.memoPS, &release);
}
void Type(TFrmInquireComment& dialog, int key, const QString& text = QString()) {
    Press(dialog, key, text);
    Release(dialog, key);
}

TEST_F(Form, ThePresetCommentTakes64CharactersEnterUpTo62AndAPasteIsCheckedAfterTheKey) {
    TFrmInquireComment dialog(nullptr);
    dialog.memoPS->setPlainText(QString(64, QLatin1Char('x')));
    // setPlainText leaves the cursor at the start, where Backspace would have nothing to delete.
    dialog.memoPS->moveCursor(QTextCursor::End);
    Press(dialog, Qt::Key_Y, QStringLiteral("y"));
    EXPECT_EQ(dialog.memoPS->toPlainText(), QString(64, QLatin1Char('x')));
    EXPECT_FALSE(dialog.OKBtn->isEnabled());  // refused with a beep
    Release(dialog, Qt::Key_Y);
    EXPECT_TRUE(dialog.OKBtn->isEnabled());  // 64 characters may be stored
    Type(dialog, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(dialog.memoPS->toPlainText(), QString(63, QLatin1Char('x')));
    // At 63 characters Enter is refused although a letter still fits, as the next Type shows; a
    // line break is only taken up to 62.
    Press(dialog, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(dialog.memoPS->toPlainText(), QString(63, QLatin1Char('x')));
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    Release(dialog, Qt::Key_Return);
    Type(dialog, Qt::Key_Y, QStringLiteral("y"));
    EXPECT_EQ(dialog.memoPS->toPlainText(), QString(63, QLatin1Char('x')) + QStringLiteral("y"));
    // A paste can make it longer: OK stays off until it is short enough again.
    dialog.memoPS->insertPlainText(QStringLiteral("pasted"));
    // The paste makes 64 + 6 = 70 characters without any key event, so the length is checked only
    // when some key is released. Control adds no text of its own. Five Backspaces then leave 65,
    // still too long, and the sixth reaches 64 and turns OK on.
    Type(dialog, Qt::Key_Control);
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    for (int k = 0; k < 5; ++k) Type(dialog, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    Type(dialog, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
}

TEST_F(Form, TheSplashStaysTwoSecondsAndNamesTheScanOrTheRestart) {
    W::FinalizeImportUnit();
    TSplashForm scanning(false);
    EXPECT_EQ(scanning.MainText(), QStringLiteral("Scanning Velmora Laser Driver Device..."));
    EXPECT_EQ(TSplashForm(true).MainText(), QStringLiteral("Starting Velmora Laser Driver Device..."));
    EXPECT_TRUE(scanning.VersionText().startsWith(QStringLiteral("GUI: ")));
    EXPECT_EQ(scanning.size(), QSize(605, 281));
    const QPoint offCentre = scanning.geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    // Sizes are whole pixels, so the centres of an odd and an even width cannot coincide exactly;
    // two pixels in all are allowed for that.
    EXPECT_LE(offCentre.manhattanLength(), 2);
    QElapsedTimer clock;
    clock.start();
    scanning.show();
    scanning.CloseAfterMinimum();
    // CloseAfterMinimum comes directly after show and must itself wait out the rest of the two
    // seconds before it hides the window. The bound leaves 100 ms for timer inaccuracy.
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_FALSE(scanning.isVisible());
}

// A closed splash gives back its picture and window; shown again for a change of device, it
// looks as it did the first time.
TEST_F(Form, TheSplashShownAgainLooksAsItDidTheFirstTime) {
    W::FinalizeImportUnit();
    TSplashForm splash(false);
    splash.show();
    QApplication::processEvents();
    const QImage first = splash.grab().toImage();
    const QColor corner = first.pixelColor(2, 2);
    // Without this check two equally empty windows would also pass the comparison at the end.
    EXPECT_GT(corner.blue(), corner.red());  // the night-blue picture, not the bare window
    splash.CloseAfterMinimum();
    splash.show();
    QApplication::processEvents();
    EXPECT_TRUE(splash.isVisible());
    // Compares the images pixel by pixel, so a picture that was released on closing and not loaded
    // again fails here.
    EXPECT_EQ(splash.grab().toImage(), first);
}

}  // namespace
