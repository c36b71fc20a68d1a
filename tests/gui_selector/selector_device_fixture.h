// The selector's optimiser, optimisation commands and Calibration page on the simulated full
// device (selector in slot 800, its pump in slot 700) through the real library, offscreen. The
// simulated selector couples best at a beam position of the test's choosing; the beam range
// is -400..400 in steps of 2. No frame classes are registered: the parts under test stand alone.
#pragma once

#include "frames_device_fixture.h"

#include "selector/bpx_cal_optimize.h"
#include "selector/frm_intensity_optimization.h"

#include <sim/modules/agx_model.h>
#include <sim/modules/bpx_model.h>

namespace seltest {

constexpr int kSelectorSlot = 800;
constexpr int kPumpSlot = 700;
constexpr int kBeamStep = 2;

inline void NoFrameClasses() {}

// A peak of 20 a.u. at (V, H), nothing far away; a paraboloid unless a Gaussian is asked for.
inline sim::bpx::Content PeakAt(int v, int h, double width = 100, bool paraboloid = true) {
  sim::bpx::Content c;
  c.peak = sim::IntensityPeak{v, h, width, paraboloid, 20, 0.1};
  return c;
}

class SelectorOnDevice : public FramesDeviceFixture {
 protected:
  explicit SelectorOnDevice(const sim::bpx::Content& selector = PeakAt(41, -61), const sim::agx::Content& pump = {})
      : FramesDeviceFixture(Described(selector, pump), &NoFrameClasses) {}
  void SetUp() override {
    FramesDeviceFixture::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
    SetMessageBoxSink([this](TMsgKind, const QString& text) {
      messages << text;
      return false;
    });
  }
  void TearDown() override {
    FramesDeviceFixture::TearDown();
    sim::registerModuleFamily("BPX", sim::bpx::family());
    sim::registerModuleFamily("AGX", sim::agx::family());
  }
  static sim::DeviceDescription Described(const sim::bpx::Content& selector, const sim::agx::Content& pump) {
    sim::registerModuleFamily("BPX", sim::bpx::family(selector));
    sim::registerModuleFamily("AGX", sim::agx::family(pump));
    return sim::DeviceDescription::full();
  }
  sim::bpx::Controller& Selector() { return *device.find<sim::bpx::Controller>(kSelectorSlot, sim::bpx::kAddress); }
  // The dialog set up for the selector, its random draws fixed.
  void Prepare(TFrmIntensityOptimization& dlg, uint32_t seed = 1) {
    dlg.Orvex2 = &obj();
    dlg.DevIdx = 0;
    dlg.SlotNr = kSelectorSlot;
    dlg.SeedRandom(seed);
    dlg.ClearData();
  }
  TLogSink Sink() {
    return [this](const QString& line) { protocol.Add(line); };
  }

  QStringList messages;  // the message boxes shown
};

}  // namespace seltest
