// The events of the shared controls: a plain notification carrying its sender, as the frames
// bind them.
#pragma once

#include <functional>

class QObject;

using TNotifyEvent = std::function<void(QObject* sender)>;
