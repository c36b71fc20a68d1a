// The round indicator lamps of the module frames (power, laser active, locked, pump state, the
// blinking intensity lamp). Colours are 0x00BBGGRR like every colour of the program.
#pragma once

#include "notify_event.h"

#include <QWidget>

class QTimer;

enum TLEDState { ledOff, ledOn };
enum TLEDColors { ledRed, ledOrange, ledYellow, ledGreen, ledBlue };
enum TBiColShowMode { csmColor1, csmColor2, csmColorBoth };
enum TLEDBlinkStyle { lbsBlinkingOff, lbsBlinksOnOff, lbsBlinksColors };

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
    // Stores the state without showing it; the lamps that show it their own way use it.
    void StoreState(TLEDState state) { FLED_State = state; }

private:
    TLEDState FLED_State = ledOff;
    TLEDColors FLED_Color = ledRed;
    int FLight;
};

// A lamp of two colours: lit it shows the first, the second or both mixed.
class TBiColorLED : public TLED {
    Q_OBJECT
public:
    // The colour of a dark two-colour lamp.
    static constexpr int kDark = 0x006C6C6C;

    explicit TBiColorLED(QWidget* owner = nullptr);

    TLEDColors LED_Color2() const { return FLED_Color2; }
    virtual void SetLED_Color2(TLEDColors color);
    TBiColShowMode ShowMode() const { return FShowMode; }
    virtual void SetShowMode(TBiColShowMode mode);
    void SetLED_State(TLEDState state) override;

private:
    TLEDColors FLED_Color2 = ledGreen;
    TBiColShowMode FShowMode = csmColor1;
};

// A lamp that blinks on its own timer while it is on: lit for LED_BlinkTime ms, then dark (or
// in its second colour) so long that the lit share of the period is LED_DutyCycle.
class TBlinkLED : public TLED {
    Q_OBJECT
public:
    explicit TBlinkLED(QWidget* owner = nullptr);
    ~TBlinkLED() override;

    void SetLED_State(TLEDState state) override;
    TLEDBlinkStyle LED_Style() const { return FLED_Style; }
    void SetLED_Style(TLEDBlinkStyle style);
    int LED_BlinkTime() const { return FLED_BlinkTime; }
    void SetLED_BlinkTime(int ms) { FLED_BlinkTime = ms; }
    float LED_DutyCycle() const { return FLED_DutyCycle; }
    void SetLED_DutyCycle(float duty);  // outside 0..1 becomes 0.5
    TLEDColors LED_Color2 = ledYellow;

    TNotifyEvent OnLEDTurnsOn;
    TNotifyEvent OnLEDTurnsOff;

    // One step of the blinking, as the timer runs it.
    void Blink();
    bool TimerActive() const;
    int TimerInterval() const;

private:
    int FLED_BlinkTime = 1000;
    float FLED_DutyCycle = 0.5f;
    TLEDBlinkStyle FLED_Style = lbsBlinkingOff;
    QTimer* FLED_Timer;
};
