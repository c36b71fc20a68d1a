// Which frame class serves which module type, on which host panel and with what side effect.
// The classes live in the frame folders; each registers its constructor by class name, and a
// type whose class is not registered gets no frame.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class TFrmTemplate;

enum class THostPanel { First, Second };
enum class TFrameSideEffect {
    None,
    MainController,  // the first one becomes MainKGD
    Mirax,           // the family member becomes ofmMirax
    DelayOscillator  // the preferred width grows by 224
};

struct TFrameClassRow {
    int type;
    const char* className;
    THostPanel host;
    TFrameSideEffect effect;
};

// The row of a module type, or null for a type without a frame (BPW, NHX, backplanes, ...).
const TFrameClassRow* FrameClassFor(int type);

// The constructor gets the owner (the host panel) and the module type.
using TFrameConstructor = TFrmTemplate* (*)(QWidget* owner, int moduleType);
void RegisterFrameClass(const char* className, TFrameConstructor constructor);
TFrameConstructor FrameConstructorFor(const char* className);
void UnregisterFrameClasses();
// The registered class names, sorted.
QStringList RegisteredFrameClasses();

// The protocol line for a module whose type has a frame class that this program does not carry:
// no silent gap in the list of frames.
QString MissingFrameClassLine(const TFrameClassRow& row, int slot, const QString& moduleName);
