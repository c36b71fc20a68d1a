// The program's start: binding, splash window, main form, message loop.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class TFrmOrvex2;
class TSplashForm;

// The program's windows for one run, from the binding to the end of the run.
class TBeamdeskProgram {
public:
    TBeamdeskProgram();
    ~TBeamdeskProgram();

    // Binds the library found in `libraryDir`, shows the splash, creates the main form and
    // hides the splash again. False when the start ended with its message (nothing to run).
    bool Start(const QStringList& params, const QString& libraryDir);

    TFrmOrvex2* MainForm() const { return FMainForm.get(); }
    TSplashForm* Splash() const { return FSplash.get(); }

private:
    std::unique_ptr<TSplashForm> FSplash;
    std::unique_ptr<TFrmOrvex2> FMainForm;
};

// The program entry: the command line is split before Qt sees it.
int RunBeamdesk(int argc, char** argv);
