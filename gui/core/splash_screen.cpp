/*
 * Shows a frameless window with a painted picture, three lines of text and a version label while
 * the program is busy starting. The setters each replace one line and go through Redraw, which
 * also handles pending events, so the window repaints without the main loop running. showEvent
 * notes the time and paints the picture if there is none; CloseAfterMinimum waits against that
 * time, then gives up the picture and the native window.
 */
#include "splash_screen.h"

#include "binding/orvex2_import_unit.h"
#include "version_text.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>

TSplashForm* SplashForm = nullptr;

namespace {

// The maker's picture: a night-blue field with the name and a beam across it.
QPixmap SplashPicture(const QSize& size) {
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x16, 0x24, 0x36));
    sky.setColorAt(1, QColor(0x2a, 0x40, 0x5a));
    p.fillRect(picture.rect(), sky);
    QLinearGradient beam(0, 0, size.width(), 0);
    beam.setColorAt(0, QColor(0x6c, 0xb4, 0xff, 0));
    beam.setColorAt(0.5, QColor(0x6c, 0xb4, 0xff, 220));
    beam.setColorAt(1, QColor(0xff, 0xff, 0xff, 0));
    p.fillRect(QRect(0, 118, size.width(), 3), beam);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Arial"), 30, QFont::Bold));
    p.drawText(QRect(13, 30, size.width() - 26, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VELMORA"));
    p.setFont(QFont(QStringLiteral("Arial"), 12));
    p.drawText(QRect(15, 84, size.width() - 26, 28), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Orvex II Laser Driver"));
    return picture;
}

}  // namespace

TSplashForm::TSplashForm(bool bRestart) : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("SplashScreen"));
    setFixedSize(605, 281);
    imgSplashImage = new QLabel(this);
    imgSplashImage->setGeometry(rect());
    imgLogImage = new QLabel(this);
    imgLogImage->setGeometry(13, 165, 315, 60);
    imgLogImage->setStyleSheet(QStringLiteral("background-color: white; color: black;"));
    imgLogImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont f(QStringLiteral("Arial"), 8);
    f.setBold(true);
    imgLogImage->setFont(f);
    lblVersion = new QLabel(this);
    lblVersion->setGeometry(7, 260, 590, 16);
    lblVersion->setFont(f);
    lblVersion->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    FMainText = QString::fromLatin1(bRestart ? "Starting" : "Scanning") + QStringLiteral(" Velmora Laser Driver Device...");
    GUIVersionText = GetFileVersionString();
    // The library version is read once here, so the library has to be bound before the form is
    // made. With the internal library the label ends in "VM-int.-DLL: " and the version, otherwise
    // in "DLL: " and the version.
    lblVersion->setText(QStringLiteral("GUI: ") + GUIVersionText + QStringLiteral("; ") +
                        QString::fromLatin1(Orvex2_ImportUnit::bInternalLibrary ? " VM-int.-" : " ") +
                        QStringLiteral("DLL: ") + Orvex2_ImportUnit::strLibVersion);
    // Centre minus centre gives the top left corner: for a free area of 1920 x 1080 at 0,0 that is
    // 959 - 302 = 657 across and 539 - 140 = 399 down.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Redraw();
}

void TSplashForm::SetMainText(const QString& text) {
    FMainText = text;
    Redraw();
}
void TSplashForm::SetCompileText(const QString& text) {
    FCompileText = text;
    Redraw();
}
void TSplashForm::SetLinesText(const QString& text) {
    FLinesText = text;
    Redraw();
}

void TSplashForm::Redraw() {
    imgLogImage->setText(FMainText + QStringLiteral("\n") + FCompileText + QStringLiteral("\n") + FLinesText);
    // Handlers of waiting events run inside this call, so other code of the program may have run
    // by the time a setter returns.
    QApplication::processEvents();
}

void TSplashForm::showEvent(QShowEvent* event) {
    FShown = QDateTime::currentDateTime();
    if (imgSplashImage->pixmap().isNull()) imgSplashImage->setPixmap(SplashPicture(size()));
    QWidget::showEvent(event);
}

void TSplashForm::CloseAfterMinimum() {
    // A form that was never shown has no valid time and skips the wait. One shown 1.5 seconds ago
    // sleeps about five times 100 ms, handling events before each sleep.
    if (FShown.isValid())
        while (FShown.msecsTo(QDateTime::currentDateTime()) < 2000) {
            QApplication::processEvents();
            QThread::msleep(100);
        }
    hide();
    // Shown again only for a change of device: till then it holds neither its picture nor
    // its window's backing store.
    imgSplashImage->clear();
    // Frees the native window only; the widget object stays usable, and Qt makes a new window at
    // the next show.
    destroy();
}
