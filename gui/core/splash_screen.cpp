#include "splash_screen.h"

#include "orvex2_import_unit.h"
#include "version_text.h"

#include <QApplication>
#include <QThread>

TSplashForm* SplashForm = nullptr;

TSplashForm::TSplashForm(bool bRestart) : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("SplashScreen"));
    setFixedSize(605, 281);
    setStyleSheet(QStringLiteral("background-color: #203040;"));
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
    lblVersion->setStyleSheet(QStringLiteral("color: white;"));
    FMainText = QString::fromLatin1(bRestart ? "Starting" : "Scanning") + QStringLiteral(" Velmora Laser Driver Device...");
    GUIVersionText = GetFileVersionString();
    lblVersion->setText(QStringLiteral("GUI: ") + GUIVersionText + QStringLiteral("; ") +
                        QString::fromLatin1(Orvex2_ImportUnit::bInternalLibrary ? " VM-int.-" : " ") +
                        QStringLiteral("DLL: ") + Orvex2_ImportUnit::strLibVersion);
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
    QApplication::processEvents();
}

void TSplashForm::showEvent(QShowEvent* event) {
    FShown = QDateTime::currentDateTime();
    QWidget::showEvent(event);
}

void TSplashForm::CloseAfterMinimum() {
    if (FShown.isValid())
        while (FShown.msecsTo(QDateTime::currentDateTime()) < 2000) {
            QApplication::processEvents();
            QThread::msleep(100);
        }
    hide();
}
