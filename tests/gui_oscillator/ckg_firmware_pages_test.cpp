// The delay oscillator's flash pages and service functions against the simulated full device
// (its CKGX in slot 400) through the real library: page judging, firmware files good and bad,
// an update stopped half-way, the calibration table's save and the CRC repair. The pages the
// simulator holds are built and checked by its own code, not by the program's.
#include "oscillator/ckg_firmware_pages.h"
#include "gui_test_support.h"
#include "core/message_boxes.h"
#include "binding/orvex2_wrappers.h"
#include "qstring_print.h"
#include "special_files.h"

#include <sim/device.h>
#include <sim/modules/ckgx_flash.h>
#include <sim/modules/oscillator.h>
#include <sim/umockdev_bed.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

namespace W = Orvex2_ImportUnit;
namespace flash = sim::ckgx_flash;
using ckgx_pages::TPageCheck;

constexpr int kSlot = 400;

// One message box as the sink received it; no window is shown.
struct Box {
    TMsgKind kind;
    QString text;
};

// The full device whose delay oscillator starts with `pages` in its flash.
sim::DeviceDescription WithFlash(std::map<uint16_t, flash::Page> pages) {
    // The family is registered before the description is built. The registration outlasts this
    // call, so TearDown has to put the plain family back.
    sim::OscillatorSetup setup = sim::defaultCkgxSetup();
    setup.flash = std::move(pages);
    sim::registerModuleFamily("CKGX", sim::ckgx::family(std::move(setup)));
    return sim::DeviceDescription::full();
}

// Byte i is seed + 7 * i modulo 256, so Pattern(3, 9) is 9, 16, 23. As 7 is odd, 256 bytes in a
// row hold each value once.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

// Tests call Start themselves, because the flash content differs between them. A skip inside Start
// returns from Start alone, so the test has to ask IsSkipped() before it goes on. Tests that run
// several devices call TearDown and Start in a loop, hence Start resets the recorded results and
// TearDown copes with a fixture that was not started.
class CkgxPagesOnDevice : public ::testing::Test {
protected:
    void Start(std::map<uint16_t, flash::Page> content = flash::demoFlash()) {
        guitest::EnsureApplication();
        log.clear();
        progress.clear();
        processed = 0;
        boxes.clear();
        answers.clear();
        tableChanges = 0;
        device = std::make_unique<sim::Device>(WithFlash(std::move(content)));
        bed = std::make_unique<sim::UmockdevBed>();
        if (!sim::UmockdevBed::inMockEnvironment()) GTEST_SKIP() << "needs the umockdev preload; ctest sets it";
        bed->add(*device);
        guitest::Bind(QStringLiteral(GUI_REAL_LIBRARY_DIR));
        QString product, serial;
        ASSERT_EQ(W::ORVEX2_USB_OpenDevice(0, product, serial), 0);
        int count = 0;
        ASSERT_EQ(W::ORVEX2_FWR_GetModuleMap(0, false, count), 0);
        // Confirmations use up the queued answers from the front. With the queue empty, and for
        // the other kinds of box, the answer is Yes; a test that wants No must queue it.
        SetMessageBoxSink([this](TMsgKind kind, const QString& text) {
            boxes.push_back({kind, text});
            if (kind != TMsgKind::Confirmation || answers.empty()) return true;
            const bool a = answers.front();
            answers.pop_front();
            return a;
        });
        // The hooks are given by position, so their order must follow TCkgServiceHooks. The second
        // one leaves "~" in the log, which lets a test see where in the sequence of lines it was
        // called.
        pages = std::make_unique<TCkgFirmwarePages>(TCkgServiceHooks{
            [this](const QString& line) { log << line; }, [this](bool) { log << QStringLiteral("~"); },
            [this](const QString& text) { progress << text; }, [this](bool on) { enabled = on; },
            [this] { ++processed; }, [this] { ++tableChanges; }});
        pages->MakerNetworkFolder.clear();
        pages->UserName = QStringLiteral("tester");
        ASSERT_TRUE(dir.isValid());
        pages->BackUpFolder = dir.filePath(QStringLiteral("backup"));
        // Opening the device and reading the module map come first; dropping what the controller
        // recorded so far lets FlashWrites count from here.
        Controller().writes.clear();
    }
    // The sink holds this and goes first. The device is closed and the import unit finalised while
    // the simulated hardware still exists, and the bed goes before the device that was added to
    // it. The check for bed allows a call before the first Start.
    void TearDown() override {
        SetMessageBoxSink(nullptr);
        if (bed && sim::UmockdevBed::inMockEnvironment()) W::ORVEX2_USB_CloseDevice(0);
        W::FinalizeImportUnit();
        pages.reset();
        bed.reset();
        device.reset();
        sim::registerModuleFamily("CKGX", sim::ckgx::family());
    }

    sim::OscillatorController& Controller() { return *device->find<sim::OscillatorController>(kSlot, 0x10); }
    // Copies the page out of the simulator rather than out of the program's copies. For a page
    // without content it gives the erased state, which is why tests use page 0x2000 as their
    // reference for "erased".
    flash::Page Stored(uint16_t page) {
        const auto s = Controller().storedPage(page);
        flash::Page p;
        std::copy_n(s.begin(), p.size(), p.begin());
        return p;
    }
    // The page writes and sector erases the controller took.
    int FlashWrites() {
        int n = 0;
        // The size is tested first, so frames of fewer than two bytes are passed over without
        // reading beyond their end.
        for (const auto& w : Controller().writes)
            if (w.size() >= 2 && w[0] == 0x30 && (w[1] == 0x20 || w[1] == 0x30)) ++n;
        return n;
    }
    // Opening for writing truncates, so a test can reuse one name for different contents. The file
    // is closed when f goes out of scope, and its bytes are on disk before the caller uses the
    // path.
    QString WriteFile(const QString& name, const std::vector<uint8_t>& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    QStringList BoxTexts() const {
        QStringList t;
        for (const Box& b : boxes) t << b.text;
        return t;
    }
    static bool SameBytes(const T_CKGX_FW_PAGE& copy, const flash::Page& p) {
        return std::equal(p.begin(), p.end(), std::begin(copy.data));
    }

    std::unique_ptr<sim::Device> device;
    std::unique_ptr<sim::UmockdevBed> bed;
    std::unique_ptr<TCkgFirmwarePages> pages;
    QTemporaryDir dir;
    QStringList log;
    QStringList progress;  // the texts of the progress label
    int processed = 0;     // times the window's messages were processed
    std::vector<Box> boxes;
    std::deque<bool> answers;
    // The last state passed to the enable hook. Tests expect true after successes and failures
    // alike, so that the window is not left locked.
    bool enabled = true;
    int tableChanges = 0;
};

TEST_F(CkgxPagesOnDevice, InitJudgesThePagesAsTheModuleHoldsThem) {
    const auto demo = flash::demoFlash();
    // Signs one page with the legacy start value. The checked length differs by page:
    // kRecordChecked for the header and the descriptor, kTableChecked for the table.
    auto legacy = [&](uint16_t page, size_t checked) {
        auto p = demo;
        flash::sign(p[page], checked, flash::kLegacyStart);
        return p;
    };
    // Byte 40 lies in the 184 bytes the check covers, so one flipped bit makes the page invalid.
    auto broken = [&](uint16_t page) {
        auto p = demo;
        p[page][40] ^= 1;
        return p;
    };
    auto without = [&](uint16_t page) {
        auto p = demo;
        p.erase(page);
        return p;
    };
    struct Case {
        const char* name;
        std::map<uint16_t, flash::Page> flash;
        bool header, descriptor, table, repair;
    };
    // A page with a legacy check counts as valid and asks for repair. A broken or absent page is
    // invalid and asks for none, since a new check over it would only hide the damage.
    const Case cases[] = {
        {"as made", demo, true, true, true, false},
        {"legacy header", legacy(0, flash::kRecordChecked), true, true, true, true},
        {"legacy descriptor", legacy(0x3F00, flash::kRecordChecked), true, true, true, true},
        {"legacy table", legacy(0x3F01, flash::kTableChecked), true, true, true, true},
        {"broken header", broken(0), false, true, true, false},
        {"no descriptor", without(0x3F00), true, false, true, false},
        {"no table", without(0x3F01), true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's device has to be gone before the next one starts; in the first round
        // there is nothing to end yet.
        TearDown();
        Start(c.flash);
        if (IsSkipped()) return;
        pages->ReadAll(0, kSlot);
        EXPECT_EQ(pages->FirmwareHeaderValid(), c.header);
        EXPECT_EQ(pages->DescriptorValid(), c.descriptor);
        EXPECT_EQ(pages->CalTableValid(), c.table);
        EXPECT_EQ(pages->NeedsCrcRepair(), c.repair);
        // Reading and judging must leave the flash alone, even where a repair is due.
        EXPECT_EQ(FlashWrites(), 0);
        // An invalid header is not kept: its copy equals an empty page instead of the broken
        // bytes.
        EXPECT_TRUE(c.header ? SameBytes(pages->Page0000_CKGX(), c.flash.at(0))
                             : SameBytes(pages->Page0000_CKGX(), flash::Page{}));
        if (c.table) {
            EXPECT_EQ(pages->SetsCount(), 3);
            EXPECT_EQ(pages->StatesCount(), 10);
            // The high digit of the index is the set and the low digit the state: 0x25 is set 2,
            // state 5, and the demo table holds 2 * 10 + 5 - 12 = 13 there.
            EXPECT_EQ(pages->StateValue(0x25), 2 * 10 + 5 - 12);
            EXPECT_EQ(pages->StateValue(0x00), -12);
        } else {
            // The default table without its check field.
            EXPECT_EQ(pages->SetsCount(), 1);
            EXPECT_EQ(pages->StatesCount(), 1);
            EXPECT_EQ(std::memcmp(pages->Page3F01_CKGX.data, "CKGXCALT", 8), 0);
            EXPECT_EQ(pages->Page3F01_CKGX.data[252], 0xFF);
            EXPECT_EQ(pages->Page3F01_CKGX.data[255], 0xFF);
        }
    }
}

TEST_F(CkgxPagesOnDevice, ARawImageIsWrittenBehindANewHeader) {
    Start();
    if (IsSkipped()) return;
    pages->ReadAll(0, kSlot);
    const auto image = Pattern(1000, 3);
    // A raw image carries no versions, so those of the new header come from the name: PCB 1.3 and
    // firmware 2.6. Lower case is accepted.
    const QString path = WriteFile("ckg614d_pcb0103_fw0206.bit", image);

    ASSERT_TRUE(pages->UpdateFW(0, kSlot, path)) << BoxTexts().join("|").toStdString();
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join("|").toStdString();
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(log.contains("     CKGX: Firmware Write succeeded!"));
    // The label ends at 100 % with the result; the window answers after every page.
    ASSERT_FALSE(progress.isEmpty());
    // 1188 bytes take five pages, or 1280 bytes; the 1.25 KB are shown rounded up to 2.
    EXPECT_EQ(progress.back(), "100.0% (2 KB) written: update succeeded!");
    EXPECT_GE(processed, 5);

    // 188 + 1000 bytes in five pages, the last padded; the header is valid by the module's rule.
    const flash::Page first = Stored(0);
    EXPECT_EQ(std::string(first.begin(), first.begin() + 8), "VMFWCKGX");
    // Run over the record together with its own check field, the CRC ends at a fixed value if the
    // field is right. The test thus needs no separate calculation of the check.
    EXPECT_EQ(flash::crc32(0, std::span(first).first(184)), 0xFFFFFFFFu);
    // Words are stored low byte first: 0x03, 0x01 is PCB 1.3. The payload size at 176 follows the
    // same order and counts the image without the header.
    EXPECT_EQ(first[10] | first[11] << 8, 0x0103);
    EXPECT_EQ(first[12] | first[13] << 8, 0x0206);
    EXPECT_EQ(first[176] | first[177] << 8, 1000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&first[32])), "ckg614d_pcb0103_fw0206.bit");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&first[144])), "NV.tester");
    std::vector<uint8_t> written;
    for (uint16_t p = 0; p < 5; ++p) {
        const auto s = Stored(p);
        written.insert(written.end(), s.begin(), s.end());
    }
    // The image starts right behind the 188 header bytes, so page 0 takes its first 256 - 188 = 68
    // bytes and page 1 goes on from there.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), written.begin() + 188));
    // The first byte after the image: the last page is filled up with 0xFF, the value of erased
    // flash.
    EXPECT_EQ(written[1188], 0xFF);
    EXPECT_EQ(Stored(5), Stored(0x2000));  // untouched, erased
    // The copy beside the file, and the descriptor left alone.
    EXPECT_EQ(QFileInfo(dir.filePath("ckg614d_pcb0103_fw0206.inclHeader.bit")).size(), 1188);
    EXPECT_EQ(Stored(0x3F00), flash::demoFlash().at(0x3F00));
}

TEST_F(CkgxPagesOnDevice, AHeaderFileIsWrittenWithItsHeaderRenewed) {
    Start();
    if (IsSkipped()) return;
    pages->ReadAll(0, kSlot);
    const auto payload = Pattern(600, 9);
    const QString path = WriteFile("CKG614D_PCB0103_FW0205_rc.inclHeader.bit", flash::headerFile(0x0103, 0x0205, payload));

    ASSERT_TRUE(pages->UpdateFW(0, kSlot, path)) << BoxTexts().join("|").toStdString();
    const flash::Page first = Stored(0);
    EXPECT_EQ(flash::crc32(0, std::span(first).first(184)), 0xFFFFFFFFu);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&first[144])), "NV.tester");
    // The payload has a CRC of its own in bytes 184 to 187, low byte first, outside the 184 bytes
    // covered by the header's check.
    EXPECT_EQ(first[184] | first[185] << 8 | first[186] << 16 | uint32_t(first[187]) << 24, flash::crc32(0, payload));
    EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + 68, first.begin() + 188));
    // The source already has inclHeader in its name, so the copy gets a further Written and does
    // not replace it.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("CKG614D_PCB0103_FW0205_rc.inclHeader.Written.bit")));
}

TEST_F(CkgxPagesOnDevice, BadFilesAreRefusedBeforeAnyWrite) {
    Start();
    if (IsSkipped()) return;
    pages->ReadAll(0, kSlot);
    // A correct file for PCB 1.3 and firmware 2.5, the versions in the name used below. The
    // following helpers each spoil one thing, so that the expected box shows which check stopped
    // the file.
    auto header = [](size_t payload) { return flash::headerFile(0x0103, 0x0205, Pattern(payload, 1)); };
    auto truncatedHeader = [&]() {
        auto h = header(100);
        h.resize(100);
        return h;
    };
    auto hugePayloadField = [&]() {
        // Its payload size plus the header wraps round to 100 in 32 bits.
        auto h = truncatedHeader();
        // 100 - 188 becomes 0xFFFFFFA8. Adding 188 in 32 bits gives 100 again, exactly the length
        // of the file, so a sum of that width would accept it.
        const uint32_t wrapped = uint32_t(100 - 188);
        for (int i = 0; i < 4; ++i) h[176 + size_t(i)] = uint8_t(wrapped >> (8 * i));
        return h;
    };
    auto shortByOne = [&]() {
        auto h = header(500);
        h.pop_back();
        return h;
    };
    auto badHeaderCrc = [&]() {
        auto h = header(300);
        // The header's own check covers byte 40 and fails.
        h[40] ^= 1;
        return h;
    };
    auto unknownFormat = [&]() {
        auto h = header(300);
        // The header is not signed again, so its check no longer fits either. The box about the
        // format shows that the format is judged before the check.
        h[8] = 0x00;
        h[9] = 0x02;  // format 2.0
        return h;
    };
    auto badPayloadCrc = [&]() {
        auto h = header(300);
        // Behind the header, which stays valid; just the payload's CRC fails.
        h[188 + 17] ^= 0x40;
        return h;
    };
    // These files are correct in themselves and disagree only with the name they are stored under.
    auto otherVersions = [](uint16_t pcb, uint16_t fw) { return flash::headerFile(pcb, fw, Pattern(300, 1)); };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        QString firstBox;
    };
    // The large image has 0x3F00 * 256 - 187 bytes; with the 188 header bytes it ends one byte
    // above the limit, 4128769 against 4128768.
    const Case cases[] = {
        {"empty raw file", {}, "The firmware file is empty!"},
        {"raw image reaching the descriptor", std::vector<uint8_t>(size_t(0x3F00) * 256 - 187, 0x5A),
         "Firmware image too large!\n \nAt most 4128768 bytes fit below the hardware descriptor, 4128769 bytes would be written."},
        {"truncated header", truncatedHeader(), "Illegal filesize!\n \nAt least 188 bytes expected, 100 bytes read.     "},
        {"payload size past 32 bits", hugePayloadField(), "Illegal filesize!\n \nAt least 188 bytes expected, 100 bytes read.     "},
        {"one byte short", shortByOne(), "Illegal filesize!\n \nAt least 500 bytes expected, 687 bytes read.     "},
        {"header check", badHeaderCrc(), "CRC check error while reading firmware file header!"},
        {"unknown format", unknownFormat(), "Unknown firmware discriminator version 2.0!"},
        {"payload check", badPayloadCrc(), "CRC check error while reading firmware file!"},
        {"PCB other than named", otherVersions(0x0104, 0x0205),
         "File naming:  PCB version doesn't match!     \n \nFile contains firmware for PCB version 1.4\n"
         "File is named to contain firmware for PCB version 1.3"},
        {"firmware other than named", otherVersions(0x0103, 0x0206),
         "File naming:  Firmware version doesn't match!     \n \nFile contains firmware version 2.6\n"
         "File is named to contain firmware version 2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        EXPECT_FALSE(pages->UpdateFW(0, kSlot, WriteFile("CKG614D_PCB0103_FW0205.bit", c.bytes)));
        // Two boxes in this order: the reason, then the common closing message.
        EXPECT_EQ(BoxTexts().join('|').toStdString(), (QStringList{c.firstBox, "Firmware update aborted!"}).join('|').toStdString());
        EXPECT_EQ(FlashWrites(), 0);
        EXPECT_TRUE(enabled);
        // The copy with a header must not appear for a refused file either.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("CKG614D_PCB0103_FW0205.inclHeader.bit")));
    }
    // A pipe or a device under a firmware file's name is refused before it is opened.
    const testsupport::SpecialFiles special(dir.path().toStdString(), "CKG614D_PCB0103_FW0205.bit",
                                            "CKG614D_PCB0103_FW0206.bit");
    special.EachEndsAtOnce([&](const std::string& path) {
        boxes.clear();
        EXPECT_FALSE(pages->UpdateFW(0, kSlot, QString::fromStdString(path)));
        // Here the refusal stands alone, without the closing "Firmware update aborted!" of the
        // cases above.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.endsWith("\" is not a regular file.")) << boxes[0].text.toStdString();
        EXPECT_EQ(FlashWrites(), 0);
    });
    // A name outside the convention ends before the file is opened.
    boxes.clear();
    EXPECT_FALSE(pages->UpdateFW(0, kSlot, WriteFile("CKG614D_PCB0103_FW0205.bin", Pattern(10, 1))));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith("Filename doesn't match CKGX firmware naming convention!"));
    EXPECT_EQ(FlashWrites(), 0);
}

TEST_F(CkgxPagesOnDevice, AnUpdateStoppedHalfWayLeavesThePageCopiesAsRead) {
    auto noDescriptor = flash::demoFlash();
    noDescriptor.erase(0x3F00);
    Start(noDescriptor);
    if (IsSkipped()) return;
    pages->ReadAll(0, kSlot);
    pages->MakerNetworkFolder = dir.path();  // the maker's own network: a descriptor may be made
    // Both copies are kept for comparison, because making a descriptor concerns the whole sector
    // that it shares with the table.
    const T_CKGX_FW_PAGE descriptorBefore = pages->Page3F00_CKGX, tableBefore = pages->Page3F01_CKGX;

    // Yes to the new descriptor, then a raw image for another PCB: the module refuses it.
    answers = {true};
    // PCB 2.3 against the module's 1.3. The answered question is boxes[0], so the refusal and the
    // closing message follow at 1 and 2.
    EXPECT_FALSE(pages->UpdateFW(0, kSlot, WriteFile("CKG614D_PCB0203_FW0205.bit", Pattern(400, 2))));
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(boxes[1].text.startsWith("PCB version doesn't match!"));
    EXPECT_EQ(boxes[2].text, "Firmware update aborted!");
    EXPECT_EQ(FlashWrites(), 0);
    // The descriptor agreed to was not written, so the copies must still show what the module
    // holds; otherwise a later save would start from a descriptor that does not exist there.
    EXPECT_EQ(std::memcmp(pages->Page3F00_CKGX.data, descriptorBefore.data, 256), 0);
    EXPECT_EQ(std::memcmp(pages->Page3F01_CKGX.data, tableBefore.data, 256), 0);
    EXPECT_FALSE(pages->DescriptorValid());
    EXPECT_EQ(tableChanges, 0);

    // The same with a matching header file: descriptor and table reach the module and the copies.
    boxes.clear();
    answers = {true};
    const auto file = flash::headerFile(0x0103, 0x0206, Pattern(300, 4));
    ASSERT_TRUE(pages->UpdateFW(0, kSlot, WriteFile("CKG614D_PCB0103_FW0206.bit", file)))
        << BoxTexts().join("|").toStdString();
    const flash::Page descriptor = Stored(0x3F00);
    EXPECT_EQ(std::string(descriptor.begin(), descriptor.begin() + 8), "VMHWCKGX");
    EXPECT_EQ(flash::crc32(0, std::span(descriptor).first(184)), 0xFFFFFFFFu);
    // In the descriptor this field holds the size of the whole file, 188 + 300 = 488, whereas the
    // firmware header counts the payload alone.
    EXPECT_EQ(descriptor[176] | descriptor[177] << 8, int(file.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&descriptor[144])), "VM.tester");
    EXPECT_TRUE(SameBytes(pages->Page3F00_CKGX, descriptor));
    EXPECT_TRUE(pages->DescriptorValid());
    EXPECT_EQ(Stored(0x3F01), noDescriptor.at(0x3F01));  // the table survived its sector's erase
    // The hook is called once although the table's bytes are the same as before.
    EXPECT_EQ(tableChanges, 1);
}

TEST_F(CkgxPagesOnDevice, SavingTheTableNeedsAValidDescriptor) {
    auto noDescriptor = flash::demoFlash();
    noDescriptor.erase(0x3F00);
    Start(noDescriptor);
    if (IsSkipped()) return;
    pages->ReadAll(0, kSlot);
    // The edit reaches just the program's copy. Saving then stops at the descriptor, before
    // anything is erased.
    pages->SetStateValue(0x12, -7);
    EXPECT_FALSE(pages->SaveCalTable(0, kSlot, 3, 10));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith("Mandatory CKGX hardware descriptor is missing!"));
    EXPECT_EQ(FlashWrites(), 0);
    EXPECT_EQ(Stored(0x3F00), Stored(0x2000));  // still erased
}

TEST_F(CkgxPagesOnDevice, SavingTheTableWritesBothPagesOfItsSector) {
    Start();
    if (IsSkipped()) return;
    pages->ReadAll(0, kSlot);
    pages->SetStateValue(0x12, -7);
    ASSERT_TRUE(pages->SaveCalTable(0, kSlot, 4.4, 11.5)) << BoxTexts().join("|").toStdString();
    const flash::Page table = Stored(0x3F01);
    // The table's check covers the whole page, not just the first 184 bytes as in header and
    // descriptor.
    EXPECT_EQ(flash::crc32(0, table), 0xFFFFFFFFu);
    EXPECT_EQ(table[10], 4);
    EXPECT_EQ(table[11], 12);  // a half goes to the even neighbour
    // The states begin at byte 12 with 16 bytes for each set, so 0x12 (set 1, state 2) is byte 12
    // + 16 + 2 = 30, stored as a signed byte.
    EXPECT_EQ(int8_t(table[12 + 16 + 2]), -7);
    EXPECT_EQ(Stored(0x3F00), flash::demoFlash().at(0x3F00));
    // A sector is 256 pages: 0x3F00 and 0x3F01 both lie in sector 0x3F. One erase removes both,
    // which is why the descriptor has to be written back along with the table.
    EXPECT_EQ(Controller().erasedSectors, (std::vector<uint16_t>{0x3F}));
}

TEST_F(CkgxPagesOnDevice, RepairWithAFailingReadWritesNothing) {
    // 188 + 40 * 256 bytes occupy pages 0 to 40, so page 37 belongs to the image and to the sector
    // that is erased for the header.
    auto legacy = flash::demoFlash(40 * 256);
    flash::sign(legacy[0], flash::kRecordChecked, flash::kLegacyStart);
    flash::sign(legacy[0x3F01], flash::kTableChecked, flash::kLegacyStart);
    Start(legacy);
    if (IsSkipped()) return;
    pages->ReadAll(0, kSlot);
    ASSERT_TRUE(pages->NeedsCrcRepair());
    Controller().failingPageReads = {37};

    EXPECT_FALSE(pages->RepairCRCs(0, kSlot));
    // Erasing sector 0 takes the image's pages with it. They must all have been read before the
    // first erase, or a failing read would cost the module its firmware.
    EXPECT_EQ(FlashWrites(), 0);
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[0], "     CKGX: Repair CRCs aborted, nothing written: reading page 37 failed with -5081");
    EXPECT_TRUE(log[1].startsWith("           i.e. \""));
    EXPECT_TRUE(pages->NeedsCrcRepair());
}

TEST_F(CkgxPagesOnDevice, RepairReSignsOnlyTheLegacyPages) {
    // An image of 188 + 1000 bytes in pages 0 to 4, and one that fills sector 0 and more.
    for (const size_t payload : {size_t(1000), size_t(256 * 256)}) {
        SCOPED_TRACE(payload);
        TearDown();
        auto legacy = flash::demoFlash(payload);
        flash::sign(legacy[0], flash::kRecordChecked, flash::kLegacyStart);
        flash::sign(legacy[0x3F00], flash::kRecordChecked, flash::kLegacyStart);
        Start(legacy);
        if (IsSkipped()) return;
        pages->ReadAll(0, kSlot);

        ASSERT_TRUE(pages->RepairCRCs(0, kSlot)) << log.join("|").toStdString();
        EXPECT_FALSE(pages->NeedsCrcRepair());
        for (uint16_t p : {uint16_t(0), uint16_t(0x3F00)}) {
            const flash::Page now = Stored(p);
            EXPECT_EQ(flash::crc32(0, std::span(now).first(184)), 0xFFFFFFFFu) << p;
            // The check field is bytes 180 to 183; everything before it must come through the
            // rewrite unchanged.
            EXPECT_TRUE(std::equal(now.begin(), now.begin() + 180, legacy[p].begin())) << p;
        }
        for (const auto& [p, content] : legacy) {
            if (p != 0 && p != 0x3F00) {
                EXPECT_EQ(Stored(p), content) << p;
            }
        }
        // An equal count shows that no blank pages were written in addition while the sectors were
        // restored.
        EXPECT_EQ(Controller().pages.size(), legacy.size());
        EXPECT_EQ(Controller().erasedSectors, (std::vector<uint16_t>{0x00, 0x3F}));
        EXPECT_TRUE(log.contains("     CKGX: Repair CRCs succeeded!"));
    }
}

TEST_F(CkgxPagesOnDevice, ABackUpEndsAtTheFirstFailingRead) {
    Start(flash::demoFlash(40 * 256));
    if (IsSkipped()) return;
    // Pages 0 to 36 can still be read, so the file ends after 37 * 256 = 9472 bytes. It is kept
    // although the backup reports failure.
    Controller().failingPageReads = {37};
    EXPECT_FALSE(pages->BackUpFW(0, kSlot));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(QFileInfo(pages->LastBackUpFile).fileName().startsWith("CKGX_FW_1.2.3_"));
    QFile f(pages->LastBackUpFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    ASSERT_EQ(content.size(), 37 * 256);
    const flash::Page first = Stored(0);
    EXPECT_EQ(content.left(256), QByteArray(reinterpret_cast<const char*>(first.data()), 256));
    EXPECT_TRUE(log.contains("     Initiated CKGX firmware backup..."));
    EXPECT_TRUE(log.contains("     Terminated with return code -5081"));
}

}  // namespace

namespace {

TEST_F(CkgxPagesOnDevice, DeletingTheDescriptorKeepsTheTable) {
    Start();
    if (IsSkipped()) return;
    pages->ReadAll(0, kSlot);
    // The first answer is No: the descriptor stays and nothing is erased. Yes follows below, and
    // as boxes is not cleared in between, its question is boxes[1].
    answers = {false};
    EXPECT_FALSE(pages->ResetHWDescr(0, kSlot));
    EXPECT_EQ(FlashWrites(), 0);
    EXPECT_TRUE(pages->DescriptorValid());

    answers = {true};
    EXPECT_TRUE(pages->ResetHWDescr(0, kSlot));
    EXPECT_FALSE(pages->DescriptorValid());
    EXPECT_EQ(Stored(0x3F00), Stored(0x2000));  // erased
    // The table lies in the erased sector and has to be written back after the descriptor is gone.
    EXPECT_EQ(Stored(0x3F01), flash::demoFlash().at(0x3F01));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[1].text.startsWith("You are about to delete all CKG-D hardware related information!"));
}

TEST_F(CkgxPagesOnDevice, CalibrateRefusesANegativeParameter) {
    Start();
    if (IsSkipped()) return;
    EXPECT_FALSE(pages->Calibrate(0, kSlot, -1));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, TMsgKind::Error);
    // Without the internal library the call is not made; its result is not examined.
    EXPECT_TRUE(pages->Calibrate(0, kSlot, 12.5));
    // Still the one box from the negative call; 12.5 added none.
    EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace

namespace {

TEST(CkgxFirmwareFileName, VersionsComeFromTheName) {
    struct Case {
        const char* name;
        bool match;
        uint16_t pcb, fw;
    };
    // Each pair of digits is read as a decimal number into one byte: FW0210 is 2.10 and gives
    // 0x020A, PCB0113 gives 0x010D. Text after the versions is allowed, but the fourth name, with
    // 40 characters of it, is refused, as are another ending and a missing D.
    const Case cases[] = {
        {"ckg614d_pcb0103_fw0205.bit", true, 0x0103, 0x0205},
        {"CKG614D_PCB0103_FW0210_release.bit", true, 0x0103, 0x020A},
        {"CKG614D_PCB0113_FW0205 x.inclHeader.bit", true, 0x010D, 0x0205},
        {"CKG614D_PCB0103_FW0205_abcdefghijklmnopqrstuvwxyzabcdefghijklm.bit", false, 0, 0},
        {"CKG614D_PCB0103_FW0205.bin", false, 0, 0},
        {"CKG614_PCB0103_FW0205.bit", false, 0, 0},
    };
    for (const Case& c : cases) {
        uint16_t pcb = 0, fw = 0;
        EXPECT_EQ(ckgx_pages::ParseFirmwareFileName(QString::fromLatin1(c.name), pcb, fw), c.match) << c.name;
        // Without a match the two results are left unexamined.
        if (c.match) {
            EXPECT_EQ(pcb, c.pcb) << c.name;
            EXPECT_EQ(fw, c.fw) << c.name;
        }
    }
    EXPECT_EQ(ckgx_pages::VersionWordText(0x020A), "2.10");
}

// The module runs firmware 2.5 on PCB 1.13; each file is offered, every question answered No.
TEST_F(CkgxPagesOnDevice, TheModulesVersionsDecideWhatIsAsked) {
    auto made = flash::demoFlash();
    made[0] = flash::record("VMFWCKGX", 0x010D, 0x0205, 1000, 0);
    Start(made);
    if (IsSkipped()) return;
    pages->ReadAll(0, kSlot);
    struct Case {
        const char* file;
        TMsgKind kind;
        const char* start;
    };
    // Against PCB 1.13, version 1.23 differs in the tens of its lower part and is asked about;
    // 1.14 differs in the units and is refused, and so is 2.13 for its upper part. Firmware 2.4 is
    // older than 2.5, which is allowed after a question.
    const Case cases[] = {
        {"CKG614D_PCB0123_FW0205.bit", TMsgKind::Confirmation, "Lower part of PCB version is different but would still match!"},
        {"CKG614D_PCB0114_FW0205.bit", TMsgKind::Error, "Lower part of PCB version doesn't match!"},
        {"CKG614D_PCB0213_FW0205.bit", TMsgKind::Error, "PCB version doesn't match!"},
        {"CKG614D_PCB0113_FW0204.bit", TMsgKind::Confirmation, "You are about to write outdated firmware to the module!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        boxes.clear();
        // Only a confirmation takes this answer. After an error box it stays in the queue, and the
        // assignment of the next round replaces it.
        answers = {false};
        EXPECT_FALSE(pages->UpdateFW(0, kSlot, WriteFile(c.file, Pattern(100, 1))));
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].kind, c.kind);
        EXPECT_TRUE(boxes[0].text.startsWith(c.start)) << boxes[0].text.toStdString();
        EXPECT_EQ(boxes[1].text, "Firmware update aborted!");
    }
    EXPECT_EQ(FlashWrites(), 0);
    // The same firmware asks nothing.
    boxes.clear();
    EXPECT_TRUE(pages->UpdateFW(0, kSlot, WriteFile("CKG614D_PCB0113_FW0205.bit", Pattern(100, 1))));
    EXPECT_TRUE(boxes.empty());
}

// A module whose firmware header has a format this program does not know: the user is asked
// before anything is written; Yes writes the file.
TEST_F(CkgxPagesOnDevice, AModuleOfUnknownFirmwareFormatAsksFirst) {
    auto made = flash::demoFlash();
    made[0][8] = 0x00;
    made[0][9] = 0x02;
    // Signed again, so that the check is right and the unknown format 2.0 alone decides.
    flash::sign(made[0], flash::kRecordChecked);
    Start(made);
    if (IsSkipped()) return;
    pages->ReadAll(0, kSlot);
    const QString path = WriteFile("CKG614D_PCB0103_FW0206.bit", Pattern(100, 1));
    const QString question =
        "You are about to write to a module with unknown firmware and PCB version!     \n \n\nFile contains firmware "
        "version 2.6 for PCB version 1.3\nDo you really want to continue?";
    answers = {false};
    EXPECT_FALSE(pages->UpdateFW(0, kSlot, path));
    EXPECT_EQ(BoxTexts().join('|').toStdString(), (question + "|Firmware update aborted!").toStdString());
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].kind, TMsgKind::Confirmation);
    // The No has to come through before the header or any other page is touched.
    EXPECT_EQ(FlashWrites(), 0);

    boxes.clear();
    answers = {true};
    EXPECT_TRUE(pages->UpdateFW(0, kSlot, path)) << BoxTexts().join("|").toStdString();
    EXPECT_EQ(BoxTexts(), QStringList{question});
    // Bytes 12 and 13 are the firmware version, low byte first, now 2.6 from the file's name.
    EXPECT_EQ(Stored(0)[12] | Stored(0)[13] << 8, 0x0206);
}

// The write tells its progress after every 16 pages (4 KB), and its end.
TEST_F(CkgxPagesOnDevice, TheWriteTellsItsProgress) {
    Start();
    if (IsSkipped()) return;
    pages->ReadAll(0, kSlot);
    // 188 + 7980 bytes: 32 pages, 8 KB.
    ASSERT_TRUE(pages->UpdateFW(0, kSlot, WriteFile("CKG614D_PCB0103_FW0205.bit", Pattern(7980, 3))));
    // Page 16 of 32 is 50 %. The last group of 16 ends together with the file, so 100 % appears
    // twice: once as progress and once as the result. An image of fewer than 16 pages gives the
    // result alone.
    EXPECT_EQ(progress, QStringList({"50.0% (4 KB) successfully written...", "100.0% (8 KB) successfully written...",
                                     "100.0% (8 KB) written: update succeeded!"}));
}

}  // namespace

namespace {

TEST_F(CkgxPagesOnDevice, AFailingPageWriteIsLoggedNotBoxed) {
    Start();
    if (IsSkipped()) return;
    pages->ReadAll(0, kSlot);
    // The file passes the checks, and the failure comes from the controller during the write
    // itself.
    Controller().refuseDataFrame = 1;
    EXPECT_FALSE(pages->UpdateFW(0, kSlot, WriteFile("CKG614D_PCB0103_FW0205.bit", Pattern(600, 5))));
    // Unlike a refused file, a failing write shows no box; the log and the progress label tell of
    // it.
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join("|").toStdString();
    EXPECT_TRUE(enabled);
    const qsizetype at = log.indexOf("     CKGX: Firmware Write failed!");
    ASSERT_GE(at, 0) << log.join("|").toStdString();
    // The failure line is followed by the return code, its text and the "~" of the second hook, so
    // the log must reach index at + 3.
    ASSERT_GE(log.size(), at + 4);
    EXPECT_TRUE(log[at + 1].startsWith("     CKGX: last returncode: -"));
    EXPECT_TRUE(log[at + 2].startsWith("           i.e. \""));
    EXPECT_EQ(log[at + 3], "~");
    EXPECT_FALSE(log.contains("     CKGX: Firmware Write succeeded!"));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(progress.back().startsWith("Write failed at page ")) << progress.back().toStdString();
}

}  // namespace
