// The frames' shared rules without a device: rounding and the step grid, the numeric edit, the
// Zero button, and the controller frame's voltage, temperature and tester texts with the
// internal library's functions stood in.
#include <gtest/gtest.h>

#include "frames/frm_hdx614.h"
#include "frames/frm_kgd614.h"
#include "gui_test_support.h"
#include "binding/orvex2_import_unit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSet>

#include <cstring>
#include <memory>
#include <QRadioButton>

#include <cmath>
#include <limits>

namespace W = Orvex2_ImportUnit;

namespace {

// Tests the frames and their helper functions with no device and no real library: the functions by
// values, the widgets by setting fields, sending key events and examining what they paint. Frames
// are built alone or initialised with a null central object, so they keep their design values
// until a test changes them. An edit goes from the numeric field through pedIntensityApply into
// CurParams, which is compared with OldParams. The controller tests at the end put stub functions
// into the binding's global slots, feed them through gControl and gWritten, and empty the slots
// afterwards. Widgets need a QApplication, so SetUp ensures one first.
class FramePattern : public ::testing::Test {
protected:
    void SetUp() override { guitest::EnsureApplication(); }
};

// One row of the table below; a step of 0 stands for no grid.
struct SnapCase {
    int value, minimum, maximum, step, expected;
};

TEST_F(FramePattern, ValuesSnapToTheStepGridCountedFromTheMinimum) {
    // The grid starts at the minimum, not at 0: 8 lies 1008 above -1000, which is 201.6 steps, so
    // it goes to step 202 and becomes 10. With step 7, 999 goes to 143 * 7 = 1001 and is then cut
    // to the maximum 1000. Step 0 must not divide: 13 stays 13.
    const SnapCase cases[] = {
        {7, -1000, 1000, 5, 5},    {8, -1000, 1000, 5, 10},  {-998, -1000, 1000, 5, -1000},
        {2000, -1000, 1000, 5, 1000}, {-5000, -1000, 1000, 5, -1000},
        {7, 0, 0, 0, 0},           // a failed range query: everything 0
        {999, 0, 1000, 7, 1001 > 1000 ? 1000 : 1001},  // the grid's next point lies beyond the maximum
        {13, 3, 100, 0, 13},
    };
    for (const SnapCase& c : cases)
        EXPECT_EQ(SnapToStep(c.value, c.minimum, c.maximum, c.step), c.expected)
            << c.value << " in " << c.minimum << ".." << c.maximum << " step " << c.step;
}

TEST_F(FramePattern, RoundingTakesHalvesToTheEvenNeighbour) {
    // A half goes to the even neighbour, so 2.5 falls to 2 while 3.5 rises to 4.
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    // This is the conversion from percent to the tenths that the frames store.
    EXPECT_EQ(RoundHalfEven(55.5 * 10), 555);
    // Converting NaN or a number outside int's range is undefined in C++, so both need a defined
    // result: 0 for NaN, the limit for too large a value.
    EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(RoundHalfEven(1e12), std::numeric_limits<int>::max());
}

TEST_F(FramePattern, ParamEditClipsMarksTheRangeAndAppliesOnEnter) {
    TParamEdit edit;
    EXPECT_EQ(edit.RangeState(), 0);
    EXPECT_EQ(edit.BorderColor(), clNone);
    // An increment of 0 would leave the arrow keys without effect; it becomes 1.
    edit.SetIncrement(0);
    EXPECT_EQ(edit.Increment(), 1);
    edit.SetMinValue(0);
    edit.SetMaxValue(100);
    int applied = 0;
    edit.OnApply = [&] { ++applied; };
    // Stands for typing: the text stays at 150 and is marked as above the maximum, while Value()
    // already answers the clipped 100. OnApply has to wait for Enter.
    edit.Editor()->setText(QStringLiteral("150"));
    EXPECT_EQ(edit.RangeState(), 1);
    EXPECT_EQ(edit.BorderColor(), clAboveMax);
    EXPECT_EQ(edit.Value(), 100);
    EXPECT_EQ(applied, 0);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit.Editor(), &enter);
    EXPECT_EQ(applied, 1);
    // Enter also replaces the text with the clipped value, written with three decimals, and
    // removes the mark.
    EXPECT_EQ(edit.Editor()->text(), "100.000");
    EXPECT_EQ(edit.BorderColor(), clNone);

    // Up at the maximum stays there and still applies; setting the value never does.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(edit.Editor(), &up);
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(edit.Value(), 100);
    edit.SetValue(12.3456);
    EXPECT_EQ(applied, 2);
    // Values are kept to three decimals, so 12.3456 becomes 12.346.
    EXPECT_DOUBLE_EQ(edit.Value(), 12.346);
    edit.Editor()->setText(QStringLiteral("-"));
    // Text that is no number gives NaN rather than 0, so a caller can tell it from a real zero.
    EXPECT_TRUE(std::isnan(edit.Value()));
}

// The laser-head frame without a library: its design values and the Zero button.
TEST_F(FramePattern, ZeroButtonParksAndRestoresTheIntensity) {
    TFrmHDX614 frame(nullptr);
    EXPECT_EQ(frame.cbxTrigSrc->currentIndex(), -1);
    EXPECT_EQ(frame.pedIntensity->Value(), 100);

    // 0.04% is 0.4 tenths and rounds to 0. There is nothing to park, so the button keeps its text.
    frame.pedIntensity->SetValue(0.04);
    frame.btnZeroClick();
    EXPECT_EQ(frame.btnZero->text(), "Zero");

    frame.pedIntensity->SetValue(45);
    frame.btnZeroClick();
    // While an intensity is parked, the button shows the value the next click brings back.
    EXPECT_EQ(frame.btnZero->text(), "45.0%");
    EXPECT_EQ(frame.iDisabledIntensity(), 450);
    EXPECT_EQ(frame.Intensity(), 0);
    // The field is read-only while parked, so no edit can compete with the parked 450; the second
    // click opens it again.
    EXPECT_TRUE(frame.pedIntensity->ReadOnly());
    frame.btnZeroClick();
    EXPECT_EQ(frame.btnZero->text(), "Zero");
    EXPECT_EQ(frame.Intensity(), 450);
    EXPECT_FALSE(frame.pedIntensity->ReadOnly());
}

// The colours inside a panel, `margin` pixels in from its edges.
int ColoursInside(const QImage& image, int margin) {
    // Counts distinct pixel values: 1 means a plain area, more means something is painted on it.
    // An area without pixels gives 0, which satisfies neither check below.
    QSet<QRgb> colours;
    for (int y = margin; y < image.height() - margin; ++y)
        for (int x = margin; x < image.width() - margin; ++x) colours.insert(image.pixel(x, y));
    return colours.size();
}

// The type frame and its highlight panel carry the same caption; only the panel's shows.
TEST_F(FramePattern, TheTypeCaptionIsPaintedOnce) {
    TFrmHDX614 frame(nullptr);
    frame.pnlTypeFrame->SetCaption(QStringLiteral("Laser Driver"));
    frame.pnlType->SetCaption(QStringLiteral("Laser Driver"));
    // The panel's offset plus its border width, so that neither border adds a colour to the count.
    const int margin = frame.pnlType->geometry().left() + frame.pnlType->BorderWidth();
    EXPECT_GT(ColoursInside(frame.pnlTypeFrame->grab().toImage(), margin), 1);
    frame.pnlType->SetCaption(QString());
    // Only the panel's caption was emptied; the type frame still has its own, which must not
    // become visible.
    EXPECT_EQ(ColoursInside(frame.pnlTypeFrame->grab().toImage(), margin), 1) << "the type frame's caption shows through";
}

// The frame asks its host for its design height; the slot box follows whatever it gets.
TEST_F(FramePattern, TheSlotBoxFillsTheFrameAtAnyHeight) {
    TFrmHDX614 frame(nullptr);
    EXPECT_EQ(frame.sizeHint(), QSize(118, 325));
    EXPECT_EQ(frame.minimumHeight(), 230);
    // Qt holds back resize events for hidden widgets, so the frame has to be shown before its
    // layout can be checked.
    frame.show();
    // The minimum height, the design height and a taller one.
    for (const int height : {230, 325, 500}) {
        frame.resize(118, height);
        // The box begins 5 pixels down and reaches the lower edge, with 1 pixel free on each side:
        // at height 325 it is 116 by 320.
        EXPECT_EQ(frame.SlotFrame->geometry(), QRect(1, 5, 116, height - 5)) << height;
    }
}

// The host panel lines its frames up by slot, also when the map lists them otherwise.
TEST_F(FramePattern, FramesLineUpInSlotOrderWhateverTheMapOrder) {
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    int mapIdx = 0;
    for (const int slot : {300, 100, 940, 200}) {
        // The host owns the frames, so the test does not delete them.
        auto* frame = new TFrmHDX614(&host);
        // mapIdx counts 0 to 3 in creation order, against the order of the slots: slot 300 has map
        // index 0 but must end up third.
        frame->Init(nullptr, 0x70, &host, Qt::AlignLeft, 0, slot, mapIdx++, false, false, false);
    }
    QList<int> order;
    for (int k = 0; k < row->count(); ++k) order << qobject_cast<TFrmTemplate*>(row->itemAt(k)->widget())->SlotNr();
    EXPECT_EQ(order, QList<int>({100, 200, 300, 940}));
}

// Leaving the field applies it; a frame going away while its edit has the focus must not.
TEST_F(FramePattern, AFrameGoesAwayWhileItsEditHasTheFocus) {
    auto window = std::make_unique<QWidget>();
    auto* frame = new TFrmHDX614(window.get());
    window->show();
    // Qt gives the keyboard focus only within the active window; without this the assertion on
    // hasFocus below would not hold.
    QApplication::setActiveWindow(window.get());
    frame->pedIntensity->Editor()->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame->pedIntensity->Editor()->hasFocus());
    frame->pedIntensity->Editor()->setText(QStringLiteral("33"));
    frame->chkPulsedMode->setFocus();  // leaving the field
    // No Enter was sent: moving the focus to the check box alone turned 33% into 330 tenths.
    EXPECT_EQ(frame->Intensity(), 330);
    frame->pedIntensity->Editor()->setFocus();
    // Destroying the focused editor can still trigger a loss of focus, and an apply at that moment
    // would reach a frame partly destroyed. There is no check after it; the test passes by getting
    // through. The window forgets its deleted child, so nothing is freed twice.
    delete frame;
}

TEST_F(FramePattern, DiscardParksWhenTheOldIntensityWasZero) {
    TFrmHDX614 frame(nullptr);
    // Set directly, since there is no device to read a zero intensity from.
    frame.OldParams.iIntensity = 0;
    frame.CurParams = frame.OldParams;
    frame.pedIntensity->SetValue(30);
    frame.pedIntensityApply();
    EXPECT_TRUE(frame.ParamsChanged());
    // Going back to an old intensity of 0 acts like the Zero button: the edited 300 is parked, not
    // lost, and the frame is unchanged at 0.
    frame.Discard();
    EXPECT_EQ(frame.iDisabledIntensity(), 300);
    EXPECT_EQ(frame.Intensity(), 0);
    EXPECT_FALSE(frame.ParamsChanged());
}

TEST_F(FramePattern, AnIntensityFieldWithoutANumberKeepsTheIntensity) {
    TFrmHDX614 frame(nullptr);
    frame.SetIntensity(250);
    // Rounding alone would turn this NaN into 0 and switch the intensity off. Instead 250 is kept
    // and the field is filled again with 25.
    frame.pedIntensity->Editor()->setText(QStringLiteral("-"));
    frame.pedIntensityApply();
    EXPECT_EQ(frame.Intensity(), 250);
    EXPECT_EQ(frame.pedIntensity->Value(), 25);
}

TEST_F(FramePattern, SupplyWordsConvertBySign) {
    T_KGD_VoltageRanges r{};
    r.fADCScale[0] = r.fADCScale[1] = 1;
    r.bIsBipolar[0] = 1;
    // The reading sits in the upper 12 bits. For a bipolar input 0xFFF0 is the signed number -16,
    // and -16 / 16 at scale 1 gives -1.
    EXPECT_EQ(KGDVoltageOf(r, 0, 0xFFF0), -1.0f);
    // The same word on a unipolar input is 65520, and 65520 / 16 gives 4095.
    EXPECT_EQ(KGDVoltageOf(r, 1, 0xFFF0), 4095.0f);
    EXPECT_EQ(KGDVoltageOf(r, 0, 0xFFF8), 0.0f);  // -8 / 16 truncates toward zero
    // Index 8 is past the last of the eight inputs and has to give 0 rather than read beyond the
    // arrays.
    EXPECT_EQ(KGDVoltageOf(r, 8, 0x1000), 0.0f);
}

TEST_F(FramePattern, ReadingTextsMarkLowAndHighButNotASwitchedOffLaserSupply) {
    // On input 5 a reading of 2.50 counts as switched off and gets no mark although it is below
    // 4.50; 3.10 on the same input is marked as low. On input 2 the same 2.50 is marked.
    EXPECT_EQ(KGDReadingText(5, 2.50f, 4.50f, 5.50f), "  2.50");
    EXPECT_EQ(KGDReadingText(5, 3.10f, 4.50f, 5.50f), "_ 3.10");
    EXPECT_EQ(KGDReadingText(2, 2.50f, 4.50f, 5.50f), "_ 2.50");
    EXPECT_EQ(KGDReadingText(2, 6.00f, 4.50f, 5.50f), QString::fromUtf8("\u00AF 6.00"));
    EXPECT_EQ(KGDReadingText(2, 5.00f, 4.50f, 5.50f), "  5.00");
}

// The internal library's controller functions, stood in through the binding's slots.
uint8_t gControl = 0;
uint8_t gWritten = 0;
// The comma expression stores the value first and then returns 0, the code for success.
int StubGetControl(int, int, uint8_t* v) { return *v = gControl, 0; }
int StubSetControl(int, int, uint8_t v) { return gWritten = v, 0; }
int StubGetTemperature(int, int, float* t) { return *t = 25.0f, 0; }
int StubGetRanges(int, int, T_KGD_VoltageRanges* r) {
    *r = T_KGD_VoltageRanges{};
    // The limits use the same form as the readings, shifted up by 4 bits: 450 << 4 at scale 0.01
    // stands for 4.50, 550 << 4 for 5.50.
    for (int i = 0; i < 8; ++i) {
        r->fADCScale[i] = 0.01f;
        r->wMinVoltage[i] = 450 << 4;
        r->wMaxVoltage[i] = 550 << 4;
        // Voltage_Name must stop at the array's end by itself, here after 20 characters.
        std::memset(r->cADCInpNam[i], 'N', sizeof r->cADCInpNam[i]);  // no ending zero
    }
    return 0;
}
// volts stays 0 on purpose: the table can only show 5.00, or 2.50 for input 5, if the frame
// converts the raw word with the scale.
int StubGetVoltage(int, int, uint8_t idx, uint16_t* raw, float* volts) {
    *raw = static_cast<uint16_t>((idx == 5 ? 250 : 500) << 4);
    *volts = 0;
    return 0;
}

// Puts the stubs in place and sets bInternalLibrary before a frame is created, so that its Init
// already finds the internal functions.
class ControllerWithInternalLibrary : public FramePattern {
protected:
    void SetUp() override {
        FramePattern::SetUp();
        Stand(W::id_ORVEX2_HDT_GetControlValue, &StubGetControl);
        Stand(W::id_ORVEX2_HDT_SetControlValue, &StubSetControl);
        Stand(W::id_ORVEX2_KGD_GetTemperature, &StubGetTemperature);
        Stand(W::id_ORVEX2_KGD_GetVoltageRanges, &StubGetRanges);
        Stand(W::id_ORVEX2_KGD_GetVoltage, &StubGetVoltage);
        W::bInternalLibrary = true;
    }
    // The flag and the slots are global to the process; left as they are, they would make later
    // tests see an internal library.
    void TearDown() override {
        W::bInternalLibrary = false;
        for (W::ExportId id : stood) W::SetSlot(id, nullptr);
    }
    // The slot holds a plain void pointer, so the compiler cannot compare the signatures: a stub
    // has to match the binding's function type exactly. Each id is remembered for TearDown.
    template <typename Fn>
    void Stand(W::ExportId id, Fn fn) {
        W::SetSlot(id, reinterpret_cast<void*>(fn));
        stood.push_back(id);
    }
    // Init does the reading the tests look at; the timer is stopped after it so that no poll
    // changes the texts later.
    void InitAs(TFrmKGD614& frame, int type) {
        frame.Init(nullptr, type, nullptr, Qt::AlignLeft, 0, 0, 0, false, false, false);
        frame.tmrPollKGDState->stop();
    }
    std::vector<W::ExportId> stood;
};

TEST_F(ControllerWithInternalLibrary, ShowsTemperatureAndTheVoltageTableInItsRows) {
    TFrmKGD614 frame(nullptr);
    InitAs(frame, 0x40);
    EXPECT_EQ(frame.width(), 244);
    EXPECT_EQ(frame.stxt_Temp_C->text(), QString::fromUtf8("25.0\u00B0C"));
    // 25 * 9 / 5 + 32 = 77.
    EXPECT_EQ(frame.stxt_Temp_F->text(), QString::fromUtf8("77.0\u00B0F"));
    EXPECT_EQ(frame.Voltage_Name(3), QString(20, 'N'));
    EXPECT_EQ(frame.stxts_Low[0]->text(), " 4.50");
    EXPECT_EQ(frame.stxts_Current[0]->text(), "  5.00");
    EXPECT_EQ(frame.stxts_Current[5]->text(), "  2.50");  // laser supply switched off
    // Input 2 sits in the fifth row, input 6 in the fourth.
    EXPECT_EQ(frame.stxts_Name[2]->objectName(), "stxt_V4_Name");
    EXPECT_EQ(frame.stxts_Name[6]->objectName(), "stxt_V3_Name");
    EXPECT_TRUE(frame.pnlVMInternal->isVisibleTo(&frame));
}

TEST_F(ControllerWithInternalLibrary, TesterControlByteRoundTrips) {
    // Has to be set before InitAs, because Init reads the control byte into the check boxes and
    // the frequency choice.
    gControl = 0x8B;
    TFrmKGD614 frame(nullptr);
    InitAs(frame, 0x42);
    EXPECT_EQ(frame.pnlType->Caption(), "HDT 614  HDX-Tester");
    for (QCheckBox* box : {frame.chkLEDHead, frame.chkFastGate, frame.chkSlowGate, frame.chkI2CLoad, frame.chkMinus5VLoad})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_EQ(frame.rgrpFrequencies->checkedButton()->text(), "10 MHz");
    frame.btnSendCtrlModeClick();
    // Sending without an edit must return the byte just read, although all five boxes are
    // unchecked: some of its bits are set while a box is off.
    EXPECT_EQ(gWritten, 0x8B);

    // Two checked boxes and the first frequency bring the byte from 0x8B down to 0x00, so none of
    // these three settings adds a bit.
    frame.chkLEDHead->setChecked(true);
    frame.chkMinus5VLoad->setChecked(true);
    frame.rgrpFrequencies->button(0)->setChecked(true);
    frame.btnSendCtrlModeClick();
    EXPECT_EQ(gWritten, 0x00);
}

}  // namespace
