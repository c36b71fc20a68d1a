// The whole program on a desktop's screen: the room the log and the frames are laid out for.
#include <gtest/gtest.h>

#include "core/frm_orvex2.h"
#include "gui_test_support.h"
#include "binding/orvex2_import_unit.h"
#include "whole_program.h"

#include <QApplication>
#include <QSplitter>

namespace W = Orvex2_ImportUnit;

namespace {

[[maybe_unused]] const bool kDesktopScreen = (guitest::UseScreenSize(1600, 1000), true);

using guitest::WholeProgram;

// The internal library widens the log panel at the splitter, lets the window grow in height
// and moves About 89 pixels further from Select Device to make room for the internal tools.
TEST_F(WholeProgram, TheInternalLibraryWidensTheLogAndMovesAbout) {
    bed->add(full);
    struct Case {
        QString libraryDir;
        int aboutGap;
    };
    QList<int> aboutAt;
    for (const Case& c : {Case{QStringLiteral(INTLIB_DOUBLE_DIR), 6 + 89}, Case{QStringLiteral(GUI_REAL_LIBRARY_DIR), 6}}) {
        const bool internal = c.aboutGap > 6;
        program.reset();
        ASSERT_TRUE(Start({"-vm_internal", "-debug"}, c.libraryDir)) << boxes.size();
        ASSERT_EQ(W::bInternalLibrary, internal);
        ASSERT_FALSE(form().Orvex2->OrvexFrames.isEmpty());
        QApplication::processEvents();
        // Select Device is hidden where the library runs on Wine; About moves all the same.
        if (form().btnSelectDevice->isVisible()) {
            const QRect select = form().btnSelectDevice->geometry();
            EXPECT_EQ(form().btnAbout->x() - (select.x() + select.width()), c.aboutGap) << internal;
        }
        aboutAt << form().btnAbout->x();
        // The protocol starts with its head: an empty line, then the rule.
        EXPECT_TRUE(form().memoOut->toPlainText().startsWith(QStringLiteral("\n    =====")))
            << form().memoOut->toPlainText().left(200).toStdString();
        if (internal) {
            EXPECT_EQ(form().pnlLeft->width(), 434);
            EXPECT_EQ(form().maximumHeight(), QWIDGETSIZE_MAX);
            EXPECT_TRUE(form().splt->handle(1)->isEnabled());
        } else {
            EXPECT_EQ(form().maximumHeight(), form().minimumHeight());
            EXPECT_FALSE(form().splt->handle(1)->isEnabled());
        }
    }
    EXPECT_EQ(aboutAt.value(0) - aboutAt.value(1), 89);
}

}  // namespace
