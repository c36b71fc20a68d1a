#include "program_start.h"

#include "crc_unit.h"
#include "frm_orvex2.h"
#include "orvex2_import_unit.h"
#include "splash_screen.h"

#include <QApplication>

int RunBeamdesk(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList params = app.arguments().mid(1);
    // The library comes from the program's own folder, never from the loader's search path.
    Orvex2_ImportUnit::InitializeImportUnit(params, QApplication::applicationDirPath());
    CRC::InitializeCRCUnit();
    TSplashForm splash(params.contains(QStringLiteral("-restart"), Qt::CaseInsensitive) ||
                       params.contains(QStringLiteral("/restart"), Qt::CaseInsensitive));
    SplashForm = &splash;
    splash.show();
    QApplication::processEvents();

    int result = 1;
    {
        TFrmOrvex2 main;
        if (main.FormCreate(params)) {
            splash.CloseAfterMinimum();
            main.show();
            result = app.exec();
        }
    }
    SplashForm = nullptr;
    Orvex2_ImportUnit::FinalizeImportUnit();
    return result;
}
