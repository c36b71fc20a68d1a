#include "gui_test_support.h"

#include "crc_unit.h"
#include "orvex2_import_unit.h"

#include <QApplication>

#include <cstdlib>

// Leaks of the system's font, display and TLS libraries are theirs, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libQt6Network\nleak:libssl\nleak:libcrypto\n"
           "leak:libglib\nleak:libdbus\n";
}

namespace guitest {

void EnsureApplication() {
    if (QApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "gui_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives as long as the test program
}

void Bind(const QString& dir, const QStringList& params) {
    Orvex2_ImportUnit::SetDebugOutput([](const QString&) {});
    Orvex2_ImportUnit::InitializeImportUnit(params, dir);
    CRC::InitializeCRCUnit();
}

}  // namespace guitest
