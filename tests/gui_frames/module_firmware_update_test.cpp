// The firmware update of the pump (slot 700, firmware 1.2.772) and the selector (slot 800,
// firmware 0.3.7) of the simulated full device through the real library, offscreen: the file
// dialog and the question answered by the test, the message boxes recorded, the image the
// simulated module took compared with the file.
#include <gtest/gtest.h>

#include "frames_device_fixture.h"
#include "core/modal_dialogs.h"
#include "frames/module_firmware_update.h"
#include "binding/orvex2_wrappers.h"
#include "special_files.h"

#include <sim/crc16.h>
#include <sim/modules/agx_model.h>
#include <sim/modules/bpx_model.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>

#include <optional>
#include <ostream>
#include <vector>

// Failures print the texts, not their bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

namespace W = Orvex2_ImportUnit;
using namespace module_firmware;

// The slot together with the controller type picks the simulated module. One controller address
// serves both modules, so making that address stop answering is not a matter of one slot.
constexpr int kPumpSlot = 700;
constexpr int kSelectorSlot = 800;
constexpr uint8_t kControllerAddress = 0x48;

// Holds a recorded question as well as a recorded message box, so that kind and text are compared
// the same way for both.
struct Box {
    TMsgKind kind;
    QString text;
};

// An image of `size` bytes (at least the trailer) with version, type code and a checksum that
// makes the whole file sum to 0; `crcLowFirst` stores it the wrong way round.
QByteArray Image(qsizetype size, const char* typeCode, TFirmwareVersion v, bool crcLowFirst = false) {
    // The fill with zeros matters: trailer bytes that are not set below stay 0 and still count in
    // the checksum. A size below kTrailerSize would put the trailer pointer before the start of
    // the buffer.
    QByteArray image(size, '\0');
    // Since 7 is odd, the pattern repeats after 256 bytes and no sooner, starting 3, 10, 17. A
    // lost or exchanged frame therefore shows when the received image is compared. With the size
    // equal to kTrailerSize the loop writes nothing.
    for (qsizetype i = 0; i < size - kTrailerSize; ++i) image[i] = char(i * 7 + 3);
    char* t = image.data() + size - kTrailerSize;
    // The version is stored as a little-endian word with the major number on top. Version 1.2.800
    // has build 0x0320 and gives the bytes 20 03 02 01, which read back as 0x01020320.
    t[0] = char(v.build & 0xFF);
    t[1] = char(v.build >> 8);
    t[2] = char(v.minor);
    t[3] = char(v.major);
    // Exactly four characters are copied, without a terminator, so a type code must have four, the
    // leading blank of " AGX" included.
    std::copy_n(typeCode, 4, t + 4);
    // The checksum covers everything before its own two bytes, so it has to be computed after the
    // version and the type code are in place.
    const uint16_t crc =
        sim::crc16(0xFFFF, std::span(reinterpret_cast<const uint8_t*>(image.constData()), size_t(size - 2)));
    // A checksum of 0x1234 is stored as 12 34, or as 34 12 with crcLowFirst. The swapped form is
    // wrong only where the two bytes differ, so a change of the content for the bad case must keep
    // them different.
    image[size - 2] = char(crcLowFirst ? crc & 0xFF : crc >> 8);
    image[size - 1] = char(crcLowFirst ? crc >> 8 : crc & 0xFF);
    return image;
}

// The fixture's constructor takes a function, and nothing has to be done in it here: the tests
// pass a plain QWidget as the frame.
void NoFrameClasses() {}

// Runs the update against the simulated device with both kinds of dialog diverted. A test sets
// chosen, answer and beforeAnswer, calls Run, and then compares the recorded questions, boxes and
// log lines with what Receiver says the module took.
class ModuleFirmwareUpdate : public FramesDeviceFixture {
protected:
    ModuleFirmwareUpdate() : FramesDeviceFixture(sim::DeviceDescription::full(), &NoFrameClasses) {}

    void SetUp() override {
        FramesDeviceFixture::SetUp();
        // A skip in the base SetUp leaves only that function, so it has to be asked for here
        // before the device is used.
        if (IsSkipped()) return;
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        ASSERT_TRUE(folder.isValid());
        frame = std::make_unique<QWidget>();
        SetMessageBoxSink([this](TMsgKind kind, const QString& text) {
            boxes.push_back({kind, text});
            return true;
        });
        // The sink decides the result of a modal dialog in place of a user. It captures this
        // fixture and is therefore taken out again in TearDown.
        SetModalSink([this](QDialog& dialog) { return Answer(dialog); });
    }
    void TearDown() override {
        SetModalSink(nullptr);
        frame.reset();
        FramesDeviceFixture::TearDown();
    }

    // The file dialog takes `chosen` (none: cancelled); the question is recorded and answered
    // with `answer`, after `beforeAnswer` ran.
    int Answer(QDialog& dialog) {
        // The file dialog is tried first and the question second. Any other dialog is rejected
        // without a record, so an unexpected one shows as a missing question or a cancelled
        // update.
        if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
            fileDialogTitle = files->windowTitle();
            fileDialogFilters = files->nameFilters();
            if (!chosen) return QDialog::Rejected;
            files->selectFile(*chosen);
            return QDialog::Accepted;
        }
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (!box) return QDialog::Rejected;
        // Every icon other than Warning is recorded as Information, so an expected Information
        // says no more than that the question was not a warning.
        questions.push_back({box->icon() == QMessageBox::Warning ? TMsgKind::Warning : TMsgKind::Information,
                             box->text()});
        // At this moment the question is already composed, from the file and the module's version,
        // but the code under test has not seen the answer. Tests use the gap to change the file or
        // the device before the transfer.
        if (beforeAnswer) beforeAnswer();
        return answer;
    }

    // Writing under the same name replaces the earlier content at the same path, which lets a test
    // swap the file behind a path already chosen. The local QFile closes on return, so the caller
    // gets a path to a finished file.
    QString WriteFile(const QByteArray& bytes, const QString& name = QStringLiteral("new.bin")) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // The object name is set before each run because the expected log lines start with it. The
    // lines gather in logLines over several runs, so tests with a loop look at the first or the
    // last one.
    TFirmwareUpdateResult Run(const TModuleFirmwareTarget& target) {
        frame->setObjectName(target.kind == ModuleFirmwareKind::Pump ? QStringLiteral("AGX_700")
                                                                    : QStringLiteral("BPX_800"));
        return RunModuleFirmwareUpdate(frame.get(), target, [this](const QString& line) { logLines << line; });
    }

    // Both controllers hold the same receiver type, so the checks after a transfer are written
    // once for pump and selector.
    sim::agx::FirmwareReceiver& Receiver(ModuleFirmwareKind kind) {
        if (kind == ModuleFirmwareKind::Pump)
            return device.find<sim::agx::Controller>(kPumpSlot, kControllerAddress)->firmwareReceiver;
        return device.find<sim::bpx::Controller>(kSelectorSlot, kControllerAddress)->firmwareReceiver;
    }

    static TModuleFirmwareTarget Pump() { return {0, kPumpSlot, ModuleFirmwareKind::Pump, true, "Quenra Ultra"}; }
    // The empty name ends up in the success text as plain "Quenra", where the pump's target gives
    // "Quenra Ultra". The flag decides whether the refusal messages speak of BPX or BPW.
    static TModuleFirmwareTarget Selector(bool hasWLSelector = true) {
        return {0, kSelectorSlot, ModuleFirmwareKind::Selector, hasWLSelector, {}};
    }

    QTemporaryDir folder;
    std::unique_ptr<QWidget> frame;  // after the application exists
    std::optional<QString> chosen;
    // Agreeing is the default, so only a test about cancelling has to set it.
    int answer = QMessageBox::Ok;
    std::function<void()> beforeAnswer;
    QString fileDialogTitle;
    QStringList fileDialogFilters;
    std::vector<Box> questions, boxes;
    QStringList logLines;
};

const QString kReplace = "The version you are about to load will replace the currently running!";
const QString kOlder = "The version you are about to load is older than the currently running!";

struct GoodCase {
    const char* name;
    TModuleFirmwareTarget target;
    TFirmwareVersion file;
    TMsgKind questionKind;
    QString question;
    QString success;
};

TEST_F(ModuleFirmwareUpdate, GoodImagesReachTheModuleAfterTheQuestion) {
    // The versions cover the three outcomes of the comparison with the module. Build 800 is newer
    // than 772; 0.2.9 is older than 0.3.7 although its build is higher, because the minor number
    // decides first; an equal version counts as a replacement, not as older.
    const GoodCase cases[] = {
        {"pump, newer build", Pump(), {1, 2, 800}, TMsgKind::Information,
         "Current firmware version is 1.2.772;\nFirmware version in file is 1.2.800.\n\n" + kReplace,
         "Firmware version 1.2.800 successfully transferred to module;\n\n"
         "Reboot Quenra Ultra (switch power down / power up) to install the new version!"},
        {"selector, older minor", Selector(), {0, 2, 9}, TMsgKind::Warning,
         "Current firmware version is 0.3.7;\nFirmware version in file is 0.2.9.\n\n" + kOlder,
         "Firmware version 0.2.9 successfully transferred to module;\n\n"
         "Reboot Quenra (switch power down / power up) to install the new version!"},
        {"selector without wavelength selector, same version", Selector(false), {0, 3, 7}, TMsgKind::Information,
         "Current firmware version is 0.3.7;\nFirmware version in file is 0.3.7.\n\n" + kReplace,
         "Firmware version 0.3.7 successfully transferred to module;\n\n"
         "Reboot Quenra (switch power down / power up) to install the new version!"},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        boxes.clear();
        // The image for the selector carries " BPX" also when the target has no wavelength
        // selector, and it is accepted there too.
        const char* code = c.target.kind == ModuleFirmwareKind::Pump ? " AGX" : " BPX";
        const QByteArray image = Image(150, code, c.file);  // three frames of data
        chosen = WriteFile(image);
        EXPECT_EQ(Run(c.target), TFirmwareUpdateResult::Transferred);
        // An ASSERT, because the next lines index the first element.
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].kind, c.questionKind);
        EXPECT_EQ(questions[0].text, c.question);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, TMsgKind::Information);
        EXPECT_EQ(boxes[0].text, c.success);

        const sim::agx::FirmwareReceiver& receiver = Receiver(c.target.kind);
        EXPECT_TRUE(receiver.complete());
        EXPECT_EQ(receiver.image(), std::vector<uint8_t>(image.begin(), image.end()));
        // The receiver reports the version as one word with the build in the lower 16 bits: 0.2.9
        // is 0x00020009.
        EXPECT_EQ(receiver.receivedVersion(), uint32_t(c.file.major << 24 | c.file.minor << 16 | c.file.build));
    }
    // Title, filters and last log line are those of the final run, so the name and version
    // expected below must follow the last entry of the table.
    EXPECT_EQ(fileDialogTitle, "Select the bin file with the new Firmware:");
    EXPECT_EQ(fileDialogFilters, QStringList({"Firmware Files (*.bin)", "All Files (*.*)"}));
    EXPECT_EQ(logLines.last(), "     BPX_800 Firmware version 0.3.7 transferred");
}

struct RefusedCase {
    const char* name;
    TModuleFirmwareTarget target;
    QByteArray file;
    QString reason;
};

TEST_F(ModuleFirmwareUpdate, RefusedFilesSendNothing) {
    // Each file has one fault and is otherwise well formed, so the reason in the box belongs to
    // that fault. Version 2.0.0 is newer than both modules' firmware and gives no ground for a
    // question about age. The 32-byte image has a valid checksum but no data before its trailer.
    const RefusedCase cases[] = {
        {"bad CRC", Pump(), Image(100, " AGX", {2, 0, 0}, true), "CRC-error found reading AGX FW-file!"},
        {"wrong type", Selector(), Image(100, " AGX", {2, 0, 0}),
         "Firmware file is not suitable for BPX modules,\ntypecode found in file is \" AGX\"!"},
        {"wrong type, module without wavelength selector", Selector(false), Image(100, "xBPW", {2, 0, 0}),
         "Firmware file is not suitable for BPW modules,\ntypecode found in file is \"xBPW\"!"},
        {"only the trailer", Pump(), Image(32, " AGX", {2, 0, 0}), "File is too short to contain a legal firmware!"},
        {"larger than the library takes", Pump(), Image(kMaxImageSize + 1, " AGX", {2, 0, 0}),
         "File is too long to contain a legal firmware!"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        boxes.clear();
        chosen = WriteFile(c.file);
        // The library calls made during the run are collected, so the test can tell that no update
        // call was even tried, besides the simulated module having received no frame.
        const QStringList calls = CallsDuring([&] { EXPECT_EQ(Run(c.target), TFirmwareUpdateResult::FileRefused); });
        EXPECT_TRUE(questions.empty());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, TMsgKind::Error);
        const QString name = c.target.kind == ModuleFirmwareKind::Pump ? "AGX" : (c.target.hasWLSelector ? "BPX" : "BPW");
        EXPECT_EQ(boxes[0].text, "Error on loading a new " + name + " firmware!    \n\n" + c.reason);
        // The device is shared by all cases of the loop, so a frame sent by an earlier case would
        // be noticed here as well.
        EXPECT_TRUE(Receiver(c.target.kind).frames().empty());
        EXPECT_FALSE(Receiver(c.target.kind).receivedVersion());
        EXPECT_FALSE(calls.contains("ORVEX2_AGX_UpdateFirmware") || calls.contains("ORVEX2_BPX_UpdateFirmware"));
    }
    EXPECT_EQ(logLines.first(), "     AGX_700 Firmware update refused: CRC-error found reading AGX FW-file!");
}

TEST_F(ModuleFirmwareUpdate, APipeOrADeviceIsRefusedAtOnce) {
    const testsupport::SpecialFiles special(folder.path().toStdString(), "pipe.bin", "zero.bin");
    // Opening a named pipe for reading normally waits for a writer, and a device may deliver bytes
    // without end. Such a path has to be turned down before anything is read from it, with the
    // same message as a file that cannot be opened.
    special.EachEndsAtOnce([&](const std::string& path) {
        boxes.clear();
        chosen = QString::fromStdString(path);
        EXPECT_EQ(Run(Pump()), TFirmwareUpdateResult::FileRefused);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Error on loading a new AGX firmware!    \n\nCouldn't open file to read!");
        EXPECT_TRUE(Receiver(ModuleFirmwareKind::Pump).frames().empty());
    });
}

TEST_F(ModuleFirmwareUpdate, CancelSendsNothingAndShowsNoBox) {
    chosen.reset();  // the file dialog cancelled
    EXPECT_EQ(Run(Pump()), TFirmwareUpdateResult::Cancelled);
    EXPECT_TRUE(questions.empty());

    chosen = WriteFile(Image(100, " AGX", {1, 2, 800}));
    answer = QMessageBox::Cancel;
    EXPECT_EQ(Run(Pump()), TFirmwareUpdateResult::Cancelled);
    // The count covers both runs: cancelling the file dialog asked nothing, and the second run
    // asked once before it was cancelled.
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Receiver(ModuleFirmwareKind::Pump).frames().empty());
    // The whole list is compared, so it also says that a cancelled file dialog leaves no line in
    // the log.
    EXPECT_EQ(logLines, QStringList{"     AGX_700 Firmware update cancelled"});
}

TEST_F(ModuleFirmwareUpdate, AnUnreadModuleVersionGivesNoVerdict) {
    // The pump does not answer while its version is read; it answers again for the transfer.
    device.faults().nakAddress(kControllerAddress);
    // The question lies between the reading of the version and the transfer, so this is the point
    // where the module can start answering again.
    beforeAnswer = [this] { device.faults().nakAddress(kControllerAddress, false); };
    chosen = WriteFile(Image(100, " AGX", {0, 0, 1}));
    EXPECT_EQ(Run(Pump()), TFirmwareUpdateResult::Transferred);
    ASSERT_EQ(questions.size(), 1u);
    // File version 0.0.1 is below the 1.2.772 of the pump, yet the text must not call it older,
    // since the module's version was not obtained.
    EXPECT_EQ(questions[0].kind, TMsgKind::Warning);
    EXPECT_EQ(questions[0].text,
              "Current firmware version is unknown;\nFirmware version in file is 0.0.1.\n\n"
              "The version you are about to load cannot be compared with the currently running!");
    EXPECT_EQ(logLines.first(), "     AGX_700 Firmware version of the module could not be read");
}

TEST_F(ModuleFirmwareUpdate, TheLibrarySendsTheCheckedBytesNotTheFileAsItIsNow) {
    const QByteArray checked = Image(100, " AGX", {1, 3, 0});
    chosen = WriteFile(checked);
    // The private copy goes to the temporary folder: this test's own, to see it removed.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // On Unix, Qt takes its temporary folder from TMPDIR, so the copy lands beside new.bin, where
    // the listing at the end would show it.
    qputenv("TMPDIR", folder.path().toLocal8Bit());
    // The file is swapped for another one while the user reads the question.
    beforeAnswer = [this] { WriteFile(Image(100, " AGX", {9, 9, 9})); };
    EXPECT_EQ(Run(Pump()), TFirmwareUpdateResult::Transferred);
    // The image swapped in has the same size, type code and a valid checksum of its own. It would
    // be taken without complaint, and just this comparison tells the two apart.
    EXPECT_EQ(Receiver(ModuleFirmwareKind::Pump).image(), std::vector<uint8_t>(checked.begin(), checked.end()));
    qputenv("TMPDIR", oldTemp);
    // The private copy is gone afterwards.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"new.bin"});
}

TEST_F(ModuleFirmwareUpdate, ATransferErrorIsToldWithTheLibraryCode) {
    // The pump finds a checksum error in the first data frame.
    Receiver(ModuleFirmwareKind::Pump).errorAtFrame = 1;
    // As a signed 16-bit number 0xFFF2 is -14, and the code expected from the library is -7014,
    // that is -7000 with the module's -14 added.
    Receiver(ModuleFirmwareKind::Pump).errorWord = 0xFFF2;
    chosen = WriteFile(Image(100, " AGX", {1, 4, 0}));
    EXPECT_EQ(Run(Pump()), TFirmwareUpdateResult::TransferFailed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, TMsgKind::Error);
    QString text;
    // The wording is fetched from the library, so the test does not depend on it. The check that
    // it is not empty keeps the comparison below from passing with no explanation in the box.
    W::ORVEX2_LIB_DecodeError(-7014, text);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(boxes[0].text, "Error on firmware transfer to module;\n\nError code = -7014, i.e. \"" + text + "\"");
    EXPECT_EQ(logLines.last(), "     AGX_700 Firmware transfer failed: Error code = -7014, i.e. \"" + text + "\"");
    EXPECT_FALSE(Receiver(ModuleFirmwareKind::Pump).receivedVersion());
}

TEST_F(ModuleFirmwareUpdate, ModuleDataUploadLiftsTheProtectionAndTellsWhenItStays) {
    auto& pump = *device.find<sim::agx::Controller>(kPumpSlot, kControllerAddress);
    const auto state = [] {  // the pump's bit 0x40 marks a protected memory
        uint16_t word = 0;
        int16_t error = 0;
        W::ORVEX2_AGX_GetStatusError(0, kPumpSlot, word, error);
        return (word & 0x40) != 0;
    };
    frame->setObjectName("AGX_700");
    int uploads = 0;
    const auto log = [this](const QString& line) { logLines << line; };

    // The upload callback looks at the simulated pump itself, not at the status word, to see that
    // the protection is really off while it runs. Afterwards the flag must be set again, without
    // any box shown.
    pump.writeProtected = true;
    bool unprotectedDuringUpload = false;
    EXPECT_TRUE(RunUnprotectedModuleDataUpload(frame.get(), Pump(), state, [&] {
        ++uploads;
        unprotectedDuringUpload = !pump.writeProtected;
    }, log));
    EXPECT_EQ(uploads, 1);
    EXPECT_TRUE(unprotectedDuringUpload);
    EXPECT_TRUE(pump.writeProtected);
    EXPECT_TRUE(boxes.empty());

    // A module whose protection cannot be lifted.
    EXPECT_FALSE(RunUnprotectedModuleDataUpload(frame.get(), Pump(), [] { return true; }, [&] { ++uploads; }, log));
    // The count stays at 1: with a state that keeps reporting protection, the upload callback must
    // not be called at all.
    EXPECT_EQ(uploads, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, TMsgKind::Error);
    EXPECT_EQ(boxes[0].text, "Error on loading a new module data!    \n\nThe module's memory stays write-protected!");
    EXPECT_EQ(logLines, QStringList{"     AGX_700 Module data not uploaded: the memory stays write-protected"});
    EXPECT_TRUE(pump.writeProtected);
}

TEST(ModuleFirmwareVersion, ComparesMajorMinorBuild) {
    // A higher major number wins whatever follows it, even against the largest build, and equal
    // versions are not older in either direction.
    EXPECT_FALSE(IsOlder({2, 0, 0}, {1, 9, 65535}));
    EXPECT_TRUE(IsOlder({1, 9, 0}, {1, 9, 1}));
    EXPECT_FALSE(IsOlder({1, 9, 1}, {1, 9, 1}));
    EXPECT_TRUE(IsOlder({1, 8, 9}, {1, 9, 0}));
    // The word splits into 0x01, 0x02 and 0xFFFF. The build is read as unsigned, so its top value
    // is 65535 and not -1.
    EXPECT_EQ(VersionText(VersionFromWord(0x0102FFFF)), "1.2.65535");
}

}  // namespace
