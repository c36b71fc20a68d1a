// TFrmSelvin: the frame of the three-wavelength laser (type 0x74): operation mode, the active
// wavelength with one intensity per wavelength (each with its own parked value of the Zero
// button), the trigger source with the internal frequency or the trigger level, and the gating
// (on-time with its unit, off-time factor, off / on / inverted, gate input impedance). The
// module's lists and ranges come from the module; the footer shows gate period and duty cycle.
//
// Nothing is edited or written before one reading of the module went through whole: a record
// that was never read would write zeros over the module's other values.
#pragma once

#include "param_frame.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

struct TSelvinParams : TParamRecord<TSelvinParams> {
    int iOperMode = 0;
    int iTrigSrc = 0;
    int iTrigLvl = 0;     // mV
    int iFrequency = 0;   // Hz
    int iGateOnTime = 0;  // ns
    int iGateOffFact = 0;
    int iGateEnable = 0;  // 0 off, 1 on, 2 inverted
    bool bGateHiImp = false;
    int iWLIdx = 0;
    int iWL = 0;  // nm
    std::array<int, 3> wIntensity{};  // per mille
    QString strTrigSrc;   // up to 18 characters
    QString strOperMode;  // up to 17 characters
    bool operator==(const TSelvinParams&) const = default;
};

struct TSLVTrgSrcData {
    QString strTrigSrcTxt;  // up to 18 characters
    bool bFrequencyVis = false;
    bool bTrigLevelVis = false;
};

// A value shown in an edit with its unit index (0 Hz/ns, 1 kHz/µs, 2 MHz/ms).
struct TUnitValue {
    double value;
    int unit;
};

// How an edit with a unit list (each unit 1000 times the one before) rounds and bounds its
// numbers. The smallest unit shows whole numbers up to 999.
struct TUnitRules {
    // Whole numbers, halves to the even neighbour at each step of 1000, ranges by integer
    // division; otherwise tenths.
    bool whole = true;
    // The largest number and the decimals of the units above the smallest.
    double top = 999;
    int digits = 0;
};

// A field shown as a number in an edit beside its unit list. The arrows step past either end of
// a unit's range into the neighbouring unit; a unit that would leave the module's limits falls
// back to the field's value; a number the display rounds is kept until the user changes it.
class TUnitEdit {
public:
    struct THooks {
        std::function<bool()> ready;  // edits count only then
        // What follows a new value (unitChosen: from the list), before `changed`.
        std::function<void(bool unitChosen)> follow;
        std::function<void()> changed;
        std::function<void()> logLine;  // the verbose line of a new value
    };
    // The limits and the field stay the frame's; the edit's and the list's handlers become ours.
    TUnitEdit(TParamEdit* edit, QComboBox* list, TUnitRules rules, const int& minimum, const int& maximum, int& field,
              THooks hooks);
    ~TUnitEdit();
    TUnitEdit(const TUnitEdit&) = delete;
    TUnitEdit& operator=(const TUnitEdit&) = delete;

    // The value, kept to the limits, as a number in its unit.
    TUnitValue Split(int value) const;
    // number x 1000^unit, rounded and within the int range; unit 3 is one past the lists.
    static int Compose(double number, int unit);
    int Kept(int value) const { return std::clamp(value, FMin, std::max(FMin, FMax)); }
    // The list's unit, kept to the three.
    int Unit() const;
    // The field in the list and the edit, with the edit's range for its unit.
    TUnitValue Show();
    // The edit's and the list's handlers.
    void EditApplied();
    void UnitChosen();

private:
    double Rounded(double number) const;
    // The smallest change of a rounded number.
    double Step() const { return FRules.whole ? 1 : 0.1; }
    double Scaled(int value, int multiplier) const;
    // The edit's digits and limits for the list's unit; its multiplier.
    int SetRange();
    // The edit's number as the field's new value, unless it is the one the field shows (so a
    // value the display rounds is not replaced by its rounding).
    void TakeShown(int multiplier, int unit);

    TParamEdit* FEdit;
    QComboBox* FList;
    TUnitRules FRules;
    const int& FMin;
    const int& FMax;
    int& FField;
    THooks FHooks;
    QMetaObject::Connection FListChoice;
};

class TFrmSelvin : public TParamFrame<TSelvinParams> {
    Q_OBJECT
    Q_PROPERTY(int WL_Count READ WL_Count)
public:
    static constexpr int kMaxWavelengths = 3;
    static constexpr int kTrigSrcCapacity = 18;
    static constexpr int kOperModeCapacity = 17;
    // The library scans its lists up to this many entries; a count beyond is none of its.
    static constexpr int kMaxListEntries = 64;

    explicit TFrmSelvin(QWidget* owner);

    void Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign, int iDevIdx,
              int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled, bool bRunningOnWine) override;
    bool GetOldParameters() override;
    // The first full reading after an Init that could not read is shown as Init shows one.
    void Discard() override;

    // The module's wavelength count, kept to the three the records hold.
    int WL_Count() const;
    int OpMode_Count() const { return cbxOperMode->count(); }
    int TrigSrc_Count() const { return static_cast<int>(TrgSrcData.size()); }
    // True once one reading of the module succeeded whole: editing and Apply need it.
    bool FullyRead() const { return FFullyRead; }

    int WLIdx() const { return CurParams.iWLIdx; }
    void SetWLIdx(int value);
    int OperMode() const { return CurParams.iOperMode; }
    void SetOperMode(int value);
    int TrigSrc() const { return CurParams.iTrigSrc; }
    void SetTrigSrc(int value);
    int GateOnTime() const { return CurParams.iGateOnTime; }
    void SetGateOnTime(int value);
    int GateOffFact() const { return CurParams.iGateOffFact; }
    void SetGateOffFact(int value);
    int GateEnable() const { return CurParams.iGateEnable; }
    void SetGateEnable(int value);
    bool GateHiImp() const { return CurParams.bGateHiImp; }
    void SetGateHiImp(bool value);
    int Frequency() const { return CurParams.iFrequency; }
    void SetFrequency(int value);
    // Index -1: the active wavelength.
    int GetIntensity(int iWLIdx) const;
    void SetIntensity(int iWLIdx, int value);

    void cbxOperModeClick();
    void cbxTrigSrcClick();
    void rgrpWL_ListClick();
    void cbxGatingEnabledClick();
    void rbtnGateImpClick();
    void btnZeroClick();
    void tmrInputPendingTimer();
    void pedGateOffFactApply();
    void pedIntensityApply();
    void pedTrigLevelApply();

    // The footer's text for this gating: period and duty cycle, or "internal gating disabled".
    static QString GateTimingText(int enable, int onTimeNs, int offFactor);
    void ShowGateTiming();
    void SetGateLabels(int enable);
    void FitGateCaptions();

    // The radio group's selection, -1 for none.
    int WLItemIndex() const;
    int WLItemCount() const { return static_cast<int>(FWLButtons.size()); }

    T_SLV_Constants FSLV_Consts{};
    std::vector<TSLVTrgSrcData> TrgSrcData;
    int FTrgMinLvl = 0, FTrgMaxLvl = 0, FTrgLvlRes = 0;
    int FGateMinOnTime = 0, FGateMaxOnTime = 0;
    int FGateMinOffFact = 0, FGateMaxOffFact = 0;
    int FMinFreq = 0, FMaxFreq = 0;

    QLabel* lblOperMode;
    QComboBox* cbxOperMode;
    QWidget* pnlTrigSrc;
    QLabel* lblTrigSrc;
    QComboBox* cbxTrigSrc;
    QWidget* pnlFrequency;
    QLabel* lblFrequency;
    QComboBox* cbxFreqUnit;
    TParamEdit* pedFrequency;
    QWidget* pnlTrigLevel;
    QLabel* lblTrigLevel;
    TParamEdit* pedTrigLevel;
    QTabWidget* pctrl;
    QWidget* tshtGateTiming;
    QLabel* lblGating;
    QComboBox* cbxGatingEnabled;
    QLabel* lblGateOnTime;
    QComboBox* cbxTimeUnit;
    TParamEdit* pedGateOnTime;
    QLabel* lblOffTimeFactor;
    TParamEdit* pedGateOffFact;
    QWidget* tshtGateImpedance;
    QRadioButton* rbtnLoImp;
    QRadioButton* rbtnHiImp;
    QGroupBox* rgrpWL_List;
    QLabel* lblIntensity;
    QPushButton* btnZero;
    TParamEdit* pedIntensity;
    // Hz and ns, within the module's limits.
    TUnitEdit FrequencyEdit;
    TUnitEdit GateOnTimeEdit;

private:
    // The controls a user edits with; usable only after a full reading.
    QList<QWidget*> EditControls() const;
    // The controls from CurParams (through the setters, which then always apply).
    void ShowReading();
    void SetWLItems(const QStringList& items);
    void SetWLItemIndex(int index);
    QString TrigSrcText(int index) const;
    void ShowTrigSrcPanels(int index);
    // The intensity edit and the Zero caption for the active wavelength's park state.
    void ShowIntensity();
    // The Read Device block's value lines, or (written) those of Apply's success block.
    QStringList ValueLines(const TSelvinParams& v, bool written) const;
    // A setter's start: nothing before a full reading; outside Init the field's own value
    // returns at once. True when the value was stored.
    bool Stores(int& field, int value);
    // An index the list does not hold stays only as the module's own one (read, or during
    // Init), shown as none; any other is kept to the list.
    int KeptIndex(int value, int count, int read) const;
    // The unit edits count once a reading went through whole and end in the change check.
    TUnitEdit::THooks UnitEditHooks(std::function<void()> logLine, std::function<void(bool)> follow = {});
    // The trigger level has no setter of its own: its field and its edit from OldParams.
    void SetTrigLvlBack();

    bool bInit = false;
    bool FPrepared = false;  // Init has the module's lists and limits
    bool FFullyRead = false;
    bool FShown = false;     // the controls show a full reading
    QButtonGroup* FWLGroup;
    std::vector<QRadioButton*> FWLButtons;
    // The Zero button parks each wavelength's intensity on its own.
    std::array<TIntensityPark, kMaxWavelengths> FParks;

    // Discard sets the fields back through their setters in this order; the park state stays.
    TOwnRow rowOperMode{this, [this] { SetOperMode(OldParams.iOperMode); }};
    TOwnRow rowIntensities{this, [this] {
        for (int i = 0; i < kMaxWavelengths; ++i) SetIntensity(i, OldParams.wIntensity[i]);
    }};
    TOwnRow rowWLIdx{this, [this] { SetWLIdx(OldParams.iWLIdx); }};
    TOwnRow rowFrequency{this, [this] { SetFrequency(OldParams.iFrequency); }};
    TOwnRow rowGateOnTime{this, [this] { SetGateOnTime(OldParams.iGateOnTime); }};
    TOwnRow rowGateOffFact{this, [this] { SetGateOffFact(OldParams.iGateOffFact); }};
    TOwnRow rowGateEnable{this, [this] { SetGateEnable(OldParams.iGateEnable); }};
    TOwnRow rowGateHiImp{this, [this] { SetGateHiImp(OldParams.bGateHiImp); }};
    TOwnRow rowTrigSrc{this, [this] { SetTrigSrc(OldParams.iTrigSrc); }};
    TOwnRow rowTrigLvl{this, [this] { SetTrigLvlBack(); }};
};

TFrmTemplate* CreateFrmSelvin(QWidget* owner, int moduleType);
