// TFrmKyrel_Dovan: the frame of the visible-UV (0x72) and visible-IR (0x73) lasers: a trigger
// source with its frequency divider or its level, the intensity in per mille and the fan. The
// sources, dividers and ranges all come from the module.
#pragma once

#include "param_frame.h"

#include <array>
#include <vector>

struct TKyrel_DovanParams : TParamRecord<TKyrel_DovanParams> {
    int iTrigSrc = 0;
    int iFreqDiv = 0;
    int iTrigLvl = 0;    // mV
    int iIntensity = 0;  // per mille
    bool bFanRunning = false;
    bool operator==(const TKyrel_DovanParams&) const = default;
};

struct TKyrel_Dovan_TrigSrcData {
    QString strTrigText;
    bool bFreqDivVis = false;  // the source has dividers
    bool bTrigLvlVis = false;  // the source uses a level
};

struct TKyrel_Dovan_FreqDivData {
    QString strFreqText;
    int iFrequency = 0;
};

class TFrmKyrel_Dovan : public TParamFrame<TKyrel_DovanParams> {
    Q_OBJECT
public:
    static constexpr int kTrigInfoCapacity = 17;
    // The module numbers its list entries with a byte: no list is longer.
    static constexpr int kMaxListEntries = 256;
    // The level the library takes as "leave the level as it is".
    static constexpr int kKeepLevel = -1;

    explicit TFrmKyrel_Dovan(QWidget* owner);

    void Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign, int iDevIdx,
              int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled, bool bRunningOnWine) override;
    bool Apply() override;
    bool GetOldParameters() override;
    void Discard() override;

    int TrigCount() const { return static_cast<int>(TrigSrcData.size()); }
    // The dividers of the edited source; 0 for a source without (or one the frame does not know).
    int FreqCount() const;
    int TrigLvlMaxVal() const { return FTrigLvlMaxVal; }
    int TrigLvlMinVal() const { return FTrigLvlMinVal; }
    int TrigLvlStepVal() const { return FTrigLvlStepVal; }
    int IntensityMaxVal() const { return FIntensityMaxVal; }
    int IntensityMinVal() const { return FIntensityMinVal; }
    int IntensityStepVal() const { return FIntensityStepVal; }

    int TrigSrc() const { return CurParams.iTrigSrc; }
    void SetTrigSrc(int value);
    int FreqDiv() const { return CurParams.iFreqDiv; }
    void SetFreqDiv(int value);
    int TrigLvl() const { return CurParams.iTrigLvl; }
    void SetTrigLvl(int value);
    int Intensity() const { return CurParams.iIntensity; }
    void SetIntensity(int value);
    bool FanRunning() const { return FFanRunning; }
    void SetFanRunning(bool value);

    void cbxTrigSrcClick();
    void cbxFrequencyClick();
    void chkFanSwitchClick();
    void btnZeroClick() { FPark.Click(); }
    void pedTrigLevelApply();
    void pedIntensityApply();

    int iDisabledIntensity() const { return FPark.DisabledIntensity(); }

    QLabel* lblTrigSrc;
    QComboBox* cbxTrigSrc;
    QLabel* lblTrigLvl;
    QLabel* lblFrequency;
    QComboBox* cbxFrequency;
    TParamEdit* pedTrigLevel;
    QLabel* lblIntensity;
    QPushButton* btnZero;
    TParamEdit* pedIntensity;
    QCheckBox* chkFanSwitch;
    QWidget* pnlVMInternal;

    std::vector<TKyrel_Dovan_TrigSrcData> TrigSrcData;              // index: source
    std::vector<std::vector<TKyrel_Dovan_FreqDivData>> FreqDivData;  // source, then divider

private:
    void ReadDeviceType();
    void EnumerateSources();
    void ReadRanges();
    // Source `source` with divider `divider` in the controls: selection, which controls show,
    // the source's divider list.
    void ShowSource(int source, int divider);
    // Null for an index outside the module's list.
    const TKyrel_Dovan_TrigSrcData* Source(int source) const;
    QString SourceText(int source) const;
    QString DividerText(int source, int divider) const;
    TValueRange LevelRange() const { return {FTrigLvlMinVal, FTrigLvlMaxVal, FTrigLvlStepVal}; }
    TValueRange IntensityRange() const { return {FIntensityMinVal, FIntensityMaxVal, FIntensityStepVal}; }
    TValueRange RangeFor(int TKyrel_DovanParams::*field, int value, const TValueRange& range) const;
    // An edit's value, rounded into its field through the field's setter, and the verbose line.
    void EditThroughSetter(int TKyrel_DovanParams::*field, TParamEdit* edit, double scale,
                           void (TFrmKyrel_Dovan::*setter)(int), const QString& label, const QString& unit);

    int FTrigLvlMaxVal = 0, FTrigLvlMinVal = 0, FTrigLvlStepVal = 0;
    int FIntensityMaxVal = 0, FIntensityMinVal = 0, FIntensityStepVal = 0;
    bool FFanRunning = true;
    bool FHasFan = true;  // as designed until the device type tells otherwise
    std::array<bool, 3> FGroupsWritten{};
    TIntensityPark FPark;
};

TFrmTemplate* CreateFrmKyrel_Dovan(QWidget* owner, int moduleType);
