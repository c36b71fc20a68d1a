// TFrmKGD614: the frame of the controller (type 0x40) and of the laser-head driver tester
// (0x42). It polls power, laser-active and lock indicators once a second, notices a lost USB
// connection, keeps the central object's lock state and offers the soft lock; with the internal
// library it shows temperature and supply voltages, and for the tester its control byte.
#pragma once

#include "core/controls_led.h"
#include "binding/orvex2_wrappers.h"
#include "param_frame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QTimer>

#include <array>

using T_KGD_VoltageIdx = int;  // 0..7

// Volts of raw ADC word w of input i (the value in the upper 12 bits); 0 for an input outside
// 0..7.
float KGDVoltageOf(const T_KGD_VoltageRanges& ranges, int i, uint16_t w);
// The reading's text: "_" below the lower limit, U+00AF above the upper one, a blank else;
// input 5 at 2.97 V or less counts as switched off by the lock, not as low.
QString KGDReadingText(int input, float value, float lower, float upper);

class TFrmKGD614 : public TModuleFrame {
    Q_OBJECT
    Q_PROPERTY(bool SoftLocked READ SoftLocked WRITE SetSoftLocked)
public:
    explicit TFrmKGD614(QWidget* owner);

    void Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign, int iDevIdx,
              int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled, bool bRunningOnWine) override;
    // The controller holds no parameters.
    bool Apply() override { return true; }
    bool GetOldParameters() override { return true; }
    bool CheckIfParamsChanged() override { return false; }
    void Discard() override {}

    bool SoftLocked() const { return FSoftLocked; }
    void SetSoftLocked(bool value);
    bool Locked() const { return FLocked; }
    float Temperature() const { return FTemperature; }
    QString Voltage_Name(T_KGD_VoltageIdx i) const;
    float Min_Voltage(T_KGD_VoltageIdx i) const;
    float Max_Voltage(T_KGD_VoltageIdx i) const;
    float Cur_Voltage(T_KGD_VoltageIdx i) const;

    void btnSoftLockClick() { ToggleSoftLock(); }
    void tmrPollKGDStateTimer();
    void btnKGDMeasClick();
    void btnSendCtrlModeClick();

    QWidget* pnlKGDGUI;
    QWidget* pnlLocking;
    QLabel* lblConnectionLost;
    TColorPanel* pnlWarning;
    QPushButton* btnSoftLock;
    TLED* ledPower;
    TLED* ledLaserActive;
    TLED* ledLaserLocked;
    QWidget* pnlHDTGUI;
    QCheckBox* chkLEDHead;
    QCheckBox* chkFastGate;
    QCheckBox* chkSlowGate;
    QCheckBox* chkI2CLoad;
    QCheckBox* chkMinus5VLoad;
    QButtonGroup* rgrpFrequencies;
    QPushButton* btnSendCtrlMode;
    QWidget* pnlVMInternal;
    QPushButton* btnKGDMeas;
    QLabel* stxt_Temp_Name;
    QLabel* stxt_Temp_C;
    QLabel* stxt_Temp_F;
    // Indexed by supply input; the rows show them in another order.
    std::array<QLabel*, 8> stxts_Name{}, stxts_Low{}, stxts_Current{}, stxts_High{};
    QTimer* tmrPollKGDState;
    int GetLaserLockedError = 0;

private:
    void PollLaserState();
    void ToggleSoftLock();
    void ReportLocked();
    void MeasureTemperature();
    void MeasureVoltages();
    void ShowTemperature();
    void ShowVoltages();
    void BuildControllerPanel();
    void BuildTesterPanel();
    void BuildVoltagePanel();

    bool FLocked = false;
    bool FSoftLocked = false;
    bool FVoltageMode = false;
    T_KGD_VoltageRanges FVoltageRanges{};
    std::array<uint16_t, 8> FVoltageRaw{};
    float FTemperature = 0;
};

TFrmTemplate* CreateFrmKGD614(QWidget* owner, int moduleType);
