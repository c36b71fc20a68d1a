// TFrmRDX1Test and TFrmRDX8Test: the frames of the power-meter modules of the production test
// site, the single meter with shutter and temperature control (type 0x46) and the eightfold
// meter (0x4E). They hold no parameters; every meter call is served by the internal library
// only, and the frames write what they measure to the protocol log.
#pragma once

#include "param_frame.h"

#include <QTimer>

#include <array>

// What both meter frames share: no parameters, the call check with its two log lines, the
// framed header of each test (LogHeader).
class TMeterTestFrame : public TModuleFrame {
    Q_OBJECT
public:
    TMeterTestFrame(QWidget* owner, int width, const QString& typeCaption);

    bool Apply() override { return true; }
    bool GetOldParameters() override { return true; }
    bool CheckIfParamsChanged() override { return MarkChanged(false); }
    void Discard() override {}
    bool OnlyOnTheTestSite() const override { return true; }

    // True when iRet is 0; else the call's name with its code and decoded text are logged.
    bool CalledWithoutErrors(const QString& strName, int iRet) const;

protected:
    // The common steps of Init, the type caption, and the frame shown only in debug view.
    void InitMeterFrame(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                        int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                        bool bRunningOnWine);
    void FinishInit();
    void LogEmptyLines(int count) const;
};

class TFrmRDX1Test : public TMeterTestFrame {
    Q_OBJECT
public:
    explicit TFrmRDX1Test(QWidget* owner);

    void Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign, int iDevIdx,
              int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled, bool bRunningOnWine) override;

    void btnMeasureClick();
    void btnShutterResetClick();

    QLabel* lblTemperature;
    QPushButton* btnMeasure;
    QPushButton* btnShutterReset;
    // The set point in degC; always made, shown only with the internal library.
    TParamEdit* pedTemperature;

private:
    void SetTempCtrl(int degrees);
    void LogTempCtrlOK();
    void LogShutterState();
    void LogPowerDiode();
    void LogExternalTemp();
    void LogInternalTemp();
    // Four readings of each of the module's three sensors, an empty line after each kind.
    void LogSensorReadings();
};

class TFrmRDX8Test : public TMeterTestFrame {
    Q_OBJECT
public:
    static constexpr int kChannels = 8;

    explicit TFrmRDX8Test(QWidget* owner);

    void Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign, int iDevIdx,
              int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled, bool bRunningOnWine) override;

    void btnMeasureClick();
    void tmrContMeasTimer();
    void chkIndexClick(int channel);

    QPushButton* btnMeasure;
    QCheckBox* chkContinuous;
    QLabel* lblPower;
    QLabel* lblTemperature;
    QTimer* tmrContMeas;
    // Channel 1..8 at index 0..7; always made, shown only with the internal library.
    std::array<QCheckBox*, kChannels> chkIndex{};
    std::array<TParamEdit*, kChannels> pedPowerValue{};
    std::array<TParamEdit*, kChannels> pedTemperature{};

private:
    // Reads all channels; shows and logs those `wanted` names.
    void ReadMeasurementData(const std::function<bool(int channel)>& wanted);
};

TFrmTemplate* CreateFrmRDX1Test(QWidget* owner, int moduleType);
TFrmTemplate* CreateFrmRDX8Test(QWidget* owner, int moduleType);
