// Files the user names or that lie in folders other programs can reach: a read takes regular
// files only and at most its format's bound; a write goes to a new file beside the target that
// is renamed over it once complete.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryFile>

enum class TFileRead { Ok, CannotOpen, NotRegular, TooLarge, ReadFailed };

// Opens `file` (its name set) when it names a regular file (also through a link) of at most
// `maxBytes`. Devices, pipes and folders are refused before they are opened, so no read waits
// for a writer or runs on without end.
TFileRead OpenRegularFile(QFile& file, qint64 maxBytes, QIODevice::OpenMode mode = QIODevice::ReadOnly);
// Reads `path` whole, with the checks of OpenRegularFile.
TFileRead ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes);
// A short reason for a refusal, e.g. "is not a regular file".
QString FileReadText(TFileRead result);

// A new file beside `target`, made fresh (never opened through a name planted there) and
// renamed over `target` by Commit, which replaces a link at `target` and never writes where it
// points. Removed when dropped uncommitted, so a stopped or failed write leaves the old file.
class TFileBeside {
public:
    explicit TFileBeside(const QString& target);
    bool Open();
    bool Write(const char* data, qint64 size);
    bool Commit();
    qint64 Size() const { return FWritten; }
    QString ErrorString() const { return FError.isEmpty() ? FFile.errorString() : FError; }

private:
    QString FTarget;
    QTemporaryFile FFile;
    qint64 FWritten = 0;
    QString FError;
};
