/*
 * Forwards two block checksum calls to the library through slots that InitializeCRCUnit fills, and
 * uses the 16-bit one to decide whether a module data image is intact and meant for the expected
 * module type. The wrappers look up their slot on each call, so the binding has to come first. The
 * image check goes from size to type code to header to the data blocks and stops at the first
 * failure, so the message names just that one.
 */
#include "crc_unit.h"

#include "binding/orvex2_import_unit.h"
#include "orvex2_lib.h"

#include <array>
#include <cstring>

namespace CRC {

using namespace Orvex2_ImportUnit;

void InitializeCRCUnit() {
    if (!hOrvexLib) {
        bLibraryOK = false;
        return;
    }
    SetSlot(id_ORVEX2_LIB_B2F3B177, BindExport("ORVEX2_LIB_B2F3B177", false, nullptr));
    SetSlot(id_ORVEX2_LIB_9D2CFBCE, BindExport("ORVEX2_LIB_9D2CFBCE", false, nullptr));
}

uint16_t ORVEX2_LIB_Block_CRC(bool flag, uint16_t start, const uint8_t* data, uint32_t count) {
    TraceLibCall(1, -1, "ORVEX2_LIB_Block_CRC", 0);
    int result = 0;
    // An empty slot skips the call and leaves the result 0; both trace calls still run, so the
    // trace stays paired.
    if (auto fn = reinterpret_cast<decltype(&::ORVEX2_LIB_B2F3B177)>(Slot(id_ORVEX2_LIB_B2F3B177)))
        result = fn(flag ? 1 : 0, start, data, count);
    TraceLibCall(0, -1, "ORVEX2_LIB_Block_CRC", result);
    return static_cast<uint16_t>(result);
}

uint32_t ORVEX2_LIB_Block_CRC32(bool flag, uint32_t start, const uint8_t* data, uint32_t count) {
    TraceLibCall(1, -1, "ORVEX2_LIB_Block_CRC32", 0);
    uint32_t result = 0;
    if (auto fn = reinterpret_cast<decltype(&::ORVEX2_LIB_9D2CFBCE)>(Slot(id_ORVEX2_LIB_9D2CFBCE)))
        result = fn(flag ? 1 : 0, start, data, count);
    TraceLibCall(0, -1, "ORVEX2_LIB_Block_CRC32", static_cast<int>(result));
    return result;
}

}  // namespace CRC

namespace DCL_FRAM {
namespace {

struct Block {
    const char* name;
    int offset;
};
// Each block spans 0x600 bytes: 0x5DE of data, then 0x22 of timers. Four of them fill 0x0000 to
// 0x17FF, the header takes 0x1800 to 0x19FF, and the default block runs from 0x1A00 to 0x1FFF, the
// last byte of the 8192. A changed size or offset therefore moves its neighbours too.
constexpr std::array<Block, 5> kBlocks = {{
    {"main", 0x0000}, {"back up", 0x0600}, {"1st preset", 0x0C00}, {"2nd preset", 0x1200}, {"default", 0x1A00}}};
constexpr int kHeader = 0x1800;
constexpr int kHeaderSize = 512;
constexpr int kTypeCode = 0x1808;
constexpr int kBlockSize = 0x5DE;
constexpr int kTimerSize = 0x22;
constexpr uint16_t kUnwrittenTimerCrc = 0x8135;  // the CRC of 34 zero bytes

// Reads four bytes without a bounds test, so the caller must have checked the image size first.
bool HasMarker(const QByteArray& image, int offset) {
    const auto* p = reinterpret_cast<const uint8_t*>(image.constData()) + offset;
    return p[0] == 0xFF && p[1] == 0x00 && p[2] == 0xAA && p[3] == 0x55;
}

uint16_t Crc(const QByteArray& image, int offset, int length) {
    return CRC::ORVEX2_LIB_Block_CRC(true, 0xFFFF, reinterpret_cast<const uint8_t*>(image.constData()) + offset,
                                     static_cast<uint32_t>(length));
}

QString Quoted(const QByteArray& text) { return QStringLiteral("\"") + QString::fromLatin1(text) + QStringLiteral("\""); }

}  // namespace

bool CheckDCLFRAMImage(const QByteArray& image, const QByteArray& expectedAbbr, QString& message) {
    message.clear();
    if (image.size() != kImageSize) {
        message = QStringLiteral("          Filesize doesn't fit!\nThis file is not a legal module data file!");
        return false;
    }
    // The fifth byte stays zero, so a code that uses all four characters is still terminated.
    char code[5] = {};
    for (int k = 0; k < 4 && image[kTypeCode + k] != '\0'; ++k) code[k] = image[kTypeCode + k];
    const QByteArray typeCode = QByteArray(code).trimmed();
    // Over the length of the expected abbreviation; running past the file's code differs.
    bool same = true;
    // An expected "ABC" accepts the file code "ABCD", while the file code "AB" fails at k = 2,
    // where the size test also prevents a read past its end.
    for (qsizetype k = 0; k < expectedAbbr.size(); ++k)
        if (k >= typeCode.size() || typeCode[k] != expectedAbbr[k]) same = false;
    if (!same) {
        message = QStringLiteral("Module data file is not suitable for ") + Quoted(expectedAbbr) +
                  QStringLiteral(" modules,\ntypecode found in file is ") + Quoted(typeCode) + QStringLiteral("!");
        return false;
    }
    if (!HasMarker(image, kHeader)) {
        message = QStringLiteral("Data file is corrupted, \nmagic code bytes in header not found!");
        return false;
    }
    // The checksum is stored inside the range it covers, so an intact block gives 0 and no
    // separate comparison is needed.
    if (Crc(image, kHeader, kHeaderSize) != 0) {
        message = QStringLiteral("CRC-error found in ") + Quoted(expectedAbbr) +
                  QStringLiteral(" module data file, reading header block!");
        return false;
    }
    for (const Block& b : kBlocks) {
        const QString name = QString::fromLatin1(b.name);
        if (!HasMarker(image, b.offset)) {
            message = QStringLiteral("Data file is corrupted, \nmagic code bytes in ") + name +
                      QStringLiteral(" block not found!");
            return false;
        }
        if (Crc(image, b.offset, kBlockSize) != 0) {
            message = QStringLiteral("CRC-error found in ") + Quoted(expectedAbbr) +
                      QStringLiteral(" module data file, reading ") + name + QStringLiteral(" block!");
            return false;
        }
        const uint16_t timer = Crc(image, b.offset + kBlockSize, kTimerSize);
        // The timer area has a checksum of its own. One that is still all zero gives 0x8135 rather
        // than 0 and is accepted as unwritten.
        if (timer != 0 && timer != kUnwrittenTimerCrc) {
            message = QStringLiteral("CRC-error found in ") + Quoted(expectedAbbr) +
                      QStringLiteral(" module data file, reading ") + name + QStringLiteral(" timer block!");
            return false;
        }
    }
    return true;
}

}  // namespace DCL_FRAM
