// TLED: the round indicator lamp of the module frames (power, laser active, locked). Colours
// are 0x00BBGGRR like every colour of the program.
#pragma once

#include <QWidget>

enum TLEDState { ledOff, ledOn };
enum TLEDColors { ledRed, ledOrange, ledYellow, ledGreen, ledBlue };

class TLED : public QWidget {
    Q_OBJECT
public:
    explicit TLED(QWidget* owner = nullptr);

    TLEDState LED_State() const { return FLED_State; }
    virtual void SetLED_State(TLEDState state);
    TLEDColors LED_Color() const { return FLED_Color; }
    virtual void SetLED_Color(TLEDColors color);
    void ToggleLEDState() { SetLED_State(FLED_State == ledOn ? ledOff : ledOn); }

    // The colour the light shows now.
    int LightColor() const { return FLight; }
    static int LitColor(TLEDColors color);
    static int DarkColor(TLEDColors color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void SetLight(int color);

private:
    TLEDState FLED_State = ledOff;
    TLEDColors FLED_Color = ledRed;
    int FLight;
};
