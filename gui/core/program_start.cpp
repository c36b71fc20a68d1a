#include "program_start.h"

#include "command_line.h"
#include "crc_unit.h"
#include "frm_get_manuals.h"
#include "frm_update.h"
#include "frm_orvex2.h"
#include "binding/orvex2_import_unit.h"
#include "progress_panel.h"
#include "splash_screen.h"

#include <QApplication>

TBeamdeskProgram::TBeamdeskProgram() = default;

TBeamdeskProgram::~TBeamdeskProgram() {
    FMainForm.reset();
    SplashForm = nullptr;
    FSplash.reset();
    Orvex2_ImportUnit::FinalizeImportUnit();
}

bool TBeamdeskProgram::Start(const QStringList& params, const QString& libraryDir) {
    Orvex2_ImportUnit::InitializeImportUnit(params, libraryDir);
    CRC::InitializeCRCUnit();
    FSplash = std::make_unique<TSplashForm>(ParseStartSwitches(params).restart);
    SplashForm = FSplash.get();
    FSplash->show();
    QApplication::processEvents();
    // The shared windows of the update check and the manuals download live for the whole run.
    ProgressPanel();
    UpdateDialog().SetDebugUpdater(ParseStartSwitches(params).dbgUpdater);
    ManualsDialog();

    FMainForm = std::make_unique<TFrmOrvex2>();
    if (!FMainForm->FormCreate(params)) return false;
    FSplash->CloseAfterMinimum();
    FMainForm->show();
    return true;
}

int RunBeamdesk(int argc, char** argv) {
    TSplitCommandLine commandLine(argc, argv);
    SetProgramArguments(commandLine.arguments);
    QApplication app(commandLine.QtArgc(), commandLine.QtArgv());
    TBeamdeskProgram program;
    // The library comes from the program's own folder, never from the loader's search path.
    if (!program.Start(commandLine.arguments.mid(1), QApplication::applicationDirPath())) return 1;
    return app.exec();
}
