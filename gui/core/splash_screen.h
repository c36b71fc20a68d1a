// TSplashForm: the window shown while the device is scanned, with three lines of progress
// text and the version label. Shown for at least two seconds.
#pragma once

#include <QDateTime>
#include <QLabel>
#include <QWidget>

class TSplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashForm(bool bRestart);

    void SetMainText(const QString& text);
    void SetCompileText(const QString& text);
    void SetLinesText(const QString& text);
    QString MainText() const { return FMainText; }
    QString CompileText() const { return FCompileText; }
    QString LinesText() const { return FLinesText; }
    QString VersionText() const { return lblVersion->text(); }
    // Closes once two seconds have passed since the window was shown.
    void CloseAfterMinimum();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Redraw();

    QLabel* imgSplashImage;
    QLabel* imgLogImage;
    QLabel* lblVersion;
    QDateTime FShown;
    QString FMainText, FCompileText, FLinesText;
};

// The program's one splash window; null until the program start makes it (and in tests).
extern TSplashForm* SplashForm;
