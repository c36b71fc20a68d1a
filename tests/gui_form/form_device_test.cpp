// The whole program started on the simulated full device, offscreen, as a user would start it:
// its switches, the binding of the real library, the splash, the main form sized for the
// device. Every visible control of every frame must be one the user can reach; the start-up
// failures end with their boxes; the start and the idle poll send no request that fails.
#include <gtest/gtest.h>

#include "frame_classes.h"
#include "command_line.h"
#include "frame_factory.h"
#include "frm_about.h"
#include "frm_kgd614.h"
#include "frm_orvex2.h"
#include "frm_template.h"
#include "gui_test_support.h"
#include "message_boxes.h"
#include "orvex2_import_unit.h"
#include "program_start.h"

#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include <QApplication>
#include <QScrollBar>

#include <memory>

namespace W = Orvex2_ImportUnit;

namespace {

struct Box {
    TMsgKind kind;
    QString text;
};

class WholeProgram : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        UnregisterFrameClasses();
        RegisterAllFrameClasses();
        SetMessageBoxSink([this](TMsgKind kind, const QString& text) {
            boxes.push_back({kind, text});
            return answer;
        });
        bed = std::make_unique<sim::UmockdevBed>();
        if (!sim::UmockdevBed::inMockEnvironment()) GTEST_SKIP() << "needs the umockdev preload; ctest sets it";
    }
    void TearDown() override {
        W::SetTraceLibCall(nullptr);
        program.reset();
        SetMessageBoxSink(nullptr);
    }
    bool Start(const QStringList& params) {
        W::SetDebugOutput([](const QString&) {});
        program = std::make_unique<TBeamdeskProgram>();
        return program->Start(params, QStringLiteral(GUI_REAL_LIBRARY_DIR));
    }
    TFrmOrvex2& form() { return *program->MainForm(); }

    sim::Device full{sim::DeviceDescription::full()};
    std::unique_ptr<sim::UmockdevBed> bed;
    std::unique_ptr<TBeamdeskProgram> program;
    std::vector<Box> boxes;
    bool answer = true;
};

// Group boxes and panels may reach beyond what is shown; the controls in them may not.
bool HoldsControls(const QWidget* w) {
    for (const QObject* c : w->children())
        if (const auto* child = qobject_cast<const QWidget*>(c); child && !child->isWindow() && child->isVisibleTo(w))
            return true;
    return false;
}

constexpr int kSlack = 2;

std::string Names(const QStringList& names) { return names.join(QStringLiteral(", ")).toStdString(); }

// A control the user can reach lies inside every widget around it up to its frame (nothing
// cuts it off) and, within the frames' panel, inside the part the scroll box shows or can
// scroll to: the whole width of the panel, but only the height the box shows.
QStringList UnreachableControls(TFrmOrvex2& form) {
    QStringList out;
    QWidget* viewport = form.scrlbx->viewport();
    const bool scrollsDown = form.scrlbx->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    for (TFrmTemplate* frame : form.Orvex2->OrvexFrames) {
        if (!frame->isVisibleTo(&form)) continue;
        for (QWidget* w : frame->findChildren<QWidget*>()) {
            if (w->isWindow() || !w->isVisibleTo(frame) || HoldsControls(w)) continue;
            // A pixel or two of a label's margin under its neighbour's edge takes nothing away.
            const QRect r = QRect(w->mapTo(frame, QPoint(0, 0)), w->size()).adjusted(kSlack, kSlack, -kSlack, -kSlack);
            bool cut = false;
            for (QWidget* around = w->parentWidget(); around && around != frame; around = around->parentWidget())
                cut = cut || !QRect(around->mapTo(frame, QPoint(0, 0)), around->size()).contains(r);
            cut = cut || !frame->rect().contains(r);
            const QRect inPanel = r.translated(frame->mapTo(form.scrlpnl, QPoint(0, 0)));
            const QRect inView = r.translated(frame->mapTo(viewport, QPoint(0, 0)));
            const bool sideways = form.scrlpnl->rect().contains(inPanel);
            const bool shown = scrollsDown || (inView.top() >= 0 && inView.bottom() < viewport->height());
            if (cut || !sideways || !shown)
                out << frame->objectName() + QStringLiteral("/") + w->objectName() + QStringLiteral(" ") +
                           QString::fromLatin1(w->metaObject()->className());
        }
    }
    // The form's own controls lie inside the window.
    for (QWidget* w : {static_cast<QWidget*>(form.PresetsFrame), static_cast<QWidget*>(form.pnlApply),
                       static_cast<QWidget*>(form.btnDiscard), static_cast<QWidget*>(form.btnAbout)})
        if (!form.rect().contains(QRect(w->mapTo(&form, QPoint(0, 0)), w->size())))
            out << w->objectName();
    return out;
}

class Reachability : public WholeProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(Reachability, EveryVisibleControlOfEveryFrameAtTheStartAndAtTheLeastSize) {
    const QStringList params = QString::fromLatin1(GetParam()).split(' ', Qt::SkipEmptyParts);
    bed->add(full);
    ASSERT_TRUE(Start(params));
    ASSERT_FALSE(form().Orvex2->OrvexFrames.isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(Names(UnreachableControls(form())), "") << "as started, " << form().width() << " x " << form().height();
    form().resize(form().minimumSize());
    QApplication::processEvents();
    EXPECT_EQ(Names(UnreachableControls(form())), "") << "least size, " << form().width() << " x " << form().height();
}

INSTANTIATE_TEST_SUITE_P(Form, Reachability, ::testing::Values("", "-fwupdate", "-debug", "-debug -fwupdate -voltage"),
                         [](const auto& info) { return "params" + std::to_string(info.index); });

// Starting, reading the map and the controller's idle poll send nothing the device refuses:
// every string descriptor asked for is one it has, every multiplexer read is on the bus.
TEST_F(WholeProgram, StartAndIdlePollSendNoRequestThatFails) {
    bed->add(full);
    ASSERT_TRUE(Start({}));
    TFrmKGD614* controller = nullptr;
    for (TFrmTemplate* frame : form().Orvex2->OrvexFrames)
        if (!controller) controller = dynamic_cast<TFrmKGD614*>(frame);
    ASSERT_NE(controller, nullptr);
    for (int tick = 0; tick < 3; ++tick) controller->tmrPollKGDStateTimer();
    std::vector<sim::Transfer> failed;
    for (const sim::Transfer& t : full.log().all())
        if (t.result < 0) failed.push_back(t);
    EXPECT_TRUE(failed.empty()) << sim::describe(failed);
    EXPECT_GT(full.log().all().size(), 100u);
}

// Select Device clears the frames and builds them again: the window fits the new ones too.
TEST_F(WholeProgram, FramesBuiltAgainForADeviceAreReachableToo) {
    bed->add(full);
    ASSERT_TRUE(Start({"-fwupdate"}));
    const int least = form().minimumHeight();
    form().Orvex2->Clear();
    QApplication::processEvents();
    form().Orvex2->ReInit();
    QApplication::processEvents();
    ASSERT_FALSE(form().Orvex2->OrvexFrames.isEmpty());
    EXPECT_EQ(form().minimumHeight(), least);
    EXPECT_EQ(Names(UnreachableControls(form())), "");
}

TEST_F(WholeProgram, PresetsStandBesideTheFramesAndTheCustomersWindowGrowsInWidthOnly) {
    bed->add(full);
    ASSERT_TRUE(Start({}));
    QApplication::processEvents();
    EXPECT_EQ(form().PresetsFrame->title(), QStringLiteral("   All Slots   "));
    EXPECT_EQ(form().pnlTypeFrame->Caption(), QStringLiteral("Presets"));
    EXPECT_EQ(form().pnlPresets->width(), 175);
    const QRect frames(form().scrlbx->mapTo(&form(), QPoint(0, 0)), form().scrlbx->size());
    const QRect presets(form().pnlPresets->mapTo(&form(), QPoint(0, 0)), form().pnlPresets->size());
    EXPECT_GE(presets.left(), frames.right());
    EXPECT_EQ(presets.top(), frames.top());
    EXPECT_EQ(form().maximumHeight(), form().minimumHeight());
    EXPECT_GE(form().minimumHeight(), 411);
}

TEST_F(WholeProgram, WithFirmwareUpdatesTheWindowMayGrow55PixelsTaller) {
    bed->add(full);
    ASSERT_TRUE(Start({"-fwupdate"}));
    EXPECT_EQ(form().maximumHeight(), form().minimumHeight() + 55);
}

TEST_F(WholeProgram, TheStyleSwitchChangesTheLook) {
    bed->add(full);
    ASSERT_TRUE(Start({"-style=Bright"}));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xf4, 0xf7, 0xfb));
    program.reset();
    ASSERT_TRUE(Start({}));  // the dark style unless the switch says otherwise
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x2b, 0x2d, 0x30));
}

TEST_F(WholeProgram, TheInternalSwitchWithoutTheInternalLibraryAsksBeforeAnyDeviceIsOpened) {
    bed->add(full);
    QStringList calls;
    W::SetTraceLibCall([&](int kind, int, const char* name, int) {
        if (kind == 1) calls << QString::fromLatin1(name);
    });
    answer = false;
    EXPECT_FALSE(Start({"-VM_Internal"}));
    const QString line1 = QStringLiteral("Velmora Laserdriver software started with \"-VM_Internal\" option,");
    const QString line2 = QStringLiteral("but Velmora internal library \"Orvex2_IntLib.DLL\" not found!");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, TMsgKind::Confirmation);
    EXPECT_EQ(boxes[0].text, line1 + QStringLiteral("      \n") + line2 +
                                 QStringLiteral("\n\nDo you wish to continue with the common customer's library?"));
    EXPECT_TRUE(form().memoOut->toPlainText().contains(line1 + QStringLiteral("\n") + line2));
    EXPECT_EQ(calls.filter(QStringLiteral("ORVEX2_USB_")), QStringList());
    // Yes goes on with the customer's library.
    answer = true;
    boxes.clear();
    program.reset();
    EXPECT_TRUE(Start({"-VM_Internal"}));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(form().Orvex2->OrvexFrames.isEmpty());
}

TEST_F(WholeProgram, NoMatchingDeviceNamesTheWholeWantedProductAndSerial) {
    bed->add(full);
    const QString serial(3000, QLatin1Char('7'));
    EXPECT_FALSE(Start({"-product=Nope", "-serial=" + serial}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, TMsgKind::Error);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Couldn't find a Velmora Laser Driver device\r\n   with product modelcode \"Nope\""
                                            "\r\n   with serial number \"") +
                                 serial + QStringLiteral("\".\r\n\r\nAborting program."));
}

TEST_F(WholeProgram, ALongSerialSwitchStillGivesTheWholeSupportText) {
    bed->add(full);
    const QStringList params = {"-devidx=0", "-serial=" + QString(3000, QLatin1Char('7'))};
    ASSERT_TRUE(Start(params));
    SetProgramArguments(QStringList{"Beamdesk"} + params);
    TFrmAbout about(nullptr);
    about.SetOrvex2(form().Orvex2.get());
    about.FormShow();
    SetProgramArguments({});
    const QString text = about.MemoServiceRequest->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Startparams:    -devidx=0 -serial=77777"))) << text.left(2000).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<snap>")));
}

TEST_F(WholeProgram, ADeviceIndexThatDoesNotOpenEndsWithTheDecodedReason) {
    bed->add(full);
    EXPECT_FALSE(Start({"-devidx=3", "-serial=ignored"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, TMsgKind::Error);
    EXPECT_TRUE(boxes[0].text.startsWith(
        QStringLiteral("Couldn't open a Velmora Laser Driver device with \"-DevIdx=3\".\r\nError-Reason: \"")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("\"\r\nAborting program.")));
    EXPECT_GT(boxes[0].text.size(), 90);  // the reason is not empty
}

}  // namespace
