#include "version_text.h"

#include "safe_files.h"
#include "version_record.h"

#include <QCoreApplication>
#include <QFile>

QString GUIVersionText;

namespace {

using VersionRecord::TFileVersionRecord;

// Larger than any program file; a larger file is not looked into.
constexpr qint64 kMaxProgramFile = qint64(1) << 30;

// The program's own record, from the build setting; kept by compiler and linker although
// nothing refers to it.
[[gnu::used, gnu::retain, gnu::section(ORVEX2_VERSION_SECTION)]] const TFileVersionRecord kOwnVersion = {
    VersionRecord::kSignature, VersionRecord::kLayout,
    (uint32_t{BEAMDESK_FILE_VERSION_1} << 16) | BEAMDESK_FILE_VERSION_2,
    (uint32_t{BEAMDESK_FILE_VERSION_3} << 16) | BEAMDESK_FILE_VERSION_4};

}  // namespace

QString GetFileVersionString(const QString& fileName) {
    QFile file(fileName);
    if (OpenRegularFile(file, kMaxProgramFile) != TFileRead::Ok || file.size() <= 0) return {};
    const qint64 size = file.size();
    uchar* data = file.map(0, size);
    if (!data) return {};
    std::array<uint16_t, 4> version{};
    const bool found = VersionRecord::FindFileVersion(data, static_cast<size_t>(size), version);
    file.unmap(data);
    if (!found) return {};
    return QStringLiteral("%1.%2.%3.%4").arg(version[0]).arg(version[1]).arg(version[2]).arg(version[3]);
}

QString GetFileVersionString() { return GetFileVersionString(QCoreApplication::applicationFilePath()); }

QString FirmwareVersionText(uint32_t word) {
    return FirmwareVersionText(int(word >> 24), int((word >> 16) & 0xFF), int(word & 0xFFFF));
}
