// TCkgCalGrid: the delay oscillator's calibration grid (shown with the internal library): the
// table's sets and states as cells, the counts, the selected cell's value, the parameter of
// "Calibrate by" and the button that saves the table. The grid edits the frame's copy of the
// calibration table page and reaches the module through the frame.
#pragma once

#include "ckg_firmware_pages.h"

#include <QObject>

#include <array>
#include <cstdint>

class QLabel;
class QPushButton;
class TColorPanel;
class TFrmCKG614;
class TParamEdit;

class TCkgCalGrid : public QObject {
    Q_OBJECT
public:
    // Builds the controls in the frame's slot box below `top`.
    TCkgCalGrid(TFrmCKG614& frame, int top);
    // The cells go first, the last one first.
    ~TCkgCalGrid() override;

    void SetVisible(bool visible);
    // The grid from the table copy: counts, cell captions, the state value of cell 0.
    void ShowCalTable();

    void pedCalCountApply();
    void pedCalStateValApply();
    void pedCalParamValApply();
    void cpnlCalTab_RowCol_Click(TColorPanel* cell);
    void btnSaveCalTableClick();
    void btnCalibrateClick();
    static void CalTableIdxToRowCol(uint8_t k, uint8_t& row, uint8_t& col);
    int SelectedCalCell() const;

    QLabel *lblCalTab, *lbl_a, *lblValuePrompt;
    TColorPanel* pnlCalTab;
    std::array<TColorPanel*, ckgx_pages::kCalCells> CalCells{};
    TParamEdit *pedCalSetsCnt, *pedCalStatesCnt, *pedCalStateVal, *pedCalParamVal;
    QPushButton *btnCalibrate, *btnSaveCalTable;

protected:
    // Clicks on the cells.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFrmCKG614& f;
};
