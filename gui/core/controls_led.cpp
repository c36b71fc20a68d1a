/*
 * Draws round lamps and works out the colour each one shows. The state, colour and mode setters
 * end in SetLight, which stores the colour that paintEvent later reads. The two-colour and
 * blinking lamps override SetLED_State and keep the state through StoreState, so that they can
 * choose the light themselves. A blinking lamp has no phase variable: Blink reads the phase from
 * the colour now shown.
 */
#include "controls_led.h"

#include "color_panel.h"

#include <QPainter>
#include <QTimer>

#include <array>
#include <cmath>
#include <limits>

namespace {

// LitColor and DarkColor index the table without a range check, so a new TLEDColors value needs
// its entry at the same position.
struct LedShades {
    int lit;
    int dark;
};

// Indexed by TLEDColors.
constexpr std::array<LedShades, 5> kShades = {{
    {0x002840FF, 0x00000068},
    {0x0000B0FF, 0x00004080},
    {0x0000E0E0, 0x00005050},
    {0x0000FF00, 0x00004000},
    {0x00FF0000, 0x00800000},
}};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TLED

int TLED::LitColor(TLEDColors color) { return kShades[static_cast<size_t>(color)].lit; }
int TLED::DarkColor(TLEDColors color) { return kShades[static_cast<size_t>(color)].dark; }

TLED::TLED(QWidget* owner) : QWidget(owner), FLight(DarkColor(ledRed)) { setFixedSize(22, 22); }

void TLED::SetLED_State(TLEDState state) {
    FLED_State = state;
    SetLight(state == ledOn ? LitColor(FLED_Color) : DarkColor(FLED_Color));
}

// Goes through the virtual SetLED_State, so a derived lamp recomputes its light by its own rule.
void TLED::SetLED_Color(TLEDColors color) {
    FLED_Color = color;
    SetLED_State(FLED_State);
}

void TLED::SetLight(int color) {
    FLight = color;
    update();
}

void TLED::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(ColorFromBGR(0x00A0A0A0));
    p.setBrush(ColorFromBGR(0x00606060));
    p.drawEllipse(1, 1, 20, 20);
    p.setPen(ColorFromBGR(0x00404040));
    p.setBrush(ColorFromBGR(FLight));
    p.drawEllipse(4, 4, 14, 14);
}

// ---------------------------------------------------------------------------------------------
// TBiColorLED

TBiColorLED::TBiColorLED(QWidget* owner) : TLED(owner) { SetLED_State(ledOff); }

// Both colours are mixed by a bitwise OR: red 0x002840FF with green 0x0000FF00 gives 0x0028FFFF.
void TBiColorLED::SetLED_State(TLEDState state) {
    StoreState(state);
    if (state == ledOff) SetLight(kDark);
    else if (FShowMode == csmColor1) SetLight(LitColor(LED_Color()));
    else if (FShowMode == csmColor2) SetLight(LitColor(FLED_Color2));
    else SetLight(LitColor(LED_Color()) | LitColor(FLED_Color2));
}

void TBiColorLED::SetLED_Color2(TLEDColors color) {
    FLED_Color2 = color;
    SetLED_State(LED_State());
}

void TBiColorLED::SetShowMode(TBiColShowMode mode) {
    FShowMode = mode;
    SetLED_State(LED_State());
}

// ---------------------------------------------------------------------------------------------
// TBlinkLED

TBlinkLED::TBlinkLED(QWidget* owner) : TLED(owner), FLED_Timer(new QTimer(this)) {
    FLED_Timer->setInterval(1000);
    connect(FLED_Timer, &QTimer::timeout, this, [this] { Blink(); });
}

TBlinkLED::~TBlinkLED() {
    FLED_Timer->stop();
    OnLEDTurnsOn = nullptr;
    OnLEDTurnsOff = nullptr;
}

bool TBlinkLED::TimerActive() const { return FLED_Timer->isActive(); }
int TBlinkLED::TimerInterval() const { return FLED_Timer->interval(); }

void TBlinkLED::SetLED_State(TLEDState state) {
    FLED_Timer->stop();
    // The base SetLED_State would show the lit colour first, and Blink would then take the lit
    // phase as over and switch to the other colour.
    StoreState(state);
    Blink();
}

void TBlinkLED::SetLED_Style(TLEDBlinkStyle style) {
    FLED_Timer->stop();
    FLED_Style = style;
    Blink();
}

void TBlinkLED::SetLED_DutyCycle(float duty) { FLED_DutyCycle = duty > 1 || duty < 0 ? 0.5f : duty; }

void TBlinkLED::Blink() {
    // The timer repeats by itself; stopping it here makes each phase set its own length, and
    // leaves a steady lamp without a timer.
    FLED_Timer->stop();
    const bool on = LED_State() == ledOn;
    const int lit = LitColor(LED_Color());
    if (FLED_Style == lbsBlinkingOff || !on) {
        SetLight(on ? lit : DarkColor(LED_Color()));
        return;
    }
    const int other = FLED_Style == lbsBlinksOnOff ? DarkColor(LED_Color()) : LitColor(LED_Color2);
    SetLight(LightColor() == lit ? other : lit);
    if (LightColor() == lit) {
        FLED_Timer->setInterval(FLED_BlinkTime);
        // Started before the handler runs, so a handler that switches the lamp off also stops this
        // timer.
        FLED_Timer->start();
        if (OnLEDTurnsOn) OnLEDTurnsOn(this);
        return;
    }
    // The dark phase makes the lit phase the duty cycle's share; a duty cycle of 0 would make
    // it endless, so the lamp then simply stays dark.
    const double dark = FLED_BlinkTime * (1.0 / FLED_DutyCycle - 1.0);
    // With a blink time of 1000 and a duty cycle of 0.25 the dark phase is 1000 * (4 - 1) = 3000
    // ms, so the lamp is lit for 1000 of 4000 ms. The upper bound keeps the conversion to int in
    // range.
    if (std::isfinite(dark) && dark <= std::numeric_limits<int>::max()) {
        FLED_Timer->setInterval(static_cast<int>(std::lround(dark)));
        FLED_Timer->start();
    }
    // Also called when the lamp changes to its second colour, and when no timer was started for
    // the dark phase.
    if (OnLEDTurnsOff) OnLEDTurnsOff(this);
}
