// Typing and key presses as the user makes them, for the controls' tests.
#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace controlstest {

// One key press with the text it types, sent where the focus would send it.
inline bool Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    return press.isAccepted();
}

// Each character as one key press.
inline void Type(QWidget* target, const QString& text) {
    for (const QChar c : text) Press(target, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

}  // namespace controlstest
