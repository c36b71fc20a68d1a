// The numeric edits: values, limits and range states, what typing may enter (with the user's
// decimal separator), read-only, and the composite edit's keys, arrows and clipboard actions.
#include <gtest/gtest.h>

#include "core/controls_param_edit.h"
#include "controls_test_support.h"
#include "gui_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QMouseEvent>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using controlstest::Press;
using controlstest::Type;

namespace {

// Serves both as an input and as the expected stored value where an edit holds no value; it never
// compares equal to itself, so the tests check such results with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The default QLocale is shared by the whole process and decides which decimal separator typing
// accepts. The fixture therefore sets US English before a test and again after it, so that a test
// that switches to German does not hand its comma on to the next one.
class NumericEdits : public ::testing::Test {
protected:
    // The application object has to exist before a test builds its first widget, since Qt does not
    // allow a QWidget without one.
    void SetUp() override {
        guitest::EnsureApplication();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

// Every event of one edit, in order.
struct Recorder {
    // Both callbacks append to this one list, so comparing it checks the order of value and apply
    // events as well as their number. Values pass through std::to_string and carry six decimals,
    // while an apply entry carries the editor's text as shown at that moment.
    std::vector<std::string> events;
    // The callbacks keep the addresses of this recorder and of the edit, so neither may move after
    // binding, and no event may fire once the recorder is gone.
    void Bind(TParamEdit& edit) {
        edit.OnApply = [this, &edit] { events.push_back("apply " + edit.Editor()->text().toStdString()); };
        edit.SetOnValue([this](QObject*, double v) { events.push_back("value " + std::to_string(v)); });
    }
};

TEST_F(NumericEdits, DefaultsOfTheThreeEdits) {
    TFloatEdit number;
    EXPECT_EQ(number.text(), "0.000");
    EXPECT_FALSE(number.UseMin());
    EXPECT_FALSE(number.UseMax());
    EXPECT_EQ(number.RangeState(), 0);
    // Alignment is a set of flags; testing the one bit leaves the vertical part open.
    EXPECT_TRUE(number.alignment() & Qt::AlignRight);
    TIntEdit whole;
    EXPECT_EQ(whole.Digits(), 0);
    EXPECT_EQ(whole.text(), "0");
    TParamEdit edit;
    EXPECT_EQ(edit.width(), 150);
    EXPECT_EQ(edit.Digits(), 3);
    EXPECT_EQ(edit.Increment(), 1);
    EXPECT_EQ(edit.MinValue(), 0);
    EXPECT_EQ(edit.MaxValue(), 1);
    // Unlike the plain float edit, the composite one starts with both limits on, 0 to 1. Tests
    // that need larger values must raise the maximum before they set them.
    EXPECT_TRUE(edit.UseMin() && edit.UseMax());
    EXPECT_EQ(edit.RangeState(), 0);
    EXPECT_EQ(edit.BorderColor(), clNone);
    // QFont::pointSize gives -1 for a font sized in pixels; the absolute value then makes the
    // expected width 2 instead of -2.
    EXPECT_EQ(edit.UnitWidth(), 2 * std::abs(edit.font().pointSize()));
}

// SetValue and SetUnclippedValue are compared here: the first clips, rounds and stays silent, the
// second keeps the number and fires OnValue.
TEST_F(NumericEdits, SettingAValueClipsRoundsToTheShownDigitsAndFiresNoValueEvent) {
    TFloatEdit edit;
    int values = 0;
    edit.OnValue = [&](QObject*, double) { ++values; };
    edit.SetMinValue(0);
    edit.SetMaxValue(100);
    // With limits 0 to 100 and three digits, 12.3456 is stored as 12.346, so the number itself is
    // rounded and not just its text. 150 and -3 end at the limits, and NaN stays as it is and
    // shows a dash.
    struct Case {
        double set;
        double stored;
        const char* text;
    } cases[] = {{12.3456, 12.346, "12.346"}, {150, 100, "100.000"}, {-3, 0, "0.000"}, {kNaN, kNaN, "-"}};
    for (const Case& c : cases) {
        edit.SetValue(c.set);
        EXPECT_EQ(edit.text(), c.text);
        if (std::isnan(c.stored)) EXPECT_TRUE(std::isnan(edit.Value()));
        else EXPECT_DOUBLE_EQ(edit.Value(), c.stored);
    }
    EXPECT_EQ(values, 0);
    edit.SetValue(2);
    // Changing the digits rewrites the text at once, without a new SetValue: 2 goes from 2.000 to
    // 2.0.
    edit.SetDigits(1);
    EXPECT_EQ(edit.text(), "2.0");

    // The unclipped value is kept as it is and reported.
    values = 0;
    edit.SetUnclippedValue(250);
    EXPECT_EQ(values, 1);
    EXPECT_EQ(edit.UnclippedValue(), 250);
    // Clipping happens for the reader of Value alone: the edit holds 250, Value gives the limit
    // 100, and the range state 1 tells that the held number lies above the maximum.
    EXPECT_EQ(edit.Value(), 100);
    EXPECT_EQ(edit.RangeState(), 1);
}

// Setting the text from code takes the same path as a user's change: the text is parsed, the range
// state updated and the clipped value reported. Six texts give six value reports but just three
// state changes.
TEST_F(NumericEdits, TypedValuesSetTheRangeStateAndReportTheClippedValue) {
    TFloatEdit edit;
    edit.SetMinValue(0);
    edit.SetMaxValue(100);
    std::vector<int> states;
    std::vector<double> reported;
    QObject* sender = nullptr;
    // The handler reads the state back from the edit, so the edit must have stored the new state
    // before it calls OnStateChange.
    edit.OnStateChange = [&](QObject*) { states.push_back(edit.RangeState()); };
    edit.OnValue = [&](QObject* s, double v) {
        sender = s;
        reported.push_back(v);
    };
    edit.setText(QStringLiteral("150"));
    edit.setText(QStringLiteral("120"));  // still above: no new state
    edit.setText(QStringLiteral("-5"));
    edit.setText(QStringLiteral("-"));    // no value: the state stays
    edit.setText(QStringLiteral("abc"));  // no number: the last value stays
    edit.setText(QStringLiteral("50"));
    // 150 gives 1, 120 adds nothing, -5 gives -1, the dash and abc leave that alone, and 50 gives
    // 0.
    EXPECT_EQ(states, (std::vector<int>{1, -1, 0}));
    // The checks below index into the vector, so a wrong count has to end the test here.
    ASSERT_EQ(reported.size(), 6u);
    EXPECT_EQ(reported[0], 100);
    EXPECT_EQ(reported[2], 0);
    EXPECT_TRUE(std::isnan(reported[3]));
    // abc keeps the last value, and the dash before it had made that NaN; hence NaN again and not
    // the 0 reported for -5.
    EXPECT_TRUE(std::isnan(reported[4]));
    EXPECT_EQ(reported[5], 50);
    EXPECT_EQ(sender, &edit);
}

TEST_F(NumericEdits, LimitsComeAndGoWithUseMinAndUseMax) {
    TFloatEdit edit;
    // No limit is set yet, so -7 is held in full. It stays held while the limits change around it,
    // and the checks that follow see it move in and out of range.
    edit.SetValue(-7);
    edit.SetUseMin(true);  // a missing limit becomes 0
    EXPECT_EQ(edit.MinValue(), 0);
    EXPECT_EQ(edit.RangeState(), -1);
    EXPECT_EQ(edit.Value(), 0);
    // Lowering the minimum brings the held -7 back into range, so the state returns to 0 with no
    // new value set.
    edit.SetMinValue(-10);
    edit.SetUseMin(true);  // an existing one stays
    EXPECT_EQ(edit.MinValue(), -10);
    EXPECT_EQ(edit.RangeState(), 0);
    // Switching a limit off discards its number: the minimum reads as NaN, not as the earlier -10.
    edit.SetUseMin(false);
    EXPECT_TRUE(std::isnan(edit.MinValue()));
    edit.SetUseMax(true);
    EXPECT_EQ(edit.MaxValue(), 0);
}

TEST_F(NumericEdits, TheIntegerEditRoundsHalvesToEvenAndStaysIn32Bits) {
    TIntEdit edit;
    // The integer edit ignores a request for decimals.
    edit.SetDigits(3);
    EXPECT_EQ(edit.Digits(), 0);
    // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Numbers beyond 32 bits stop
    // at plus or minus 2147483647, a symmetric range whose lower end is one above the smallest
    // int.
    const struct {
        double value, expected;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {1e12, 2147483647}, {-1e12, -2147483647}};
    for (const auto& c : cases) {
        edit.SetUnclippedValue(c.value);
        EXPECT_EQ(edit.Value(), c.expected) << c.value;
    }
}

// What typing may put into the field, with "." and with "," as the user's separator.
TEST_F(NumericEdits, TypingKeepsDigitsSignsInFrontAndOneDecimalSeparator) {
    // Example: in 1.25 with the caret before the 5, a typed point removes the old one and lands at
    // the caret, giving 12.5. In the German 12,5 with the caret at the end, the comma moves there
    // and gives 125, with the value 125.
    const struct {
        QLocale::Language language;
        bool integer;
        QString start;
        int caret;
        QString typed, text;
        double value;
        int selected = 0;  // characters selected from the caret on
    } cases[] = {
        {QLocale::English, false, "", 0, "1a2b", "12", 12},
        {QLocale::English, false, "", 0, "-5-", "-5", -5},
        {QLocale::English, false, "12", 2, "+", "12", 12},
        {QLocale::English, false, "1.25", 3, ".", "12.5", 12.5},  // the separator moves
        {QLocale::English, false, "", 0, ".5", "5", 5},            // not in front
        {QLocale::English, true, "12", 1, ".", "12", 12},          // whole numbers only
        {QLocale::German, false, "", 0, "1,5", "1,5", 1.5},
        {QLocale::German, false, "1,25", 1, ",", "1,25", 1.25},
        {QLocale::German, false, "12,5", 4, ",", "125,", 125},
        {QLocale::German, true, "7", 1, ",", "7", 7},
        // Typing over a selection: the sign and the separator look at its start.
        {QLocale::English, false, "0.000", 0, "-6", "-6", -6, 5},
        {QLocale::English, false, "12.5", 2, "-", "12.5", 12.5, 2},
        {QLocale::English, false, "1.25", 2, ".", "1.", 1, 2},
        {QLocale::English, false, "0.000", 0, ".5", "5", 5, 5},
    };
    for (const auto& c : cases) {
        // The locale is switched before the edits are built, so that both their construction and
        // the typing see the same separator.
        QLocale::setDefault(QLocale(c.language));
        TFloatEdit floatEdit;
        TIntEdit intEdit;
        // The two edit types are siblings, so the conditional needs one side cast to the base; the
        // other then converts to it and the reference binds to the real object without a copy.
        TNumEdit& edit = c.integer ? static_cast<TNumEdit&>(intEdit) : floatEdit;
        edit.setText(c.start);
        edit.setCursorPosition(c.caret);
        // QLineEdit::setSelection leaves the cursor at the end of the selection. With 0.000 fully
        // selected the cursor stands at 5, yet a minus must count as typed in front, so the edit
        // has to go by the selection's start.
        if (c.selected > 0) edit.setSelection(c.caret, c.selected);
        Type(&edit, c.typed);
        EXPECT_EQ(edit.text(), c.text) << c.start.toStdString() << " + " << c.typed.toStdString();
        EXPECT_DOUBLE_EQ(edit.Value(), c.value) << c.start.toStdString() << " + " << c.typed.toStdString();
    }
}

TEST_F(NumericEdits, ShownValuesAlwaysUseAPoint) {
    QLocale::setDefault(QLocale(QLocale::German));
    TFloatEdit edit;
    edit.SetValue(12.5);
    EXPECT_EQ(edit.text(), "12.500");
    // German uses the point to group thousands, so reading the shown 12.500 by that locale would
    // give 12500; the value has to stay 12.5.
    EXPECT_EQ(edit.Value(), 12.5);
}

// The overlay repeats the edit's text, colour and alignment, and follows values set by code while
// keys are refused.
TEST_F(NumericEdits, AReadOnlyEditShowsItsOverlayAndTakesNoInput) {
    TFloatEdit edit;
    edit.resize(80, 20);
    edit.SetValue(3);
    edit.SetReadOnly(true);
    ASSERT_TRUE(edit.ReadOnlyPanel());
    // The edit is never shown, so isVisible would be false for its children in both states;
    // isHidden tells whether the overlay itself was hidden.
    EXPECT_FALSE(edit.ReadOnlyPanel()->isHidden());
    EXPECT_EQ(edit.ReadOnlyPanel()->geometry(), edit.rect());
    EXPECT_EQ(edit.ReadOnlyPanel()->Caption(), "3.000");
    EXPECT_EQ(edit.ReadOnlyPanel()->Color(), clBtnFace);
    EXPECT_TRUE(edit.ReadOnlyPanel()->Alignment() & Qt::AlignRight);
    edit.setCursorPosition(0);
    Type(&edit, QStringLiteral("9"));
    EXPECT_EQ(edit.text(), "3.000");
    // Read-only stops the user, not the program: SetValue still goes through and must reach the
    // overlay's caption.
    edit.SetValue(4);
    EXPECT_EQ(edit.ReadOnlyPanel()->Caption(), "4.000");
    edit.SetReadOnly(false);
    EXPECT_TRUE(edit.ReadOnlyPanel()->isHidden());
}

TEST_F(NumericEdits, EnterClipsRewritesAndApplies) {
    TParamEdit edit;
    edit.SetMaxValue(100);
    bool finishing = false;
    int applied = 0;
    // FinishingEdit is sampled inside the handler because it is true while OnApply runs and false
    // again once the key press has returned.
    edit.OnApply = [&] {
        ++applied;
        finishing = edit.FinishingEdit();
    };
    edit.Editor()->setText(QStringLiteral("150"));
    EXPECT_EQ(edit.BorderColor(), clAboveMax);
    // Before Enter the text still reads 150 and the border warns, but Value already gives the
    // limit. Enter then writes that limit into the text, which also clears the border colour.
    EXPECT_EQ(edit.Value(), 100);
    EXPECT_EQ(applied, 0);
    Press(edit.Editor(), Qt::Key_Return);
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(finishing);
    EXPECT_FALSE(edit.FinishingEdit());
    EXPECT_EQ(edit.Editor()->text(), "100.000");
    EXPECT_EQ(edit.BorderColor(), clNone);
    edit.Editor()->setText(QStringLiteral("-2"));
    EXPECT_EQ(edit.BorderColor(), clBelowMin);
}

// A step ends at the limit instead of being refused: from 9.5, up would give 10.5 and stops at 10,
// and down then gives 9. Both steps report the value first and apply afterwards.
TEST_F(NumericEdits, ArrowKeysStepReportAndApplyEvenAtTheLimit) {
    TParamEdit edit;
    edit.SetMaxValue(10);
    edit.SetIncrement(0);  // becomes 1
    edit.SetValue(9.5);
    Recorder r;
    r.Bind(edit);
    Press(edit.Editor(), Qt::Key_Up);
    Press(edit.Editor(), Qt::Key_Down);
    EXPECT_EQ(r.events, (std::vector<std::string>{"value 10.000000", "apply 10.000", "value 9.000000",
                                                  "apply 9.000"}));
    r.events.clear();
    edit.SetReadOnly(true);
    Press(edit.Editor(), Qt::Key_Up);
    EXPECT_TRUE(r.events.empty());
}

// The clipboard actions reach the inner editor as key presses. Paste and cut change the text,
// which reports once, and then set the value and apply, which reports a second time.
TEST_F(NumericEdits, PasteAndCutApplyCopyDoesNot) {
    TParamEdit edit;
    edit.SetMaxValue(100);
    edit.SetValue(12);
    Recorder r;
    r.Bind(edit);
    edit.Editor()->selectAll();
    Press(edit.Editor(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "12.000");
    EXPECT_TRUE(r.events.empty());

    QApplication::clipboard()->setText(QStringLiteral("420"));
    // Selecting everything makes the paste replace the text; otherwise 420 would be inserted into
    // 12.000.
    edit.Editor()->selectAll();
    Press(edit.Editor(), Qt::Key_V, Qt::ControlModifier);
    // The text change reports the pasted value, the action the value as set again.
    EXPECT_EQ(r.events, (std::vector<std::string>{"value 100.000000", "value 100.000000", "apply 100.000"}));

    r.events.clear();
    edit.Editor()->selectAll();
    Press(edit.Editor(), Qt::Key_X, Qt::ControlModifier);
    // The emptied text holds no number, so the text change still reports the last value, 100. The
    // action then sets 0 and applies it.
    EXPECT_EQ(r.events, (std::vector<std::string>{"value 100.000000", "value 0.000000", "apply 0.000"}));
    EXPECT_EQ(QApplication::clipboard()->text(), "100.000");

    // A read-only value is neither pasted over nor cut.
    r.events.clear();
    edit.SetValue(5);
    // The clipboard still holds 100.000 from the cut, so a paste that got through would change the
    // 5 and be noticed.
    edit.SetReadOnly(true);
    edit.Editor()->selectAll();
    Press(edit.Editor(), Qt::Key_X, Qt::ControlModifier);
    Press(edit.Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.Value(), 5);
    EXPECT_TRUE(r.events.empty());
}

// The press and the release are sent as separate events so that the state between them can be
// checked: the value has stepped, but nothing has been reported yet.
TEST_F(NumericEdits, TheArrowButtonsStepOnPressAndApplyOnRelease) {
    TParamEdit edit;
    edit.SetMaxValue(10);
    edit.SetValue(4);
    edit.show();
    Recorder r;
    r.Bind(edit);
    QToolButton* up = edit.UpButton();
    // The position must lie inside the button, since a Qt button does not react to a press beside
    // it.
    const QPointF centre = QRectF(up->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, up->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(up, &press);
    EXPECT_EQ(edit.Value(), 5);
    EXPECT_TRUE(r.events.empty());
    QMouseEvent release(QEvent::MouseButtonRelease, centre, up->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(up, &release);
    EXPECT_EQ(r.events, (std::vector<std::string>{"value 5.000000", "apply 5.000"}));
}

TEST_F(NumericEdits, ReadOnlyAndDisabledHideTheArrows) {
    TParamEdit edit;
    edit.show();
    EXPECT_TRUE(edit.UpButton()->isVisible());
    // The arrows take four fifths of the height in whole pixels: a height of 24 gives 96 / 5 = 19.
    EXPECT_EQ(edit.Panel()->width(), edit.width() - edit.height() * 4 / 5);
    edit.SetReadOnly(true);
    EXPECT_FALSE(edit.UpButton()->isVisible());
    EXPECT_EQ(edit.Panel()->width(), edit.width());
    EXPECT_EQ(edit.Panel()->Color(), clBtnFace);
    EXPECT_EQ(edit.UnitLabel()->Color(), clBtnFace);
    // Read-only is taken back first, so that the last check shows disabling alone hiding the
    // arrows.
    edit.SetReadOnly(false);
    EXPECT_EQ(edit.Panel()->Color(), clWindow);
    edit.setEnabled(false);
    EXPECT_FALSE(edit.UpButton()->isVisible());
}

TEST_F(NumericEdits, TheHeightFollowsTheFontAndTheUnitSitsAtTheRight) {
    TParamEdit edit;
    const int own = edit.fontMetrics().height();
    const int system = QFontMetrics(QApplication::font()).height();
    edit.setGeometry(0, 0, 90, 60);  // the height is the edit's own
    // The requested 60 is ignored. With both font heights at 16 the edit is 16 + 4 + 1 + 4 = 25
    // high.
    EXPECT_EQ(edit.height(), own + std::min(own, system) / 4 + 1 + 4);
    edit.SetUnitWidth(14);
    edit.SetParamUnit(QStringLiteral("  mV "));
    // The unit is stored trimmed, and the label puts one space of its own in front of it.
    EXPECT_EQ(edit.ParamUnit(), "mV");
    EXPECT_EQ(edit.UnitLabel()->Caption(), " mV");
    EXPECT_EQ(edit.UnitLabel()->width(), 14);
    // QRect::right is the last column inside the rectangle, so one is added to get the edge where
    // the neighbour starts.
    EXPECT_EQ(edit.UnitLabel()->geometry().right() + 1, edit.Panel()->InnerRect().right() + 1);
    EXPECT_EQ(edit.Editor()->geometry().right() + 1, edit.UnitLabel()->x());
}

// The click goes to the label, not to the editor; the caret has to jump from 0 to 5, behind 0.500.
TEST_F(NumericEdits, ClickingTheUnitPutsTheCaretAtTheEnd) {
    TParamEdit edit;
    edit.SetValue(0.5);
    edit.Editor()->setCursorPosition(0);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(edit.UnitLabel(), &click);
    EXPECT_EQ(edit.Editor()->cursorPosition(), edit.Editor()->text().size());
}

}  // namespace
