// The module-data upload of a frame on a simulated device, through the real library and its
// bridge onto libusb (umockdev test bed), offscreen: the file checks before the library is
// called, the library's own refusal, the success box, and the file dialog's cancel.
#include <gtest/gtest.h>

#include "core/frame_factory.h"
#include "core/frm_template.h"
#include "gui_test_support.h"
#include "core/message_boxes.h"
#include "core/orvex2_main_obj.h"
#include "file_modes.h"
#include "scratch_dir.h"
#include "special_files.h"

#include <sim/device.h>
#include <sim/image_builder.h>
#include <sim/umockdev_bed.h>

#include <QFile>
#include <QHBoxLayout>
#include <QTimer>


#include <functional>
#include <memory>

// Failures print texts, not code units.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The upload under test is inherited from TFrmTemplate; these overrides only answer and do
// nothing.
class TUploadFrame : public TFrmTemplate {
public:
    explicit TUploadFrame(QWidget* owner) : TFrmTemplate(owner) {}
    bool Apply() override { return true; }
    bool GetOldParameters() override { return true; }
    bool CheckIfParamsChanged() override { return false; }
    void Discard() override {}
};

TFrmTemplate* CreateUploadFrame(QWidget* owner, int) { return new TUploadFrame(owner); }

// Head line of the refusals made before the library is called. The library's own refusal has a
// different one, so the text shows which side said no.
const QString kLoadError = QStringLiteral("Error on loading a new module data!    \n\n");
const QString kSuccess = QStringLiteral(
    "Module data successfully transferred to module;\n\nReboot Orvex II (switch power down / power up) to activate "
    "the new module data!");

// A module-data file for the laser-head driver in slot 100 of the demo device.
sim::ImageBuilder SlotFile() { return sim::ImageBuilder().type("HDX").serial("HDX-21000317").memo("new data"); }

class UploadOnDevice : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        UnregisterFrameClasses();
        RegisterFrameClass("TFrmHDX614", &CreateUploadFrame);
        // Kind and text are stored together, so kinds[i] belongs to messages[i] as long as a test
        // clears neither.
        SetMessageBoxSink([this](TMsgKind kind, const QString& text) {
            kinds.push_back(kind);
            messages << text;
            return true;
        });
        device = std::make_unique<sim::Device>(sim::DeviceDescription::demo());
        bed = std::make_unique<sim::UmockdevBed>();
        if (!sim::UmockdevBed::inMockEnvironment()) GTEST_SKIP() << "needs the umockdev preload; ctest sets it";
        bed->add(*device);
        guitest::Bind(QStringLiteral(GUI_REAL_LIBRARY_DIR));
        host = std::make_unique<QWidget>();
        host->setLayout(new QHBoxLayout);
        obj = std::make_unique<TOrvex2_MainObj>();
        // The index is set before Init, which works on the device chosen here.
        obj->SetDevIdx(0);
        ASSERT_EQ(obj->Init(true, false, false, false, host.get(), nullptr, false, false, true, false), 0);
        ASSERT_FALSE(obj->OrvexFrames.isEmpty());
        frame = obj->OrvexFrames[0];
        // Memory and SlotFile both rely on slot 100, so a different first frame must stop the test
        // here.
        ASSERT_EQ(frame->SlotNr(), 100);
    }
    void TearDown() override {
        // After a skip or an early failure in SetUp there is no object yet, hence the check. The
        // object goes before host, to which it was given a bare pointer, and before the library is
        // released.
        if (obj) obj->Clear();
        obj.reset();
        host.reset();
        SetMessageBoxSink(nullptr);
        UnregisterFrameClasses();
        Orvex2_ImportUnit::FinalizeImportUnit();
    }
    // Returns a copy, so a state taken before the upload can be compared with the device
    // afterwards. With primary false it reads the slot's other memory, the target of the
    // DriverFileToTheHead row.
    std::vector<uint8_t> Memory(bool primary = true) {
        const auto bytes = device->memory(100, primary)->bytes();
        return {bytes.begin(), bytes.end()};
    }
    QString Write(const std::string& name, std::vector<uint8_t> bytes) {
        return QString::fromStdString(dir.write(name, bytes));
    }

    QStringList messages;
    std::vector<TMsgKind> kinds;
    std::unique_ptr<sim::Device> device;
    std::unique_ptr<sim::UmockdevBed> bed;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TOrvex2_MainObj> obj;
    // Borrowed from OrvexFrames and not owned here; not to be used once the object has been
    // cleared.
    TFrmTemplate* frame = nullptr;
    testsupport::ScratchDir dir;
};

TEST_F(UploadOnDevice, AFittingFileReachesTheModule) {
    frame->UpdateModuleDataFromFile(true, Write("good.bin", SlotFile().build()));
    // Compares the whole list, so a second box would fail the test too.
    ASSERT_EQ(messages, QStringList{kSuccess});
    EXPECT_EQ(kinds[0], TMsgKind::Information);
    const auto memory = Memory();
    // Reads the memo back from the simulated module: the 8 characters of "new data" without a
    // terminator. The success box alone would not prove that the bytes arrived.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.data()) + 0x197C, 8), "new data");
}

// Files the program refuses before the library is asked: the module stays as it was.
struct Refusal {
    const char* name;
    // A function, so the image is built when the test runs and not when the table is set up.
    std::function<std::vector<uint8_t>()> content;
    bool primary;
    // Only a prefix, because some texts go on with details that the table leaves open.
    const char* reason;  // what the box says after its head line; a prefix
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class UploadRefused : public UploadOnDevice, public ::testing::WithParamInterface<Refusal> {};

TEST_P(UploadRefused, BeforeTheLibraryIsCalled) {
    // Taken from the same memory the upload aims at, so the comparison at the end covers the right
    // one.
    const auto before = Memory(GetParam().primary);
    frame->UpdateModuleDataFromFile(GetParam().primary, Write("file.bin", GetParam().content()));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(kinds[0], TMsgKind::Error);
    EXPECT_TRUE(messages[0].startsWith(kLoadError + QString::fromLatin1(GetParam().reason))) << messages[0].toStdString();
    EXPECT_EQ(Memory(GetParam().primary), before);
}

// Cuts the image, or pads it with zero bytes if size is larger. The rows use 8191 and 8193, one
// byte to either side of 8192.
std::vector<uint8_t> Resized(size_t size) {
    auto image = SlotFile().build();
    image.resize(size);
    return image;
}

// Rows spoil one thing at a time. OtherType keeps the serial number and changes the type, and the
// last row sends an intact driver file to the wrong memory, so the refusal comes from the target
// and not from the content.
INSTANTIATE_TEST_SUITE_P(
    UploadOnDevice, UploadRefused,
    ::testing::Values(
        Refusal{"Short", [] { return Resized(8191); }, true,
                "          Filesize doesn't fit!\nThis file is not a legal module data file!"},
        Refusal{"Long", [] { return Resized(8193); }, true,
                "          Filesize doesn't fit!\nThis file is not a legal module data file!"},
        Refusal{"OtherType", [] { return sim::ImageBuilder().type("CKG").serial("HDX-21000317").build(); }, true,
                "Module data file is not suitable for \"HDX\" modules,\ntypecode found in file is \"CKG\"!"},
        Refusal{"BrokenBlock",
                [] {
                    auto image = SlotFile().build();
                    // Flipping a bit with XOR is sure to change the byte, whatever it held; size
                    // and type stay right, so the refusal is left to the CRC check.
                    image[0x0100] ^= 0x01;  // inside the main block, under its CRC
                    return image;
                },
                true, "CRC-error found in \"HDX\" module data file, reading "},
        Refusal{"DriverFileToTheHead", [] { return SlotFile().build(); }, false,
                "Module data file is not suitable for \""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadOnDevice, TheLibrarysRefusalIsShownWithItsCode) {
    const auto before = Memory();
    // Type, size and checksums fit, so the file passes the program's own checks; only the serial
    // number differs from the module's, and that is left to the library to refuse.
    frame->UpdateModuleDataFromFile(true, Write("other.bin", sim::ImageBuilder().type("HDX").serial("HDX-99999999").build()));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(kinds[0], TMsgKind::Error);
    EXPECT_TRUE(messages[0].startsWith("Error on module data transfer to module;\n\nError code = -2306, i.e. \""))
        << messages[0].toStdString();
    // The library's explanation stands between the quotes; its wording is not fixed here, only
    // that the quote is closed.
    EXPECT_TRUE(messages[0].endsWith("\""));
}

TEST_F(UploadOnDevice, AMissingFileIsRefusedAndNotCreated) {
    const QString missing = QString::fromStdString(dir.file("missing.bin"));
    frame->UpdateModuleDataFromFile(true, missing);
    EXPECT_EQ(messages, QStringList{kLoadError + "Couldn't open file to read!"});
    // QFile creates a missing file when it opens it for reading and writing, so the refusal must
    // leave none behind.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(UploadOnDevice, APipeOrADeviceIsRefusedAtOnce) {
    const auto before = Memory();
    const testsupport::SpecialFiles special(dir.file(""), "pipe.bin", "zero.bin");
    special.EachEndsAtOnce([&](const std::string& path) {
        // Clears the box of the path before, so the comparison sees this path's message alone.
        messages.clear();
        frame->UpdateModuleDataFromFile(true, QString::fromStdString(path));
        EXPECT_EQ(messages, QStringList{kLoadError + "Couldn't open file to read!"});
    });
    EXPECT_EQ(Memory(), before);
}

TEST_F(UploadOnDevice, ANameTheLibraryCannotBeHandedIsRefused) {
    const auto before = Memory();
    // The name holds a two-byte UTF-8 character while the content is valid, so only the name can
    // be the cause. The literal is split because the d that follows would otherwise be read as
    // part of the hex escape.
    frame->UpdateModuleDataFromFile(true, Write("m\xc3\xb3" "dulo.bin", SlotFile().build()));  // not plain 8-bit
    EXPECT_EQ(messages, QStringList{kLoadError + "File assignment failed!"});
    EXPECT_EQ(Memory(), before);
}

TEST_F(UploadOnDevice, AFileThatCannotBeOpenedForWritingIsRefused) {
    const QString path = Write("locked.bin", SlotFile().build());
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    const auto before = Memory();
    {
        // Lives only in this block, so the file modes are enforced for the upload and no longer.
        testsupport::FileModesApply modes;  // also as root
        // These two checks prove the setting: the file can be read but not opened for writing. The
        // upload refuses it all the same, with the text used for a missing file.
        ASSERT_TRUE(QFile(path).open(QIODevice::ReadOnly));
        ASSERT_FALSE(QFile(path).open(QIODevice::ReadWrite));
        frame->UpdateModuleDataFromFile(true, path);
    }
    EXPECT_EQ(messages, QStringList{kLoadError + "Couldn't open file to read!"});
    EXPECT_EQ(Memory(), before);
}

TEST_F(UploadOnDevice, ACancelledFileDialogSaysNothing) {
    ASSERT_TRUE(frame->btnUpdatePrimaryModuleData->isVisibleTo(frame));
    // A native dialog is run by the platform and might not react to reject.
    frame->dlgOpenNewDCLFile()->setOption(QFileDialog::DontUseNativeDialog);  // one the test can close
    const auto before = Memory();
    // Queued before the click, because the click does not return until the dialog is closed. The
    // timer fires in the dialog's own event loop; set after the click, it would come too late.
    QTimer::singleShot(0, frame->dlgOpenNewDCLFile(), &QDialog::reject);
    frame->btnUpdatePrimaryModuleData->click();
    EXPECT_TRUE(messages.isEmpty());
    // Cancelling must end the upload without a box and without touching the module.
    EXPECT_EQ(Memory(), before);
}

}  // namespace
