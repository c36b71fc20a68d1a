#include "frame_classes.h"

#include "frames/frame_registration.h"
#include "oscillator/oscillator_frames.h"
#include "selector/selector_frames.h"

// Each call also pulls its folder's library into the link: a frame class that only registered
// itself from a static library would be dropped by the linker and never get a frame.
void RegisterAllFrameClasses() {
    RegisterModuleFrames();
    RegisterOscillatorFrames();
    RegisterSelectorFrames();
}

namespace {
const bool kRegistered = (RegisterAllFrameClasses(), true);
}  // namespace
