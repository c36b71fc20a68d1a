// The program's message boxes, centred, with the buttons named. One place, so that tests can
// record what the user would have seen instead of waiting for a click.
#pragma once

#include <QString>

#include <functional>

enum class TMsgKind { Error, Warning, Information, Confirmation };

// Shows the box; for Confirmation the result is Yes (true) or No (false), else true.
bool ShowMessageBox(TMsgKind kind, const QString& text);

// Replaces the boxes by `sink` (null: the real boxes again).
void SetMessageBoxSink(std::function<bool(TMsgKind, const QString&)> sink);
