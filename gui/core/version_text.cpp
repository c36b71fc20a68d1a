#include "version_text.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdint>
#include <cstring>

QString GUIVersionText;

namespace {

// The version record as the fixed file information of a version resource lays it out: its
// signature, its layout version, then the file version in two 32-bit halves, low byte first.
constexpr uint32_t kRecordSignature = 0xFEEF04BD;
constexpr uint32_t kRecordLayout = 0x00010000;
struct TFileVersionRecord {
    uint32_t signature, layout, fileVersionMS, fileVersionLS;
};
static_assert(sizeof(TFileVersionRecord) == 16);

// The section of the program's file that holds the record.
constexpr char kSectionName[] = "orvex2_version";

[[gnu::used, gnu::retain, gnu::section("orvex2_version")]] const TFileVersionRecord kOwnVersion = {
    kRecordSignature, kRecordLayout, (uint32_t{BEAMDESK_FILE_VERSION_1} << 16) | BEAMDESK_FILE_VERSION_2,
    (uint32_t{BEAMDESK_FILE_VERSION_3} << 16) | BEAMDESK_FILE_VERSION_4};

// Little-endian reads that stay inside the file.
class Bytes {
public:
    Bytes(const uchar* data, qint64 size) : FData(data), FSize(size) {}
    bool Has(uint64_t offset, uint64_t length) const {
        return offset <= static_cast<uint64_t>(FSize) && length <= static_cast<uint64_t>(FSize) - offset;
    }
    uint64_t Get(uint64_t offset, int width) const {
        uint64_t v = 0;
        for (int k = width - 1; k >= 0; --k) v = (v << 8) | FData[offset + k];
        return v;
    }
    const uchar* At(uint64_t offset) const { return FData + offset; }

private:
    const uchar* FData;
    qint64 FSize;
};

// The record in the named section of a 64-bit little-endian ELF file; false when there is none
// or any offset, count or size of the file points outside it.
bool FindRecord(const Bytes& file, TFileVersionRecord& record) {
    constexpr int kHeaderSize = 64, kSectionHeaderSize = 64;
    if (!file.Has(0, kHeaderSize) || std::memcmp(file.At(0), "\x7F" "ELF\x02\x01", 6) != 0) return false;
    const uint64_t table = file.Get(0x28, 8);
    const uint64_t entrySize = file.Get(0x3A, 2);
    const uint64_t count = file.Get(0x3C, 2);
    const uint64_t namesIndex = file.Get(0x3E, 2);
    if (entrySize < kSectionHeaderSize || namesIndex >= count || !file.Has(table, count * entrySize)) return false;
    const uint64_t namesHeader = table + namesIndex * entrySize;
    const uint64_t names = file.Get(namesHeader + 0x18, 8), namesSize = file.Get(namesHeader + 0x20, 8);
    if (!file.Has(names, namesSize)) return false;
    constexpr uint32_t kNoBits = 8;
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t header = table + k * entrySize;
        const uint64_t name = file.Get(header, 4);
        if (name >= namesSize || namesSize - name < sizeof kSectionName ||
            std::memcmp(file.At(names + name), kSectionName, sizeof kSectionName) != 0)
            continue;
        const uint64_t offset = file.Get(header + 0x18, 8), size = file.Get(header + 0x20, 8);
        if (file.Get(header + 4, 4) == kNoBits || size < sizeof record || !file.Has(offset, sizeof record)) return false;
        record = {static_cast<uint32_t>(file.Get(offset, 4)), static_cast<uint32_t>(file.Get(offset + 4, 4)),
                  static_cast<uint32_t>(file.Get(offset + 8, 4)), static_cast<uint32_t>(file.Get(offset + 12, 4))};
        return record.signature == kRecordSignature && record.layout == kRecordLayout;
    }
    return false;
}

}  // namespace

QString GetFileVersionString(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const qint64 size = file.size();
    const uchar* data = size > 0 ? file.map(0, size) : nullptr;
    if (!data) return {};
    TFileVersionRecord record{};
    const bool found = FindRecord(Bytes(data, size), record);
    file.unmap(const_cast<uchar*>(data));
    if (!found) return {};
    return QStringLiteral("%1.%2.%3.%4")
        .arg(record.fileVersionMS >> 16)
        .arg(record.fileVersionMS & 0xFFFF)
        .arg(record.fileVersionLS >> 16)
        .arg(record.fileVersionLS & 0xFFFF);
}

QString GetFileVersionString() {
    (void)kOwnVersion;
    return GetFileVersionString(QCoreApplication::applicationFilePath());
}
