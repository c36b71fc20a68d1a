// TProgressPanel: the one progress window that long operations share. Its user initialises it,
// installs the timer handler that draws the text and the bar from the fields below, starts it,
// reports positions, checks StopPressed, stops it and hides it.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdint>
#include <functional>

class TProgressPanel : public QDialog {
    Q_OBJECT
public:
    explicit TProgressPanel(QWidget* owner = nullptr);

    void InitProgress(const QString& Title, qint64 MinV, qint64 MaxV, bool WithStopButton);
    void StartProgress();
    void UpdateProgress(qint64 Position);
    void StopProgress();
    void StopButtonClick();

    // The handler runs every 500 ms while the window is open and at once on every update.
    void SetTimerHandler(std::function<void(TProgressPanel&)> handler) { FTimerHandler = std::move(handler); }
    bool HasTimerHandler() const { return bool(FTimerHandler); }

    uint32_t TStart() const { return FTStart; }
    uint32_t FPos() const { return FFPos; }
    int Scale() const { return FScale; }
    bool Opened() const { return FOpened; }
    uint32_t LastTA() const { return FLastTA; }
    void SetLastTA(uint32_t value) { FLastTA = value; }

    // Milliseconds of the monotonic clock the start time is taken from.
    static uint32_t TickCount();

    bool StopPressed = false;
    QString ValueUnit;
    int Decimals = 1;
    bool AutoScaleUnit = false;

    QLabel *TitleText, *ProgressText;
    QPushButton* StopButton;
    QProgressBar* Progress;
    QTimer* Timer;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void RunTimerHandler();
    // Shows the window above whatever modal dialog is open.
    void ShowAboveModal();

    std::function<void(TProgressPanel&)> FTimerHandler;
    uint32_t FTStart = 0;
    uint32_t FFPos = 0;
    int FScale = 1;
    bool FOpened = false;
    uint32_t FLastTA = 0;
};

// The program's one progress window (created at program start, or on first use).
TProgressPanel& ProgressPanel();
