/*
 * Shows a message and returns the answer, through the sink if one is set and otherwise in a box
 * that blocks until it is closed.
 */
#include "message_boxes.h"

#include <QApplication>
#include <QMessageBox>

namespace {
// Setting an empty function brings the boxes back. There is no lock, so set and use it from one
// thread.
std::function<bool(TMsgKind, const QString&)> g_sink;
}

void SetMessageBoxSink(std::function<bool(TMsgKind, const QString&)> sink) { g_sink = std::move(sink); }

bool ShowMessageBox(TMsgKind kind, const QString& text) {
    if (g_sink) return g_sink(kind, text);
    QMessageBox box;
    box.setText(text);
    switch (kind) {
        case TMsgKind::Error: box.setIcon(QMessageBox::Critical); break;
        case TMsgKind::Warning: box.setIcon(QMessageBox::Warning); break;
        case TMsgKind::Information: box.setIcon(QMessageBox::Information); break;
        case TMsgKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    if (kind == TMsgKind::Confirmation) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Closing the box without a choice counts as No.
        return box.exec() == QMessageBox::Yes;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return true;
}
