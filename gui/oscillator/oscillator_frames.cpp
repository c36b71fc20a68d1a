#include "oscillator_frames.h"

#include "frame_factory.h"

// TFrmCKG614 (types 0x50 and 0x51) enters here once it is built; until then both oscillator
// types are named in the protocol log as modules without a frame.
void RegisterOscillatorFrames() {}
