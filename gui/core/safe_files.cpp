/*
 * Reads files under a size bound and replaces files by way of a temporary one. ReadRegularFile
 * goes through OpenRegularFile, which checks the path before opening and the open file after it,
 * and hands back bytes only on success. TFileBeside has to be used in the order Open, Write,
 * Commit; until Commit succeeds the target keeps its old content.
 */
#include "safe_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

TFileRead OpenRegularFile(QFile& file, qint64 maxBytes, QIODevice::OpenMode mode) {
    const QFileInfo info(file.fileName());
    if (file.fileName().isEmpty() || !info.exists()) return TFileRead::CannotOpen;
    if (!info.isFile()) return TFileRead::NotRegular;
    if (info.size() > maxBytes) return TFileRead::TooLarge;
    if (!file.open(mode)) return TFileRead::CannotOpen;
    // Swapped for a device or a pipe since the look above.
    if (file.isSequential()) {
        file.close();
        return TFileRead::NotRegular;
    }
    if (file.size() > maxBytes) {
        file.close();
        return TFileRead::TooLarge;
    }
    return TFileRead::Ok;
}

TFileRead ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes) {
    bytes.clear();
    QFile file(path);
    if (const TFileRead opened = OpenRegularFile(file, maxBytes); opened != TFileRead::Ok) return opened;
    // One byte over the bound is asked for, so a file that grew after the size check shows up as
    // TooLarge instead of being cut short unnoticed.
    bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        bytes.clear();
        return TFileRead::TooLarge;
    }
    // The count is compared with the file's present size, so a file that changed during the read
    // is not passed on half read.
    if (file.error() != QFileDevice::NoError || bytes.size() != file.size()) {
        bytes.clear();
        return TFileRead::ReadFailed;
    }
    return TFileRead::Ok;
}

QString FileReadText(TFileRead result) {
    switch (result) {
    case TFileRead::Ok: return {};
    case TFileRead::CannotOpen: return QStringLiteral("cannot be opened");
    case TFileRead::NotRegular: return QStringLiteral("is not a regular file");
    case TFileRead::TooLarge: return QStringLiteral("is too large");
    case TFileRead::ReadFailed: return QStringLiteral("cannot be read");
    }
    return {};
}

// The temporary file sits in the target's own folder because a rename cannot cross file systems.
TFileBeside::TFileBeside(const QString& target)
    : FTarget(target),
      FFile(QFileInfo(target).dir().filePath(QLatin1Char('.') + QFileInfo(target).fileName() +
                                             QStringLiteral(".XXXXXX.part"))) {}

bool TFileBeside::Open() {
    return FFile.open() && FFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

bool TFileBeside::Write(const char* data, qint64 size) {
    if (FFile.write(data, size) != size) return false;
    FWritten += size;
    return true;
}

bool TFileBeside::Commit() {
    if (!FFile.flush()) return false;
    // Asked for before close, since on Linux Qt may keep the file unnamed until fileName is
    // called.
    const QString made = FFile.fileName();
    FFile.close();
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(made.toStdU16String()),
                            std::filesystem::path(FTarget.toStdU16String()), error);
    if (error) {
        FError = QString::fromStdString(error.message());
        return false;
    }
    // After the rename the temporary name is gone and nothing is left to remove; after a failed
    // one the automatic removal still applies.
    FFile.setAutoRemove(false);
    return true;
}
