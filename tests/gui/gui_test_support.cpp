#include "gui_test_support.h"

#include "core/crc_unit.h"
#include "binding/orvex2_import_unit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include <QWidget>

#include <cstdlib>

// Leaks of the system's font, display and TLS libraries are theirs, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libQt6Network\nleak:libssl\nleak:libcrypto\n"
           "leak:libglib\nleak:libdbus\n";
}

namespace guitest {

namespace {

// Settings, downloads and backups of a test program go to a folder of its own that is removed at
// its end, never to the user's real ones. Done before main, so no test can reach them first.
struct PrivateUserFolders {
    QTemporaryDir folder;
    PrivateUserFolders() {
        if (!folder.isValid()) std::abort();  // better no test than one writing the user's files
        for (const char* name : {"config", "data", "cache", "state", "runtime"}) {
            const QString path = folder.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        setenv("XDG_CONFIG_HOME", folder.filePath("config").toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", folder.filePath("data").toLocal8Bit().constData(), 1);
        setenv("XDG_CACHE_HOME", folder.filePath("cache").toLocal8Bit().constData(), 1);
        setenv("XDG_STATE_HOME", folder.filePath("state").toLocal8Bit().constData(), 1);
        setenv("XDG_RUNTIME_DIR", folder.filePath("runtime").toLocal8Bit().constData(), 1);
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, folder.filePath("config"));
            QSettings::setPath(format, QSettings::SystemScope, folder.filePath("system"));
        }
    }
};

const PrivateUserFolders& UserFolders() {
    static PrivateUserFolders folders;
    return folders;
}

[[maybe_unused]] const bool kFoldersRedirected = (UserFolders(), true);

}  // namespace

QString PrivateUserFolder() { return UserFolders().folder.path(); }

void EnsureApplication() {
    if (QApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "gui_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives as long as the test program
}

void UseScreenSize(int width, int height) {
    if (QApplication::instance()) std::abort();  // too late: the screen is made with the application
    const QString config = QDir(PrivateUserFolder()).filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(QStringLiteral(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": %1, "height": %2,
        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
    file.close();
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit().constData(), 1);
}

void Bind(const QString& dir, const QStringList& params) {
    Orvex2_ImportUnit::SetDebugOutput([](const QString&) {});
    Orvex2_ImportUnit::InitializeImportUnit(params, dir);
    CRC::InitializeCRCUnit();
}

bool ShowsInFull(const QLabel* label) {
    const QRect room = label->contentsRect();
    if (!label->wordWrap()) return QFontMetrics(label->font()).horizontalAdvance(label->text()) <= room.width();
    const QRect need = QFontMetrics(label->font()).boundingRect(room, int(label->alignment()) | Qt::TextWordWrap,
                                                                label->text());
    return need.width() <= room.width() && need.height() <= room.height();
}

bool LiesInside(const QWidget* widget, const QWidget* top) {
    QRect r = widget->rect();
    for (const QWidget* w = widget; w && w != top; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (!parent) return false;
        r = QRect(w->mapToParent(r.topLeft()), r.size());
        if (!parent->rect().contains(r)) return false;
    }
    return true;
}

}  // namespace guitest
