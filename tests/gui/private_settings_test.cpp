// A test program's settings and data folders are private to it: no test writes the user's own.
#include <gtest/gtest.h>

#include "gui_test_support.h"
#include "core/program_settings.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// Checks that the program's settings file and Qt's standard data, config and cache locations
// resolve beneath the folder guitest reports. Both tests make sure the application exists before
// asking for a path. Paths are compared as cleaned text, and the added slash keeps a sibling such
// as /tmp/ab from passing as inside /tmp/a.
bool Inside(const QString& path, const QString& folder) {
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

TEST(PrivateUserFolders, ProgramSettingsLiveInTheTestsOwnFolder) {
    guitest::EnsureApplication();
    const QString file = ProgramSettings().fileName();
    EXPECT_TRUE(Inside(file, guitest::PrivateUserFolder())) << file.toStdString();

    ProgramSettings().setValue(QStringLiteral("PrivateFolderProbe"), 1);
    // Written out before the file is looked for, since a value still held in memory proves nothing
    // about the disk.
    ProgramSettings().sync();
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

TEST(PrivateUserFolders, DataAndConfigLocationsLiveInTheTestsOwnFolder) {
    guitest::EnsureApplication();
    for (auto location : {QStandardPaths::GenericDataLocation, QStandardPaths::GenericConfigLocation,
                          QStandardPaths::AppDataLocation, QStandardPaths::CacheLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        EXPECT_TRUE(Inside(path, guitest::PrivateUserFolder())) << path.toStdString();
    }
}

}  // namespace
