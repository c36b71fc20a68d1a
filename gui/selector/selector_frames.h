// The wavelength-selector frame classes of this folder enter the core's frame-class table by
// class name (called by RegisterAllFrameClasses in gui/frame_classes.*).
#pragma once

void RegisterSelectorFrames();
