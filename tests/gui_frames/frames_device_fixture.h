// What the frame tests on a simulated device share: the umockdev bed with the device, the real
// library bound through its bridge, a host panel, and the central object initialised on the
// device with the frame classes the test registers; the log and the library calls made.
#pragma once

#include <gtest/gtest.h>

#include "core/frame_factory.h"
#include "gui_test_support.h"
#include "core/message_boxes.h"
#include "core/orvex2_main_obj.h"

#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include <QHBoxLayout>

#include <memory>

class FramesDeviceFixture : public ::testing::Test {
protected:
    FramesDeviceFixture(sim::DeviceDescription description, void (*registerClasses)())
        : device(std::move(description)), FRegisterClasses(registerClasses) {}

    // Skips the test without the umockdev preload; else initResult holds what Init returned.
    void SetUp() override {
        guitest::EnsureApplication();
        UnregisterFrameClasses();
        FRegisterClasses();
        SetMessageBoxSink([](TMsgKind, const QString&) { return false; });
        bed = std::make_unique<sim::UmockdevBed>();
        if (!sim::UmockdevBed::inMockEnvironment()) GTEST_SKIP() << "needs the umockdev preload; ctest sets it";
        bed->add(device);
        guitest::Bind(libraryDir, libraryParams);
        host = std::make_unique<QWidget>();
        host->setLayout(new QHBoxLayout);
        owner = std::make_unique<TOrvex2_MainObj>();
        owner->SetProtocol(&protocol);
        owner->SetDevIdx(0);
        initResult = obj().Init(true, false, false, false, host.get(), host.get(), false, voltageMode, true, false);
    }
    void TearDown() override {
        Orvex2_ImportUnit::SetTraceLibCall(nullptr);
        if (owner) owner->Clear();
        owner.reset();
        host.reset();
        SetMessageBoxSink(nullptr);
        UnregisterFrameClasses();
        Orvex2_ImportUnit::FinalizeImportUnit();
    }

    // The log lines since the mark.
    QStringList LinesSince(qsizetype mark) const { return protocol.Lines().mid(mark); }
    qsizetype Mark() const { return protocol.Lines().size(); }
    // The names of the library calls made while `body` runs.
    template <typename Body>
    QStringList CallsDuring(Body body) {
        QStringList calls;
        Orvex2_ImportUnit::SetTraceLibCall([&](int kind, int, const char* name, int) {
            if (kind == 1) calls << QString::fromLatin1(name);
        });
        body();
        Orvex2_ImportUnit::SetTraceLibCall(nullptr);
        return calls;
    }
    TOrvex2_MainObj& obj() { return *owner; }
    // The first frame of class F the central object made, or null.
    template <class F>
    F* FrameOfClass() {
        for (TFrmTemplate* frame : obj().OrvexFrames)
            if (auto* found = dynamic_cast<F*>(frame)) return found;
        return nullptr;
    }

    sim::Device device;
    std::unique_ptr<sim::UmockdevBed> bed;
    std::unique_ptr<QWidget> host;
    TStringList protocol;
    std::unique_ptr<TOrvex2_MainObj> owner;
    int initResult = 0;
    // The library the binding loads, and the program's parameters it sees.
    QString libraryDir = QStringLiteral(GUI_REAL_LIBRARY_DIR);
    QStringList libraryParams;
    // The program's voltage switch, as Init hands it to the frames.
    bool voltageMode = false;

private:
    void (*FRegisterClasses)();
};
