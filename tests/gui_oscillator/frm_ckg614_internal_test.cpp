// The oscillator frame with the internal library's test double on the simulated full device:
// the delay variant's calibration grid and its service buttons, offscreen. The simulator's delay
// oscillator holds a firmware image, a valid descriptor and a table of 3 sets of 10 states
// (set r, state c: 10 r + c - 12). The grid keeps clear of the edits beside it.
#include <gtest/gtest.h>

#include "ckg_frame_fixture.h"
#include "gui_test_support.h"
#include "core/message_boxes.h"
#include "core/modal_dialogs.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace {

// Passing a library folder makes the base fixture load the double with -vm_internal; without the
// internal library the calibration grid would not be there to test.
class CkgFrameWithInternalLibrary : public CkgFramesFixture {
protected:
    CkgFrameWithInternalLibrary() : CkgFramesFixture(INTLIB_DOUBLE_DIR) {}
    void SetUp() override {
        CkgFramesFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // again here before the library's flag is read.
        if (!IsSkipped()) {
            ASSERT_TRUE(Orvex2_ImportUnit::bInternalLibrary);
        }
    }
    // Calls the grid's click handler directly, without a mouse event. The cell index holds the set
    // in its high four bits and the state in its low four: 0x13 is set 1, state 3, whatever number
    // of states is shown.
    void Click(int cell) { ckgx->CalGrid->cpnlCalTab_RowCol_Click(ckgx->CalGrid->CalCells[size_t(cell)]); }
};

TEST_F(CkgFrameWithInternalLibrary, OnlyTheDelayVariantShowsTheCalibrationTable) {
    const TCkgCalGrid& grid = *ckgx->CalGrid;
    // isVisibleTo asks whether the widget would show if the frame did, so the answer does not
    // depend on the frame being on screen.
    for (QWidget* w : std::initializer_list<QWidget*>{grid.lblCalTab, grid.pnlCalTab, grid.pedCalSetsCnt,
                                                      grid.pedCalStatesCnt, grid.pedCalStateVal, grid.pedCalParamVal,
                                                      grid.btnCalibrate, grid.btnSaveCalTable})
        EXPECT_TRUE(w->isVisibleTo(ckgx)) << w->objectName().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{ckg->CalGrid->pnlCalTab, ckg->CalGrid->pedCalSetsCnt,
                                                      ckg->CalGrid->btnCalibrate})
        EXPECT_FALSE(w->isVisibleTo(ckg)) << w->objectName().toStdString();
    ASSERT_TRUE(ckgx->Pages.CalTableValid());
    EXPECT_EQ(ckgx->CalGrid->pedCalSetsCnt->Value(), 3);
    EXPECT_EQ(ckgx->CalGrid->pedCalStatesCnt->Value(), 10);
    // Captions are the signed value's byte in hex: -12 is 256 - 12 = 244, F4. Cell 0x29 is set 2,
    // state 9, so 20 + 9 - 12 = 17, hex 11.
    EXPECT_EQ(ckgx->CalGrid->CalCells[0x00]->Caption(), "F4");  // -12
    EXPECT_EQ(ckgx->CalGrid->CalCells[0x29]->Caption(), "11");  // 17
    EXPECT_TRUE(ckgx->CalGrid->CalCells[0x29]->isVisibleTo(ckgx));
    // The first cells past the table on either side: state 10 of the last set, then state 0 of a
    // fourth set.
    EXPECT_FALSE(ckgx->CalGrid->CalCells[0x2A]->isVisibleTo(ckgx));
    EXPECT_FALSE(ckgx->CalGrid->CalCells[0x30]->isVisibleTo(ckgx));
    EXPECT_EQ(ckgx->CalGrid->SelectedCalCell(), 0);
    EXPECT_EQ(ckgx->CalGrid->pedCalStateVal->Value(), -12);
    EXPECT_EQ(ckgx->CalGrid->pedCalStateVal->ParamUnit(), "= 0xF4");
    // The panel grows by 23 pixels a state and 19 a set, plus 6: 10 states give 236 and 3 sets
    // give 63. The 8 by 5 grid tested further down, 190 by 101, follows the same sum.
    EXPECT_EQ(ckgx->CalGrid->pnlCalTab->size(), QSize(236, 63));
    // A valid descriptor may be deleted; no page needs its CRCs repaired.
    EXPECT_TRUE(ckgx->btnResetHWDescr->isVisibleTo(ckgx));
    EXPECT_FALSE(ckgx->btnRepairCRCs->isVisibleTo(ckgx));
    // The read-out label stands 2 pixels right of the delete button while that button shows, and
    // takes its place once it is hidden.
    EXPECT_EQ(ckgx->lblFWReadOut->x(), ckgx->btnResetHWDescr->x() + ckgx->btnResetHWDescr->width() + 2);
}

// The grid keeps clear of the edits beside it, their arrows included, and the widest prompt
// shows whole.
TEST_F(CkgFrameWithInternalLibrary, TheGridCoversNoneOfTheEditsBesideIt) {
    // With 15 sets of 16 states the last cell is 0xEF, and its prompt has two digits in both
    // numbers.
    Type(ckgx->CalGrid->pedCalSetsCnt, 15);
    Type(ckgx->CalGrid->pedCalStatesCnt, 16);
    Click(0xEF);
    EXPECT_EQ(ckgx->CalGrid->lblValuePrompt->text(), "set 14, state 15: ");
    EXPECT_TRUE(guitest::ShowsInFull(ckgx->CalGrid->lblValuePrompt));
    const TCkgCalGrid& grid = *ckgx->CalGrid;
    // geometry() is relative to the parent widget, so this comparison means something only while
    // the edits and the panel share one parent.
    for (QWidget* w : std::initializer_list<QWidget*>{grid.pedCalSetsCnt, grid.pedCalStatesCnt, grid.pedCalStateVal,
                                                      grid.pedCalParamVal, grid.btnCalibrate, grid.btnSaveCalTable,
                                                      grid.lblValuePrompt})
        EXPECT_FALSE(w->geometry().intersects(grid.pnlCalTab->geometry())) << w->objectName().toStdString();
    // All sixteen states fit the frame's width.
    const QWidget* slot = ckgx->CalGrid->pnlCalTab->parentWidget();
    EXPECT_LE(ckgx->CalGrid->pnlCalTab->x() + ckgx->CalGrid->pnlCalTab->width(), slot->width());
}

// The update's last word, its result, shows whole beside the service buttons.
TEST_F(CkgFrameWithInternalLibrary, TheUpdatesResultShowsWhole) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("CKG614D_PCB0103_FW0206.bit")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(20000, 'x'));
    // Closing flushes the buffered bytes to disk; UpdateFW opens the file by name and would
    // otherwise find it incomplete.
    file.close();
    ASSERT_TRUE(ckgx->Pages.UpdateFW(0, ckgx->SlotNr(), file.fileName()));
    EXPECT_EQ(ckgx->lblFWReadOut->text(), "100.0% (20 KB) written: update succeeded!");
    EXPECT_TRUE(guitest::ShowsInFull(ckgx->lblFWReadOut));
    EXPECT_TRUE(guitest::LiesInside(ckgx->lblFWReadOut, ckgx));
}

// Set and state are limited separately: 0x9A is set 9, state 10, and with 5 sets of 8 states it
// becomes set 4, state 7, cell 0x47.
TEST_F(CkgFrameWithInternalLibrary, FewerCountsMoveTheSelectionIntoTheCellsShown) {
    Type(ckgx->CalGrid->pedCalSetsCnt, 15);
    Type(ckgx->CalGrid->pedCalStatesCnt, 16);
    EXPECT_EQ(ckgx->Pages.SetsCount(), 15);
    EXPECT_EQ(ckgx->Pages.StatesCount(), 16);
    // This cell lies outside the device's own table of 3 by 10, so the counts have to be raised
    // before it is chosen.
    Click(0x9A);
    EXPECT_EQ(ckgx->CalGrid->SelectedCalCell(), 0x9A);
    EXPECT_EQ(ckgx->CalGrid->lblValuePrompt->text(), "set 9, state 10: ");
    Type(ckgx->CalGrid->pedCalSetsCnt, 5);
    Type(ckgx->CalGrid->pedCalStatesCnt, 8);
    EXPECT_EQ(ckgx->CalGrid->SelectedCalCell(), 0x47);
    EXPECT_EQ(ckgx->CalGrid->pnlCalTab->size(), QSize(190, 101));
    EXPECT_TRUE(ckgx->CalGrid->CalCells[0x47]->isVisibleTo(ckgx));
    EXPECT_FALSE(ckgx->CalGrid->CalCells[0x48]->isVisibleTo(ckgx));
    EXPECT_FALSE(ckgx->CalGrid->CalCells[0x50]->isVisibleTo(ckgx));
    EXPECT_EQ(ckgx->CalGrid->CalCells[0x47]->BorderColor(), 0x00FF0000);
}

// Choosing a cell first stores the edit's value in the cell being left, then loads the new one.
// Reversing these steps would lose the value or put it in the wrong cell.
TEST_F(CkgFrameWithInternalLibrary, ACellTakesTheValueShownBeforeAnotherIsChosen) {
    Type(ckgx->CalGrid->pedCalSetsCnt, 3);
    Type(ckgx->CalGrid->pedCalStatesCnt, 10);
    Click(0x02);
    // SetValue without OnApply leaves -128 in the edit alone; the click on 0x13 is what has to
    // carry it into 0x02.
    ckgx->CalGrid->pedCalStateVal->SetValue(-128);  // shown, not yet stored
    Click(0x13);
    EXPECT_EQ(ckgx->Pages.StateValue(0x02), -128);
    EXPECT_EQ(ckgx->CalGrid->CalCells[0x02]->Caption(), "80");
    // Type also applies the value, so it reaches the selected cell 0x13 at once, with no further
    // click.
    Type(ckgx->CalGrid->pedCalStateVal, -1);
    EXPECT_EQ(ckgx->Pages.StateValue(0x13), -1);
    EXPECT_EQ(ckgx->CalGrid->CalCells[0x13]->Caption(), "FF");
    EXPECT_EQ(ckgx->CalGrid->pedCalStateVal->ParamUnit(), "= 0xFF");
    // Choosing the cell again shows its value.
    Click(0x02);
    EXPECT_EQ(ckgx->CalGrid->pedCalStateVal->Value(), -128);
    EXPECT_EQ(ckgx->CalGrid->pedCalStateVal->ParamUnit(), "= 0x80");
}

// Edits change the table held in the frame; the device's page follows when the save button is
// pressed, so the result is read back from the simulator's stored page.
TEST_F(CkgFrameWithInternalLibrary, CalibrateSendsTheParameterAndSaveWritesTheEditedTable) {
    Type(ckgx->CalGrid->pedCalParamVal, 12);
    EXPECT_EQ(ckgx->CalGrid->pedCalParamVal->ParamUnit(), "= 0x0C");
    EXPECT_TRUE(CallsDuring([&] { ckgx->CalGrid->btnCalibrate->click(); }).contains("ORVEX2_CKGX_Calibrate"));

    Click(0x12);
    Type(ckgx->CalGrid->pedCalStateVal, -128);
    // State 2 of the edited cell 0x12 stays inside the four states left, so the selection does not
    // move.
    Type(ckgx->CalGrid->pedCalStatesCnt, 4);
    EXPECT_TRUE(CallsDuring([&] { ckgx->CalGrid->btnSaveCalTable->click(); }).contains("ORVEX2_CKGX_FWWritePage"));
    const auto table = Controller(kCkgxSlot).storedPage(0x3F01);
    // The page holds the set count at byte 10, the state count at byte 11 and the cells from byte
    // 12. Cells keep the grid's step of 16 a set even with 4 states, so 0x12 is stored at 12 + 18
    // = 30, not packed at 12 + 6 = 18.
    EXPECT_EQ(table[10], 3);
    EXPECT_EQ(table[11], 4);
    EXPECT_EQ(table[12 + 0x12], 0x80);
    EXPECT_EQ(table[12 + 0x00], 0xF4);
}

// Runs the button twice, first unanswered and then confirmed, since a confirmed delete erases
// flash and goes on to the firmware update.
TEST_F(CkgFrameWithInternalLibrary, DeletingTheDescriptorHidesItsButtonAndOffersTheUpdate) {
    // Not confirmed: nothing is written.
    EXPECT_TRUE(CallsDuring([&] { ckgx->btnResetHWDescr->click(); }).isEmpty());
    ASSERT_TRUE(ckgx->btnResetHWDescr->isVisibleTo(ckgx));

    // Returning true confirms the question, which lets the second click go through.
    SetMessageBoxSink([](TMsgKind, const QString&) { return true; });
    int dialogs = 0;
    // Rejecting the dialog stands for a cancelled file choice, so the sequence ends with the
    // delete and no image is written over the pages checked below.
    SetModalSink([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(CallsDuring([&] { ckgx->btnResetHWDescr->click(); }).contains("ORVEX2_CKGX_FWWritePage"));
    // The sink holds a reference to the local dialogs counter and has to be removed before that
    // goes out of scope.
    SetModalSink(nullptr);
    EXPECT_EQ(dialogs, 1);  // the update's file dialog
    EXPECT_FALSE(ckgx->btnResetHWDescr->isVisibleTo(ckgx));
    EXPECT_EQ(ckgx->lblFWReadOut->x(), ckgx->btnResetHWDescr->x());
    EXPECT_FALSE(ckgx->Pages.DescriptorValid());
    // The descriptor's sector was erased; the table in the frame was written back.
    const auto descriptor = Controller(kCkgxSlot).storedPage(0x3F00);
    // An erased flash byte reads 0xFF, so the descriptor is gone from the device as well as from
    // the frame.
    EXPECT_EQ(descriptor[0], 0xFF);
    const auto table = Controller(kCkgxSlot).storedPage(0x3F01);
    // The tag and the count of 10 states show that the table's page, next to the descriptor's,
    // holds a whole table again.
    EXPECT_EQ(std::memcmp(table.data(), "CKGXCALT", 8), 0);
    EXPECT_EQ(table[11], 10);
}

}  // namespace
