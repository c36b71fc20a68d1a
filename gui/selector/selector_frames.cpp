#include "selector_frames.h"

#include "frame_factory.h"

// TFrmBPX_Quenra (type 0x44) enters here once it is built; until then the selector is named
// in the protocol log as a module without a frame.
void RegisterSelectorFrames() {}
