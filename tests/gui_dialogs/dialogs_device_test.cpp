// The device-selection and About dialogs on simulated devices, through the real library and
// its bridge onto libusb (umockdev test bed), offscreen.
#include <gtest/gtest.h>

#include "core/frame_factory.h"
#include "core/frm_about.h"
#include "core/frm_orvex2.h"
#include "core/frm_select_device.h"
#include "core/frm_template.h"
#include "gui_test_support.h"
#include "core/message_boxes.h"
#include "binding/orvex2_wrappers.h"
#include "special_files.h"
#include "core/support_check.h"

#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace W = Orvex2_ImportUnit;

// Failures print texts, not code units.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Counts constructions and never goes down, so replacing two frames moves it from 2 to 4, while a
// reused pair leaves it at 2. It stands outside the fixture because the plain factory function has
// no access to one.
int created = 0;  // frames built since the test began

// A frame without controls or device access of its own: it reports success and no changed
// parameters, and only its construction matters here.
class TCountedFrame : public TFrmTemplate {
public:
    explicit TCountedFrame(QWidget* owner) : TFrmTemplate(owner) { ++created; }
    bool Apply() override { return true; }
    bool GetOldParameters() override { return true; }
    bool CheckIfParamsChanged() override { return false; }
    void Discard() override {}
};

TFrmTemplate* CreateCountedFrame(QWidget* owner, int) { return new TCountedFrame(owner); }

class DialogsOnDevice : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        // The registry outlives a single test, so it is emptied before the counted class goes in.
        UnregisterFrameClasses();
        RegisterFrameClass("TFrmHDX614", &CreateCountedFrame);
        // Reset before FormCreate, which builds the frames that are counted at the end of SetUp.
        created = 0;
        // The box's answer is read from the member at the moment of the call, so a test can switch
        // between yes and no between two clicks.
        SetMessageBoxSink([this](TMsgKind, const QString& text) {
            messages << text;
            return answer;
        });
        // Two copies of the demo device that differ in serial number, OX2-0001 for k = 0 and
        // OX2-0002 for k = 1, so that a test can tell which one was opened.
        for (int k = 0; k < 2; ++k) {
            auto desc = sim::DeviceDescription::demo();
            desc.serial = QStringLiteral("OX2-000%1").arg(k + 1).toStdString();
            devices.push_back(std::make_unique<sim::Device>(desc));
        }
        bed = std::make_unique<sim::UmockdevBed>();
        // The check comes before a device is added. A skip leaves SetUp here and the test body
        // does not run, but TearDown does, with form still null.
        if (!sim::UmockdevBed::inMockEnvironment()) GTEST_SKIP() << "needs the umockdev preload; ctest sets it";
        for (auto& d : devices) bed->add(*d);
        guitest::Bind(QStringLiteral(GUI_REAL_LIBRARY_DIR));
        form = std::make_unique<TFrmOrvex2>();
        // The start parameter picks index 0, which the tests then treat as the current device.
        ASSERT_TRUE(form->FormCreate({QStringLiteral("-devidx=0")})) << messages.join('\n').toStdString();
        ASSERT_EQ(created, 2);  // the demo device carries two laser-head drivers
    }
    void TearDown() override {
        // The form goes first, while the library is still bound and the simulated devices still
        // exist.
        form.reset();
        SetMessageBoxSink(nullptr);
        UnregisterFrameClasses();
        W::FinalizeImportUnit();
    }
    // The call's own result is not looked at; open starts as false, so a call that writes nothing
    // counts as closed.
    bool IsOpen(int dev) {
        bool open = false;
        W::ORVEX2_USB_IsOpenDevice(dev, open);
        return open;
    }
    // Turns a device index into a line number of the list, which need not be equal. The equals
    // sign belongs to the prefix, so that 1 does not match a line starting with 10. Returns -1 if
    // there is no such line.
    int LineOf(const TFrmSelectDevice& dlg, int dev) {
        for (int k = 0; k < dlg.cbxDevices->count(); ++k)
            if (dlg.cbxDevices->itemText(k).startsWith(QString::number(dev) + "=")) return k;
        return -1;
    }
    QStringList messages;
    bool answer = true;
    std::vector<std::unique_ptr<sim::Device>> devices;
    // Declared after the devices it was given, so it is destroyed before them.
    std::unique_ptr<sim::UmockdevBed> bed;
    std::unique_ptr<TFrmOrvex2> form;
};

TEST_F(DialogsOnDevice, CancelReopensTheCurrentDeviceWithoutRebuildingFrames) {
    TFrmSelectDevice dlg(form.get());
    dlg.show();  // FormShow: the walk closes every device
    EXPECT_FALSE(IsOpen(0));
    ASSERT_EQ(dlg.cbxDevices->count(), 2);
    EXPECT_EQ(dlg.cbxDevices->currentIndex(), LineOf(dlg, 0));
    // Characters 2 and 3 of a line hold the mark, right behind a one-digit index and the equals
    // sign; a star there is the current device.
    EXPECT_EQ(dlg.cbxDevices->currentText().mid(2, 2), " *");
    EXPECT_FALSE(dlg.OKBtn->isEnabled());  // the current device, connection not lost
    dlg.CancelBtn->click();
    // The walk had closed the device, so Cancel must open it again. The count below stays at 2,
    // which shows that the frames were kept.
    EXPECT_TRUE(IsOpen(0));
    EXPECT_EQ(created, 2);
    EXPECT_EQ(form->Orvex2->DevIdx(), 0);
}

TEST_F(DialogsOnDevice, ReconnectRebuildsTheFramesForTheSameIndex) {
    // Set before the dialog is built. With the connection lost, the current device may be chosen
    // again, which the Cancel test shows to be barred otherwise.
    form->Orvex2->SetUSBConnectionLost(true);
    TFrmSelectDevice dlg(form.get());
    dlg.show();
    EXPECT_EQ(dlg.OKBtn->text(), "Reconnect");
    ASSERT_TRUE(dlg.OKBtn->isEnabled());
    dlg.OKBtn->click();
    // Two frames from SetUp plus two new ones; the list below holds only the new pair, so the old
    // ones were replaced, not added to.
    EXPECT_EQ(created, 4);
    EXPECT_EQ(form->Orvex2->OrvexFrames.size(), 2);
    EXPECT_TRUE(IsOpen(0));
    EXPECT_FALSE(form->pnlRightCoverShield->isVisible());
}

TEST_F(DialogsOnDevice, AnotherDeviceIsChosenAndOpened) {
    TFrmSelectDevice dlg(form.get());
    dlg.show();
    // The other device's line (the bus decides the order).
    const int other = dlg.cbxDevices->currentIndex() == 0 ? 1 : 0;
    const QString line = dlg.cbxDevices->itemText(other);
    // Two blanks mean no mark: neither the current device nor one that is barred from being
    // chosen.
    ASSERT_EQ(line.mid(2, 2), "  ") << line.toStdString();
    dlg.cbxDevices->setCurrentIndex(other);
    // The handler is called directly after the index is set; it judges the line and sets the state
    // of the OK button.
    dlg.cbxDevicesClick();
    ASSERT_TRUE(dlg.OKBtn->isEnabled());
    EXPECT_EQ(dlg.OKBtn->text(), "OK");
    dlg.OKBtn->click();
    // The text before the equals sign is the device index, which is compared instead of the line
    // number because the two can differ.
    const int index = line.section('=', 0, 0).toInt();
    EXPECT_EQ(form->Orvex2->DevIdx(), index);
    EXPECT_TRUE(IsOpen(index));
    // The twelve characters from position 4 include a leading blank and padding. From a line such
    // as "1=   OX2-0002     (Orvex II)" they are cut down to OX2-0002.
    EXPECT_EQ(form->Orvex2->OrvexSerNo(), line.mid(4, 12).trimmed());
    // The second device is a demo device too, with two drivers, so two more frames are built.
    EXPECT_EQ(created, 4);
}

TEST_F(DialogsOnDevice, MarkedOrShortLinesCannotBeChosen) {
    TFrmSelectDevice dlg(form.get());
    dlg.show();
    // A line with a dash mark, one that ends before a serial number, and one too short even for
    // the mark. They stand for no device; only the handler's reading of the text is tested.
    for (const char* line : {"5= - OX2-0009     (Orvex II)", "6= ", "7=x"}) {
        dlg.cbxDevices->addItem(QLatin1String(line));
        dlg.cbxDevices->setCurrentIndex(dlg.cbxDevices->count() - 1);
        dlg.cbxDevicesClick();
        EXPECT_FALSE(dlg.OKBtn->isEnabled()) << line;
    }
    // No line selected, so the handler has no text to read and must still leave OK disabled.
    dlg.cbxDevices->setCurrentIndex(-1);
    dlg.cbxDevicesClick();
    EXPECT_FALSE(dlg.OKBtn->isEnabled());
    dlg.CancelBtn->click();
}

// The support text as the library writes it, saved as the customer would, checked back.
class AboutOnDevice : public DialogsOnDevice {
protected:
    // Fills the dialog from the central object before saving, and returns the path so that a test
    // can read, alter and rewrite the file.
    QString Saved(TFrmAbout& about) {
        about.SetOrvex2(form->Orvex2.get());
        about.FormShow();
        const QString name = dir.filePath("support.txt");
        about.btnCopyToFileClick(name);
        return name;
    }
    // Gives an empty array if the file does not open; the callers' fatal checks on the content
    // then end the test.
    QByteArray Read(const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opening for writing alone truncates, so the new bytes replace the old content, and without
    // text mode the line ends stay as given. The file is closed on return, before the dialog reads
    // it. A failed ASSERT leaves only this helper, not the calling test.
    void Write(const QString& name, const QByteArray& bytes) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir{QDir::currentPath() + "/about_XXXXXX"};
};

TEST_F(AboutOnDevice, ShowsIdentityAndTheSupportText) {
    TFrmAbout about(form.get());
    about.SetOrvex2(new QObject(&about));  // not a central object: ignored
    EXPECT_EQ(about.Orvex2(), nullptr);
    about.SetOrvex2(form->Orvex2.get());
    about.FormShow();
    EXPECT_EQ(about.lblAboutTitle->text(), "Velmora Generic Laser Driver GUI");
    EXPECT_EQ(about.lblDLLName->text(), "Orvex2_Lib.dll");
    EXPECT_EQ(about.lblDLLVers->text(), W::strLibVersion);
    // Asks whether the button would show if the dialog did, because FormShow is called here
    // without showing the window.
    EXPECT_FALSE(about.btnCheckSupportInfosReceived->isVisibleTo(&about));
    const QString text = about.MemoServiceRequest->toPlainText();
    EXPECT_TRUE(text.contains("<snip>")) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains("<snap>"));
    EXPECT_TRUE(text.contains("For all support enquiries"));
}

TEST_F(AboutOnDevice, CallingSoftwareListsTheStartParameters) {
    // The path is cut to its last part, and the parameters are trimmed and joined with one blank:
    // " -debug " and "-verbose" become "-debug -verbose".
    const QString with = TFrmAbout::CallingSoftware(*form->Orvex2, {"/opt/x/Beamdesk", " -debug ", "-verbose"});
    EXPECT_TRUE(with.startsWith("GUI:            Beamdesk\r\nVersion:        "));
    EXPECT_TRUE(with.endsWith("\r\nStartparams:    -debug -verbose\r\n")) << with.toStdString();
    // With the program name alone, the line is left out rather than written empty.
    EXPECT_FALSE(TFrmAbout::CallingSoftware(*form->Orvex2, {"Beamdesk"}).contains("Startparams"));
    EXPECT_EQ(TFrmAbout::OptionsWord(false), 0u);
    EXPECT_EQ(TFrmAbout::OptionsWord(true), 0x564D1800u);
}

TEST_F(AboutOnDevice, ASavedFilePassesTheCheckAlsoAfterAMailProgram) {
    TFrmAbout about(form.get());
    const QString name = Saved(about);
    const QByteArray bytes = Read(name);
    ASSERT_TRUE(bytes.startsWith("<snip>\r\n"));
    ASSERT_TRUE(bytes.endsWith("<snap>\r\n"));
    // The second variant doubles the carriage return at each line end, as mail transport may do;
    // the check must accept it although the byte count has grown. The copy is needed because
    // replace works in place.
    for (const QByteArray& variant : {bytes, QByteArray(bytes).replace("\r\n", "\r\r\n")}) {
        Write(name, variant);
        messages.clear();
        about.btnCheckSupportInfosReceivedClick(name);
        ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
        EXPECT_TRUE(messages[0].startsWith("Successfully checked the support info file given!")) << messages[0].toStdString();
        EXPECT_TRUE(QFile::exists(dir.filePath("support.checked_OK.txt")));
        EXPECT_FALSE(about.btnCopyToFile->isEnabled());
        EXPECT_TRUE(about.MemoServiceRequest->toPlainText().contains("***               Checked: "));
    }
}

TEST_F(AboutOnDevice, AChangedCharacterOrAnAddedLineIsFound) {
    TFrmAbout about(form.get());
    const QString name = Saved(about);
    const QByteArray bytes = Read(name);
    const qsizetype at = bytes.indexOf("Dev");
    ASSERT_GT(at, 0);
    struct Case {
        QByteArray content;
        const char* reason;
    };
    // The first case changes D to d and keeps the length, so only the CRC can tell. The second
    // inserts a line at offset 8, just behind the opening marker with its line end (6 + 2 bytes),
    // and is reported by length.
    const Case cases[] = {{QByteArray(bytes).replace(at, 1, "d"), "CRC of support info text doesn't match!    "},
                          {QByteArray(bytes).insert(8, "added\r\n"), "Length of support info text doesn't match!    "}};
    for (const Case& c : cases) {
        Write(name, c.content);
        // Removes the file of the previous round, so that finding it below proves this round wrote
        // it.
        QFile::remove(dir.filePath("support.checked_faulty.txt"));
        messages.clear();
        answer = true;
        about.btnCheckSupportInfosReceivedClick(name);
        // The first box gives the reason and takes the answer; the second appears only after a
        // yes.
        ASSERT_EQ(messages.size(), 2) << messages.join('\n').toStdString();
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.reason))) << messages[0].toStdString();
        EXPECT_TRUE(messages[1].startsWith("Potentially falsified support info file given!"));
        EXPECT_TRUE(QFile::exists(dir.filePath("support.checked_faulty.txt")));
    }
    // No: nothing written.
    QFile::remove(dir.filePath("support.checked_faulty.txt"));
    answer = false;
    messages.clear();
    // The file still holds the last case's content, with the added line, so the same fault is
    // found and only the answer differs.
    about.btnCheckSupportInfosReceivedClick(name);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("support.checked_faulty.txt")));
    // A missing file: the error box alone.
    messages.clear();
    about.btnCheckSupportInfosReceivedClick(dir.filePath("missing.txt"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Error on checking a support info file!    \n\nCouldn't open support info text!    ");
    // A pipe or a device: refused at once, nothing written.
    const testsupport::SpecialFiles special(dir.path().toStdString(), "pipe.txt", "zero.txt");
    // A plain open of a pipe without a writer would block, and a device that yields zeros has no
    // end to read to, so both must be turned away before reading.
    special.EachEndsAtOnce([&](const std::string& path) {
        messages.clear();
        about.btnCheckSupportInfosReceivedClick(QString::fromStdString(path));
        EXPECT_EQ(messages, QStringList{"Error on checking a support info file!    \n\nCouldn't open support info text!    "});
    });
    // The patterns cover the OK and the faulty name alike.
    EXPECT_TRUE(QDir(dir.path()).entryList({"pipe.checked*", "zero.checked*"}).isEmpty());
}

}  // namespace
