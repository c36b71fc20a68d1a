// What the program's tests share: private user folders, an offscreen application, and the binding set up afresh
// for each test from a folder of libraries.
#pragma once

#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

namespace guitest {

// The folder that stands in for the user's settings, data and cache folders in every program
// that links this support: tests never touch the user's real ones.
QString PrivateUserFolder();

// The one QApplication of the test program, on the offscreen platform.
void EnsureApplication();

// Makes the offscreen platform's screen this large instead of its 800 x 600; for the programs
// whose tests need a desktop's room, before the application is made.
void UseScreenSize(int width, int height);

// Finalises any earlier binding and binds the library of `dir` with these parameters.
void Bind(const QString& dir, const QStringList& params = {});

// Whether the label's text fits the label's width in its own font; a wrapping label's lines
// also fit its height.
bool ShowsInFull(const QLabel* label);

// Whether the widget lies wholly inside its parent, and that one inside its own, up to `top`:
// what a parent cuts off is not seen.
bool LiesInside(const QWidget* widget, const QWidget* top);

}  // namespace guitest
