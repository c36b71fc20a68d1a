#include "frm_hdx614.h"

#include "orvex2_wrappers.h"

#include <algorithm>
#include <cmath>

namespace W = Orvex2_ImportUnit;

bool THDX614Params::IsEqual(const THDX614Params& o) const {
    return iTrigSrc == o.iTrigSrc && iHeadType == o.iHeadType && bPulsedMode == o.bPulsedMode &&
           iIntensity == o.iIntensity && strHeadType == o.strHeadType && strTrigSrc == o.strTrigSrc;
}

namespace {

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, const QRect& bounds) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(bounds);
    return label;
}

}  // namespace

TFrmHDX614::TFrmHDX614(QWidget* owner)
    : TModuleFrame(owner, 118, 325, QStringLiteral("HDX 614")),
      lblTrigSrc(NewLabel(SlotFrame, "lblTrigSrc", QStringLiteral("Trigger Source"), QRect(5, 42, 76, 13))),
      cbxTrigSrc(new QComboBox(SlotFrame)),
      lblIntensity(NewLabel(SlotFrame, "lblIntensity", QStringLiteral("Intensity"), QRect(5, 125, 49, 13))),
      btnZero(new QPushButton(QStringLiteral("Zero"), SlotFrame)),
      pedIntensity(new TParamEdit(SlotFrame)),
      chkPulsedMode(new QCheckBox(QStringLiteral("Pulsed Mode"), SlotFrame)),
      FPark(btnZero, pedIntensity) {
    cbxTrigSrc->setObjectName(QStringLiteral("cbxTrigSrc"));
    cbxTrigSrc->setGeometry(5, 58, 106, 22);
    btnZero->setObjectName(QStringLiteral("btnZero"));
    btnZero->setGeometry(5, 141, 41, 22);
    chkPulsedMode->setObjectName(QStringLiteral("chkPulsedMode"));
    chkPulsedMode->setGeometry(5, 170, 91, 20);
    chkPulsedMode->setLayoutDirection(Qt::RightToLeft);  // caption left of the box

    pedIntensity->setObjectName(QStringLiteral("pedIntensity"));
    pedIntensity->setGeometry(btnZero->x() + btnZero->width(), lblIntensity->y() + lblIntensity->height() + 3, 65,
                              cbxTrigSrc->height());
    pedIntensity->SetDigits(1);
    pedIntensity->SetMaxValue(100);
    pedIntensity->SetMinValue(0);
    pedIntensity->SetUseMin(true);
    pedIntensity->SetUseMax(true);
    pedIntensity->SetValue(100);
    pedIntensity->SetIncrement(1);
    pedIntensity->SetUnitWidth(14);
    pedIntensity->SetParamUnit(QStringLiteral("%"));
    pedIntensity->OnApply = [this] { pedIntensityApply(); };
    btnZero->setGeometry(btnZero->x(), pedIntensity->y(), btnZero->width(), pedIntensity->height());

    for (int k = 0; k < 8; ++k) {
        QString text;
        W::ORVEX2_HDX_DecodeFreqTrigMode(k, text);
        cbxTrigSrc->addItem(text);
    }
    cbxTrigSrc->setCurrentIndex(-1);
    cbxTrigSrc->setMaxVisibleItems(8);

    // A user's choice only: choosing from code raises no handler.
    connect(cbxTrigSrc, &QComboBox::activated, this, [this] { cbxTrigSrcClick(); });
    // Setting the box from code acts as a click, as the frame relies on.
    connect(chkPulsedMode, &QCheckBox::toggled, this, [this] { chkPulsedModeClick(); });
    connect(btnZero, &QPushButton::clicked, this, [this] { btnZeroClick(); });
    // The driver's own module-data button has no action here; "2nd Upd." serves the head.
    disconnect(btnUpdatePrimaryModuleData, &QPushButton::clicked, this, &TFrmTemplate::btnUpdatePrimaryModuleDataClick);
}

// A focused edit loses its focus while the frame goes away; its handler must not run then.
TFrmHDX614::~TFrmHDX614() { pedIntensity->OnApply = nullptr; }

void TFrmHDX614::Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                      int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                      bool bRunningOnWine) {
    TModuleFrame::Init(ParentOrvex2, iModuleType, ParentCtrl, ParentAlign, iDevIdx, iSlotNr, iMapIdx, bImmediate,
                       bFWUpdatesEnabled, bRunningOnWine);
    if (!GetOldParameters()) return;
    CurParams = OldParams;
    SetParamsChanged(false);
    pnlFooter->SetCaption(CurParams.strHeadType == QStringLiteral("none") ? QStringLiteral(" ") : CurParams.strHeadType);
    chkPulsedMode->setChecked(CurParams.bPulsedMode);
    pedIntensity->SetValue(CurParams.iIntensity * 0.1);
    cbxTrigSrc->setCurrentIndex(CurParams.iTrigSrc);
    MoveModuleDataButtons();
}

bool TFrmHDX614::GetOldParameters() {
    uint16_t fineStep = 0;
    int trigSrc = 0, headType = 0;
    bool pulsed = false;
    const int r1 = W::ORVEX2_HDX_GetIntensityFineStep(DevIdx(), SlotNr(), fineStep);
    const int r2 = W::ORVEX2_HDX_GetPulseParameters(DevIdx(), SlotNr(), trigSrc, pulsed, headType);
    if (r1 != 0 || r2 != 0) {
        // What a failed call hands back means nothing: the last reading stays.
        LogReadFailed(r2 != 0 ? r2 : r1);
        return false;
    }
    THDX614Params read;
    read.iIntensity = fineStep;
    read.iTrigSrc = trigSrc;
    read.bPulsedMode = pulsed;
    read.iHeadType = headType;
    QString text;
    W::ORVEX2_HDX_DecodeHeadType(headType, text);
    read.strHeadType = ShortString(text, kHeadTypeCapacity);
    pnlFooter->SetCaption(read.strHeadType);
    W::ORVEX2_HDX_DecodeFreqTrigMode(trigSrc, text);
    read.strTrigSrc = ShortString(text, kTrigSrcCapacity);
    OldParams = read;
    LogReadDevice({QStringLiteral("     Triggered : ") + read.strTrigSrc,
                   QStringLiteral("     Pulsed    : ") + BoolText(read.bPulsedMode),
                   QStringLiteral("     Head-Type : ") + read.strHeadType,
                   QString::asprintf("     Intensity : %5.1f%%", read.iIntensity * 0.1)});
    return true;
}

bool TFrmHDX614::CheckIfParamsChanged() { return MarkChanged(!CurParams.IsEqual(OldParams)); }

void TFrmHDX614::SetTrigSrc(int value) {
    value = std::clamp(value, 0, 7);
    if (value == CurParams.iTrigSrc) return;
    CurParams.iTrigSrc = value;
    cbxTrigSrc->setCurrentIndex(value);
    CurParams.strTrigSrc = ShortString(cbxTrigSrc->currentText(), kTrigSrcCapacity);
    CheckIfParamsChanged();
    LogVerbose(CurParams.iTrigSrc == OldParams.iTrigSrc, QStringLiteral(" Trigger Source : ") + cbxTrigSrc->currentText());
}

void TFrmHDX614::SetIntensity(int value) {
    value = std::clamp(value, 0, 1000);
    CurParams.iIntensity = value;
    pedIntensity->SetValue(value * 0.1);
    CheckIfParamsChanged();
}

void TFrmHDX614::SetPulsedMode(bool value) {
    CurParams.bPulsedMode = value;
    chkPulsedMode->setChecked(value);
    CheckIfParamsChanged();
}

void TFrmHDX614::cbxTrigSrcClick() {
    if (cbxTrigSrc->currentIndex() == CurParams.iTrigSrc) return;
    SetTrigSrc(cbxTrigSrc->currentIndex());
    CheckIfParamsChanged();
}

void TFrmHDX614::chkPulsedModeClick() {
    CurParams.bPulsedMode = chkPulsedMode->isChecked();
    CheckIfParamsChanged();
}

void TFrmHDX614::pedIntensityApply() {
    const double value = pedIntensity->Value();
    if (std::isnan(value)) {
        // A field left without a number keeps the intensity it had.
        pedIntensity->SetValue(CurParams.iIntensity * 0.1);
        return;
    }
    CurParams.iIntensity = RoundHalfEven(value * 10);
    CheckIfParamsChanged();
    LogVerbose(CurParams.iIntensity == OldParams.iIntensity, QString::asprintf(" Intensity : %5.1f%%", value));
}

bool TFrmHDX614::Apply() {
    if (!ParamsChanged()) return true;
    tmrInputPending->stop();
    const int intensity = std::clamp(CurParams.iIntensity, 0, 1000);
    int code = 0;
    if (CurParams.iIntensity != OldParams.iIntensity) {
        const int r = W::ORVEX2_HDX_SetIntensityFineStep(DevIdx(), SlotNr(), static_cast<uint16_t>(intensity));
        if (r != 0) code = r;
    }
    // Written even when the intensity failed.
    if (CurParams.iTrigSrc != OldParams.iTrigSrc || CurParams.bPulsedMode != OldParams.bPulsedMode) {
        const int r = W::ORVEX2_HDX_SetPulseParameters(DevIdx(), SlotNr(), CurParams.iTrigSrc, CurParams.bPulsedMode);
        if (r != 0) code = r;
    }
    Log(QString());
    if (code == 0) {
        Log(QStringLiteral("     ") + Name() + QStringLiteral(" SetParameters succeeded"));
        Log(QStringLiteral("               TrigSrc   = ") + QString::number(CurParams.iTrigSrc) + QStringLiteral(";"));
        Log(QStringLiteral("               Pulsed    = ") + BoolText(CurParams.bPulsedMode) + QStringLiteral(";"));
        Log(QString::asprintf("               Intensity = %5.1f%%;", intensity * 0.1));
        // Without a re-read the module holds what it accepted.
        if (!GetOldParameters()) OldParams = CurParams;
        CurParams = OldParams;
    } else {
        Log(SetFailedLine(code));
    }
    Log(QString());
    CheckIfParamsChanged();
    return code == 0;
}

void TFrmHDX614::Discard() {
    SetTrigSrc(OldParams.iTrigSrc);
    FPark.BeforeDiscard(CurParams.iIntensity, OldParams.iIntensity);
    SetIntensity(OldParams.iIntensity);
    SetPulsedMode(OldParams.bPulsedMode);
    CheckIfParamsChanged();
}

TFrmTemplate* CreateFrmHDX614(QWidget* owner, int) { return new TFrmHDX614(owner); }
