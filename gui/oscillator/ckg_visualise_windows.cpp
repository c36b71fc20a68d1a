/*
 * Draws one of two timing diagrams into a window the caller owns and brings that window forward.
 * Both entry functions hand the window's own colours and font to the drawing code, then
 * ShowDiagram applies the size limits that the finished diagram carries.
 */
#include "ckg_visualise_windows.h"

#include "core/frm_signal_visualisation.h"

#include <QPalette>

#include <algorithm>

namespace {

// The drawn diagram becomes the window's picture; the window takes its limits, caption and
// comes up in front.
void ShowDiagram(TFrmSignalVisualisation& window, const TVisDiagram& dg, const QString& caption) {
    window.img->SetPicture(dg.image);
    window.img->resize(dg.image.size());
    window.img->update();

    window.setMinimumWidth(dg.minWidth);
    // A maximum below the minimum is lifted to it: limits of 600 and 500 give a fixed width of
    // 600.
    window.setMaximumWidth(std::max(dg.maxWidth, dg.minWidth));
    // std::clamp requires heightLow not to exceed heightHigh.
    const int height = std::clamp(window.height(), dg.heightLow, dg.heightHigh);
    if (dg.heightLimitsToo) {
        window.setMaximumHeight(dg.heightHigh);
        window.setMinimumHeight(dg.heightLow);
    }
    window.resize(window.width(), height);
    window.setWindowTitle(caption);
    window.repaint();
    if (window.isHidden())
        window.show();
    if (window.isMinimized())
        window.showNormal();
    window.raise();
}

} // namespace

TVisStyle VisStyleOf(const TFrmSignalVisualisation& window, bool dark) {
    const QPalette& pal = window.palette();
    return TVisStyle{dark, pal.color(QPalette::Window), pal.color(QPalette::WindowText)};
}

TVisDiagram ShowMainClockWindow(TFrmSignalVisualisation& window, const TCKG614Params& p, const TOscFrameState& f) {
    TVisDiagram dg = DrawMainClockDiagram(p, f, VisStyleOf(window, f.Dark), window.img->font());
    ShowDiagram(window, dg, QString::fromLatin1(MainClockCaption));
    return dg;
}

TVisDiagram ShowOutputBurstWindow(TFrmSignalVisualisation& window, const TCKG614Params& p, const TOscFrameState& f) {
    TVisDiagram dg = DrawOutputBurstsDiagram(p, f, VisStyleOf(window, f.Dark), window.img->font());
    // The caption is worked out from the title the window still has, before ShowDiagram replaces
    // it.
    ShowDiagram(window, dg, OutputBurstsCaption(f.AUXInIndex, window.windowTitle()));
    return dg;
}
