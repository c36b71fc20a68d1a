/*
 * Keeps the colours, line widths and visibility flags of the curves in QSettings, under a group
 * chosen by the style. Loading falls back to a default for each value that is absent or
 * unreadable; LoadShared also writes that default back, whereas LoadModule leaves the settings
 * untouched. Store writes the same key names that the two loaders read, so a name changed on one
 * side must change on the other.
 */
#include "pfx_legend_settings.h"

#include <QByteArray>

#include <cstring>

namespace {

const QString kRoot = QStringLiteral("PFX_ColorLegends/");

// Default colours of the first four modules' sums and curves; later modules take the style's
// window-text colour.
constexpr uint32_t kSumColours[4] = {0x800000, 0x000080, 0x008000, 0x008080};
constexpr uint32_t kCurveColours[4][2] = {
    {0xB06030, 0xB03060}, {0x6030B0, 0x3060B0}, {0x60B030, 0x30B060}, {0x60B0B0, 0x30C8C8}};

// The format must hold exactly as many %d as there are numbers passed, since asprintf cannot check
// them: "clCurve_%d_%d" with 3 and 1 gives clCurve_3_1.
QString Indexed(const char* name, int m) { return QString::asprintf(name, m); }
QString Indexed(const char* name, int m, int c) { return QString::asprintf(name, m, c); }

}  // namespace

// Bright is tested first, so a style name containing both words gets the Bright group. No style,
// or a name with neither word, ends up in Dark.
QString LegendSettingsGroup(const std::optional<QString>& styleSwitch) {
    const QString style = styleSwitch.value_or(QString());
    if (style.contains(QLatin1String("Bright"), Qt::CaseInsensitive)) return kRoot + QStringLiteral("Style_Bright");
    if (style.contains(QLatin1String("Windows"), Qt::CaseInsensitive)) return kRoot + QStringLiteral("Style_Windows");
    return kRoot + QStringLiteral("Style_Dark");
}

// QSettings cannot be copied, so the store refers to the caller's object, which must outlive it.
TCurveSettingsStore::TCurveSettingsStore(QSettings& settings, QString group, uint32_t windowText)
    : FSettings(settings), FGroup(std::move(group)), FWindowText(windowText) {}

// Integers, colours and Booleans are stored as integers; anything else counts as unreadable.
std::optional<int64_t> TCurveSettingsStore::ReadInt(const QString& name) const {
    const QVariant v = FSettings.value(Key(name));
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    // A number held as text is converted too; ok separates a real 0 from a value that does not
    // convert.
    const qlonglong value = v.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// The saturation voltage is an 8-byte binary double.
std::optional<double> TCurveSettingsStore::ReadDouble(const QString& name) const {
    const QByteArray bytes = FSettings.value(Key(name)).toByteArray();
    // A missing key yields an empty array, so this size check covers absent values as well as ones
    // of the wrong length. The bytes are in the machine's own order, as Store and LoadShared write
    // them.
    if (bytes.size() != int(sizeof(double))) return std::nullopt;
    double value = 0;
    std::memcpy(&value, bytes.constData(), sizeof value);
    return value;
}

// True means that QSettings has reported no error so far; the value itself may reach permanent
// storage later.
bool TCurveSettingsStore::Write(const QString& name, const QVariant& value) {
    FSettings.setValue(Key(name), value);
    return FSettings.status() == QSettings::NoError;
}

TSharedCurveSettings TCurveSettingsStore::LoadShared() {
    // Relies on the suffix that LegendSettingsGroup gives the dark group.
    const bool dark = FGroup.endsWith(QLatin1String("Style_Dark"));
    TSharedCurveSettings s;
    // Set before the reads below, which use this colour and width as their fallbacks: white on the
    // dark style, black on the others, width 4.
    s.AllCurvesSum = {dark ? 0xFFFFFFu : 0u, 4, true};
    // A missing or unreadable value is replaced in the settings by its default, so the next load
    // finds it. A failed write is ignored and the default is still returned.
    auto integer = [&](const char* name, int64_t fallback) {
        if (auto v = ReadInt(QLatin1String(name))) return *v;
        Write(QLatin1String(name), qlonglong(fallback));
        return fallback;
    };
    s.bShowAttenuated = integer("bShowAttenuated", 1) != 0;
    s.clTBXSaturation = uint32_t(integer("clTBXSaturation", s.clTBXSaturation));
    if (auto v = ReadDouble(QStringLiteral("fTBXSaturation"))) {
        s.fTBXSaturation = *v;
    } else {
        QByteArray bytes(sizeof(double), '\0');
        std::memcpy(bytes.data(), &s.fTBXSaturation, sizeof(double));
        Write(QStringLiteral("fTBXSaturation"), bytes);
    }
    s.AllCurvesSum.CrvColor = uint32_t(integer("clAllCurvesSum", s.AllCurvesSum.CrvColor));
    s.AllCurvesSum.LineWidth = int(integer("lwAllCurvesSum", s.AllCurvesSum.LineWidth));
    s.AllCurvesSum.Visible = integer("cvAllCurvesSum", 1) != 0;
    return s;
}

TPFXCurvesLegend TCurveSettingsStore::LoadModule(int m) const {
    auto integer = [&](const QString& name, int64_t fallback) { return ReadInt(name).value_or(fallback); };
    TPFXCurvesLegend l;
    // The range check guards the four-entry table: module 2 defaults to 0x008000, module 5 to the
    // window-text colour.
    l.CurvesSum.CrvColor = uint32_t(integer(Indexed("clCurvesSum_%d", m), m >= 0 && m < 4 ? kSumColours[m] : FWindowText));
    l.Visible = integer(Indexed("mvModule_%d", m), 1) != 0;
    l.CurvesSum.LineWidth = int(integer(Indexed("lwCurvesSum_%d", m), 2));
    l.CurvesSum.Visible = integer(Indexed("cvCurvesSum_%d", m), 1) != 0;
    // Curves count from 1 in the key names but from 0 in the arrays, hence c - 1 for the array
    // indices.
    for (int c = 1; c <= 2; ++c) {
        TCurveLegend& curve = l.Curve[c - 1];
        curve.CrvColor =
            uint32_t(integer(Indexed("clCurve_%d_%d", m, c), m >= 0 && m < 4 ? kCurveColours[m][c - 1] : FWindowText));
        curve.LineWidth = int(integer(Indexed("lwCurve_%d_%d", m, c), 2));
        curve.Visible = integer(Indexed("cvCurve_%d_%d", m, c), 1) != 0;
    }
    return l;
}

// A null `shared` saves the module's values alone. Writing stops at the first failure, and values
// already set stay set, so a failure among the shared values leaves the module's unwritten.
void TCurveSettingsStore::Store(int m, const TPFXCurvesLegend& module, const TSharedCurveSettings* shared) {
    auto flag = [](bool b) { return QVariant(b ? 1 : 0); };
    // The 64-bit type holds every uint32_t colour as a positive number, which ReadInt returns
    // unchanged.
    auto colour = [](uint32_t c) { return QVariant(qlonglong(c)); };
    if (shared) {
        // Raw bytes rather than a number, because ReadDouble accepts only an array of exactly this
        // size.
        QByteArray bytes(sizeof(double), '\0');
        std::memcpy(bytes.data(), &shared->fTBXSaturation, sizeof(double));
        const std::pair<const char*, QVariant> values[] = {
            {"bShowAttenuated", flag(shared->bShowAttenuated)},
            {"clTBXSaturation", colour(shared->clTBXSaturation)},
            {"fTBXSaturation", bytes},
            {"clAllCurvesSum", colour(shared->AllCurvesSum.CrvColor)},
            {"lwAllCurvesSum", shared->AllCurvesSum.LineWidth},
            {"cvAllCurvesSum", flag(shared->AllCurvesSum.Visible)},
        };
        for (const auto& [name, value] : values)
            if (!Write(QLatin1String(name), value)) return;
    }
    const std::pair<QString, QVariant> values[] = {
        {Indexed("mvModule_%d", m), flag(module.Visible)},
        {Indexed("clCurvesSum_%d", m), colour(module.CurvesSum.CrvColor)},
        {Indexed("lwCurvesSum_%d", m), module.CurvesSum.LineWidth},
        {Indexed("cvCurvesSum_%d", m), flag(module.CurvesSum.Visible)},
        {Indexed("clCurve_%d_%d", m, 1), colour(module.Curve[0].CrvColor)},
        {Indexed("lwCurve_%d_%d", m, 1), module.Curve[0].LineWidth},
        {Indexed("cvCurve_%d_%d", m, 1), flag(module.Curve[0].Visible)},
        {Indexed("clCurve_%d_%d", m, 2), colour(module.Curve[1].CrvColor)},
        {Indexed("lwCurve_%d_%d", m, 2), module.Curve[1].LineWidth},
        {Indexed("cvCurve_%d_%d", m, 2), flag(module.Curve[1].Visible)},
    };
    for (const auto& [name, value] : values)
        if (!Write(name, value)) return;
}
