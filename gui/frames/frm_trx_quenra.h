// TFrmTRX_Quenra: the frame of the supercontinuum laser's seed and trigger module (type 0x71):
// the trigger source from the module's own list, the trigger level in mV for the sources that
// use one, the write protection of the module's memory (lifted for module-data updates) and,
// with the internal library, three corrections in per mille.
#pragma once

#include "param_frame.h"

#include <array>
#include <vector>

struct TTRX_QuenraParams : TParamRecord<TTRX_QuenraParams> {
    int iTrigSrc = 0;
    int iTrigLvl = 0;  // mV
    int iPreAmpCorr = 0;
    int iPwrAmpCorr = 0;
    int iT_CtrlCorr = 0;
    bool operator==(const TTRX_QuenraParams&) const = default;
};

struct TTRX_TrigSrcData {
    QString strTrigText;  // up to 18 characters
    bool bTrigLvlVis = false;
};

class TFrmTRX_Quenra : public TParamFrame<TTRX_QuenraParams> {
    Q_OBJECT
public:
    static constexpr int kTrigTextCapacity = 18;
    // The source index the library takes is one byte: the list ends there at the latest.
    static constexpr int kMaxTrigSources = 256;

    explicit TFrmTRX_Quenra(QWidget* owner);

    void Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign, int iDevIdx,
              int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled, bool bRunningOnWine) override;
    bool GetOldParameters() override;

    int TrigCount() const { return static_cast<int>(TrigSrcData.size()); }
    int TrigLvlMaxVal() const { return rowTrigLvl.range.maximum; }
    int TrigLvlMinVal() const { return rowTrigLvl.range.minimum; }
    int TrigLvlStepVal() const { return rowTrigLvl.range.step; }
    // The ranges of the pre-amplifier, power-amplifier and temperature-control corrections.
    const TValueRange& CorrRange(int row) const { return FCorrRows[row].range; }

    int TrigSrc() const { return CurParams.iTrigSrc; }
    void SetTrigSrc(int value);
    int TrigLvl() const { return CurParams.iTrigLvl; }
    void SetTrigLvl(int value) { rowTrigLvl.Set(value); }
    int PreAmpCorr() const { return CurParams.iPreAmpCorr; }
    void SetPreAmpCorr(int value) { FCorrRows[0].Set(value); }
    int PwrAmpCorr() const { return CurParams.iPwrAmpCorr; }
    void SetPwrAmpCorr(int value) { FCorrRows[1].Set(value); }
    int T_CtrlCorr() const { return CurParams.iT_CtrlCorr; }
    void SetT_CtrlCorr(int value) { FCorrRows[2].Set(value); }

    void cbxTrigSrcClick();
    void btnUpdateEnableClick();
    void pedTrigLevelApply() { rowTrigLvl.Applied(); }
    void pedPreAmpCorrApply() { FCorrRows[0].Applied(); }
    void pedPwrAmpCorrApply() { FCorrRows[1].Applied(); }
    void pedT_CtrlCorrApply() { FCorrRows[2].Applied(); }

    // The source's text, "unknown" for an index outside the list.
    QString TrigSrcText(int index) const;

    std::vector<TTRX_TrigSrcData> TrigSrcData;

    QLabel* lblTrigSrc;
    QComboBox* cbxTrigSrc;
    QLabel* lblTrigLvl;
    TParamEdit* pedTrigLevel;
    QPushButton* btnUpdateEnable;
    QWidget* pnlVMInternal;
    QLabel* lblCorrection;
    QLabel* lblPreAmp;
    QLabel* lblPwrAmp;
    QLabel* lblT_Ctrl;
    TParamEdit* pedPreAmpCorr;
    TParamEdit* pedPwrAmpCorr;
    TParamEdit* pedT_CtrlCorr;

private:
    void LoadTrigSources();
    // The source selected in the list (none for an unknown index); the level controls follow
    // whether it uses a level.
    void ShowTrigSrc(int index);
    bool TrigLvlUsed(int index) const;
    // The write protection on: trigger controls usable; off: locked for module-data updates.
    void SetWriteProtection(bool protect);
    // An index the list does not hold is restored as read; the setter would clamp it.
    void SetTrigSrcBack();

    // Discard sets the fields back in this order.
    TOwnRow rowTrigSrc;
    TValueRow rowTrigLvl;
    // The pre-amplifier, power-amplifier and temperature-control corrections.
    std::array<TValueRow, 3> FCorrRows;
};

TFrmTemplate* CreateFrmTRX_Quenra(QWidget* owner, int moduleType);
