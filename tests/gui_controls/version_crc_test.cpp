// The checksum wrappers (against stand-ins and the real library), the module-data image check
// on images built here, and the version text read from files' version records.
#include <gtest/gtest.h>

#include "core/crc_unit.h"
#include "gui_test_support.h"
#include "binding/orvex2_import_unit.h"
#include "special_files.h"
#include "core/version_text.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <string>
#include <vector>

namespace W = Orvex2_ImportUnit;

namespace {

// ---------------------------------------------------------------------------------------------
// The wrappers pass their arguments on and the library's result back, traced on both sides.

struct CrcCall {
    int flag;
    // Kept unsigned for both functions, so that the signed start of the 16-bit one can be compared
    // in the same way.
    uint32_t start;
    // The pointer itself is recorded, not the bytes, so a test can tell that the caller's own
    // buffer was handed on.
    const uint8_t* data;
    unsigned count;
};
std::vector<CrcCall> calls;

// The slot holds an untyped pointer, so the compiler cannot check this signature; it has to match
// the one the wrapper calls through. The result has its top bit set in 16 bits, as the 32-bit one
// has in 32, so a wrong sign or width would show.
int StandInCrc16(int flag, int start, const uint8_t* data, unsigned count) {
    calls.push_back({flag, static_cast<uint32_t>(start), data, count});
    return 0xBEEF;
}
unsigned StandInCrc32(int flag, unsigned start, const uint8_t* data, unsigned count) {
    calls.push_back({flag, start, data, count});
    return 0xDEADBEEFu;
}

class CrcWrappers : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        W::SetSlot(W::id_ORVEX2_LIB_B2F3B177, reinterpret_cast<void*>(&StandInCrc16));
        W::SetSlot(W::id_ORVEX2_LIB_9D2CFBCE, reinterpret_cast<void*>(&StandInCrc32));
        // An entry reads kind, slot, name and result, joined by spaces. The callback stores a
        // pointer to this fixture.
        W::SetTraceLibCall([this](int kind, int slot, const char* name, int result) {
            trace.push_back(std::to_string(kind) + " " + std::to_string(slot) + " " + name + " " +
                            std::to_string(result));
        });
    }
    void TearDown() override {
        W::SetTraceLibCall(nullptr);
        W::SetSlot(W::id_ORVEX2_LIB_B2F3B177, nullptr);
        W::SetSlot(W::id_ORVEX2_LIB_9D2CFBCE, nullptr);
    }
    std::vector<std::string> trace;
};

TEST_F(CrcWrappers, PassTheirArgumentsOnAndTheLibrarysValueBack) {
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_EQ(CRC::ORVEX2_LIB_Block_CRC(true, 0xFFFF, data, 3), 0xBEEF);
    EXPECT_EQ(CRC::ORVEX2_LIB_Block_CRC32(false, 0xFFFF, data, 2), 0xDEADBEEFu);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].flag, 1);
    EXPECT_EQ(calls[0].start, 0xFFFFu);  // passed on unchanged
    EXPECT_EQ(calls[0].data, data);
    EXPECT_EQ(calls[0].count, 3u);
    EXPECT_EQ(calls[1].flag, 0);
    // The 32-bit start is passed as 0xFFFF on purpose: it must arrive like that and not be widened
    // to 0xFFFFFFFF.
    EXPECT_EQ(calls[1].start, 0xFFFFu);
    EXPECT_EQ(calls[1].count, 2u);
    // A call leaves two entries: kind 1 on the way in, with result 0, and kind 0 on the way out,
    // with the library's result. The result is traced as an int, so 0xDEADBEEF appears as
    // -559038737.
    EXPECT_EQ(trace, (std::vector<std::string>{"1 -1 ORVEX2_LIB_Block_CRC 0",
                                               "0 -1 ORVEX2_LIB_Block_CRC " + std::to_string(0xBEEF),
                                               "1 -1 ORVEX2_LIB_Block_CRC32 0",
                                               "0 -1 ORVEX2_LIB_Block_CRC32 " + std::to_string(int(0xDEADBEEFu))}));
}

#ifdef GUI_REAL_LIBRARY_DIR
// ---------------------------------------------------------------------------------------------
// Module-data images, checked with the real library's CRC.

constexpr int kHeader = 0x1800;
// In order: main, back up, first preset, second preset and default block. A block and its timer
// block fill 0x5DE + 0x22 = 0x600 bytes. The header's 0x200 bytes lie between the fourth pair and
// the fifth, which ends at 0x2000, the image's 8192 bytes.
constexpr int kBlocks[5] = {0x0000, 0x0600, 0x0C00, 0x1200, 0x1A00};
constexpr int kBlockSize = 0x5DE;
constexpr int kTimerSize = 0x22;

// Builds module-data images in memory and hands them to the check. A test starts from a sound
// image, damages one place and compares the message.
class ImageCheck : public ::testing::Test {
protected:
    // The library is bound once for the suite; this runs before the first test object exists and
    // is therefore static.
    static void SetUpTestSuite() {
        guitest::EnsureApplication();
        guitest::Bind(QStringLiteral(GUI_REAL_LIBRARY_DIR));
    }
    static uint16_t Crc(const QByteArray& image, int offset, int length) {
        return CRC::ORVEX2_LIB_Block_CRC(true, 0xFFFF, reinterpret_cast<const uint8_t*>(image.constData()) + offset,
                                         static_cast<uint32_t>(length));
    }
    // The region's CRC in its last two bytes, high byte first, so the whole region gives 0.
    static void Seal(QByteArray& image, int offset, int length) {
        // The CRC covers the region without its last two bytes, where it is then stored. Data must
        // be complete before sealing, since a later change in the region makes the CRC wrong.
        const uint16_t crc = Crc(image, offset, length - 2);
        image[offset + length - 2] = static_cast<char>(crc >> 8);
        image[offset + length - 1] = static_cast<char>(crc & 0xFF);
    }
    // The marker contains a zero byte, so it is copied by length; a string copy would stop after
    // the first byte.
    static void Mark(QByteArray& image, int offset) { std::memcpy(image.data() + offset, "\xFF\x00\xAA\x55", 4); }
    // A sound image of a module of type `code`, timer blocks never written.
    static QByteArray Image(const QByteArray& code = "HDX") {
        QByteArray image(8192, '\0');
        Mark(image, kHeader);
        // The type code has room for four bytes. A shorter one leaves zeros behind it, a longer
        // one is cut.
        std::memcpy(image.data() + kHeader + 8, code.constData(), std::min<qsizetype>(code.size(), 4));
        Seal(image, kHeader, 512);
        for (int b = 0; b < 5; ++b) {
            Mark(image, kBlocks[b]);
            // The blocks get different contents, so reading one in place of another would not go
            // unnoticed by its data.
            image[kBlocks[b] + 4] = static_cast<char>(0x10 + b);  // some block data
            Seal(image, kBlocks[b], kBlockSize);
        }
        return image;
    }
    static QString Check(const QByteArray& image, const QByteArray& expected = "HDX") {
        QString message;
        const bool ok = DCL_FRAM::CheckDCLFRAMImage(image, expected, message);
        // Checked for every image a test passes in: the check returns true exactly when it leaves
        // the message empty.
        EXPECT_EQ(ok, message.isEmpty()) << message.toStdString();
        return message;
    }
};

TEST_F(ImageCheck, TheLibrarysCrcOfThirtyFourZeroBytes) {
    const QByteArray zeros(34, '\0');
    // 34 bytes is the size of a timer block. Zeros do not give a CRC of 0, so a timer block that
    // was never written would fail the plain CRC test and has to be accepted for being blank.
    EXPECT_EQ(Crc(zeros, 0, 34), 0x8135);
}

TEST_F(ImageCheck, ASoundImagePassesWithUnwrittenOrSealedTimerBlocks) {
    QByteArray image = Image();
    EXPECT_EQ(Check(image), "");
    // One byte other than zero makes the block count as written, and its CRC is then required;
    // sealing it makes the image sound again.
    image[kBlocks[2] + kBlockSize + 3] = 7;  // a written timer block must carry its CRC
    EXPECT_EQ(Check(image), "CRC-error found in \"HDX\" module data file, reading 1st preset timer block!");
    Seal(image, kBlocks[2] + kBlockSize, kTimerSize);
    EXPECT_EQ(Check(image), "");
}

TEST_F(ImageCheck, TheTypeCodeComparesOverTheExpectedAbbreviation) {
    // The comparison runs over the length of the expected text: HD accepts HDX, and an empty text
    // accepts it too. An expected HDX with a trailing blank fails, because the file has a zero
    // there. Case matters, while a blank in front of the file's code does not.
    const struct {
        QByteArray fileCode, expected;
        bool passes;
    } cases[] = {
        {"HDX", "HDX", true},   {"HDX ", "HDX", true}, {QByteArray("HDX\0", 4), "HDX", true},
        {"HDX", "", true},      {"HDX", "HDX ", false}, {"HDX", "HD", true},
        {"hdx", "HDX", false},  {"CKG", "HDX", false}, {QByteArray(" HDX"), "HDX", true},
    };
    for (const auto& c : cases) {
        const QString message = Check(Image(c.fileCode), c.expected);
        EXPECT_EQ(message.isEmpty(), c.passes) << c.fileCode.toStdString() << " / " << c.expected.toStdString();
    }
    EXPECT_EQ(Check(Image("CKG"), "HDX"),
              "Module data file is not suitable for \"HDX\" modules,\ntypecode found in file is \"CKG\"!");
}

TEST_F(ImageCheck, TheFirstDamageFoundIsReported) {
    // Either overwrites four bytes at the offset or flips the lowest bit there. Nothing is sealed
    // again, so the region's CRC no longer fits.
    const auto damaged = [](int offset, const char* bytes = nullptr) {
        QByteArray image = Image();
        if (bytes) std::memcpy(image.data() + offset, bytes, 4);
        else image[offset] = static_cast<char>(image[offset] ^ 0x01);
        return image;
    };
    // Two blocks are damaged, and the message must name the second preset block, the earlier of
    // the two.
    QByteArray both = damaged(kBlocks[3], "\x55\xAA\x00\xFF");
    both[kBlocks[4]] = 0;  // the default block is not looked at
    // A region starts with its marker, so a broken marker spoils the CRC as well; the message
    // names the marker, which shows that it is tested first. Offset 1501 is the last of a block's
    // 1502 bytes, the low half of the stored CRC.
    const struct {
        QByteArray image;
        QString message;
    } cases[] = {
        {damaged(kHeader, "\x55\xAA\x00\xFF"), "Data file is corrupted, \nmagic code bytes in header not found!"},
        {damaged(kHeader + 100), "CRC-error found in \"HDX\" module data file, reading header block!"},
        {damaged(kBlocks[0], "\x55\xAA\x00\xFF"), "Data file is corrupted, \nmagic code bytes in main block not found!"},
        {both, "Data file is corrupted, \nmagic code bytes in 2nd preset block not found!"},
        {damaged(kBlocks[1] + 200), "CRC-error found in \"HDX\" module data file, reading back up block!"},
        {damaged(kBlocks[4] + 1501), "CRC-error found in \"HDX\" module data file, reading default block!"},
    };
    for (const auto& c : cases) EXPECT_EQ(Check(c.image), c.message);
}

TEST_F(ImageCheck, AnImageOfAnotherSizeIsRefusedUnread) {
    // Covers nothing at all, one byte short and one byte too many. The last still holds a complete
    // sound image, so the size alone must lead to the refusal.
    for (const int size : {0, 8191, 8193}) {
        QByteArray image = Image();
        image.resize(size);
        EXPECT_FALSE(Check(image).isEmpty()) << size;
    }
}
#endif

// ---------------------------------------------------------------------------------------------
// Version records.

// A 64-bit ELF file of nothing but a section table: the names, then one section per entry.
QByteArray ElfWithSections(const std::vector<std::pair<std::string, QByteArray>>& sections) {
    // The table starts with the empty name at 0, so .shstrtab stands at 1. The length is given
    // because the text begins with a zero byte: 1 + 9 + 1 = 11.
    QByteArray names("\0.shstrtab\0", 11);
    std::vector<uint32_t> nameOffsets;
    for (const auto& s : sections) {
        nameOffsets.push_back(static_cast<uint32_t>(names.size()));
        // The added one takes in the terminating zero, which ends a name in an ELF string table.
        names.append(s.first.c_str(), static_cast<qsizetype>(s.first.size() + 1));
    }
    QByteArray body = names;
    std::vector<uint64_t> offsets;
    for (const auto& s : sections) {
        // Offsets count from the start of the file, and the body follows the 64-byte ELF header.
        // The file is laid out as header, names, section contents, section table.
        offsets.push_back(64 + static_cast<uint64_t>(body.size()));
        body.append(s.second);
    }
    const uint64_t table = 64 + static_cast<uint64_t>(body.size());
    QByteArray file(64, '\0');
    // The literal is split because the E would otherwise be read as another hex digit of the
    // escape. The bytes 2, 1, 1 stand for 64-bit, little-endian and ELF version 1.
    std::memcpy(file.data(), "\x7F" "ELF\x02\x01\x01", 7);
    // Writes a number low byte first, as the header just declared.
    const auto put = [](QByteArray& b, int offset, uint64_t v, int width) {
        for (int k = 0; k < width; ++k) b[offset + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    // These ELF header fields give the section table's offset, its entry size, the number of
    // entries and the index of the section that holds the names. The count has two extra entries:
    // the empty first one and the names.
    put(file, 0x28, table, 8);
    put(file, 0x3A, 64, 2);
    put(file, 0x3C, sections.size() + 2, 2);
    put(file, 0x3E, 1, 2);
    file.append(body);
    // Entry 0 stays zero, as ELF requires, so the names are entry 1 and the caller's sections
    // start at entry 2.
    QByteArray headers(64 * static_cast<int>(sections.size() + 2), '\0');
    put(headers, 64 + 0, 1, 4);  // .shstrtab
    put(headers, 64 + 4, 3, 4);
    put(headers, 64 + 0x18, 64, 8);
    put(headers, 64 + 0x20, static_cast<uint64_t>(names.size()), 8);
    for (size_t k = 0; k < sections.size(); ++k) {
        // Fills in name offset, type 1 for plain contents, file offset and size; the remaining
        // fields stay zero.
        const int h = 64 * static_cast<int>(k + 2);
        put(headers, h, nameOffsets[k], 4);
        put(headers, h + 4, 1, 4);
        put(headers, h + 0x18, offsets[k], 8);
        put(headers, h + 0x20, static_cast<uint64_t>(sections[k].second.size()), 8);
    }
    file.append(headers);
    return file;
}

// Gives the first 16 bytes of a Windows fixed version record, low byte first: signature, structure
// version and the two version words. The high half of ms is the first number and its low half the
// second; ls holds the third and fourth.
QByteArray Record(uint32_t ms, uint32_t ls, uint32_t signature = 0xFEEF04BD) {
    QByteArray r;
    for (const uint32_t v : {signature, 0x00010000u, ms, ls})
        for (int k = 0; k < 4; ++k) r.append(static_cast<char>((v >> (8 * k)) & 0xFF));
    return r;
}

class VersionText : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        ASSERT_TRUE(dir.isValid());
    }
    // The file is closed when the function returns, so its bytes are on disk for the caller.
    // Writing under the same name again replaces the old contents.
    QString Write(const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QTemporaryDir dir;
};

TEST_F(VersionText, TheProgramCarriesItsBuildVersion) {
    // Calling without a path and calling with the program's own path must agree.
    EXPECT_EQ(GetFileVersionString(), QStringLiteral(BEAMDESK_FILE_VERSION));
    EXPECT_EQ(GetFileVersionString(QCoreApplication::applicationFilePath()), QStringLiteral(BEAMDESK_FILE_VERSION));
}

TEST_F(VersionText, AVersionRecordGivesItsFourNumbers) {
    // The record comes second, behind a .text section, so the search has to go past the first
    // entry. 1 << 16 | 2 reads as 1.2, and 64 << 16 | 675 as 64.675.
    const QByteArray elf = ElfWithSections({{".text", QByteArray(40, '\x90')},
                                            {"orvex2_version", Record((1u << 16) | 2, (64u << 16) | 675)}});
    EXPECT_EQ(GetFileVersionString(Write("versioned", elf)), "1.2.64.675");
    // A record of zeros is still a version and differs from having none, which gives an empty
    // text.
    EXPECT_EQ(GetFileVersionString(Write("zeros", ElfWithSections({{"orvex2_version", Record(0, 0)}}))), "0.0.0.0");
    EXPECT_EQ(GetFileVersionString(Write("top", ElfWithSections({{"orvex2_version", Record(~0u, ~0u)}}))),
              "65535.65535.65535.65535");
}

TEST_F(VersionText, FilesWithoutASoundRecordGiveNoVersion) {
    const QByteArray sound = ElfWithSections({{"orvex2_version", Record(0x10002, 0x400A3)}});
    QByteArray farTable = sound;
    // Byte 5 of the table offset adds 0x7F << 40, so the table would start more than a hundred
    // million million bytes into the file.
    farTable[0x28 + 5] = 0x7F;  // section table far beyond the file
    QByteArray manySections = sound;
    // 65535 entries of 64 bytes would take about 4 MB, while the file has 298 bytes.
    manySections[0x3C] = static_cast<char>(0xFF);
    manySections[0x3D] = static_cast<char>(0xFF);
    // The name must match in full, so an added X is refused. A record cut to 12 bytes ends before
    // its last version word and gives nothing, not half a version.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"text", "just some text\n"},
        {"empty", ""},
        {"other-section", ElfWithSections({{"orvex2_versionX", Record(0x10002, 3)}})},
        {"no-section", ElfWithSections({{".data", Record(0x10002, 3)}})},
        {"bad-signature", ElfWithSections({{"orvex2_version", Record(0x10002, 3, 0x12345678)}})},
        {"short-record", ElfWithSections({{"orvex2_version", Record(0x10002, 3).left(12)}})},
        {"far-table", farTable},
        {"many-sections", manySections},
    };
    for (const auto& c : cases) EXPECT_EQ(GetFileVersionString(Write(c.name, c.bytes)), "") << c.name;
    EXPECT_EQ(GetFileVersionString(dir.filePath("missing")), "");
    const testsupport::SpecialFiles special(dir.path().toStdString(), "pipe", "zero");
    special.EachEndsAtOnce([](const std::string& path) { EXPECT_EQ(GetFileVersionString(QString::fromStdString(path)), ""); });
    // Cut anywhere, the file still gives nothing or the right text.
    for (qsizetype size = 0; size < sound.size(); size += 7) {
        // The 298 bytes are 64 of header, 26 of names, 16 of record and 192 of table. The longest
        // cut, 294, loses only the end of the last table entry, so the right text is allowed as
        // well as none; a wrong one is not.
        const QString text = GetFileVersionString(Write("cut", sound.left(size)));
        EXPECT_TRUE(text.isEmpty() || text == "1.2.4.163") << size;
    }
}

}  // namespace
