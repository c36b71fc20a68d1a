// TFrmHDX614: the frame of the laser-head driver (type 0x70): trigger source or internal
// frequency, pulsed mode and intensity in per mille, and the type of the head behind it.
#pragma once

#include "param_frame.h"


struct THDX614Params : TParamRecord<THDX614Params> {
    int iTrigSrc = 0;
    int iHeadType = 0;
    bool bPulsedMode = false;
    int iIntensity = 0;
    QString strHeadType;  // up to 18 characters
    QString strTrigSrc;   // up to 30 characters
    bool operator==(const THDX614Params&) const = default;
};

class TFrmHDX614 : public TParamFrame<THDX614Params> {
    Q_OBJECT
public:
    static constexpr int kHeadTypeCapacity = 18;
    static constexpr int kTrigSrcCapacity = 30;

    explicit TFrmHDX614(QWidget* owner);

    void Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign, int iDevIdx,
              int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled, bool bRunningOnWine) override;
    bool GetOldParameters() override;

    int TrigSrc() const { return CurParams.iTrigSrc; }
    void SetTrigSrc(int value) { rowTrigSrc.Set(value); }
    int Intensity() const { return CurParams.iIntensity; }
    void SetIntensity(int value) { rowIntensity.Set(value); }
    bool PulsedMode() const { return CurParams.bPulsedMode; }
    void SetPulsedMode(bool value) { rowPulsedMode.Set(value); }

    void cbxTrigSrcClick() { rowTrigSrc.Chosen(); }
    void chkPulsedModeClick() { rowPulsedMode.Clicked(); }
    void btnZeroClick() { FPark.Click(); }
    void pedIntensityApply() { rowIntensity.Applied(); }

    int iDisabledIntensity() const { return FPark.DisabledIntensity(); }

    QLabel* lblTrigSrc;
    QComboBox* cbxTrigSrc;
    QLabel* lblIntensity;
    QPushButton* btnZero;
    TParamEdit* pedIntensity;
    QCheckBox* chkPulsedMode;

private:
    TIntensityPark FPark;
    // Discard sets the fields back in this order.
    TIndexRow rowTrigSrc;
    TValueRow rowIntensity;
    TCheckRow rowPulsedMode;
};

TFrmTemplate* CreateFrmHDX614(QWidget* owner, int moduleType);
