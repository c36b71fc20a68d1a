/*
 * Registers the oscillator frame's creator with the frame factory by name.
 */
#include "oscillator_frames.h"

#include "core/frame_factory.h"
#include "frm_ckg614.h"

void RegisterOscillatorFrames() { RegisterFrameClass("TFrmCKG614", &CreateFrmCKG614); }
