/*
 * Decides whether a firmware file fits a module and reads versions from the module's version word
 * and from the file's last 32 bytes. ImageProblem comes first; FileVersion relies on the size it
 * has checked.
 */
#include "module_firmware_image.h"

#include "core/crc_unit.h"
#include "core/version_text.h"

namespace module_firmware {
namespace {

QByteArray ExpectedTypeCode(const TModuleFirmwareTarget& t) {
    return IsPump(t) ? QByteArrayLiteral(" AGX") : QByteArrayLiteral(" BPX");
}

}  // namespace

bool IsPump(const TModuleFirmwareTarget& t) { return t.kind == ModuleFirmwareKind::Pump; }

// 0x01020003 gives major 1, minor 2, build 3.
TFirmwareVersion VersionFromWord(uint32_t word) {
    return {int(word >> 24), int((word >> 16) & 0xFF), int(word & 0xFFFF)};
}

QString VersionText(const TFirmwareVersion& v) { return FirmwareVersionText(v.major, v.minor, v.build); }

// Compares numbers, not text: 1.9.5 is older than 1.10.0. Equal versions are not older.
bool IsOlder(const TFirmwareVersion& a, const TFirmwareVersion& b) {
    if (a.major != b.major) return a.major < b.major;
    if (a.minor != b.minor) return a.minor < b.minor;
    return a.build < b.build;
}

QString ModuleName(const TModuleFirmwareTarget& t) {
    if (IsPump(t)) return QStringLiteral("AGX");
    return t.hasWLSelector ? QStringLiteral("BPX") : QStringLiteral("BPW");
}

QString ImageProblem(const TModuleFirmwareTarget& t, const QByteArray& image) {
    // A file of exactly 32 bytes is refused too, as it would be all trailer. The size tests come
    // first because the trailer is cut out next.
    if (image.size() <= kTrailerSize) return QStringLiteral("File is too short to contain a legal firmware!");
    if (image.size() > kMaxImageSize) return QStringLiteral("File is too long to contain a legal firmware!");
    const QByteArray trailer = image.right(kTrailerSize);
    // Bytes 4 to 7 of the trailer, leading blank included.
    const QByteArray typeCode = trailer.mid(4, 4);
    if (typeCode != ExpectedTypeCode(t))
        return QStringLiteral("Firmware file is not suitable for ") + ModuleName(t) + QStringLiteral(" modules,\n") +
               QStringLiteral("typecode found in file is \"") + QString::fromLatin1(typeCode) + QStringLiteral("\"!");
    // The last two bytes hold the checksum of all before them, so the whole file sums to 0.
    if (CRC::ORVEX2_LIB_Block_CRC(true, 0xFFFF, reinterpret_cast<const uint8_t*>(image.constData()),
                                  uint32_t(image.size())) != 0)
        return QStringLiteral("CRC-error found reading ") + ModuleName(t) + QStringLiteral(" FW-file!");
    return {};
}

TFirmwareVersion FileVersion(const QByteArray& image) {
    // Needs at least kTrailerSize bytes; a shorter image would put the pointer before the data.
    const auto* trailer = reinterpret_cast<const uint8_t*>(image.constData()) + image.size() - kTrailerSize;
    // The version is stored lowest byte first: 03 00 02 01 reads as 1.2.3.
    return {trailer[3], trailer[2], trailer[0] | trailer[1] << 8};
}

}  // namespace module_firmware
