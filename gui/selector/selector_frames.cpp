/*
 * Enters TFrmBPX_Quenra with its creating function in the frame-class table.
 */
#include "selector_frames.h"

#include "core/frame_factory.h"
#include "frm_bpx_quenra.h"

void RegisterSelectorFrames() { RegisterFrameClass("TFrmBPX_Quenra", &CreateFrmBPX_Quenra); }
