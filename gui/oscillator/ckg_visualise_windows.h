// The oscillator frame's two timing-diagram windows: the main clock and the output bursts,
// each drawn from the frame's edited record into a curve window the frame owns, which is then
// sized to the diagram and brought to the front.
#pragma once

#include "ckg614_params.h"
#include "vis_drawing.h"

class TFrmSignalVisualisation;

// The window's colours as the active style paints them, dark or light as the frame says.
TVisStyle VisStyleOf(const TFrmSignalVisualisation& window, bool dark);

// Draws the main-clock diagram of `p` into `window`, sets its limits and caption and shows it
// (restored when minimised, raised). Returns the diagram as drawn.
TVisDiagram ShowMainClockWindow(TFrmSignalVisualisation& window, const TCKG614Params& p, const TOscFrameState& f);

// The same for the output-burst diagram; the caption follows f.AUXInIndex. With no burst of a
// length above 0 the window shows the main clock alone with a notice.
TVisDiagram ShowOutputBurstWindow(TFrmSignalVisualisation& window, const TCKG614Params& p, const TOscFrameState& f);
