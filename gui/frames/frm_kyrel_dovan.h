// TFrmKyrel_Dovan: the frame of the visible-UV (0x72) and visible-IR (0x73) lasers: a trigger
// source with its frequency divider or its level, the intensity in per mille and the fan. The
// sources, dividers and ranges all come from the module.
#pragma once

#include "param_frame.h"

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
    bool GetOldParameters() override;

    int TrigCount() const { return static_cast<int>(TrigSrcData.size()); }
    // The dividers of the edited source; 0 for a source without (or one the frame does not know).
    int FreqCount() const;
    // The module's ranges; 0 when its query failed.
    int TrigLvlMaxVal() const { return rowTrigLvl.range.maximum; }
    int TrigLvlMinVal() const { return rowTrigLvl.range.minimum; }
    int TrigLvlStepVal() const { return rowTrigLvl.range.step; }
    int IntensityMaxVal() const { return rowIntensity.range.maximum; }
    int IntensityMinVal() const { return rowIntensity.range.minimum; }
    int IntensityStepVal() const { return rowIntensity.range.step; }

    int TrigSrc() const { return CurParams.iTrigSrc; }
    void SetTrigSrc(int value);
    int FreqDiv() const { return CurParams.iFreqDiv; }
    void SetFreqDiv(int value);
    int TrigLvl() const { return CurParams.iTrigLvl; }
    void SetTrigLvl(int value);
    int Intensity() const { return CurParams.iIntensity; }
    void SetIntensity(int value);
    // The box shows the fan state: every change of it runs its handler or is a reading.
    bool FanRunning() const { return chkFanSwitch->isChecked(); }
    void SetFanRunning(bool value) { rowFan.Set(value); }

    void cbxTrigSrcClick();
    void cbxFrequencyClick();
    void chkFanSwitchClick() { rowFan.Clicked(); }
    void btnZeroClick() { FPark.Click(); }
    void pedTrigLevelApply() { rowTrigLvl.Applied(); }
    void pedIntensityApply() { rowIntensity.Applied(); }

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
    TValueRange RangeFor(int TKyrel_DovanParams::*field, int value, const TValueRange& range) const;
    // Source and divider as read; one the lists do not hold as it stands.
    void SetSourceBack();

    bool FHasFan = true;  // as designed until the device type tells otherwise
    TIntensityPark FPark;
    // Discard sets the fields back in this order.
    TOwnRow rowSource;  // source and divider
    TValueRow rowTrigLvl;
    TValueRow rowIntensity;
    TCheckRow rowFan;
};

TFrmTemplate* CreateFrmKyrel_Dovan(QWidget* owner, int moduleType);
