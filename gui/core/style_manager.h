// The program's styles. "Windows", the platform's own look, is always the first of the list;
// each valid style file beside the program adds the style it names. A style file is a small
// JSON text: the style's name, the Qt style it builds on and the colours of its palette.
#pragma once

#include <QPalette>
#include <QString>
#include <QStringList>

#include <optional>

namespace StyleManager {

struct TStyleFile {
    QString name;
    QString base;  // a Qt style; empty: the platform's
    QPalette palette;
};

// Reads and checks a style file; nullopt (and the reason) when it is no valid style file.
std::optional<TStyleFile> ReadStyleFile(const QString& path, QString* reason = nullptr);
// The same for a style file's bytes.
std::optional<TStyleFile> ReadStyleText(const QByteArray& bytes, QString* reason = nullptr);
bool IsValidStyle(const QString& path);
// Adds the file's style to the list (a style of the same name is replaced). The handle is the
// style's position in the list, -1 when the file is not valid.
int LoadFromFile(const QString& path);
QStringList StyleNames();
// Makes the named style the program's look; false (and nothing changed) for an unknown name.
bool TrySetStyle(const QString& name);
QString ActiveStyleName();
// Back to "Windows" alone (tests).
void Reset();

// What the central object keeps of the styles found at start.
struct TProgramStyles {
    int ssh = -1;  // handle of the last style file loaded
    int WindowsStyleIdx = -1, DarkThemeIndex = -1, BrightThemeIndex = -1, StyleIdx = -1;
};

// Loads "VMDark.vsf", then "VMStyle.vsf" from `folder` when they exist (an invalid one gets its
// warning box), activates the dark style (or the first) and notes where "Windows", "Dark" and
// "Bright" stand in the list.
TProgramStyles LoadProgramStyles(const QString& folder);

}  // namespace StyleManager
