// The lamps (one colour, two colours, blinking by duty cycle), the colour panel's painting and
// caption colour, and the progress window's Stop.
#include <gtest/gtest.h>

#include "core/color_panel.h"
#include "core/controls_led.h"
#include "gui_test_support.h"
#include "core/progress_panel.h"
#include "core/style_manager.h"

#include <QImage>

#include <string>
#include <vector>

namespace {

// Drives lamps, a colour panel and a progress window directly and reads back their state, with no
// event loop running: a blink phase ends when the test calls Blink(), and painting is rendered
// into an image. Qt needs the application object before the first widget, so both fixtures ensure
// it in SetUp and the progress test, which has no fixture, does so itself. Colour numbers hold red
// in the lowest byte, so 0x00FF0000 is blue. The current style is the one state set beyond a
// single widget, and the test that changes it puts it back at its end.
class Lamps : public ::testing::Test {
protected:
    void SetUp() override { guitest::EnsureApplication(); }
};

TEST_F(Lamps, EachColourLightsAndDarkens) {
    const struct {
        TLEDColors color;
        int lit, dark;
    } cases[] = {{ledRed, 0x002840FF, 0x00000068},
                 {ledOrange, 0x0000B0FF, 0x00004080},
                 {ledYellow, 0x0000E0E0, 0x00005050},
                 {ledGreen, 0x0000FF00, 0x00004000},
                 {ledBlue, 0x00FF0000, 0x00800000}};
    TLED lamp;
    EXPECT_EQ(lamp.LED_State(), ledOff);
    EXPECT_EQ(lamp.LED_Color(), ledRed);
    EXPECT_EQ(lamp.LightColor(), 0x00000068);
    EXPECT_EQ(lamp.size(), QSize(22, 22));
    // The lamp starts off, and the two toggles in each pass leave it off again, so the next colour
    // is also read dark first. The dark value must therefore change with SetLED_Color alone,
    // without a change of state.
    for (const auto& c : cases) {
        lamp.SetLED_Color(c.color);
        EXPECT_EQ(lamp.LightColor(), c.dark);
        lamp.ToggleLEDState();
        EXPECT_EQ(lamp.LightColor(), c.lit);
        lamp.ToggleLEDState();
    }
}

TEST_F(Lamps, ATwoColourLampShowsOneColourTheOtherOrBoth) {
    TBiColorLED lamp;
    EXPECT_EQ(lamp.LED_Color2(), ledGreen);
    EXPECT_EQ(lamp.ShowMode(), csmColor1);
    EXPECT_EQ(lamp.LightColor(), TBiColorLED::kDark);
    lamp.SetLED_Color(ledRed);
    lamp.SetLED_Color2(ledGreen);
    lamp.SetLED_State(ledOn);
    // Both colours together are the bitwise OR of the two lit values: 0x002840FF | 0x0000FF00
    // gives 0x0028FFFF. The lamp stays on throughout, so a change of mode alone must change the
    // light.
    const struct {
        TBiColShowMode mode;
        int shown;
    } cases[] = {{csmColor1, 0x002840FF}, {csmColor2, 0x0000FF00}, {csmColorBoth, 0x002840FF | 0x0000FF00}};
    for (const auto& c : cases) {
        lamp.SetShowMode(c.mode);
        EXPECT_EQ(lamp.LightColor(), c.shown) << c.mode;
    }
    lamp.ToggleLEDState();  // through the lamp's own way of showing
    EXPECT_EQ(lamp.LightColor(), TBiColorLED::kDark);
}

// Records the order of the lamp's on and off callbacks. The handlers capture this, so a record
// must neither move nor go away while its lamp can still call them.
struct BlinkRecord {
    std::vector<std::string> events;
    void Bind(TBlinkLED& lamp) {
        lamp.OnLEDTurnsOn = [this](QObject*) { events.push_back("on"); };
        lamp.OnLEDTurnsOff = [this](QObject*) { events.push_back("off"); };
    }
};

// The blink time is the lit phase and the duty cycle its share of the whole period. With 250 ms
// and 1/12 the period is 250 * 12 = 3000 ms, which leaves 3000 - 250 = 2750 ms dark. The timer's
// interval is that of the phase now showing, so it changes with each Blink().
TEST_F(Lamps, ABlinkingLampIsLitForTheBlinkTimeAndDarkForTheRestOfItsPeriod) {
    TBlinkLED lamp;
    EXPECT_EQ(lamp.LED_BlinkTime(), 1000);
    EXPECT_FLOAT_EQ(lamp.LED_DutyCycle(), 0.5f);
    EXPECT_EQ(lamp.LED_Style(), lbsBlinkingOff);
    EXPECT_EQ(lamp.LED_Color2, ledYellow);
    EXPECT_FALSE(lamp.TimerActive());
    BlinkRecord r;
    r.Bind(lamp);
    lamp.SetLED_BlinkTime(250);
    lamp.SetLED_DutyCycle(1.0f / 12);
    lamp.SetLED_Style(lbsBlinksOnOff);
    EXPECT_FALSE(lamp.TimerActive());  // off: nothing blinks
    lamp.SetLED_State(ledOn);          // lights at once
    EXPECT_EQ(lamp.LightColor(), TLED::LitColor(ledRed));
    EXPECT_TRUE(lamp.TimerActive());
    EXPECT_EQ(lamp.TimerInterval(), 250);
    lamp.Blink();
    EXPECT_EQ(lamp.LightColor(), TLED::DarkColor(ledRed));
    EXPECT_EQ(lamp.TimerInterval(), 2750);
    lamp.Blink();
    EXPECT_EQ(lamp.TimerInterval(), 250);
    EXPECT_EQ(r.events, (std::vector<std::string>{"on", "off", "on"}));
    // The lamp is lit at this point, yet switching it off adds no fourth event: the callbacks
    // report blinking, not the end of it through the state.
    lamp.SetLED_State(ledOff);
    EXPECT_FALSE(lamp.TimerActive());
    EXPECT_EQ(lamp.LightColor(), TLED::DarkColor(ledRed));
    EXPECT_EQ(r.events.size(), 3u);
}

// In this style the second phase shows LED_Color2 instead of the dark colour. At the default 1000
// ms and 0.5 it lasts 1000 / 0.5 - 1000 = 1000 ms, as long as the first.
TEST_F(Lamps, ALampBlinkingInColoursAlternatesThem) {
    TBlinkLED lamp;
    lamp.SetLED_Color(ledGreen);
    lamp.LED_Color2 = ledBlue;
    lamp.SetLED_Style(lbsBlinksColors);
    lamp.SetLED_State(ledOn);
    EXPECT_EQ(lamp.LightColor(), TLED::LitColor(ledGreen));
    lamp.Blink();
    EXPECT_EQ(lamp.LightColor(), TLED::LitColor(ledBlue));
    EXPECT_EQ(lamp.TimerInterval(), 1000);  // duty cycle 0.5
    lamp.Blink();
    EXPECT_EQ(lamp.LightColor(), TLED::LitColor(ledGreen));
    lamp.SetLED_Style(lbsBlinkingOff);  // steady
    EXPECT_FALSE(lamp.TimerActive());
    EXPECT_EQ(lamp.LightColor(), TLED::LitColor(ledGreen));
}

TEST_F(Lamps, DutyCyclesOutsideZeroToOneBecomeOneHalf) {
    TBlinkLED lamp;
    for (const float duty : {1.5f, -0.1f}) {
        // A valid value other than 0.5 goes in first, so the 0.5 read afterwards must come from
        // the rejected value and not from the default.
        lamp.SetLED_DutyCycle(0.25f);
        lamp.SetLED_DutyCycle(duty);
        EXPECT_FLOAT_EQ(lamp.LED_DutyCycle(), 0.5f) << duty;
    }
    // The upper bound itself is valid and is kept.
    lamp.SetLED_DutyCycle(1.0f);
    EXPECT_FLOAT_EQ(lamp.LED_DutyCycle(), 1.0f);
}

// A dark phase without end: the lamp goes dark and its timer stays stopped.
TEST_F(Lamps, ADutyCycleOfZeroLeavesTheLampDarkAfterItsLitPhase) {
    TBlinkLED lamp;
    BlinkRecord r;
    r.Bind(lamp);
    // The period would be 1000 / 0, so no interval can be given for the dark phase. Turning on
    // still gives one lit phase; the first Blink() ends it and nothing is scheduled after it.
    lamp.SetLED_DutyCycle(0);
    lamp.SetLED_Style(lbsBlinksOnOff);
    lamp.SetLED_State(ledOn);
    lamp.Blink();
    EXPECT_EQ(lamp.LightColor(), TLED::DarkColor(ledRed));
    EXPECT_FALSE(lamp.TimerActive());
    EXPECT_EQ(r.events, (std::vector<std::string>{"on", "off"}));
}

class ColourPanel : public ::testing::Test {
protected:
    void SetUp() override { guitest::EnsureApplication(); }
    // Renders the panel without showing it. The black fill makes places the panel leaves unpainted
    // stand out, since the tests expect red, blue or white there.
    static QImage Painted(TColorPanel& panel) {
        QImage image(panel.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        panel.render(&image);
        return image;
    }
};

TEST_F(ColourPanel, TheBorderCarriesTheHighlightOrThePanelsOwnColour) {
    TColorPanel panel;
    panel.resize(40, 20);
    EXPECT_EQ(panel.BorderColor(), clNone);
    EXPECT_EQ(panel.Color(), clBtnFace);
    panel.SetColor(0x00FF0000);  // blue
    panel.SetBorderWidth(2);
    panel.SetBorderColor(clAboveMax);
    QImage image = Painted(panel);
    // With a border of 2 on a 40 x 20 panel, (1, 1) is the inner edge of the corner, column 39 the
    // last of the right border, and (20, 10) well inside the face.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(39, 10), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(20, 10), QColor(Qt::blue));
    // Without a border colour the border's width remains but takes the face colour, hence blue at
    // the same pixel.
    panel.SetBorderColor(clNone);
    image = Painted(panel);
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::blue));
    // Symbolic colours are looked up in the panel's palette, unlike the fixed blue above: clWindow
    // gives Base and clBtnFace gives Button.
    panel.SetColor(clWindow);
    EXPECT_EQ(panel.FaceColor(), panel.palette().color(QPalette::Base));
    panel.SetColor(clBtnFace);
    EXPECT_EQ(panel.FaceColor(), panel.palette().color(QPalette::Button));
}

TEST_F(ColourPanel, TheCaptionSitsWhereItsAlignmentSays) {
    TColorPanel panel;
    panel.resize(120, 20);
    panel.SetColor(0x00FFFFFF);
    panel.SetBorderWidth(0);
    panel.SetCaption(QStringLiteral("III"));
    // Finds the first and last columns with a pixel that is not pure white, so smoothed glyph
    // edges count as ink. White face and zero border width keep everything but the caption out of
    // the count. An empty picture gives (-1, -1), which the bounds for right and centre reject.
    const auto inkColumns = [&](Qt::Alignment alignment) {
        panel.SetAlignment(alignment);
        const QImage image = Painted(panel);
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y) != QColor(Qt::white)) {
                    if (first < 0) first = x;
                    last = x;
                }
        return std::pair<int, int>(first, last);
    };
    const auto left = inkColumns(Qt::AlignLeft);
    const auto right = inkColumns(Qt::AlignRight);
    const auto centre = inkColumns(Qt::AlignHCenter);
    EXPECT_LT(left.first, 5);
    EXPECT_GT(right.second, 110);
    EXPECT_GT(centre.first, left.first + 30);
    EXPECT_LT(centre.second, right.second - 30);
}

TEST_F(ColourPanel, ACaptionWiderThanThePanelIsShownSmallerNotCutOff) {
    TColorPanel panel;
    panel.SetCaption(QStringLiteral("GatePeri.:20.00\u00B5s; DC:50.00%"));
    // Measured in the panel's own font, so the widths below follow whatever font the machine has:
    // a text of 200 pixels gets 180 first, then 210.
    const int width = QFontMetrics(panel.font()).horizontalAdvance(panel.Caption());
    panel.resize(width * 9 / 10, 20);  // a tenth too narrow for the panel's font
    EXPECT_LT(panel.CaptionFont().pointSizeF(), panel.font().pointSizeF());
    EXPECT_GE(panel.CaptionRect().left(), panel.contentsRect().left()) << "the caption is cut off";
    EXPECT_LE(panel.CaptionRect().right(), panel.contentsRect().right()) << "the caption is cut off";
    panel.resize(width + 10, 20);
    EXPECT_EQ(panel.CaptionFont(), panel.font());
}

// Stop closes the window at once and tells the running operation, which sees StopPressed
// until it starts the next run; the display no longer follows its updates.
TEST(ProgressWindow, StopHidesTheWindowAndTellsTheOperation) {
    guitest::EnsureApplication();
    TProgressPanel panel;
    // The range is beyond 32 bits, so positions are kept divided by Scale(): 5000000000 becomes
    // 5000000 steps, and the update to 2500000000 below reads as 2500000.
    panel.InitProgress(QStringLiteral("Downloading"), 0, 5000000000LL, true);
    EXPECT_EQ(panel.Scale(), 1000);
    // Asks isHidden() because the window is not shown yet; isVisible() is false for any child of a
    // hidden window.
    EXPECT_FALSE(panel.StopButton->isHidden());
    int drawn = 0;
    panel.SetTimerHandler([&](TProgressPanel&) { ++drawn; });
    panel.StartProgress();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.Opened());
    EXPECT_TRUE(panel.Timer->isActive());
    panel.UpdateProgress(2500000000LL);
    EXPECT_EQ(panel.FPos(), 2500000u);
    EXPECT_EQ(drawn, 1);

    // click() runs the button's handler before it returns, so the effects can be checked at once.
    // The button stays disabled until the operation answers with StopProgress().
    panel.StopButton->click();
    EXPECT_TRUE(panel.StopPressed);
    EXPECT_FALSE(panel.Opened());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.Timer->isActive());
    EXPECT_FALSE(panel.StopButton->isEnabled());
    // The operation may still report progress before it notices the stop; the handler must not run
    // again, so the count stays at 1.
    panel.UpdateProgress(3000000000LL);
    EXPECT_EQ(drawn, 1);

    panel.StopProgress();
    EXPECT_TRUE(panel.StopButton->isEnabled());
    EXPECT_TRUE(panel.StopPressed);  // until the next start
    panel.InitProgress(QStringLiteral("Reading"), 0, 100, false);
    EXPECT_TRUE(panel.StopButton->isHidden());
    panel.StartProgress();
    EXPECT_FALSE(panel.StopPressed);
    panel.StopProgress();
    panel.hide();
}

// A caption reads on what it stands on in every style: the style's text colour is meant for
// the style's own backgrounds, not for a fixed colour or a thick highlight border.
TEST_F(ColourPanel, EveryCaptionReadsOnItsBackgroundInEveryStyle) {
    // Styles must be loaded before the loop below asks for their names. A negative result ends the
    // test here.
    for (const char* file : {"/VMDark.vsf", "/VMStyle.vsf"})
        ASSERT_GE(StyleManager::LoadFromFile(QStringLiteral(STYLES_DIR) + QLatin1String(file)), 0) << file;
    const struct {
        const char* what;
        int color, border, borderWidth;
        QSize size;
        bool onBorder;  // the caption stands mostly on the border
    } cases[] = {
        {"pale green panel", 0x00CCFFCC, clNone, 1, {80, 20}, false},
        {"dark blue panel", 0x00800000, clNone, 1, {80, 20}, false},
        {"changed type panel", clBtnFace, clChanged, 1, {80, 20}, false},
        {"chosen calibration cell", clBtnFace, 0x00FF0000, 4, {20, 16}, true},
        {"out-of-range panel", clWindow, clAboveMax, 6, {24, 20}, true},
    };
    for (const QString& style : StyleManager::StyleNames()) {
        ASSERT_TRUE(StyleManager::TrySetStyle(style));
        for (const auto& c : cases) {
            TColorPanel panel;
            panel.resize(c.size);
            panel.SetColor(c.color);
            panel.SetBorderColor(c.border);
            panel.SetBorderWidth(c.borderWidth);
            panel.SetCaption(QStringLiteral("F4"));
            // The contrast is measured against what lies under most of the caption. A 20 x 16 cell
            // with a border of 4 keeps a face of only 12 x 8, so there the edge colour counts.
            const QColor under = c.onBorder ? panel.EdgeColor() : panel.FaceColor();
            EXPECT_GE(ContrastRatio(panel.CaptionColor(), under), 4.5) << style.toStdString() << ": " << c.what;
        }
    }
    // The style is set through static calls and outlasts this test, so later tests would otherwise
    // run in the last one tried.
    StyleManager::TrySetStyle(QStringLiteral("Windows"));
    StyleManager::Reset();
}

// The better contrast decides. Pure blue has a luminance of about 0.07, so white on it reaches
// about 8.6 and black only about 2.4. The scale runs from 1 for equal colours to (1 + 0.05) / (0 +
// 0.05) = 21 for black and white.
TEST_F(ColourPanel, TextOnAFixedColourIsBlackOrWhite) {
    EXPECT_EQ(TextColorOn(QColor(0xCC, 0xFF, 0xCC)), QColor(Qt::black));
    EXPECT_EQ(TextColorOn(QColor(Qt::white)), QColor(Qt::black));
    EXPECT_EQ(TextColorOn(QColor(Qt::blue)), QColor(Qt::white));
    EXPECT_EQ(TextColorOn(QColor(0x2b, 0x2d, 0x30)), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(ContrastRatio(QColor(Qt::black), QColor(Qt::white)), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(QColor(Qt::red), QColor(Qt::red)), 1.0);
}

}  // namespace
