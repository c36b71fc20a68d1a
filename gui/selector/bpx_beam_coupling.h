// The selector frame's beam-coupling panel: "Measure Laser Intensity" with its lamp and value,
// "Manual Coupling Alignment" with the step buttons of both positioners and their positions,
// and "Optimize Coupling Alignment". A step writes the module's position at once; the frame's
// record follows what the module took.
#pragma once

#include "core/color_panel.h"
#include "core/controls_led.h"
#include "core/controls_param_edit.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <array>

class TFrmBPX_Quenra;

class TBPXBeamCoupling {
public:
    // The step buttons of each axis, k = -100, -10, -1, +1, +10, +100.
    static constexpr std::array<int, 6> kStepFactors{-100, -10, -1, 1, 10, 100};

    TBPXBeamCoupling(TFrmBPX_Quenra& frame, QWidget* parent);
    ~TBPXBeamCoupling();

    // One step of k x the position step on the horizontal or vertical axis.
    void BeamStep(bool horizontal, int k);
    // The axis's position from the last read, its verbose line, an intensity sample and the
    // buttons whose step stays in range; off: the buttons off while a step runs.
    void UpdateBeamPos(bool horizontal, bool bEnable);
    void UpdateBeamPosH(bool bEnable) { UpdateBeamPos(true, bEnable); }
    void UpdateBeamPosV(bool bEnable) { UpdateBeamPos(false, bEnable); }
    void ShowBeamPos(int h, int v);
    // Every step button off, while an optimisation pass runs.
    void DisableSteps();

    bool bLockBeamPosChange = false;

    QWidget* pnlBeamCoupling;
    QCheckBox* chkEnablePowerMeter;
    TColorPanel* pnlLaserIntensity;
    TColorPanel* pnlIntensityLED;
    TBlinkLED* ledLaserIntensity;
    TParamEdit* pedLaserIntensity;
    QLabel* lblBeamPosition;
    QLabel* lblHoriz;
    QLabel* lblVert;
    std::array<QPushButton*, 6> btnBeamHPos{};
    std::array<QPushButton*, 6> btnBeamVPos{};
    QLabel* stxtBeamHPos;
    QLabel* stxtBeamVPos;
    QPushButton* btnOptIntensity;

private:
    TFrmBPX_Quenra& F;
};
