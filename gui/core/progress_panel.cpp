/*
 * Runs one shared window that shows how far a long operation has got and lets the user stop it.
 * InitProgress sets the range and a divisor, StartProgress opens the window and starts the timer,
 * and UpdateProgress stores scaled positions. Once running, the bar moves only through the
 * installed handler, which timer ticks and updates both reach by way of RunTimerHandler. A click
 * on Stop ends nothing by itself: it sets StopPressed, which the operation has to poll.
 */
#include "progress_panel.h"

#include <QApplication>

#include <chrono>
#include <climits>

TProgressPanel::TProgressPanel(QWidget* owner) : QDialog(owner, Qt::Tool) {
    setObjectName(QStringLiteral("ProgressPanel"));
    setWindowTitle(QStringLiteral("ProgressPanel"));
    setFont(QFont(QStringLiteral("Tahoma")));
    resize(600, 100);
    TitleText = new QLabel(QStringLiteral("Title"), this);
    TitleText->setTextFormat(Qt::PlainText);
    TitleText->setGeometry(8, 2, 463, 17);
    ProgressText = new QLabel(QStringLiteral("0/0 Time:"), this);
    ProgressText->setGeometry(8, 21, 480, 17);
    StopButton = new QPushButton(QStringLiteral("Stop"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setGeometry(503, 9, 75, 25);
    Progress = new QProgressBar(this);
    Progress->setGeometry(8, 43, 578, 20);
    Progress->setTextVisible(false);
    Timer = new QTimer(this);
    Timer->setInterval(500);
    connect(StopButton, &QPushButton::clicked, this, &TProgressPanel::StopButtonClick);
    connect(Timer, &QTimer::timeout, this, &TProgressPanel::RunTimerHandler);
}

// The 32-bit count wraps after about 49.7 days, so elapsed time has to be an unsigned 32-bit
// difference: start 4294967000 and now 200 give 496 ms.
uint32_t TProgressPanel::TickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TProgressPanel::InitProgress(const QString& Title, qint64 MinV, qint64 MaxV, bool WithStopButton) {
    FLastTA = 0;
    TitleText->setText(Title);
    ProgressText->clear();
    // QProgressBar takes int, so the range is divided by 1000 until it fits: MaxV 5,000,000,000
    // gives FScale 1000 and an upper end of 5,000,000.
    FScale = 1;
    while (MaxV / FScale > INT_MAX) FScale *= 1000;
    Progress->setRange(static_cast<int>(MinV / FScale), static_cast<int>(MaxV / FScale));
    Progress->setValue(static_cast<int>(MinV / FScale));
    FFPos = static_cast<uint32_t>(MinV / FScale);
    StopButton->setVisible(WithStopButton);
    FOpened = false;
}

void TProgressPanel::StartProgress() {
    FOpened = true;
    StopPressed = false;
    FTStart = TickCount();
    ShowAboveModal();
    QApplication::processEvents();
    Timer->start();
}

void TProgressPanel::ShowAboveModal() {
    // A window the open modal dialog owns stacks above it and takes input; being modal itself,
    // it keeps the windows below from starting anything else while it runs.
    QWidget* modal = QApplication::activeModalWidget();
    // setParent gets the current flags because without them the panel would lose its window type
    // and be embedded in the dialog.
    if (modal && modal != this && parentWidget() != modal) {
        hide();
        setParent(modal, windowFlags());
    }
    // Qt applies a changed modality only when the window is next shown, hence the hide first.
    if (windowModality() != Qt::ApplicationModal) {
        hide();
        setWindowModality(Qt::ApplicationModal);
    }
    show();
    raise();
}

void TProgressPanel::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Back to a window of its own, so that no dialog it stood above takes it along when deleted.
    if (parentWidget()) setParent(nullptr, windowFlags());
}

void TProgressPanel::UpdateProgress(qint64 Position) {
    FFPos = static_cast<uint32_t>(Position / FScale);
    if (FOpened) RunTimerHandler();
}

void TProgressPanel::StopButtonClick() {
    Timer->stop();
    hide();
    QApplication::processEvents();
    // Stays disabled until StopProgress, so an operation has to call that after a user's stop too.
    StopButton->setEnabled(false);
    StopPressed = true;
    FOpened = false;
}

void TProgressPanel::StopProgress() {
    Timer->stop();
    StopButton->setEnabled(true);
    FOpened = false;
}

void TProgressPanel::RunTimerHandler() {
    if (FTimerHandler) FTimerHandler(*this);
}

TProgressPanel& ProgressPanel() {
    static TProgressPanel* panel = new TProgressPanel;  // lives as long as the program
    return *panel;
}
