// TFrmTBX614: the frame of the temperature and bias module (type 0x61): the temperature set
// value in tenths of a degree within the limits the module reports, and the laser bias voltage
// in per mille (its write needs the internal library; the customer library answers -9900).
#pragma once

#include "param_frame.h"

struct TTBX614Params : TParamRecord<TTBX614Params> {
    int iTemperature = 0;  // 0.1 degC
    int iBiasVoltage = 0;  // per mille
    bool operator==(const TTBX614Params&) const = default;
};

class TFrmTBX614 : public TParamFrame<TTBX614Params> {
    Q_OBJECT
public:
    explicit TFrmTBX614(QWidget* owner);

    void Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign, int iDevIdx,
              int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled, bool bRunningOnWine) override;
    bool GetOldParameters() override;

    // In degC: what the edit shows; set within the edit's range, in the module's resolution.
    double Temperature() const { return pedTemperature->Value(); }
    void SetTemperature(double value);
    // In per mille, 0..1000.
    int BiasVoltage() const { return CurParams.iBiasVoltage; }
    void SetBiasVoltage(int value);

    void pedTemperatureApply() { rowTemperature.Applied(); }
    void pedBiasVoltageApply() { rowBias.Applied(); }

    QLabel* lblTemperature;
    TParamEdit* pedTemperature;
    QLabel* lblBiasVoltage;
    TParamEdit* pedBiasVoltage;

    // The module's temperature limits and resolution in 0.1 degC; until the module reports
    // usable ones, those of the edit's design range.
    int iTemperatureMin = 100;
    int iTemperatureMax = 750;
    int iTemperatureRes = 1;

private:
    void ReadTemperatureLimits();
    void ShowParams();
    // The edit's range in the record's unit.
    TValueRange RangeOf(const TParamEdit* edit, double scale) const;
    // In tenths, exactly (Discard): the property setter, then the value itself where the
    // setter kept one within half a resolution step.
    void SetTemperatureTenths(int tenths);

    // Discard sets the fields back in this order.
    TValueRow rowTemperature;
    TValueRow rowBias;
};

TFrmTemplate* CreateFrmTBX614(QWidget* owner, int moduleType);
