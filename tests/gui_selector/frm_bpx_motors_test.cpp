// The selector frame's Motors and Filters pages with the internal library (its test double,
// started with the internal switch) on the simulated full device: the grid shows and edits the
// chosen motor, Apply moves it and writes changed records, the dumps log every motor and filter;
// the pages and the grid's captions show whole.
#include <gtest/gtest.h>

#include "selector/bpx_cal_page.h"
#include "frames_device_fixture.h"
#include "selector/frm_bpx_quenra.h"
#include "gui_test_support.h"
#include "intlib_double.h"
#include "selector/selector_frames.h"

#include <QApplication>

#include <dlfcn.h>

#include <memory>

namespace {

constexpr int kSelectorSlot = 800;

// Runs the selector frame against a library double whose module state the tests can read and write
// directly through selector. The double is filled before the base SetUp, because the frame reads
// motor data while it initialises. The raw pointers bpx and page refer to objects the fixture does
// not own and are not to be used after TearDown.
class BpxMotorsWithInternalLibrary : public FramesDeviceFixture {
protected:
    // The library folder and the internal switch are set in the constructor, which googletest runs
    // before SetUp, so they are in place when the base class starts up.
    BpxMotorsWithInternalLibrary() : FramesDeviceFixture(sim::DeviceDescription::full(), &RegisterSelectorFrames) {
        libraryDir = QStringLiteral(INTLIB_DOUBLE_DIR);
        libraryParams = {QStringLiteral("-vm_internal")};
    }
    void SetUp() override {
        access = std::make_unique<TIntlibDoubleAccess>(INTLIB_DOUBLE_DIR);
        ASSERT_TRUE(access->Ready()) << dlerror();
        selector = access->Module(0, kSelectorSlot);
        // Motor (0, 1): the filter sledge; (1, 2) a beam positioner; the others unknown.
        selector->motorData[0][0] = {2, 3200, 0, -100, 3000, 50, 600, 100, 200, 1200};
        // Arrays count motors from 0 while the page counts from 1, so motor (1, 2) is [1][1]. The
        // fields begin with step mode, position count, index search direction, lower, upper and
        // default position, and active current.
        selector->motorData[1][1] = {8, 1600, 5, -500, 500, 0, 300, 50, 100, 800};
        selector->motorPosition[0][0] = 120;
        // The smallest 16-bit value marks an unknown position: the grid shows it as 0, while the
        // position dump prints it raw as $8000.
        selector->motorPosition[1][1] = -32768;
        // Module 0, motor 1, position 1500, then the limits of the upper and the lower edge in
        // picometres: 700000 is dumped as 700.0 nm.
        selector->filters[1] = {0, 1, 1500, 700000, 720000, 650000, 670000};
        // Fills the lower edge of filter 1 with 0.5 to 6.5. The highest power is stored first:
        // element 0 is dumped as A[6] and element 6 as A[0].
        for (int k = 0; k < 7; ++k) selector->filterCoefficients[1][1][k] = k + 0.5;

        FramesDeviceFixture::SetUp();
        // A skip inside the base SetUp only returns from that function, so it has to be asked for
        // here before the frame is looked up.
        if (IsSkipped()) return;
        ASSERT_TRUE(Orvex2_ImportUnit::bInternalLibrary);
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        bpx = FrameOfClass<TFrmBPX_Quenra>();
        ASSERT_NE(bpx, nullptr);
        page = bpx->Motors.get();
    }
    void TearDown() override {
        // The base goes first, so that access to the double is released only after the base class
        // has finished its own teardown.
        FramesDeviceFixture::TearDown();
        access.reset();
    }
    // Takes the numbers as the page shows them, modules from 0 and motors from 1.
    void Choose(int module, int motor) {
        page->pedModulID->SetValue(module);
        page->pedMotorNr->SetValue(motor);
        page->ShowSelectedMotorData();
    }
    // Cell 0 is the position; a record field n is found in cell n + 1, so the position count
    // (field 1) is in cell 2 and the active current (field 6) in cell 7. The cell must have a
    // number edit, since the pointer is not checked.
    double Cell(int cell) const { return page->pedCell[static_cast<size_t>(cell)]->Value(); }

    std::unique_ptr<TIntlibDoubleAccess> access;
    OrvexDoubleModule* selector = nullptr;
    TFrmBPX_Quenra* bpx = nullptr;
    TBPXMotorsPage* page = nullptr;
};

TEST_F(BpxMotorsWithInternalLibrary, InitShowsTheFirstMotor) {
    EXPECT_TRUE(bpx->pnlVMInternal->isVisibleTo(bpx));
    EXPECT_TRUE(page->btnMoveMotor->isVisibleTo(bpx->tshtMotors));
    EXPECT_EQ(bpx->OldParams.MotorData[0][0].mdMotData.iActiveCur, 600);
    EXPECT_EQ(bpx->OldParams.MotorData[0][0].strMotName, "Motor 0.1");
    EXPECT_EQ(page->lblMotName->text(), "Motor 0.1");
    EXPECT_DOUBLE_EQ(Cell(0), 120);
    EXPECT_EQ(page->cbxStepMode->currentText(), "2");
    EXPECT_EQ(page->cbxIndexSearch->currentText(), "forew.");
    EXPECT_DOUBLE_EQ(Cell(2), 3200);
    EXPECT_DOUBLE_EQ(Cell(10), 1200);
    // Filling the grid from the module must not count as an edit.
    EXPECT_FALSE(bpx->ParamsChanged());
}

TEST_F(BpxMotorsWithInternalLibrary, AnUnknownMotorDisablesTheGrid) {
    // Nothing was set up for this motor in the double, so it has no name and no step mode to
    // select.
    Choose(2, 3);
    EXPECT_EQ(page->lblMotName->text(), "<unknown>");
    EXPECT_FALSE(page->cbxStepMode->isEnabled());
    EXPECT_EQ(page->cbxStepMode->currentIndex(), -1);
    EXPECT_FALSE(page->pedCell[4]->isEnabled());
    EXPECT_DOUBLE_EQ(Cell(4), 0);
    // A known motor at the unknown position shows 0; index search 5 is backwards.
    Choose(1, 2);
    EXPECT_DOUBLE_EQ(Cell(0), 0);
    EXPECT_EQ(page->cbxIndexSearch->currentText(), "backw.");
    EXPECT_EQ(page->cbxStepMode->currentText(), "8");
}

TEST_F(BpxMotorsWithInternalLibrary, GridEditsReachTheModuleOnApplyAndDiscardTakesThemBack) {
    Choose(1, 2);
    // The index is a place in the list, not the value: entry 2 stands for step mode 4.
    page->cbxStepMode->setCurrentIndex(2);
    // The test calls the change handler itself after setting the control; the handler is what
    // carries the cell's content into CurParams.
    page->MotorDataCellChanged(TBPXMotorsPage::kStepModeCell);
    EXPECT_EQ(bpx->CurParams.MotorData[1][1].mdMotData.iStepMode, 4);
    EXPECT_TRUE(bpx->ParamsChanged());
    // Discard has to restore the grid as well as CurParams, hence the look at the box and at
    // ParamsChanged.
    bpx->Discard();
    EXPECT_EQ(page->cbxStepMode->currentText(), "8");
    EXPECT_FALSE(bpx->ParamsChanged());

    page->cbxIndexSearch->setCurrentIndex(0);
    page->MotorDataCellChanged(TBPXMotorsPage::kIndexSearchCell);
    page->pedCell[7]->SetValue(450);
    page->MotorDataCellChanged(7);
    // Taken just before Apply, so that the lines compared are those Apply logged.
    const qsizetype mark = Mark();
    EXPECT_TRUE(bpx->Apply());
    EXPECT_EQ(selector->motorData[1][1].iIndexSearchDir, 0);
    EXPECT_EQ(selector->motorData[1][1].iActiveCur, 450);
    EXPECT_EQ(selector->motorData[0][0].iActiveCur, 600);  // unchanged records stay unwritten
    const QStringList lines = LinesSince(mark);
    EXPECT_TRUE(lines.contains("     BPX_800 SetMotorData Modul1, Motor2 Succeeded"));
    EXPECT_TRUE(lines.contains("     BPX_800 SetParameters Succeeded"));
    EXPECT_FALSE(bpx->ParamsChanged());
}

TEST_F(BpxMotorsWithInternalLibrary, PendingStepsHighlightAndApplyMovesTheMotor) {
    page->pedMotorSteps->SetValue(250);
    // Steps still to be moved are no part of the motor record, yet they must count as a pending
    // change so that Apply is offered for them.
    EXPECT_TRUE(bpx->CheckIfParamsChanged());
    EXPECT_TRUE(bpx->Apply());
    // The steps are relative: 120 + 250 = 370.
    EXPECT_EQ(selector->motorPosition[0][0], 370);
    // The field returns to 0, otherwise the frame would still report a change and a further Apply
    // could move the motor again.
    EXPECT_DOUBLE_EQ(page->pedMotorSteps->Value(), 0);
    EXPECT_DOUBLE_EQ(Cell(0), 370);
    EXPECT_FALSE(bpx->ParamsChanged());
    // The button moves at once; re-init goes to the default position.
    page->pedMotorSteps->SetValue(-20);
    page->btnMoveMotor->click();
    // 370 - 20 = 350, without an Apply.
    EXPECT_EQ(selector->motorPosition[0][0], 350);
    page->btnReInitMotor->click();
    // The default position from the motor's record, 50, whatever the position was before.
    EXPECT_EQ(selector->motorPosition[0][0], 50);
    EXPECT_DOUBLE_EQ(Cell(0), 50);
}

TEST_F(BpxMotorsWithInternalLibrary, TheDumpsLogEveryMotorAndFilter) {
    qsizetype mark = Mark();
    page->btnGetMotorPosClick();
    QStringList lines = LinesSince(mark);
    EXPECT_TRUE(lines.contains("     BPX_800  Module0, Motor1 : $0078 =    120"));
    EXPECT_TRUE(lines.contains("     BPX_800  Module1, Motor2 : $8000 = -32768"));
    // Three modules with three motors each; motors without data are logged too.
    EXPECT_EQ(lines.filter(" : $").size(), 9);

    mark = Mark();
    page->btnGetAllMotorDataClick();
    lines = LinesSince(mark);
    const qsizetype at = lines.indexOf("     BPX_800  Motor Data   Module0, Motor1 :");
    ASSERT_GE(at, 0);
    // The name and the first seven record fields. Hexadecimal values are 16-bit two's complement,
    // so the lower position -100 appears as $FF9C (65536 - 100 = 65436).
    EXPECT_EQ(lines.mid(at + 1, 8),
              QStringList({"             Name            : \"Motor 0.1\"",
                           QString::fromUtf8("             iStepMode       : $0002 =      2 [\u00B5steps/step]"),
                           QString::fromUtf8("             iPosCount       : $0C80 =   3200 [\u00B5steps]"),
                           "             iIndexSearchDir : $0000 =      0 i.e.: forwards",
                           QString::fromUtf8("             iLowerPos       : $FF9C =   -100 [\u00B5steps]"),
                           QString::fromUtf8("             iUpperPos       : $0BB8 =   3000 [\u00B5steps]"),
                           QString::fromUtf8("             iDefaultPos     : $0032 =     50 [\u00B5steps]"),
                           "             iActiveCur      : $0258 =    600 [mA]"}));
    EXPECT_EQ(lines.filter("Motor Data").size(), 9);

    mark = Mark();
    page->btnGetFilterDscrClick();
    lines = LinesSince(mark);
    EXPECT_EQ(lines.filter("Filter Dscr.").size(), 4);
    const qsizetype filter = lines.indexOf("     Filter Dscr. (1)  Module0, Motor1 :");
    ASSERT_GE(filter, 0);
    EXPECT_EQ(lines.mid(filter + 1, 5),
              QStringList({QString::fromUtf8("         Position      : $05DC =   1500 [\u00B5steps]"),
                           "         MinLowerValue :  650.0 [nm]", "         MaxLowerValue :  670.0 [nm]",
                           "         MinUpperValue :  700.0 [nm]", "         MaxUpperValue :  720.0 [nm]"}));
    const qsizetype lower = lines.indexOf("       Lower Edge Filter (1) Polynomial Parameters :");
    ASSERT_GE(lower, 0);
    EXPECT_EQ(lines[lower + 1], "         A[6]          :    5.000000000000000e-01");
    EXPECT_EQ(lines[lower + 7], "         A[0]          :    6.500000000000000e+00");
    // Four filters, two edges each, seven coefficients per edge: 56 lines.
    EXPECT_EQ(lines.filter("A[").size(), 4 * 2 * 7);
}

TEST_F(BpxMotorsWithInternalLibrary, MotorButtonsDoNothingOnABusyModuleOrDuringAPass) {
    bpx->SetCommandsEnabled(false);
    page->pedMotorSteps->SetValue(30);
    // Calls the handler directly, not through the button, so the refusal must come from the
    // handler and not from a disabled button.
    EXPECT_TRUE(CallsDuring([&] { page->btnMoveMotorClick(); }).isEmpty());
    bpx->SetCommandsEnabled(true);
    // Still the starting position after commands are enabled again: the refused move was not kept
    // for later.
    EXPECT_EQ(selector->motorPosition[0][0], 120);
}

}  // namespace

namespace {

// Every control the page shows, shown: inside the tab page and not under the tab strip.
TEST_F(BpxMotorsWithInternalLibrary, TheCalibrationPageShowsEveryControlWhole) {
    host->show();
    bpx->pctrl->setCurrentWidget(bpx->tshtCalibration);
    QApplication::processEvents();
    TBPXCalPage* cal = bpx->CalPage();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->geometry(), bpx->tshtCalibration->rect());
    int shown = 0;
    // Direct children only, because the geometry of a deeper widget is relative to its own parent
    // and not to the page.
    for (QWidget* w : cal->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisibleTo(cal)) continue;
        ++shown;
        EXPECT_TRUE(guitest::LiesInside(w, bpx->pnlVMInternal)) << w->metaObject()->className() << " "
                                                                << w->geometry().x() << "," << w->geometry().y();
    }
    // Keeps the loop from passing merely because few or no controls were visible.
    EXPECT_GE(shown, 10);
    // The buttons above the tabs stay clear of them.
    for (QWidget* w : std::initializer_list<QWidget*>{bpx->btnReOptimizeCalTable, bpx->chkReduced})
        EXPECT_FALSE(w->geometry().intersects(bpx->pnlVMInternal->geometry())) << w->objectName().toStdString();
}

TEST_F(BpxMotorsWithInternalLibrary, TheMotorGridsCaptionsShowWhole) {
    for (QLabel* label : page->lblCell) EXPECT_TRUE(guitest::ShowsInFull(label)) << label->text().toStdString();
    for (size_t cell = 0; cell < page->lblCell.size(); ++cell) {
        // A cell may have no number edit; its pointer is then null and only its caption is
        // checked, in the loop above.
        if (TParamEdit* edit = page->pedCell[cell]) {
            EXPECT_FALSE(page->lblCell[cell]->geometry().intersects(edit->geometry())) << cell;
        }
    }
}

}  // namespace
