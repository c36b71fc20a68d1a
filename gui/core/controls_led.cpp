#include "controls_led.h"

#include "color_panel.h"

#include <QPainter>

#include <array>

namespace {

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

int TLED::LitColor(TLEDColors color) { return kShades[static_cast<size_t>(color)].lit; }
int TLED::DarkColor(TLEDColors color) { return kShades[static_cast<size_t>(color)].dark; }

TLED::TLED(QWidget* owner) : QWidget(owner), FLight(DarkColor(ledRed)) { setFixedSize(22, 22); }

void TLED::SetLED_State(TLEDState state) {
    FLED_State = state;
    SetLight(state == ledOn ? LitColor(FLED_Color) : DarkColor(FLED_Color));
}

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
