/*
 * Keeps a list of colour styles read from JSON files and switches the application between them and
 * its starting look. A file passes a size bound, the JSON parser and checks of name, base and
 * colours before LoadFromFile stores it; a failure yields a short reason and no style. The list,
 * the active name and the captured starting look live in one static state. Positions count
 * "Windows" as 0, so a stored style's position is its vector index plus 1. LoadProgramStyles does
 * the work of a program start: load, look up, apply.
 */
#include "style_manager.h"

#include "safe_files.h"

#include "message_boxes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStyle>
#include <QStyleFactory>

#include <vector>

namespace StyleManager {
namespace {

const QString kWindows = QStringLiteral("Windows");
// A style file is a few hundred bytes; anything much larger is not one.
constexpr qint64 kMaxStyleFile = 64 * 1024;
constexpr qsizetype kMaxName = 32;

struct TRole {
    const char* key;
    QPalette::ColorRole role;
};
// Every colour a style must give, and the few it may.
constexpr TRole kRequired[] = {{"Window", QPalette::Window},         {"WindowText", QPalette::WindowText},
                               {"Base", QPalette::Base},             {"Text", QPalette::Text},
                               {"Button", QPalette::Button},         {"ButtonText", QPalette::ButtonText},
                               {"Highlight", QPalette::Highlight},   {"HighlightedText", QPalette::HighlightedText}};
constexpr TRole kOptional[] = {{"AlternateBase", QPalette::AlternateBase}, {"ToolTipBase", QPalette::ToolTipBase},
                               {"ToolTipText", QPalette::ToolTipText},     {"BrightText", QPalette::BrightText},
                               {"Link", QPalette::Link},                   {"PlaceholderText", QPalette::PlaceholderText},
                               {"Light", QPalette::Light},                 {"Midlight", QPalette::Midlight},
                               {"Mid", QPalette::Mid},                     {"Dark", QPalette::Dark},
                               {"Shadow", QPalette::Shadow}};
// These are set for the disabled group alone; a role left out keeps the colour that the palette
// table gave it for all groups.
constexpr TRole kDisabled[] = {{"WindowText", QPalette::WindowText}, {"Text", QPalette::Text},
                               {"ButtonText", QPalette::ButtonText}};

struct TState {
    bool captured = false;
    QString platformStyle;
    QPalette platformPalette;
    std::vector<TStyleFile> styles;  // after "Windows", in load order
    QString active = kWindows;
};

// The starting style and palette are taken at the first call that finds an application.
// TrySetStyle calls this before it changes anything, so its own changes are not captured; a style
// set elsewhere before the first call would be.
TState& State() {
    static TState state;
    if (!state.captured && qApp) {
        state.platformStyle = QApplication::style()->name();
        state.platformPalette = QApplication::palette();
        state.captured = true;
    }
    return state;
}

std::optional<QColor> ColorOf(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    const QString text = value.toString();
    // Length 7 is #rrggbb and length 9 is #aarrggbb, as Qt reads it. The check shuts out colour
    // names and Qt's other digit counts, so "red" and "#fff" are refused.
    if (!text.startsWith('#') || (text.size() != 7 && text.size() != 9)) return std::nullopt;
    const QColor color = QColor::fromString(text);
    if (!color.isValid()) return std::nullopt;
    return color;
}

// Reads the roles of `table` from `object` into `palette`; the first bad or missing one names itself.
template <size_t N>
bool ReadRoles(const QJsonObject& object, const TRole (&table)[N], bool required, QPalette::ColorGroup group,
               QPalette& palette, QString& reason) {
    // Colours of earlier rows are already in the palette when a later row fails, so the palette
    // may be used only after a true result.
    for (const TRole& row : table) {
        const QString key = QLatin1String(row.key);
        // A missing optional role is skipped, but one that is present with a bad value fails the
        // whole table.
        if (!object.contains(key)) {
            if (!required) continue;
            reason = QStringLiteral("no colour ") + key;
            return false;
        }
        const auto color = ColorOf(object.value(key));
        if (!color) {
            reason = QStringLiteral("colour ") + key + QStringLiteral(" is not #rrggbb");
            return false;
        }
        if (group == QPalette::All)
            palette.setColor(row.role, *color);
        else
            palette.setColor(group, row.role, *color);
    }
    return true;
}

std::optional<TStyleFile> Fail(QString* reason, const QString& why) {
    if (reason) *reason = why;
    return std::nullopt;
}

}  // namespace

std::optional<TStyleFile> ReadStyleFile(const QString& path, QString* reason) {
    QByteArray bytes;
    switch (ReadRegularFile(path, kMaxStyleFile, bytes)) {
    case TFileRead::Ok: break;
    case TFileRead::TooLarge: return Fail(reason, QStringLiteral("too large"));
    case TFileRead::NotRegular: return Fail(reason, QStringLiteral("not a regular file"));
    default: return Fail(reason, QStringLiteral("cannot be read"));
    }
    return ReadStyleText(bytes, reason);
}

std::optional<TStyleFile> ReadStyleText(const QByteArray& bytes, QString* reason) {
    // Checked here as well, since this function can be given bytes that did not come through
    // ReadStyleFile.
    if (bytes.size() > kMaxStyleFile) return Fail(reason, QStringLiteral("too large"));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return Fail(reason, QStringLiteral("no JSON object"));
    const QJsonObject root = doc.object();
    TStyleFile style;
    style.name = root.value(QStringLiteral("name")).toString().trimmed();
    // "Windows" is reserved: TrySetStyle tests that name first, so a file style of the same name
    // could never be chosen.
    if (style.name.isEmpty() || style.name.size() > kMaxName || style.name == kWindows)
        return Fail(reason, QStringLiteral("no usable name"));
    style.base = root.value(QStringLiteral("base")).toString();
    // An empty base stands for the platform style. An unknown one is refused here because
    // QStyleFactory::create would return null for it in TrySetStyle.
    if (!style.base.isEmpty() && !QStyleFactory::keys().contains(style.base, Qt::CaseInsensitive))
        return Fail(reason, QStringLiteral("unknown base style ") + style.base);
    const QJsonValue colours = root.value(QStringLiteral("palette"));
    if (!colours.isObject()) return Fail(reason, QStringLiteral("no palette"));
    QString why;
    if (!ReadRoles(colours.toObject(), kRequired, true, QPalette::All, style.palette, why) ||
        !ReadRoles(colours.toObject(), kOptional, false, QPalette::All, style.palette, why))
        return Fail(reason, why);
    // Read after the colours for all groups, which would otherwise overwrite these. The table may
    // be absent, but a null or a list is refused; why is still empty in that case, which selects
    // the message about the object.
    const QJsonValue disabled = root.value(QStringLiteral("disabled"));
    if (!disabled.isUndefined() &&
        (!disabled.isObject() ||
         !ReadRoles(disabled.toObject(), kDisabled, false, QPalette::Disabled, style.palette, why)))
        return Fail(reason, why.isEmpty() ? QStringLiteral("disabled colours are no object") : why);
    return style;
}

bool IsValidStyle(const QString& path) { return ReadStyleFile(path).has_value(); }

int LoadFromFile(const QString& path) {
    auto style = ReadStyleFile(path);
    if (!style) return -1;
    auto& styles = State().styles;
    for (size_t k = 0; k < styles.size(); ++k)
        if (styles[k].name == style->name) {
            // Replaced in place, so the positions of the other styles stay as they were.
            styles[k] = std::move(*style);
            return static_cast<int>(k) + 1;
        }
    styles.push_back(std::move(*style));
    return static_cast<int>(styles.size());
}

QStringList StyleNames() {
    QStringList names{kWindows};
    for (const TStyleFile& s : State().styles) names << s.name;
    return names;
}

bool TrySetStyle(const QString& name) {
    TState& state = State();
    if (!qApp) return false;
    if (name == kWindows) {
        // The palette follows the style so that the captured colours have the last word.
        // QApplication takes ownership of the created style.
        QApplication::setStyle(QStyleFactory::create(state.platformStyle));
        QApplication::setPalette(state.platformPalette);
        state.active = name;
        return true;
    }
    for (const TStyleFile& s : state.styles) {
        if (s.name != name) continue;
        QApplication::setStyle(QStyleFactory::create(s.base.isEmpty() ? state.platformStyle : s.base));
        QApplication::setPalette(s.palette);
        state.active = name;
        return true;
    }
    // An unknown name leaves style, palette and active name as they are.
    return false;
}

QString ActiveStyleName() { return State().active; }

void Reset() {
    // Switching comes first, so the active name is not left naming a style that has been cleared.
    TrySetStyle(kWindows);
    State().styles.clear();
}

TProgramStyles LoadProgramStyles(const QString& folder) {
    TProgramStyles found;
    for (const char* fileName : {"VMDark.vsf", "VMStyle.vsf"}) {
        const QString path = QDir(folder).filePath(QLatin1String(fileName));
        // A missing file is passed over in silence; a message comes only for one that exists and
        // fails the checks.
        if (!QFile::exists(path)) continue;
        if (IsValidStyle(path)) {
            // The later file overwrites ssh: two styles with different names, loaded into an empty
            // list, leave it at 2.
            found.ssh = LoadFromFile(path);
        } else {
            ShowMessageBox(TMsgKind::Warning, QStringLiteral("The style \"") + QLatin1String(fileName) +
                                                  QStringLiteral("\" is not valid!"));
        }
    }
    const QStringList names = StyleNames();
    if (found.ssh < 0) {
        TrySetStyle(kWindows);
        found.StyleIdx = 0;
        return found;
    }
    TrySetStyle(names.value(found.ssh));
    for (int k = 0; k < names.size(); ++k) {
        if (names[k] == kWindows) found.WindowsStyleIdx = k;
        if (names[k] == QStringLiteral("Dark")) found.DarkThemeIndex = k;
        if (names[k] == QStringLiteral("Bright")) found.BrightThemeIndex = k;
    }
    // Dark is preferred whichever file was loaded last: with the names Windows, Dark, Bright, ssh
    // is 2 but StyleIdx becomes 1. Without Dark it is 0, which is Windows, even when ssh names a
    // loaded style.
    found.StyleIdx = found.DarkThemeIndex >= 0 ? found.DarkThemeIndex : 0;
    TrySetStyle(names.value(found.StyleIdx));
    return found;
}

}  // namespace StyleManager
