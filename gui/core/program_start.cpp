#include "program_start.h"

#include "crc_unit.h"
#include "orvex2_import_unit.h"

#include <QApplication>

int RunBeamdesk(int argc, char** argv) {
    QApplication app(argc, argv);
    Orvex2_ImportUnit::InitializeImportUnit(app.arguments().mid(1), QApplication::applicationDirPath());
    CRC::InitializeCRCUnit();
    const int result = 0;
    Orvex2_ImportUnit::FinalizeImportUnit();
    return result;
}
