/*
 * Shows and edits three values of a laser-head driver module: trigger source, intensity and pulsed
 * mode. GetOldParameters fetches them in two library calls, turns the head and trigger codes into
 * texts and stores the result in OldParams; Init then fills the controls from CurParams. Edits
 * travel the other way, from the controls' rows to CurParams and on through the two write groups
 * set up in the constructor. Intensity is per mille in the records and library calls but percent
 * on screen.
 */
#include "frm_hdx614.h"

#include "core/protocol_lines.h"

#include "binding/orvex2_wrappers.h"

#include <algorithm>

namespace W = Orvex2_ImportUnit;

namespace {

using P = THDX614Params;
constexpr double kPerMillePerPercent = 10;
constexpr TValueRange kIntensityRange{0, 1000};

// The position in the list is the trigger code itself: Init selects the entry by iTrigSrc, and the
// same number is written to the module. The codes 0 to 7 are therefore added in order, and a text
// is appended whatever the decoder returns, as leaving one out would shift the entries after it.
QStringList TrigSrcTexts() {
    QStringList texts;
    for (int k = 0; k < 8; ++k) {
        QString text;
        W::ORVEX2_HDX_DecodeFreqTrigMode(k, text);
        texts << text;
    }
    return texts;
}

}  // namespace

TFrmHDX614::TFrmHDX614(QWidget* owner)
    : TParamFrame(owner, 118, 325, QStringLiteral("HDX 614")),
      lblTrigSrc(NewLabel("lblTrigSrc", QRect(5, 42, 76, 13), QStringLiteral("Trigger Source"))),
      cbxTrigSrc(NewComboBox("cbxTrigSrc", QRect(5, 58, 106, 22), TrigSrcTexts())),
      lblIntensity(NewLabel("lblIntensity", QRect(5, 125, 49, 13), QStringLiteral("Intensity"))),
      btnZero(NewButton("btnZero", QRect(5, 141, 41, 22), QStringLiteral("Zero"))),
      // Right of the Zero button, under its label, as high as the list.
      pedIntensity(NewEdit("pedIntensity",
                           QRect(btnZero->x() + btnZero->width(), lblIntensity->y() + lblIntensity->height() + 3, 65,
                                 cbxTrigSrc->height()),
                           {.digits = 1, .value = 100, .increment = 1, .minimum = 0, .maximum = 100, .unit = QStringLiteral("%"),
                            .unitWidth = 14})),
      chkPulsedMode(NewCheckBox("chkPulsedMode", QRect(5, 170, 91, 20), QStringLiteral("Pulsed Mode"), true)),
      FPark(btnZero, pedIntensity),
      rowTrigSrc(this, &P::iTrigSrc, cbxTrigSrc, QStringLiteral(" Trigger Source : "),
                 [this] { CurParams.strTrigSrc = ShortString(cbxTrigSrc->currentText(), kTrigSrcCapacity); }),
      rowIntensity(this, &P::iIntensity, pedIntensity, kPerMillePerPercent, kIntensityRange,
                   [](double shown) { return QString::asprintf(" Intensity : %5.1f%%", shown); }),
      rowPulsedMode(this, &P::bPulsedMode, chkPulsedMode) {
    // The edit was placed from the button's right edge, 5 + 41 = 46; the button in turn takes the
    // row and height the edit ended up with, so the pair lines up.
    btnZero->setGeometry(btnZero->x(), pedIntensity->y(), btnZero->width(), pedIntensity->height());
    cbxTrigSrc->setMaxVisibleItems(8);
    rowIntensity.ParkedBy(FPark);

    connect(btnZero, &QPushButton::clicked, this, [this] { btnZeroClick(); });
    // The driver's own module-data button has no action here; "2nd Upd." serves the head.
    disconnect(btnUpdatePrimaryModuleData, &QPushButton::clicked, this, &TFrmTemplate::btnUpdatePrimaryModuleDataClick);

    // The intensity is written on its own; trigger source and pulsed mode together, even after
    // the intensity failed. One success block after both.
    ApplyRules.groups = {
        {Fields(&P::iIntensity),
         [this](const P& v) {
             return W::ORVEX2_HDX_SetIntensityFineStep(DevIdx(), SlotNr(), static_cast<uint16_t>(v.iIntensity));
         }},
        {Fields(&P::iTrigSrc, &P::bPulsedMode),
         [this](const P& v) {
             return W::ORVEX2_HDX_SetPulseParameters(DevIdx(), SlotNr(), v.iTrigSrc, v.bPulsedMode);
         }},
    };
    // Within 0..1000 the cast to uint16_t in the intensity write changes nothing; a negative
    // number would wrap round there, -1 becoming 65535.
    ApplyRules.clamp = [](P& v) {
        v.iIntensity = std::clamp(v.iIntensity, kIntensityRange.minimum, kIntensityRange.maximum);
    };
    ApplyRules.successLines = [this](const P& v) {
        return QStringList{LogPrefix() + QStringLiteral(" SetParameters succeeded"),
                           kValueIndent + QStringLiteral("TrigSrc   = ") + QString::number(v.iTrigSrc) + QStringLiteral(";"),
                           kValueIndent + QStringLiteral("Pulsed    = ") + BoolText(v.bPulsedMode) + QStringLiteral(";"),
                           kValueIndent + QString::asprintf("Intensity = %5.1f%%;", v.iIntensity * 0.1)};
    };
}


void TFrmHDX614::Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                      int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                      bool bRunningOnWine) {
    TModuleFrame::Init(ParentOrvex2, iModuleType, ParentCtrl, ParentAlign, iDevIdx, iSlotNr, iMapIdx, bImmediate,
                       bFWUpdatesEnabled, bRunningOnWine);
    // A failed reading ends the set-up here, before the lines below could show values that were
    // not read.
    if (!ReadAndTakeOver()) return;
    // GetOldParameters puts the head type in the footer as decoded; here the text "none" is
    // replaced by a blank.
    pnlFooter->SetCaption(CurParams.strHeadType == QStringLiteral("none") ? QStringLiteral(" ") : CurParams.strHeadType);
    chkPulsedMode->setChecked(CurParams.bPulsedMode);
    pedIntensity->SetValue(CurParams.iIntensity * 0.1);
    cbxTrigSrc->setCurrentIndex(CurParams.iTrigSrc);
    MoveModuleDataButtons();
}

// Collects into locals and copies them to OldParams only once RunReads has given 0, so a failed
// call cannot leave the record half renewed. The intensity arrives in a uint16_t of its own and
// joins the record afterwards.
bool TFrmHDX614::GetOldParameters() {
    uint16_t fineStep = 0;
    THDX614Params read;
    const int code = RunReads(
        {[&] { return W::ORVEX2_HDX_GetIntensityFineStep(DevIdx(), SlotNr(), fineStep); },
         [&] {
             return W::ORVEX2_HDX_GetPulseParameters(DevIdx(), SlotNr(), read.iTrigSrc, read.bPulsedMode,
                                                     read.iHeadType);
         }},
        TReads::MakeEvery);
    if (code != 0) {
        // What a failed call hands back means nothing: the last reading stays.
        LogReadFailed(code);
        return false;
    }
    read.iIntensity = fineStep;
    QString text;
    // One QString serves both decodes, so the head type must be stored before the trigger source
    // is decoded into it.
    W::ORVEX2_HDX_DecodeHeadType(read.iHeadType, text);
    read.strHeadType = ShortString(text, kHeadTypeCapacity);
    pnlFooter->SetCaption(read.strHeadType);
    W::ORVEX2_HDX_DecodeFreqTrigMode(read.iTrigSrc, text);
    read.strTrigSrc = ShortString(text, kTrigSrcCapacity);
    OldParams = read;
    LogReadDevice({QStringLiteral("     Triggered : ") + read.strTrigSrc,
                   QStringLiteral("     Pulsed    : ") + BoolText(read.bPulsedMode),
                   QStringLiteral("     Head-Type : ") + read.strHeadType,
                   QString::asprintf("     Intensity : %5.1f%%", read.iIntensity * 0.1)});
    return true;
}

TFrmTemplate* CreateFrmHDX614(QWidget* owner, int) { return new TFrmHDX614(owner); }
