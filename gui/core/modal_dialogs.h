// Modal windows shown through one place, so that tests can act on a dialog instead of waiting for
// a user (the same idea as the message boxes).
#pragma once

#include <QDialog>

#include <functional>

// Shows the dialog modally; its result.
int ShowModal(QDialog& dialog);
// Replaces the modal run by `sink` (null: the real run again).
void SetModalSink(std::function<int(QDialog&)> sink);
