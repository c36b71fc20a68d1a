// The selector frame's service pages of the internal library: "Motors" (one motor chosen by
// module and number, its data in a grid that edits the frame's record, a move by steps, the
// re-initialisation and the dumps of all positions and all data) and "Filters" (the dump of the
// filter descriptions and edge polynomials). Without the internal library the frame hides them.
#pragma once

#include "core/controls_param_edit.h"
#include "binding/orvex2_wrappers.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <array>

class TFrmBPX_Quenra;

class TBPXMotorsPage {
public:
    // The grid: cell 0 the current position, cells 1..10 the motor's ten fields.
    static constexpr int kCells = 11;
    static constexpr int kStepModeCell = 1;
    static constexpr int kIndexSearchCell = 3;

    TBPXMotorsPage(TFrmBPX_Quenra& frame, QWidget* motors, QWidget* filters);

    // The chosen motor: module 0..2, motor 1..3.
    int ChosenModule() const;
    int ChosenMotor() const;

    void ShowSelectedMotorData();
    void MotorDataCellChanged(int cell);
    // The grid shows the last read data of the chosen motor (name and position stay).
    void ShowOldMotorData();
    // Apply's part: the pending move, then every motor record that differs from the last read.
    void ApplyMotorValues();
    bool StepsPending() const;

    void btnMoveMotorClick();
    void btnReInitMotorClick();
    void btnGetMotorPosClick();
    void btnGetAllMotorDataClick();
    void btnGetFilterDscrClick();

    TParamEdit* pedModulID;
    TParamEdit* pedMotorNr;
    QLabel* lblModuleIDMotorNr;
    QPushButton* btnReInitMotor;
    QLabel* lblMotName;
    TParamEdit* pedMotorSteps;
    QPushButton* btnMoveMotor;
    QPushButton* btnGetMotorPos;
    QPushButton* btnGetAllMotorData;
    std::array<QLabel*, kCells> lblCell{};
    std::array<TParamEdit*, kCells> pedCell{};  // null for the two list cells
    QComboBox* cbxStepMode;
    QComboBox* cbxIndexSearch;

    QLabel* lblFilterSledge;
    QLabel* lblSledgeModuleIDMotorNr;
    TParamEdit* pedSledgeModulID;
    TParamEdit* pedSledgeMotorNr;
    QPushButton* btnGetFilterDscr;

private:
    // The grid's list and edit cells from a record.
    void ShowCells(const Orvex2_ImportUnit::T_BPX_MotorData& data);
    // The chosen motor's position into cell 0 (0 when unread or unknown).
    void ReadPosition();
    void ShowPosition(int32_t position);
    // Only with the internal library and a module ready at one check.
    bool MotorCommandAllowed();
    // "     <Name> <what> failed (<code>)" and the quoted text below it.
    void LogFailure(const QString& what, int code, const QString& indent);

    TFrmBPX_Quenra& F;
};
