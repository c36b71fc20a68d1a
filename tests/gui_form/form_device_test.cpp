// The whole program started on the simulated full device, offscreen, as a user would start it:
// its switches, the binding of the real library, the splash, the main form sized for the
// device. Every visible control of every frame must be one the user can reach; the start-up
// failures end with their boxes; the start and the idle poll send no request that fails.
#include <gtest/gtest.h>

#include "frame_classes.h"
#include "core/command_line.h"
#include "core/frame_factory.h"
#include "core/frm_about.h"
#include "selector/frm_intensity_optimization.h"
#include "frames/frm_kgd614.h"
#include "core/frm_orvex2.h"
#include "core/frm_signal_visualisation.h"
#include "core/frm_template.h"
#include "gui_test_support.h"
#include "core/frm_select_device.h"
#include "core/message_boxes.h"
#include "core/modal_dialogs.h"
#include "binding/orvex2_import_unit.h"
#include "core/program_start.h"
#include "whole_program.h"

#include <sim/device.h>
#include <sim/module_family.h>
#include <sim/modules/bpx_model.h>
#include <sim/modules/slv_model.h>
#include <sim/umockdev_bed.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace W = Orvex2_ImportUnit;

namespace {

using guitest::Box;
using guitest::WholeProgram;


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

// The frames own curve windows, an optimiser, and file and colour dialogs that the user may
// never open: each picture is megabytes, each file dialog a file-watcher thread. None is made
// before its first use, and a curve window opened the first time comes up with its picture.
TEST_F(WholeProgram, PicturesAndDialogsAreMadeOnFirstUse) {
    bed->add(full);
    ASSERT_TRUE(Start({"-fwupdate"}));
    QApplication::processEvents();
    QStringList made;
    for (QWidget* w : QApplication::allWidgets()) {
        const auto* img = qobject_cast<TVisImage*>(w);
        const auto* optimiser = qobject_cast<TFrmIntensityOptimization*>(w);
        if (qobject_cast<QFileDialog*>(w) || qobject_cast<QColorDialog*>(w) || (img && img->HasPicture()) ||
            (optimiser && !optimiser->MapImage().isNull()))
            made << QString::fromLatin1(w->metaObject()->className());
    }
    EXPECT_EQ(Names(made), "");
    for (const char* name : {"btnVisualiseMainClock", "btnVisualiseOutputBursts", "btnVisualiseCurves"}) {
        auto* button = form().findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    QApplication::processEvents();
    QStringList shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (const auto* window = qobject_cast<TFrmSignalVisualisation*>(w); window && window->isVisible()) {
            shown << window->windowTitle().trimmed();
            EXPECT_TRUE(window->img->HasPicture()) << window->windowTitle().toStdString();
        }
    EXPECT_EQ(shown.size(), 3) << Names(shown);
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

// Select Device stops the controller's poll while the dialog is open and starts it again after
// it, also when the dialog raises; after OK the new controller frame polls on its own.
TEST_F(WholeProgram, SelectDeviceStopsTheControllersPollAroundTheDialog) {
    bed->add(full);
    ASSERT_TRUE(Start({}));
    const auto poll = [this] {
        return form().Orvex2->MainKGD()->findChild<QTimer*>(QStringLiteral("tmrPollKGDState"));
    };
    ASSERT_NE(form().Orvex2->MainKGD(), nullptr);
    ASSERT_TRUE(poll()->isActive());
    int shown = 0;
    SetModalSink([&](QDialog& dialog) {
        ++shown;
        EXPECT_NE(dynamic_cast<TFrmSelectDevice*>(&dialog), nullptr);
        EXPECT_FALSE(poll()->isActive());
        return int(QDialog::Rejected);
    });
    form().btnSelectDevice->click();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(poll()->isActive());

    SetModalSink([&](QDialog&) -> int {
        EXPECT_FALSE(poll()->isActive());
        throw std::runtime_error("the dialog failed");
    });
    EXPECT_THROW(ShowSelectDevice(&form()), std::runtime_error);
    EXPECT_TRUE(poll()->isActive());

    // OK on the current device after a lost connection: the frames are built again.
    // Held by a guarded pointer: the new frame may take the freed frame's address.
    const QPointer<TFrmTemplate> before = form().Orvex2->MainKGD();
    SetModalSink([&](QDialog& dialog) {
        auto& select = dynamic_cast<TFrmSelectDevice&>(dialog);
        form().Orvex2->SetUSBConnectionLost(true);
        select.FormShow();
        EXPECT_EQ(select.OKBtn->text(), QStringLiteral("Reconnect"));
        select.OKBtnClick();
        select.FormClose();
        return int(QDialog::Accepted);
    });
    ShowSelectDevice(&form());
    ASSERT_NE(form().Orvex2->MainKGD(), nullptr);
    EXPECT_NE(form().Orvex2->MainKGD(), before);
    EXPECT_TRUE(poll()->isActive());
}

// The caption pass names the selector and the three-wavelength laser by what they have: a
// selector with a wavelength range selects wavelengths, one without only couples the beam; a
// laser with more than one wavelength is a multi-colour laser.
struct CaptionCase {
    const char* name;
    bool withWavelengthRange;
    int wavelengths;
    const char* selectorCaption;
    const char* laserCaption;
};

class CaptionPass : public WholeProgram, public ::testing::WithParamInterface<CaptionCase> {
protected:
    void TearDown() override {
        WholeProgram::TearDown();
        bed.reset();
        device.reset();
        sim::registerModuleFamily("BPX", sim::bpx::family());
        sim::registerModuleFamily("SLV", sim::slv::family());
    }
    std::unique_ptr<sim::Device> device;
};

TEST_P(CaptionPass, NamesTheSelectorAndTheLaserByWhatTheyHave) {
    const CaptionCase& c = GetParam();
    sim::bpx::Content selector;
    if (!c.withWavelengthRange)
        selector.scaling = std::array<int32_t, 16>{1, 3, 32, 700000, 701000, 1000, 2000, 20000, 1000, -400, 400, 2, 4, 7, 0, 600000};
    sim::registerModuleFamily("BPX", sim::bpx::family(selector));
    sim::slv::Content laser;
    laser.ui.wavelengthCount = int16_t(c.wavelengths);
    sim::registerModuleFamily("SLV", sim::slv::family(sim::slv::setupOf(laser)));
    // A Quenra device: its frames get group captions (a pulse-waveform module would make it
    // a QTL 250, which keeps them, and so would a temperature and bias module).
    sim::DeviceDescription quenra = sim::DeviceDescription::full();
    quenra.product = "Quenra";
    std::erase_if(quenra.modules, [](const sim::ModuleDescription& m) { return m.type == "PFX" || m.type == "TBX"; });
    device = std::make_unique<sim::Device>(quenra);
    bed->add(*device);
    ASSERT_TRUE(Start({}));
    QApplication::processEvents();
    ASSERT_EQ(form().Orvex2->FamilyMember(), ofmQuenra);
    EXPECT_EQ(form().PresetsFrame->title(), QStringLiteral(" "));
    QMap<int, QString> captions;
    for (TFrmTemplate* frame : form().Orvex2->OrvexFrames) {
        auto* typeFrame = frame->findChild<TColorPanel*>(QStringLiteral("pnlTypeFrame"));
        ASSERT_NE(typeFrame, nullptr) << frame->objectName().toStdString();
        if (frame->ObjTypeCode() != 0x44 && frame->ObjTypeCode() != 0x74) continue;
        captions[frame->ObjTypeCode()] = typeFrame->Caption();
        for (TColorPanel* panel : typeFrame->findChildren<TColorPanel*>(QString(), Qt::FindDirectChildrenOnly))
            EXPECT_EQ(panel->Caption(), typeFrame->Caption()) << frame->objectName().toStdString();
        EXPECT_EQ(frame->findChild<QGroupBox*>(QStringLiteral("SlotFrame"))->title(), QStringLiteral(" "));
        // The laser's footer shows its gating, which the frame keeps up to date.
        if (frame->ObjTypeCode() == 0x44) {
            EXPECT_EQ(frame->findChild<TColorPanel*>(QStringLiteral("pnlFooter"))->Caption(), QStringLiteral(" "));
        }
    }
    EXPECT_EQ(captions.value(0x44).toStdString(), c.selectorCaption);
    EXPECT_EQ(captions.value(0x74).toStdString(), c.laserCaption);
}

INSTANTIATE_TEST_SUITE_P(Form, CaptionPass,
                         ::testing::Values(CaptionCase{"selector", true, 3, "Wavelength Selection", "Multi Color Laser"},
                                           CaptionCase{"coupling", false, 1, "Laser Beam Coupling", "Laser"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
