// Both oscillator frames on the simulated full device (the oscillator in slot 300, the delay
// variant in 400) through the real library and its bridge, or through the internal library's
// double, offscreen.
#pragma once

#include "frames_device_fixture.h"
#include "oscillator/frm_ckg614.h"
#include "oscillator/oscillator_frames.h"

#include <sim/modules/oscillator.h>

inline constexpr int kCkgSlot = 300;
inline constexpr int kCkgxSlot = 400;

class CkgFramesFixture : public FramesDeviceFixture {
protected:
    // internalLibraryDir: the double's folder, or null for the customer library.
    explicit CkgFramesFixture(const char* internalLibraryDir = nullptr)
        : FramesDeviceFixture(sim::DeviceDescription::full(), &RegisterOscillatorFrames) {
        if (!internalLibraryDir) return;
        libraryDir = QString::fromUtf8(internalLibraryDir);
        libraryParams = {QStringLiteral("-vm_internal")};
    }
    void SetUp() override {
        FramesDeviceFixture::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        for (TFrmTemplate* frame : obj().OrvexFrames) {
            if (frame->SlotNr() == kCkgSlot) ckg = dynamic_cast<TFrmCKG614*>(frame);
            if (frame->SlotNr() == kCkgxSlot) ckgx = dynamic_cast<TFrmCKG614*>(frame);
        }
        ASSERT_NE(ckg, nullptr);
        ASSERT_NE(ckgx, nullptr);
    }
    TFrmCKG614* Frame(int slot) const { return slot == kCkgSlot ? ckg : ckgx; }
    sim::OscillatorController& Controller(int slot) { return *device.find<sim::OscillatorController>(slot, 0x10); }
    // A value typed into an edit and taken (Enter).
    static void Type(TParamEdit* edit, double value) {
        edit->SetValue(value);
        edit->OnApply();
    }

    TFrmCKG614* ckg = nullptr;
    TFrmCKG614* ckgx = nullptr;
};
