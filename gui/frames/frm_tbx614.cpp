#include "frm_tbx614.h"

#include "binding/orvex2_wrappers.h"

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

TFrmTBX614::TFrmTBX614(QWidget* owner)
    : TParamFrame(owner, 118, 325, QStringLiteral("TBX 614")),
      lblTemperature(NewLabel("lblTemperature", QRect(5, 43, 76, 14), QStringLiteral("Temperature"))),
      // Wide enough for a value with one decimal and its unit in the larger styles' fonts.
      pedTemperature(NewEdit("pedTemperature", QRect(26, lblTemperature->y() + lblTemperature->height(), 85, 22),
                             {.digits = 1, .value = 21, .increment = 1, .minimum = 10, .maximum = 75,
                              .unit = QStringLiteral("°C"), .unitWidth = 18})),
      lblBiasVoltage(NewLabel("lblBiasVoltage", QRect(5, 90, 100, 13), QStringLiteral("Laser Bias Voltage"))),
      pedBiasVoltage(NewEdit("pedBiasVoltage",
                             QRect(pedTemperature->x(), lblBiasVoltage->y() + lblBiasVoltage->height() + 3,
                                   pedTemperature->width(), lblBiasVoltage->height()),
                             {.digits = 0, .value = 100, .increment = 50, .minimum = double(kBiasRange.minimum),
                              .maximum = double(kBiasRange.maximum), .unit = kPerMille + QStringLiteral(" "),
                              .unitWidth = 18})) {
    pedTemperature->OnApply = [this] { pedTemperatureApply(); };
    pedBiasVoltage->OnApply = [this] { pedBiasVoltageApply(); };
    // The module-data button of the module itself has no action here; "2nd Upd." keeps its own.
    disconnect(btnUpdatePrimaryModuleData, &QPushButton::clicked, this, &TFrmTemplate::btnUpdatePrimaryModuleDataClick);

    // Each value is clamped to its edit's range and written on its own, also after the other
    // failed. Written or not, the frame then shows what the module holds; a failed re-read
    // keeps the edits and their highlight (the old values are no reading of the module).
    const auto written = [this](const QString& call, const QString& valueLine) {
        return QStringList{LogPrefix() + QStringLiteral(" ") + call + QStringLiteral(" succeeded"), valueLine};
    };
    ApplyRules.groups = {
        {Fields(&P::iTemperature),
         [this](const P& v) { return W::ORVEX2_TBX_SetTemperature(DevIdx(), SlotNr(), v.iTemperature); },
         [written](const P& v) {
             return written(QStringLiteral("SetTemperature"),
                            QString::asprintf("               Temperature = %4.1f", v.iTemperature / kTenthsPerDegree));
         },
         [this](const P&, int code) { return QStringList{CallFailedLine(QStringLiteral("SetTemperature"), code)}; }},
        {Fields(&P::iBiasVoltage),
         [this](const P& v) { return W::ORVEX2_TBX_SetBiasVoltage(DevIdx(), SlotNr(), v.iBiasVoltage); },
         [written](const P& v) {
             return written(QStringLiteral("SetBiasVoltage"),
                            QString::asprintf("               Bias Voltage = %4d", v.iBiasVoltage) + kPerMille);
         },
         [this](const P&, int code) { return QStringList{CallFailedLine(QStringLiteral("SetBiasVoltage"), code)}; }},
    };
    ApplyRules.clamp = [this](P& v) {
        v.iTemperature = ClampTo(v.iTemperature, RangeOf(pedTemperature, kTenthsPerDegree));
        v.iBiasVoltage = ClampTo(v.iBiasVoltage, RangeOf(pedBiasVoltage, 1));
    };
    ApplyRules.clampEdits = true;
    ApplyRules.framePerGroup = true;
    ApplyRules.reReadAfterFailure = true;
    ApplyRules.keepEditsWhenReReadFails = true;
    ApplyRules.afterReRead = [this] {
        ShowParams();
        const TValueRange shown = RangeOf(pedTemperature, kTenthsPerDegree);
        LogVerbose(true, TemperatureText(ClampTo(OldParams.iTemperature, shown) / kTenthsPerDegree));
    };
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
