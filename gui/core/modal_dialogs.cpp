/*
 * Runs dialogs modally, or hands them to one process-wide sink whose return value replaces that of
 * exec().
 */
#include "modal_dialogs.h"

namespace {
std::function<int(QDialog&)>& Sink() {
    static std::function<int(QDialog&)> sink;
    return sink;
}
}  // namespace

int ShowModal(QDialog& dialog) {
    if (Sink()) return Sink()(dialog);
    return dialog.exec();
}

void SetModalSink(std::function<int(QDialog&)> sink) {
    Sink() = std::move(sink);
}
