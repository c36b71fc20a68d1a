#include "frm_tbx614.h"

#include "orvex2_wrappers.h"

#include <algorithm>
#include <cmath>

namespace W = Orvex2_ImportUnit;

namespace {

using P = TTBX614Params;
constexpr double kTenthsPerDegree = 10;
constexpr TValueRange kBiasRange{0, 1000};
const QString kPerMille = QStringLiteral("‰");

QString TemperatureText(double degrees) {
    return QStringLiteral(" Temperature : ") + QString::asprintf("%4.1f", degrees) + QStringLiteral("°C");
}

QString BiasText(int perMille) {
    return QStringLiteral(" Bias Voltage : ") + QString::asprintf("%4d ", perMille) + kPerMille;
}

// Limits the wrong way round clamp to the lower one (std::clamp would be undefined).
int ClampTo(int value, const TValueRange& range) { return std::max(range.minimum, std::min(value, range.maximum)); }

}  // namespace

bool TTBX614Params::IsEqual(const TTBX614Params& o) const {
    return iTemperature == o.iTemperature && iBiasVoltage == o.iBiasVoltage;
}

TFrmTBX614::TFrmTBX614(QWidget* owner)
    : TParamFrame(owner, 118, 325, QStringLiteral("TBX 614")),
      lblTemperature(NewLabel("lblTemperature", QRect(5, 43, 76, 14), QStringLiteral("Temperature"))),
      pedTemperature(new TParamEdit(SlotFrame)),
      lblBiasVoltage(NewLabel("lblBiasVoltage", QRect(5, 90, 100, 13), QStringLiteral("Laser Bias Voltage"))),
      pedBiasVoltage(new TParamEdit(SlotFrame)) {
    SetUpParamEdit(pedTemperature, QStringLiteral("pedTemperature"), 1, 21, 1, 10, 75, QStringLiteral("°C"), 18);
    // Wide enough for a value with one decimal and its unit in the larger styles' fonts.
    pedTemperature->setGeometry(26, lblTemperature->y() + lblTemperature->height(), 85, 22);
    pedTemperature->OnApply = [this] { pedTemperatureApply(); };
    SetUpParamEdit(pedBiasVoltage, QStringLiteral("pedBiasVoltage"), 0, 100, 50, kBiasRange.minimum, kBiasRange.maximum,
                   kPerMille + QStringLiteral(" "), 18);
    pedBiasVoltage->setGeometry(pedTemperature->x(), lblBiasVoltage->y() + lblBiasVoltage->height() + 3,
                                pedTemperature->width(), lblBiasVoltage->height());
    pedBiasVoltage->OnApply = [this] { pedBiasVoltageApply(); };
    // The module-data button of the module itself has no action here; "2nd Upd." keeps its own.
    disconnect(btnUpdatePrimaryModuleData, &QPushButton::clicked, this, &TFrmTemplate::btnUpdatePrimaryModuleDataClick);
}


void TFrmTBX614::Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                      int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                      bool bRunningOnWine) {
    TModuleFrame::Init(ParentOrvex2, iModuleType, ParentCtrl, ParentAlign, iDevIdx, iSlotNr, iMapIdx, bImmediate,
                       bFWUpdatesEnabled, bRunningOnWine);
    ReadTemperatureLimits();
    if (!ReadAndTakeOver()) return;
    ShowParams();
    // The bias controls lie below the footer, after the module-data buttons.
    MoveModuleDataButtons();
    lblBiasVoltage->move(pnlFooter->x(),
                         btnUpdateSecondaryModuleData->y() + btnUpdateSecondaryModuleData->height() + 12);
    pedBiasVoltage->move(pedTemperature->x(), lblBiasVoltage->y() + lblBiasVoltage->height() + 3);
}

void TFrmTBX614::ReadTemperatureLimits() {
    int minimum = 0, maximum = 0, resolution = 0;
    // Without usable limits the edit keeps its design range: a range collapsed to 0 degC would
    // have Apply write 0 degC.
    if (W::ORVEX2_TBX_GetUIConstants(DevIdx(), SlotNr(), minimum, maximum, resolution) == 0 && minimum <= maximum) {
        iTemperatureMin = minimum;
        iTemperatureMax = maximum;
        iTemperatureRes = resolution;
    }
    pedTemperature->SetMaxValue(iTemperatureMax / kTenthsPerDegree);
    pedTemperature->SetMinValue(iTemperatureMin / kTenthsPerDegree);
    pedTemperature->SetIncrement(1);  // whole degrees, whatever the resolution
}

bool TFrmTBX614::GetOldParameters() {
    P read;
    const int code = RunReads({[&] { return W::ORVEX2_TBX_GetTemperature(DevIdx(), SlotNr(), read.iTemperature); },
                               [&] { return W::ORVEX2_TBX_GetBiasVoltage(DevIdx(), SlotNr(), read.iBiasVoltage); }},
                              TReads::MakeEvery);
    if (code != 0) {
        // What a failed call hands back means nothing: the last reading stays.
        LogReadFailed(code);
        return false;
    }
    OldParams = read;
    LogReadDevice({QString::asprintf("     Temperature  :   %4.1f ", read.iTemperature / kTenthsPerDegree) +
                       QStringLiteral("°C"),
                   QString::asprintf("     Bias Voltage : %4d   ", read.iBiasVoltage) + kPerMille});
    return true;
}

void TFrmTBX614::ShowParams() {
    pedTemperature->SetValue(CurParams.iTemperature / kTenthsPerDegree);
    pedBiasVoltage->SetValue(CurParams.iBiasVoltage);
}

TValueRange TFrmTBX614::RangeOf(const TParamEdit* edit, double scale) const {
    return {RoundHalfEven(edit->MinValue() * scale), RoundHalfEven(edit->MaxValue() * scale)};
}

bool TFrmTBX614::Apply() {
    if (!ParamsChanged()) return true;
    tmrInputPending->stop();
    struct TValueWrite {
        int P::*field;
        TParamEdit* edit;
        double scale;
        QString call;
        std::function<int(int)> write;
        std::function<QString(int)> valueLine;
    };
    const TValueWrite writes[] = {
        {&P::iTemperature, pedTemperature, kTenthsPerDegree, QStringLiteral("SetTemperature"),
         [this](int v) { return W::ORVEX2_TBX_SetTemperature(DevIdx(), SlotNr(), v); },
         [](int v) { return QString::asprintf("               Temperature = %4.1f", v / kTenthsPerDegree); }},
        {&P::iBiasVoltage, pedBiasVoltage, 1, QStringLiteral("SetBiasVoltage"),
         [this](int v) { return W::ORVEX2_TBX_SetBiasVoltage(DevIdx(), SlotNr(), v); },
         [](int v) { return QString::asprintf("               Bias Voltage = %4d", v) + kPerMille; }},
    };
    // Each value is clamped to its edit's range and written on its own, also after the other failed.
    bool allWritten = true;
    for (const TValueWrite& w : writes) {
        int& value = CurParams.*w.field;
        value = ClampTo(value, RangeOf(w.edit, w.scale));
        if (value == OldParams.*w.field) continue;
        const int code = w.write(value);
        Log(QString());
        if (code == 0) {
            LogLines({QStringLiteral("     ") + Name() + QStringLiteral(" ") + w.call + QStringLiteral(" succeeded"),
                      w.valueLine(value)});
        } else {
            Log(CallFailedLine(w.call, code));
            allWritten = false;
        }
        Log(QString());
    }
    // Written or not, the frame then shows what the module holds. A failed re-read keeps the
    // edits and their highlight: the old values are no reading of the module.
    const bool reread = GetOldParameters();
    CheckIfParamsChanged();
    if (!reread) return false;
    CurParams = OldParams;
    ShowParams();
    CheckIfParamsChanged();
    const TValueRange shown = RangeOf(pedTemperature, kTenthsPerDegree);
    LogVerbose(true, TemperatureText(ClampTo(OldParams.iTemperature, shown) / kTenthsPerDegree));
    return allWritten;
}

void TFrmTBX614::SetTemperature(double value) {
    if (std::isnan(value)) return;
    const double t = std::max(pedTemperature->MinValue(), std::min(value, pedTemperature->MaxValue()));
    // A value within half a resolution step of the edited one is the same set value.
    if (std::fabs(t - CurParams.iTemperature / kTenthsPerDegree) > iTemperatureRes * 0.5 / kTenthsPerDegree) {
        pedTemperature->SetValue(RoundHalfEven(t * kTenthsPerDegree) / kTenthsPerDegree);
        CurParams.iTemperature = RoundHalfEven(pedTemperature->Value() * kTenthsPerDegree);
    }
    CheckIfParamsChanged();
    LogFieldVerbose(&P::iTemperature, TemperatureText(t));
}

void TFrmTBX614::SetBiasVoltage(int value) {
    value = ClampTo(value, kBiasRange);
    if (value == CurParams.iBiasVoltage) return;
    CurParams.iBiasVoltage = value;
    pedBiasVoltage->SetValue(value);
    CheckIfParamsChanged();
    LogFieldVerbose(&P::iBiasVoltage, BiasText(value));
}

void TFrmTBX614::pedTemperatureApply() { EditApplied(&P::iTemperature, pedTemperature, kTenthsPerDegree, TemperatureText); }

void TFrmTBX614::pedBiasVoltageApply() {
    EditApplied(&P::iBiasVoltage, pedBiasVoltage, 1, [](double shown) {
        return QStringLiteral(" BiasVoltage : ") + QString::asprintf("%4d ", RoundHalfEven(shown)) + kPerMille;
    });
}

void TFrmTBX614::Discard() {
    SetTemperature(OldParams.iTemperature / kTenthsPerDegree);
    // The setter keeps a value within half a resolution step; Discard restores exactly.
    if (CurParams.iTemperature != OldParams.iTemperature) {
        CurParams.iTemperature = OldParams.iTemperature;
        pedTemperature->SetValue(OldParams.iTemperature / kTenthsPerDegree);
    }
    SetBiasVoltage(OldParams.iBiasVoltage);
    CheckIfParamsChanged();
}

TFrmTemplate* CreateFrmTBX614(QWidget* owner, int) { return new TFrmTBX614(owner); }
