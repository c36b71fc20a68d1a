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
                              .unitWidth = 18})),
      rowTemperature(this, &P::iTemperature, pedTemperature, kTenthsPerDegree, {0, 0}, TemperatureText),
      rowBias(this, &P::iBiasVoltage, pedBiasVoltage, 1, kBiasRange, [](double shown) {
          return QStringLiteral(" BiasVoltage : ") + QString::asprintf("%4d ", RoundHalfEven(shown)) + kPerMille;
      }) {
    rowTemperature.setter = [this](int tenths) { SetTemperatureTenths(tenths); };
    rowBias.setter = [this](int perMille) { SetBiasVoltage(perMille); };
    // The module-data button of the module itself has no action here; "2nd Upd." keeps its own.
    disconnect(btnUpdatePrimaryModuleData, &QPushButton::clicked, this, &TFrmTemplate::btnUpdatePrimaryModuleDataClick);

    // Each value is clamped to its edit's range and written on its own, also after the other
    // failed. Written or not, the frame then shows what the module holds; a failed re-read
    // keeps the edits and their highlight (the old values are no reading of the module).
    const auto written = [this](const QString& valueLine) {
        return QStringList{LogPrefix() + QStringLiteral(" ") + LastCall() + QStringLiteral(" succeeded"), valueLine};
    };
    ApplyRules.groups = {
        {.covers = Fields(&P::iTemperature),
         .write = [this](const P& v) { return W::ORVEX2_TBX_SetTemperature(DevIdx(), SlotNr(), v.iTemperature); },
         .successLines = [written](const P& v) {
             return written(QString::asprintf("               Temperature = %4.1f", v.iTemperature / kTenthsPerDegree));
         },
         .call = QStringLiteral("SetTemperature")},
        {.covers = Fields(&P::iBiasVoltage),
         .write = [this](const P& v) { return W::ORVEX2_TBX_SetBiasVoltage(DevIdx(), SlotNr(), v.iBiasVoltage); },
         .successLines = [written](const P& v) {
             return written(QString::asprintf("               Bias Voltage = %4d", v.iBiasVoltage) + kPerMille);
         },
         .call = QStringLiteral("SetBiasVoltage")},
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

void TFrmTBX614::SetTemperatureTenths(int tenths) {
    SetTemperature(tenths / kTenthsPerDegree);
    if (CurParams.iTemperature == tenths) return;
    CurParams.iTemperature = tenths;
    pedTemperature->SetValue(tenths / kTenthsPerDegree);
}

TFrmTemplate* CreateFrmTBX614(QWidget* owner, int) { return new TFrmTBX614(owner); }
