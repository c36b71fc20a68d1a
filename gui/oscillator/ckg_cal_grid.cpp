/*
 * Shows and edits the calibration table as a grid of hex cells, one row per set and one column per
 * state. The values and counts are kept in the frame's Pages object; the cells show captions of
 * them. A click selects a cell and loads its value into the state edit, whose apply handler writes
 * it back to the selected cell. The selection is the Tag property of the panel around the cells,
 * so the order of storing a value and moving the Tag matters.
 */
#include "ckg_cal_grid.h"

#include "core/color_panel.h"
#include "core/fitted_font.h"
#include "frm_ckg614.h"
#include "osc_widgets.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

namespace {

constexpr int kBlue = 0x00FF0000;
constexpr int kCalCellWidth = 20;
constexpr int kCalCellHeight = 16;
// Sixteen columns of 23 pixels plus 6 make a width of 374, which puts the left edge at 179.
constexpr int kCalGridLeft = 553 - 374;  // the full grid of 16 states ends at 553
constexpr int kCalValueWidth = 84;        // the value and parameter edits, arrows included
constexpr int kMaxSignedState = 127;

}  // namespace

using ckgx_pages::kCalCells;
using ckgx_pages::kCalSets;
using ckgx_pages::kCalStates;

// The frame's SlotFrame, pnlNotSynchronized and Pages must be usable already, since the cells are
// built from the first two and the closing selection reads and writes Pages.
TCkgCalGrid::TCkgCalGrid(TFrmCKG614& frame, int top) : f(frame) {
    lblCalTab = f.NewLabel("lblCalTab", QRect(8, top, 150, 13), QStringLiteral("Calibration Table (hex):"));
    pedCalSetsCnt = f.NewEdit("pedCalSetsCnt", QRect(lblCalTab->x() + 15, Bottom(lblCalTab) + 5, 61, 21),
                              {.value = 3, .minimum = 1, .maximum = kCalSets, .unit = QStringLiteral(" sets"),
                               .unitWidth = 25});
    lbl_a = f.NewLabel("lbl_a", QRect(Right(pedCalSetsCnt) + 2, pedCalSetsCnt->y(), 16, pedCalSetsCnt->height() - 2),
                       QStringLiteral(" \u00e0 "));
    pedCalStatesCnt = f.NewEdit("pedCalStatesCnt", QRect(Right(lbl_a) + 2, pedCalSetsCnt->y(), 73, 21),
                                {.value = 10, .minimum = 1, .maximum = kCalStates, .unit = QStringLiteral(" states"),
                                 .unitWidth = 36});
    lblValuePrompt = f.NewLabel("lblValuePrompt", QRect(lblCalTab->x(), Bottom(pedCalSetsCnt) + 10, 100, 13),
                                QStringLiteral("value 10, idx 10:"));
    // The edits beside it end clear of the grid: the prompt gets the room left, in a smaller font
    // where its longest text needs it.
    const int promptRoom = kCalGridLeft - 4 - kCalValueWidth - 1 - lblValuePrompt->x();
    // With the prompt at x = 8 the room is 179 - 4 - 84 - 1 - 8 = 82 pixels.
    lblValuePrompt->resize(promptRoom, 13);
    lblValuePrompt->setFont(FittedFont(lblValuePrompt->font(), QStringLiteral("set 15, state 15: "), promptRoom));
    const TEditDesign signedByte{.minimum = -128, .maximum = kMaxSignedState, .unit = QStringLiteral("= 0x00"),
                                 .unitWidth = 38};
    pedCalStateVal = f.NewEdit("pedCalStateVal",
                               QRect(Right(lblValuePrompt) + 1, lblValuePrompt->y() - 4, kCalValueWidth, 21),
                               signedByte);
    pedCalParamVal = f.NewEdit("pedCalParamVal",
                               QRect(pedCalStateVal->x(), Bottom(pedCalStateVal) + 10, kCalValueWidth, 21), signedByte);
    for (TParamEdit* edit : {pedCalSetsCnt, pedCalStatesCnt}) edit->OnApply = [this] { pedCalCountApply(); };
    pedCalStateVal->OnApply = [this] { pedCalStateValApply(); };
    pedCalParamVal->OnApply = [this] { pedCalParamValApply(); };
    btnCalibrate = f.NewButton("btnCalibrate",
                               QRect(lblCalTab->x(), pedCalParamVal->y() + 1,
                                     pedCalParamVal->x() - 6 - lblCalTab->x(), 21),
                               QStringLiteral("Calibrate by"));
    btnSaveCalTable = f.NewButton("btnSaveCalTable",
                                  QRect(lblCalTab->x(), Bottom(btnCalibrate) + 10,
                                        Right(pedCalStateVal) - lblValuePrompt->x(), 21),
                                  QStringLiteral("Save Calibration Table"));
    connect(btnCalibrate, &QPushButton::clicked, this, &TCkgCalGrid::btnCalibrateClick);
    connect(btnSaveCalTable, &QPushButton::clicked, this, &TCkgCalGrid::btnSaveCalTableClick);

    pnlCalTab = new TColorPanel(f.SlotFrame);
    pnlCalTab->setObjectName(QStringLiteral("pnlCalTab"));
    // Unselected cells have their border in the button colour; the selected one is marked in blue.
    const int buttonFace = BGRFromColor(f.palette().color(QPalette::Button));
    for (int k = 0; k < kCalCells; ++k) {
        uint8_t row = 0, col = 0;
        CalTableIdxToRowCol(uint8_t(k), row, col);
        auto* cell = new TColorPanel(pnlCalTab);
        cell->setObjectName(QStringLiteral("cpnlCalTab_") + Hex2(k));
        cell->SetBorderWidth(4);
        cell->setFrameShape(QFrame::Panel);
        cell->setFrameShadow(QFrame::Sunken);
        cell->setFont(f.pnlNotSynchronized->font());
        cell->SetCaption(QStringLiteral("00"));
        // The pitch is 23 by 19 pixels, the cell size plus a gap of 3, and the panel sizes are
        // computed from the same pitch.
        cell->setGeometry(23 * col + 4, 19 * row + 4, kCalCellWidth, kCalCellHeight);
        cell->setProperty("Tag", k);
        // These are the 3 sets of 10 states that the two count edits start with.
        const bool shown = col <= 9 && row <= 2;
        cell->setEnabled(shown);
        cell->setVisible(shown);
        cell->SetBorderColor(buttonFace);
        // The cells' mouse releases are caught in eventFilter, which is what makes them clickable.
        cell->installEventFilter(this);
        CalCells[size_t(k)] = cell;
    }
    pnlCalTab->setGeometry(kCalGridLeft, top, 16 * 23 + 6, 15 * 19 + 6);
    pnlCalTab->setProperty("Tag", 0);
    // Runs last because selecting a cell uses the state edit, the cell array and the panel's Tag.
    cpnlCalTab_RowCol_Click(CalCells[0]);
}

// Deleting a cell takes it out of its parent panel, so the panel does not delete it again. The
// grid has to be destroyed before pnlCalTab, which would otherwise have deleted its child cells
// already.
TCkgCalGrid::~TCkgCalGrid() {
    for (auto it = CalCells.rbegin(); it != CalCells.rend(); ++it) {
        delete *it;
        *it = nullptr;
    }
}

// The cells follow their panel, and those hidden for lying outside the counts stay hidden when it
// is shown again.
void TCkgCalGrid::SetVisible(bool visible) {
    for (QWidget* w : std::initializer_list<QWidget*>{lblCalTab, pedCalSetsCnt, lbl_a, pedCalStatesCnt, pnlCalTab,
                                                      lblValuePrompt, pedCalStateVal, pedCalParamVal, btnCalibrate,
                                                      btnSaveCalTable})
        w->setVisible(visible);
}

bool TCkgCalGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* cell = qobject_cast<TColorPanel*>(watched);
        // Only enabled cells of this grid react, and the release is then consumed; other events
        // take the default path.
        if (cell && cell->parent() == pnlCalTab && cell->isEnabled()) {
            cpnlCalTab_RowCol_Click(cell);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// The high four bits are the set and the low four the state: 0x25 is row 2, column 5.
void TCkgCalGrid::CalTableIdxToRowCol(uint8_t k, uint8_t& row, uint8_t& col) {
    row = uint8_t(k >> 4);
    col = uint8_t(k & 0x0F);
}

int TCkgCalGrid::SelectedCalCell() const { return pnlCalTab->property("Tag").toInt(); }

void TCkgCalGrid::cpnlCalTab_RowCol_Click(TColorPanel* cell) {
    if (!cell) return;
    // The edit's value goes to the old cell first, while the Tag still names it; after the Tag has
    // moved, it would overwrite the newly chosen cell.
    pedCalStateValApply();
    const int buttonFace = BGRFromColor(f.palette().color(QPalette::Button));
    CalCells[size_t(SelectedCalCell())]->SetBorderColor(buttonFace);
    const int k = cell->property("Tag").toInt();
    pnlCalTab->setProperty("Tag", k);
    cell->SetBorderColor(kBlue);
    uint8_t row = 0, col = 0;
    CalTableIdxToRowCol(uint8_t(k), row, col);
    lblValuePrompt->setText(QString::asprintf("set %d, state %d: ", row, col));
    // The panel shrinks to the counts in use: 10 states and 3 sets give 236 by 63 pixels.
    pnlCalTab->resize(Rounded(pedCalStatesCnt, 1) * (kCalCellWidth + 3) + 6,
                      Rounded(pedCalSetsCnt, 1) * (kCalCellHeight + 3) + 6);
    const int value = f.Pages.StateValue(k);
    pedCalStateVal->SetValue(value);
    pedCalStateVal->SetParamUnit(QStringLiteral("= 0x") + Hex2(value));
}

// Stores the clamped counts, shows only the cells within them and moves the selection inside. With
// 0x2B selected and 2 sets of 10 states, it goes to 0x1B and then down to 0x19.
void TCkgCalGrid::pedCalCountApply() {
    const int sets = std::clamp(Rounded(pedCalSetsCnt, 1), 1, kCalSets);
    const int states = std::clamp(Rounded(pedCalStatesCnt, 1), 1, kCalStates);
    f.Pages.SetCounts(sets, states);
    for (TColorPanel* cell : CalCells) {
        uint8_t row = 0, col = 0;
        CalTableIdxToRowCol(uint8_t(cell->property("Tag").toInt()), row, col);
        const bool shown = col < states && row < sets;
        cell->setEnabled(shown);
        cell->setVisible(shown);
    }
    // The selection moves into the cells shown: up out of the hidden sets, then back to a state shown.
    int k = SelectedCalCell();
    while ((k >> 4) >= sets) k -= 16;
    while ((k & 0x0F) >= states) --k;
    // Selecting again also resizes the panel. The Tag still names the former cell, so the edit's
    // value is stored there even if that cell is now hidden.
    cpnlCalTab_RowCol_Click(CalCells[size_t(k)]);
}

// Brings the selected cell's caption, the hex text beside the edit and the stored value in line
// with the edit.
void TCkgCalGrid::pedCalStateValApply() {
    const int v = Rounded(pedCalStateVal, 0);
    const QString text = Hex2(v);
    const int k = SelectedCalCell();
    CalCells[size_t(k)]->SetCaption(text);
    pedCalStateVal->SetParamUnit(QStringLiteral("= 0x") + text);
    f.Pages.SetStateValue(k, v);
}

void TCkgCalGrid::ShowCalTable() {
    // An invalid table was replaced by the default table of one set of one state.
    pedCalSetsCnt->SetValue(f.Pages.SetsCount());
    // Both counts must be in their edits before pedCalCountApply runs at the end, because it reads
    // them from there.
    pedCalStatesCnt->SetValue(f.Pages.StatesCount());
    for (int k = 0; k < kCalCells; ++k) CalCells[size_t(k)]->SetCaption(Hex2(f.Pages.StateValue(k)));
    pedCalStateVal->SetValue(f.Pages.StateValue(0));
    pedCalStateValApply();
    pedCalCountApply();
}

// Refreshes only the hex text; the value itself is read when btnCalibrate is clicked.
void TCkgCalGrid::pedCalParamValApply() {
    pedCalParamVal->SetParamUnit(QStringLiteral("= 0x") + Hex2(Rounded(pedCalParamVal, 0)));
}

// Device and slot are asked of the frame at the click, and the counts come from the edits, not
// from Pages.
void TCkgCalGrid::btnSaveCalTableClick() {
    f.Pages.SaveCalTable(f.DevIdx(), f.SlotNr(), pedCalSetsCnt->Value(), pedCalStatesCnt->Value());
}

void TCkgCalGrid::btnCalibrateClick() { f.Pages.Calibrate(f.DevIdx(), f.SlotNr(), pedCalParamVal->Value()); }
