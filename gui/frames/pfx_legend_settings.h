// The pulse-shape window's stored choices: per curve its colour, line width and whether it is
// drawn, per module whether it is shown, and the shared display settings (attenuation, the
// saturation line). They persist in the user's settings, one group per visual style.
#pragma once

#include <QSettings>
#include <QString>

#include <cstdint>
#include <optional>

// What the legend sets of one curve. Colours are 0x00BBGGRR.
struct TCurveLegend {
    uint32_t CrvColor = 0;
    int LineWidth = 0;
    bool Visible = false;
};

// A pulse-waveform module's legend: its sum and its two curves.
struct TPFXCurvesLegend {
    bool Visible = false;
    TCurveLegend CurvesSum;
    TCurveLegend Curve[2];
};

// The settings all pulse-waveform frames share.
struct TSharedCurveSettings {
    bool bShowAttenuated = true;
    uint32_t clTBXSaturation = 0x0000FF;
    double fTBXSaturation = 4.8;
    TCurveLegend AllCurvesSum;
};

// The settings group of the style the program was started with: the value of the style switch
// naming "Bright" or "Windows" (any letter case) selects theirs, anything else the dark one.
QString LegendSettingsGroup(const std::optional<QString>& styleSwitch);

class TCurveSettingsStore {
public:
    // windowText: the active style's window-text colour, for the defaults given as that colour.
    TCurveSettingsStore(QSettings& settings, QString group, uint32_t windowText);

    // The shared values; an unreadable one takes its default, which is written at once.
    TSharedCurveSettings LoadShared();
    // A module's values by its index; an unreadable one takes its default in memory only.
    TPFXCurvesLegend LoadModule(int m) const;
    // Writes a module's values, and first the shared ones when `shared` is given (the last
    // pulse-waveform frame going). A failed write ends the writing quietly.
    void Store(int m, const TPFXCurvesLegend& module, const TSharedCurveSettings* shared);

private:
    QString Key(const QString& name) const { return FGroup + QLatin1Char('/') + name; }
    std::optional<int64_t> ReadInt(const QString& name) const;
    std::optional<double> ReadDouble(const QString& name) const;
    bool Write(const QString& name, const QVariant& value);

    QSettings& FSettings;
    QString FGroup;
    uint32_t FWindowText;
};
