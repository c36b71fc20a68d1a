// Values, units and list entries that would be cut off by their control's fixed width are shown
// in a slightly smaller font; texts that fit keep the control's own font.
#include <gtest/gtest.h>

#include "core/controls_param_edit.h"
#include "core/fitted_font.h"
#include "gui_test_support.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>

#include <cmath>
#include <memory>

namespace {

QFont TestFont() {
    QFont font;
    font.setPointSizeF(10);
    return font;
}

double Advance(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

struct FitCase {
    const char* text;
    double roomFactor;  // the room given, as a share of the text's width in the full font
    bool keepsFont;
    bool fits;          // in the font handed back
};

class FittedFonts : public ::testing::TestWithParam<FitCase> {
protected:
    void SetUp() override { guitest::EnsureApplication(); }
};

TEST_P(FittedFonts, ShrinkOnlyWhatWouldBeCutAndNeverBelowTheSmallestSize) {
    const FitCase& c = GetParam();
    const QFont base = TestFont();
    const QString text = QString::fromUtf8(c.text);
    const int room = int(std::ceil(Advance(base, text) * c.roomFactor));
    const QFont fitted = FittedFont(base, text, room);
    EXPECT_EQ(fitted == base, c.keepsFont) << c.text << " " << fitted.pointSizeF();
    EXPECT_EQ(Advance(fitted, text) <= room, c.fits) << c.text << " " << fitted.pointSizeF();
    EXPECT_GE(fitted.pointSizeF(), base.pointSizeF() * kSmallestFittedFont);
    EXPECT_LE(fitted.pointSizeF(), base.pointSizeF());
    EXPECT_EQ(fitted.family(), base.family());
}

INSTANTIATE_TEST_SUITE_P(Texts, FittedFonts,
                         ::testing::Values(FitCase{"20.000", 2.0, true, true},       // room to spare
                                           FitCase{"20.000", 1.0, true, true},       // just fits
                                           FitCase{"20.000", 0.9, false, true},      // a little smaller
                                           FitCase{"internal 80 MHz", 0.85, false, true},
                                           FitCase{"20.000", 0.3, false, false},     // no size fits
                                           FitCase{"", 0.0, true, true}));

TEST(FittedFontSizes, APixelSizedFontShrinksInPixels) {
    guitest::EnsureApplication();
    QFont base;
    base.setPixelSize(20);
    const QString text = QStringLiteral("20.000 V/µs");
    const QFont fitted = FittedFont(base, text, int(Advance(base, text) * 0.9));
    EXPECT_LT(fitted.pixelSize(), 20);
    EXPECT_GE(fitted.pixelSize(), 15);
}

class FittedControls : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        owner = std::make_unique<QWidget>();
        owner->setFont(TestFont());
        owner->resize(700, 100);
        owner->show();  // the controls lay out their parts as shown ones do
    }
    static double Size(const QWidget* w) { return w->font().pointSizeF(); }
    std::unique_ptr<QWidget> owner;
};

TEST_F(FittedControls, AParamEditShowsALongValueSmallerAndAShortOneInItsOwnFont) {
    auto* edit = new TParamEdit(owner.get());
    edit->SetDigits(3);
    edit->SetMinValue(0);
    edit->SetMaxValue(100000);
    edit->SetUseMin(true);
    edit->SetUseMax(true);
    edit->SetUnitWidth(25);
    edit->SetParamUnit(QStringLiteral("V/µs"));
    edit->setGeometry(0, 0, 110, 20);
    edit->show();
    edit->SetValue(1);
    EXPECT_EQ(Size(edit->Editor()), Size(edit));

    edit->SetValue(20000);  // "20000.000" cannot fit in the edit's own font
    EXPECT_LT(Size(edit->Editor()), Size(edit));

    edit->SetValue(2);
    EXPECT_EQ(Size(edit->Editor()), Size(edit));
    // The height follows the edit's own font, whatever size the value is shown in.
    const int height = edit->height();
    edit->SetValue(20000);
    EXPECT_EQ(edit->height(), height);
}

TEST_F(FittedControls, AParamEditUnitTooWideForItsPlaceIsShownSmaller) {
    auto* edit = new TParamEdit(owner.get());
    edit->setGeometry(0, 0, 85, 20);
    edit->show();
    edit->SetUnitWidth(18);
    edit->SetParamUnit(QStringLiteral("V"));
    EXPECT_EQ(Size(edit->UnitLabel()), Size(edit));
    edit->SetParamUnit(QStringLiteral("V/µs"));
    EXPECT_LT(Size(edit->UnitLabel()), Size(edit));
}

TEST_F(FittedControls, AComboBoxShowsALongEntrySmallerAndItsListInTheParentsFont) {
    auto* box = new QComboBox(owner.get());
    box->addItems({QStringLiteral("ext."), QStringLiteral("internal 80 MHz with a long name")});
    box->setGeometry(0, 0, 94, 22);
    box->show();
    KeepComboTextFitted(box);
    box->setCurrentIndex(0);
    EXPECT_EQ(Size(box), Size(owner.get()));

    box->setCurrentIndex(1);
    EXPECT_LT(Size(box), Size(owner.get()));
    EXPECT_EQ(Size(box->view()), Size(owner.get()));

    box->setCurrentIndex(0);
    EXPECT_EQ(Size(box), Size(owner.get()));

    box->setCurrentIndex(1);
    box->resize(600, 22);  // room enough: the parent's font again
    EXPECT_EQ(Size(box), Size(owner.get()));
}

TEST_F(FittedControls, ACheckBoxCaptionTooWideForItsPlaceIsShownSmaller) {
    auto* box = new QCheckBox(QStringLiteral("Ext."), owner.get());
    box->setGeometry(0, 0, 200, 20);
    box->show();
    KeepCheckBoxTextFitted(box);
    EXPECT_EQ(Size(box), Size(owner.get()));

    box->resize(40, 20);  // the same caption in less room than it needs
    EXPECT_LT(Size(box), Size(owner.get()));
    box->resize(200, 20);
    EXPECT_EQ(Size(box), Size(owner.get()));
}

}  // namespace
