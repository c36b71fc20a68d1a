/*
 * Builds the beam-coupling panel and turns its button clicks into beam moves on the module. A
 * click reaches BeamStep, which locks out further steps, disables the axis's buttons, writes the
 * new position and then lets UpdateBeamPos show the result and enable the buttons again. The
 * frame's OldParams holds the position the module last accepted, and CurParams is brought level
 * with it after a step. The lamp drives the intensity readings through its turn-off callback, so
 * the callback has to be detached before this object goes.
 */
#include "bpx_beam_coupling.h"

#include "frm_bpx_quenra.h"
#include "selector_band.h"

#include <QApplication>

#include <algorithm>

namespace W = Orvex2_ImportUnit;

TBPXBeamCoupling::TBPXBeamCoupling(TFrmBPX_Quenra& frame, QWidget* parent) : F(frame) {
    pnlBeamCoupling = new QWidget(parent);
    pnlBeamCoupling->setObjectName(QStringLiteral("pnlBeamCoupling"));
    pnlBeamCoupling->setGeometry(215, 45, 184, 119);
    chkEnablePowerMeter = F.NewCheckBox("chkEnablePowerMeter", QRect(4, 0, 176, 18),
                                        QStringLiteral("  Measure Laser Intensity"), false, pnlBeamCoupling);
    QObject::connect(chkEnablePowerMeter, &QCheckBox::clicked, &F, [this] { F.Trace->chkEnablePowerMeterClick(); });
    pnlLaserIntensity = new TColorPanel(pnlBeamCoupling);
    pnlLaserIntensity->setObjectName(QStringLiteral("pnlLaserIntensity"));
    pnlLaserIntensity->setGeometry(4, 19, 176, 26);
    pnlIntensityLED = new TColorPanel(pnlLaserIntensity);
    pnlIntensityLED->setObjectName(QStringLiteral("pnlIntensityLED"));
    pnlIntensityLED->setGeometry(1, 1, 24, 24);
    pnlIntensityLED->SetCaption(QStringLiteral("!"));
    ledLaserIntensity = new TBlinkLED(pnlIntensityLED);
    ledLaserIntensity->setObjectName(QStringLiteral("ledLaserIntensity"));
    ledLaserIntensity->move(1, 1);
    ledLaserIntensity->SetLED_Color(ledGreen);
    ledLaserIntensity->SetLED_BlinkTime(250);
    ledLaserIntensity->SetLED_DutyCycle(0.083333336f);
    ledLaserIntensity->SetLED_Style(lbsBlinksOnOff);
    // Each blink of the lamp is one intensity sample.
    ledLaserIntensity->OnLEDTurnsOff = [this](QObject*) { F.Trace->SampleIntensity(); };
    // The left edge is 176 - 116 = 60, counted from the panel's width, so the panel's geometry has
    // to be set before this line.
    pedLaserIntensity = F.NewEdit("pedLaserIntensity", QRect(pnlLaserIntensity->width() - 116, 4, 94, 18),
                                  {.unit = QStringLiteral("a.u."), .unitWidth = 25, .useMin = false, .useMax = false,
                                   .readOnly = true},
                                  pnlLaserIntensity);

    lblBeamPosition = F.NewLabel("lblBeamPosition", QRect(4, 46, 176, 13), QStringLiteral("Manual Coupling Alignment"),
                                 pnlBeamCoupling, Qt::AlignCenter);
    lblHoriz = F.NewLabel("lblHoriz", QRect(0, 61, 30, 16), QStringLiteral("horiz."), pnlBeamCoupling);
    lblVert = F.NewLabel("lblVert", QRect(0, 79, 30, 16), QStringLiteral("vert."), pnlBeamCoupling);
    const QStringList captions{"<<<", "<<", "<", ">", ">>", ">>>"};
    const QStringList names{"Dec100", "Dec10", "Dec1", "Inc1", "Inc10", "Inc100"};
    // Builds one axis: the sunken position label with three decreasing buttons on its left and
    // three increasing ones on its right. It runs only inside the constructor, so capturing the
    // locals by reference is sound here.
    const auto row = [&](bool horizontal, int top, std::array<QPushButton*, 6>& buttons) {
        const QString axis = horizontal ? QStringLiteral("H") : QStringLiteral("V");
        auto* text = F.NewLabel("stxtBeam" + axis + "Pos", QRect(90, top, 30, 16), QStringLiteral("0"), pnlBeamCoupling,
                                Qt::AlignRight | Qt::AlignVCenter);
        text->setFrameShape(QFrame::Panel);
        text->setFrameShadow(QFrame::Sunken);
        // A QLabel takes no focus by default. UpdateBeamPos parks the focus here before it
        // disables the buttons, so the label must accept it.
        text->setFocusPolicy(Qt::StrongFocus);
        (horizontal ? stxtBeamHPos : stxtBeamVPos) = text;
        for (int i = 0; i < 6; ++i) {
            // The label covers x = 90 to 120. Buttons 0 to 2 start at 30, 50 and 70, buttons 3 to
            // 5 at 120, 140 and 160, so the row closes up without gaps.
            const int left = i < 3 ? 30 + 20 * i : 120 + 20 * (i - 3);
            buttons[static_cast<size_t>(i)] = F.NewButton("btnBeam" + axis + "Pos" + names[i], QRect(left, top, 20, 16),
                                                          captions[i], pnlBeamCoupling);
            const int k = kStepFactors[static_cast<size_t>(i)];
            // The axis and factor are captured by value because the row's locals are gone by the
            // time a click arrives.
            QObject::connect(buttons[static_cast<size_t>(i)], &QPushButton::clicked, &F,
                             [this, horizontal, k] { BeamStep(horizontal, k); });
        }
    };
    row(true, 61, btnBeamHPos);
    row(false, 79, btnBeamVPos);
    btnOptIntensity = F.NewButton("btnOptIntensity", QRect(4, 98, 176, 20), QStringLiteral("Optimize Coupling Alignment"),
                                  pnlBeamCoupling);
    QObject::connect(btnOptIntensity, &QPushButton::clicked, &F, [this] {
        // Checked at click time, since the button itself is not disabled when commands become
        // unavailable.
        if (F.CommandsEnabled()) F.CalOptimize()->btnOptIntensityClick();
    });
    ledLaserIntensity->SetLED_State(chkEnablePowerMeter->isChecked() ? ledOn : ledOff);
}

// The lamp, a child of the frame, lives on a little after this object: no blink may sample then.
TBPXBeamCoupling::~TBPXBeamCoupling() { ledLaserIntensity->OnLEDTurnsOff = nullptr; }

// Moves one axis by k times the frame's increment and sends both coordinates, the other axis
// unchanged. From position 100 with an increment of 5, k = -10 gives the target 50.
void TBPXBeamCoupling::BeamStep(bool horizontal, int k) {
    // Event processing below can deliver another click while a step is still running. Such a click
    // is dropped here rather than nested or queued.
    if (bLockBeamPosChange || !F.CommandsEnabled()) {
        QApplication::processEvents();
        return;
    }
    bLockBeamPosChange = true;
    // Clears the lock on every way out of the function, an exception included; otherwise no later
    // step would be accepted.
    struct TUnlock {
        bool& flag;
        ~TUnlock() { flag = false; }
    } unlock{bLockBeamPosChange};
    UpdateBeamPos(horizontal, false);
    QApplication::processEvents();
    TBPX_QuenraParams& old = F.OldParams;
    // Computed in 64 bits so that the product and sum cannot overflow before the clamp to the
    // 16-bit range.
    const int64_t moved =
        static_cast<int64_t>(horizontal ? old.iBeamPosH : old.iBeamPosV) + static_cast<int64_t>(k) * F.BeamIncr();
    const int target = static_cast<int>(std::clamp<int64_t>(moved, -32768, 32767));
    const int v = horizontal ? old.iBeamPosV : target;
    const int h = horizontal ? target : old.iBeamPosH;
    // The record changes only when the module reports success. After a failed write the refresh
    // below therefore shows the previous position again.
    if (W::ORVEX2_BPX_SetBeamPos(F.DevIdx(), F.SlotNr(), v, h) == 0) (horizontal ? old.iBeamPosH : old.iBeamPosV) = target;
    UpdateBeamPos(horizontal, true);
    QApplication::processEvents();
}

void TBPXBeamCoupling::UpdateBeamPos(bool horizontal, bool bEnable) {
    QLabel* text = horizontal ? stxtBeamHPos : stxtBeamVPos;
    std::array<QPushButton*, 6>& buttons = horizontal ? btnBeamHPos : btnBeamVPos;
    if (!bEnable) {
        // Takes the focus off the clicked button first; Qt would otherwise hand it on to another
        // widget when the button is disabled.
        text->setFocus();
        for (QPushButton* b : buttons) b->setEnabled(false);
        return;
    }
    const int old = horizontal ? F.OldParams.iBeamPosH : F.OldParams.iBeamPosV;
    int& cur = horizontal ? F.CurParams.iBeamPosH : F.CurParams.iBeamPosV;
    text->setText(QString::number(old));
    // The comparison has to come before cur is overwritten below, or it would always be true.
    F.LogVerbose(cur == old, (horizontal ? QStringLiteral(" Beam H-Position    : ") : QStringLiteral(" Beam V-Position    : ")) +
                                 QString::asprintf("%6d   steps", old));
    cur = old;
    F.Trace->SampleIntensity();
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setEnabled(F.CommandsEnabled() &&
                               BeamStepAllowed(old, F.BeamLower(), F.BeamUpper(), F.BeamIncr(), kStepFactors[i]));
}

// Changes the two texts only; the records and the enabled state of the buttons stay as they are.
void TBPXBeamCoupling::ShowBeamPos(int h, int v) {
    stxtBeamHPos->setText(QString::number(h));
    stxtBeamVPos->setText(QString::number(v));
}

// UpdateBeamPos with bEnable set, called for each axis, is what brings the buttons back.
void TBPXBeamCoupling::DisableSteps() {
    for (QPushButton* b : btnBeamHPos) b->setEnabled(false);
    for (QPushButton* b : btnBeamVPos) b->setEnabled(false);
}
