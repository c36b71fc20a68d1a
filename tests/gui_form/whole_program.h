// The whole program started offscreen on simulated devices, as a user would start it: the
// fixture the main form's device tests share.
#pragma once

#include <gtest/gtest.h>

#include "frame_classes.h"
#include "core/frame_factory.h"
#include "core/frm_orvex2.h"
#include "gui_test_support.h"
#include "core/message_boxes.h"
#include "core/modal_dialogs.h"
#include "binding/orvex2_import_unit.h"
#include "core/program_start.h"

#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include <memory>
#include <vector>

namespace guitest {

// Runs the complete program inside a test against a simulated full device. SetUp rebuilds the
// frame-class table, routes message boxes into a list and creates the simulated bed. A test then
// calls Start, and only after that form(), which dereferences the program's main form. Each
// message box lands in boxes as kind and text, and the sink returns answer, which a test can
// change beforehand.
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
        Orvex2_ImportUnit::SetTraceLibCall(nullptr);
        SetModalSink(nullptr);
        // The program ends while the box sink is still set, so a box shown during its shutdown is
        // recorded too, and before the simulated device is destroyed with the fixture.
        program.reset();
        SetMessageBoxSink(nullptr);
    }
    bool Start(const QStringList& params, const QString& libraryDir = QStringLiteral(GUI_REAL_LIBRARY_DIR)) {
        Orvex2_ImportUnit::SetDebugOutput([](const QString&) {});
        program = std::make_unique<TBeamdeskProgram>();
        return program->Start(params, libraryDir);
    }
    TFrmOrvex2& form() { return *program->MainForm(); }

    sim::Device full{sim::DeviceDescription::full()};
    std::unique_ptr<sim::UmockdevBed> bed;
    std::unique_ptr<TBeamdeskProgram> program;
    std::vector<Box> boxes;
    bool answer = true;
};

}  // namespace guitest
