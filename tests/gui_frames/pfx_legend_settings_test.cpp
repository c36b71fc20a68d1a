// The pulse-shape window's stored choices: the group by style, the shared defaults written on
// first start, the module defaults kept in memory, unreadable values, and a store read back.
#include "frames/pfx_legend_settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets its own ini file in a fresh directory. The member order matters: dir is built
// before settings, whose path comes from it, and is removed only after settings has been destroyed
// and has written its last changes.
class LegendSettings : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("beamdesk.ini")), QSettings::IniFormat};
    // This value differs from the other colours expected here, so a match shows that the colour
    // handed to the store came back.
    static constexpr uint32_t kWindowText = 0x123456;
};

TEST(LegendSettingsGroup, ChosenByTheStyleSwitch) {
    struct {
        std::optional<QString> style;
        const char* group;
    } const cases[] = {{std::nullopt, "Style_Dark"},       {QStringLiteral("Dark"), "Style_Dark"},
                       {QStringLiteral("bRiGhT"), "Style_Bright"}, {QStringLiteral("MyWINDOWSstyle"), "Style_Windows"},
                       {QStringLiteral("Aqua"), "Style_Dark"}};
    // A missing style and an unknown one both end in Style_Dark. The mixed-case entries show that
    // letter case is ignored, and "MyWINDOWSstyle" that the word may stand inside a longer name.
    for (const auto& c : cases)
        EXPECT_EQ(LegendSettingsGroup(c.style), QStringLiteral("PFX_ColorLegends/") + QLatin1String(c.group))
            << c.group;
}

TEST_F(LegendSettings, AFirstStartWritesTheSharedDefaults) {
    for (const bool dark : {true, false}) {
        const QString group = LegendSettingsGroup(dark ? std::nullopt : std::optional(QStringLiteral("Bright")));
        TCurveSettingsStore store(settings, group, kWindowText);
        const TSharedCurveSettings s = store.LoadShared();
        EXPECT_TRUE(s.bShowAttenuated);
        EXPECT_EQ(s.clTBXSaturation, 0x0000FFu);
        EXPECT_DOUBLE_EQ(s.fTBXSaturation, 4.8);
        EXPECT_EQ(s.AllCurvesSum.CrvColor, dark ? 0xFFFFFFu : 0u);
        EXPECT_EQ(s.AllCurvesSum.LineWidth, 4);
        EXPECT_TRUE(s.AllCurvesSum.Visible);
        settings.beginGroup(group);
        // LoadShared alone has written these: three single values plus the colour, width and
        // visibility of AllCurvesSum make six keys.
        EXPECT_EQ(settings.childKeys().size(), 6);
        // The number is kept as a byte array of eight bytes, not as text; "4.8" would take three.
        EXPECT_EQ(settings.value(QStringLiteral("fTBXSaturation")).toByteArray().size(), 8);
        settings.endGroup();
    }
}

TEST_F(LegendSettings, ModuleDefaultsStayInMemory) {
    TCurveSettingsStore store(settings, LegendSettingsGroup(std::nullopt), kWindowText);
    const TPFXCurvesLegend first = store.LoadModule(0);
    EXPECT_TRUE(first.Visible);
    EXPECT_EQ(first.CurvesSum.CrvColor, 0x800000u);
    EXPECT_EQ(first.Curve[0].CrvColor, 0xB06030u);
    EXPECT_EQ(first.Curve[1].CrvColor, 0xB03060u);
    EXPECT_EQ(first.Curve[1].LineWidth, 2);
    EXPECT_EQ(store.LoadModule(3).Curve[1].CrvColor, 0x30C8C8u);
    const TPFXCurvesLegend later = store.LoadModule(4);
    EXPECT_EQ(later.CurvesSum.CrvColor, kWindowText);
    EXPECT_EQ(later.Curve[0].CrvColor, kWindowText);
    // Unlike LoadShared, LoadModule leaves the file untouched when it falls back to defaults, so
    // no key may exist after three modules were loaded.
    EXPECT_TRUE(settings.allKeys().isEmpty());
}

TEST_F(LegendSettings, StoredValuesComeBackAndUnreadableOnesTakeTheirDefaults) {
    const QString group = LegendSettingsGroup(std::nullopt);
    TCurveSettingsStore store(settings, group, kWindowText);
    TPFXCurvesLegend module = store.LoadModule(1);
    module.Visible = false;
    module.Curve[1] = {0x010203, 7, false};
    TSharedCurveSettings shared = store.LoadShared();
    // 3.25 and false differ from the first-start values 4.8 and true, so a read that fell back to
    // the defaults would fail below.
    shared.fTBXSaturation = 3.25;
    shared.bShowAttenuated = false;
    store.Store(1, module, &shared);

    const TPFXCurvesLegend back = store.LoadModule(1);
    EXPECT_FALSE(back.Visible);
    EXPECT_EQ(back.Curve[1].CrvColor, 0x010203u);
    EXPECT_EQ(back.Curve[1].LineWidth, 7);
    EXPECT_FALSE(back.Curve[1].Visible);
    const TSharedCurveSettings sharedBack = store.LoadShared();
    EXPECT_DOUBLE_EQ(sharedBack.fTBXSaturation, 3.25);
    EXPECT_FALSE(sharedBack.bShowAttenuated);

    // Another type than the one stored counts as unreadable.
    settings.setValue(group + QStringLiteral("/lwCurve_1_1"), QStringLiteral("wide"));
    // Three bytes replace the eight that Store wrote, so the earlier 3.25 is gone and the default
    // 4.8 is expected.
    settings.setValue(group + QStringLiteral("/fTBXSaturation"), QByteArray("4.8"));
    EXPECT_EQ(store.LoadModule(1).Curve[0].LineWidth, 2);
    EXPECT_DOUBLE_EQ(store.LoadShared().fTBXSaturation, 4.8);
    // Any non-zero integer reads as true.
    settings.setValue(group + QStringLiteral("/mvModule_1"), 5);
    EXPECT_TRUE(store.LoadModule(1).Visible);
}

}  // namespace
