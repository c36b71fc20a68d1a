// The pulse-waveform frame on the simulated full device (its PFX module in slot 600). The
// simulator's default content: 1000 user units in steps of 10, 1000 mV and 20000 mV/µs at full
// scale, a linear ramp, time bases of 10, 50 and 200 ns; both curves on the 10 ns base with
// amplitude and slew rate 500, both starts 0 and the stop 1000; no attenuation. The amplitude
// DAC of curve 1 (channel 2 at 0x1C) maps 0..1000 onto codes 0x100..0xF00.
#include <gtest/gtest.h>

#include "frames/frame_registration.h"
#include "frames_device_fixture.h"
#include "frames/frm_pfx614.h"
#include "core/protocol_lines.h"

#include <sim/modules/pfx_model.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

constexpr int kPfxSlot = 600;
constexpr uint8_t kTimingDac1 = 0x1C;
constexpr int kAmplitudeChannel = 2;

class PfxFrameOnDevice : public FramesDeviceFixture {
protected:
    explicit PfxFrameOnDevice(const sim::pfx::Content& content = sim::pfx::demoContent())
        : FramesDeviceFixture(FullDeviceWith(content), &RegisterModuleFrames) {}
    void SetUp() override {
        // The legend choices go to a file of the test's own.
        settings = std::make_unique<QSettings>(settingsDir.filePath("beamdesk.ini"), QSettings::IniFormat);
        UseCurveSettings(settings.get());
        FramesDeviceFixture::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        pfx = FrameOfClass<TFrmPFX614>();
        ASSERT_NE(pfx, nullptr);
    }
    void TearDown() override {
        FramesDeviceFixture::TearDown();
        UseCurveSettings(nullptr);
        sim::registerModuleFamily("PFX", sim::pfx::family());
    }
    static sim::DeviceDescription FullDeviceWith(const sim::pfx::Content& content) {
        sim::registerModuleFamily("PFX", sim::pfx::family(content));
        return sim::DeviceDescription::full();
    }
    sim::pfx::Dac& TimingDac() { return *device.find<sim::pfx::Dac>(kPfxSlot, kTimingDac1); }
    // A value typed into an edit and confirmed.
    static void Type(TParamEdit* edit, double value) {
        edit->SetValue(value);
        edit->DoApply(true);
    }
    static void Choose(QComboBox* box, int item) {
        box->setCurrentIndex(item);
        emit box->activated(item);
    }
    static int Sets(const QStringList& calls) {
        return int(std::count_if(calls.begin(), calls.end(), [](const QString& c) { return c.contains("_Set"); }));
    }

    QTemporaryDir settingsDir;
    std::unique_ptr<QSettings> settings;
    TFrmPFX614* pfx = nullptr;
};

TEST_F(PfxFrameOnDevice, InitReadsTheConstantsTheTimeBasesAndBothCurves) {
    EXPECT_EQ(pfx->objectName(), "PFX_600");
    EXPECT_EQ(pfx->PFX_ModuleIdx(), 0);
    EXPECT_TRUE(pfx->btnVisualiseCurves->isVisibleTo(pfx));
    EXPECT_EQ(pfx->byteTBIdxCount, 3);
    EXPECT_EQ(pfx->wMaxUserValue, 1000);
    EXPECT_EQ(pfx->wUserResolution, 10);
    EXPECT_EQ(pfx->iTimeBase, std::vector<int>({10, 50, 200}));
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pfx->lblCurveNr[k]->text(), QString("Curve %1").arg(k + 1));
        ASSERT_EQ(pfx->cbxTimeBase[k]->count(), 3);
        EXPECT_EQ(pfx->cbxTimeBase[k]->itemText(2), "200 ns");
        EXPECT_EQ(pfx->cbxTimeBase[k]->currentIndex(), 0);
        EXPECT_DOUBLE_EQ(pfx->pedPulseAmplit[k]->MaxValue(), 1.0);
        EXPECT_DOUBLE_EQ(pfx->pedPulseAmplit[k]->Increment(), 0.01);
        EXPECT_DOUBLE_EQ(pfx->pedPulseAmplit[k]->Value(), 0.5);
        EXPECT_DOUBLE_EQ(pfx->pedRampSlwRate[k]->MaxValue(), 20.0);
        EXPECT_DOUBLE_EQ(pfx->pedRampSlwRate[k]->Value(), 10.0);
        EXPECT_DOUBLE_EQ(pfx->pedTPulseStart[k]->Value(), 0.0);
        EXPECT_DOUBLE_EQ(pfx->pedTWavFrmStop[k]->Value(), 10.0);
        EXPECT_DOUBLE_EQ(pfx->pedTWavFrmStop[k]->MaxValue(), 10.0);
        EXPECT_DOUBLE_EQ(pfx->pedTWavFrmStop[k]->Increment(), 0.1);
        EXPECT_EQ(pfx->stxtRampShape[k]->text(), "linear");
        EXPECT_TRUE(pfx->pedTWavFrmStop[k]->isEnabled());
    }
    EXPECT_EQ(pfx->pedPulseAmplit[1]->objectName(), "pedPFX1_PA2");
    EXPECT_EQ(pfx->pedExtAtten->objectName(), "pedPFX1_XAtt");
    EXPECT_DOUBLE_EQ(pfx->pedExtAtten->Value(), 0.0);
    EXPECT_TRUE(pfx->EditingAllowed());
    EXPECT_EQ(pfx->OldParams.cp[1].wWSPml, 1000);
    EXPECT_TRUE(pfx->CurParams.IsEqual(pfx->OldParams));

    const QStringList lines = protocol.Lines();
    const qsizetype at = lines.indexOf("     PFX_600   Read Device : ");
    ASSERT_GE(at, 2);
    const QStringList curve = {"        Time Base Index  :    0, i.e.  10 ns",
                               "        Pulse Amplitude  :  500‰  =     0.500 V",
                               "        Ramp Slew Rate   :  500‰  =    10.000 V/µs",
                               "        Pulse Start      :    0‰  =     0.000 ns",
                               "        Ramp Start       :    0‰  =     0.000 ns",
                               "        Waveform Stop    : 1000‰  =    10.000 ns"};
    QStringList expected{ProtocolRuleLine(), QString(), "     Curve 1:"};
    expected << curve << QString() << "     Curve 2:" << curve << QString()
             << "     ext. Attenuation    :    0.0 dB, i.e. V * 1.000";
    EXPECT_EQ(lines.mid(at + 1, expected.size()), expected);
}

TEST_F(PfxFrameOnDevice, AnEditAppliedReachesTheModuleWithBothCurvesAndTheAttenuation) {
    Type(pfx->pedPulseAmplit[0], 0.75);
    Type(pfx->pedExtAtten, -6);
    EXPECT_EQ(pfx->CurParams.cp[0].wPAPml, 750);
    EXPECT_TRUE(pfx->ParamsChanged());
    EXPECT_EQ(pfx->pnlType->BorderColor(), clChanged);
    EXPECT_TRUE(obj().CheckApplyHot());
    const QStringList calls = CallsDuring([&] { EXPECT_TRUE(pfx->Apply()); });
    EXPECT_EQ(calls.mid(0, 3), QStringList({"ORVEX2_PFX_SetCurveParams", "ORVEX2_PFX_SetCurveParams",
                                             "ORVEX2_PFX_SetExtAtten"}));
    EXPECT_EQ(TimingDac().output(kAmplitudeChannel), 0x100 + 750 * 0xE00 / 1000);
    EXPECT_EQ(pfx->OldParams.cp[0].wPAPml, 750);
    EXPECT_FLOAT_EQ(pfx->OldParams.fExtAtt, -6.0f);
    EXPECT_FALSE(pfx->ParamsChanged());
    EXPECT_DOUBLE_EQ(pfx->pedPulseAmplit[0]->Value(), 0.75);
}

TEST_F(PfxFrameOnDevice, AChangedTimeBaseKeepsTheSharesAndScalesTheDelays) {
    Type(pfx->pedTPulseStart[0], 2.5);  // 250 of 1000 on 10 ns
    EXPECT_EQ(pfx->CurParams.cp[0].wPSPml, 250);
    Choose(pfx->cbxTimeBase[0], 1);  // 50 ns
    EXPECT_EQ(pfx->CurParams.cp[0].byteTBIdx, 1);
    EXPECT_EQ(pfx->CurParams.cp[0].wPSPml, 250);
    EXPECT_DOUBLE_EQ(pfx->pedTPulseStart[0]->Value(), 12.5);
    EXPECT_DOUBLE_EQ(pfx->pedTWavFrmStop[0]->Value(), 50.0);
    EXPECT_DOUBLE_EQ(pfx->pedTWavFrmStop[0]->MaxValue(), 50.0);
    EXPECT_DOUBLE_EQ(pfx->pedTWavFrmStop[0]->Increment(), 0.5);
    EXPECT_TRUE(pfx->Apply());
    EXPECT_EQ(pfx->OldParams.cp[0].byteTBIdx, 1);
    EXPECT_EQ(pfx->cbxTimeBase[0]->currentIndex(), 1);
}

TEST_F(PfxFrameOnDevice, AValueWithinHalfAStepIsNoChangeAndAttenuationsCloseTogetherAreEqual) {
    Type(pfx->pedPulseAmplit[0], 0.5004);
    EXPECT_EQ(pfx->CurParams.cp[0].wPAPml, 500);
    EXPECT_FALSE(pfx->ParamsChanged());

    struct Case {
        float a, b;
        bool equal;
    };
    for (const Case& c : {Case{-3.0f, -3.05f, true}, Case{-3.0f, -3.1f, false}, Case{0.0f, -0.04f, true}}) {
        TPFXParams x, y;
        x.fExtAtt = c.a;
        y.fExtAtt = c.b;
        EXPECT_EQ(x.IsEqual(y), c.equal) << c.a << " " << c.b;
    }
}

TEST_F(PfxFrameOnDevice, DiscardReadsTheModuleAgainAndShowsIt) {
    Type(pfx->pedRampSlwRate[1], 4);
    Choose(pfx->cbxTimeBase[1], 2);
    ASSERT_TRUE(pfx->ParamsChanged());
    const qsizetype mark = Mark();
    const QStringList calls = CallsDuring([&] { pfx->Discard(); });
    EXPECT_EQ(Sets(calls), 0);
    EXPECT_TRUE(calls.contains("ORVEX2_PFX_GetCurveParams"));
    EXPECT_TRUE(LinesSince(mark).contains("     PFX_600   Read Device : "));
    EXPECT_FALSE(pfx->ParamsChanged());
    EXPECT_TRUE(pfx->CurParams.IsEqual(pfx->OldParams));
    EXPECT_DOUBLE_EQ(pfx->pedRampSlwRate[1]->Value(), 10.0);
    EXPECT_EQ(pfx->cbxTimeBase[1]->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(pfx->pedTWavFrmStop[1]->Value(), 10.0);
}

// A preset recall reads the module, and Discard reads it once more: two Read Device blocks.
TEST_F(PfxFrameOnDevice, APresetRecallReadsTheModuleTwiceAndLeavesTheFrameUnchanged) {
    Type(pfx->pedPulseAmplit[0], 0.75);
    const qsizetype mark = Mark();
    obj().RecallPreset(1);
    EXPECT_EQ(LinesSince(mark).count("     PFX_600   Read Device : "), 2);
    EXPECT_FALSE(pfx->ParamsChanged());
    EXPECT_TRUE(pfx->CurParams.IsEqual(pfx->OldParams));
    EXPECT_DOUBLE_EQ(pfx->pedPulseAmplit[0]->Value(), pfx->OldParams.cp[0].wPAPml / 1000.0);
}

// Curve 1's DACs refuse the write: the failure is logged and returned, curve 2 and the
// attenuation are not written, the edits stay in the record and in the controls.
TEST_F(PfxFrameOnDevice, AFailedWriteIsLoggedReturnedAndKeepsTheEdits) {
    Type(pfx->pedPulseAmplit[0], 0.75);
    Type(pfx->pedPulseAmplit[1], 0.25);
    const uint16_t before = TimingDac().output(kAmplitudeChannel);
    device.faults().stallAll(sim::RequestMatch::i2c(kTimingDac1));
    const qsizetype mark = Mark();
    QStringList calls;
    calls = CallsDuring([&] { EXPECT_FALSE(pfx->Apply()); });
    device.faults().clear();
    EXPECT_EQ(Sets(calls), 1);
    const QStringList lines = LinesSince(mark);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith("     PFX_600   SetParameters failed (-") && line.endsWith("\"");
    })) << lines.join('\n').toStdString();
    EXPECT_EQ(TimingDac().output(kAmplitudeChannel), before);
    EXPECT_TRUE(pfx->ParamsChanged());
    EXPECT_EQ(pfx->pnlType->BorderColor(), clChanged);
    EXPECT_EQ(pfx->CurParams.cp[0].wPAPml, 750);
    EXPECT_EQ(pfx->CurParams.cp[1].wPAPml, 250);
    EXPECT_DOUBLE_EQ(pfx->pedPulseAmplit[0]->Value(), 0.75);
    EXPECT_DOUBLE_EQ(pfx->pedPulseAmplit[1]->Value(), 0.25);
    EXPECT_EQ(pfx->OldParams.cp[0].wPAPml, 500);

    // The edits stay for the next Apply.
    EXPECT_TRUE(pfx->Apply());
    EXPECT_EQ(TimingDac().output(kAmplitudeChannel), 0x100 + 750 * 0xE00 / 1000);
    EXPECT_EQ(pfx->OldParams.cp[1].wPAPml, 250);
}

// The curves are written, the attenuation is not (the device is gone by then): the failure is
// logged and returned, and the edited attenuation stays in the record and in its edit.
TEST_F(PfxFrameOnDevice, AFailedAttenuationWriteIsLoggedAndReturned) {
    Type(pfx->pedExtAtten, -6);
    Orvex2_ImportUnit::SetTraceLibCall([&](int kind, int, const char* name, int) {
        if (kind == 1 && QByteArray(name) == "ORVEX2_PFX_SetExtAtten") device.unplug();
    });
    const qsizetype mark = Mark();
    EXPECT_FALSE(pfx->Apply());
    Orvex2_ImportUnit::SetTraceLibCall(nullptr);
    device.replug();
    const QStringList lines = LinesSince(mark);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith("     PFX_600   SetParameters failed (-");
    })) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.contains("     PFX_600   Read Device : "));
    EXPECT_TRUE(pfx->ParamsChanged());
    EXPECT_FLOAT_EQ(pfx->CurParams.fExtAtt, -6.0f);
    EXPECT_DOUBLE_EQ(pfx->pedExtAtten->Value(), -6.0);
    EXPECT_FLOAT_EQ(pfx->OldParams.fExtAtt, 0.0f);
}

// Modules whose data the frame cannot take as it is.
sim::pfx::Content WithoutUiConsts() {
    sim::pfx::Content c = sim::pfx::demoContent();
    c.withUiConsts = false;
    return c;
}
sim::pfx::Content WithoutAttenuation() {
    sim::pfx::Content c = sim::pfx::demoContent();
    c.extAtt.reset();
    return c;
}
sim::pfx::Content WithTimeBases(std::vector<uint16_t> rangeNs, uint8_t curve2Range) {
    sim::pfx::Content c = sim::pfx::demoContent();
    for (auto& curve : c.curves) curve.rangeNs = rangeNs;
    c.curves[1].range = curve2Range;
    return c;
}

class PfxFrameWithoutConstants : public PfxFrameOnDevice {
protected:
    PfxFrameWithoutConstants() : PfxFrameOnDevice(WithoutUiConsts()) {}
};

TEST_F(PfxFrameWithoutConstants, IsLoggedCannotBeEditedAndIsLeftOutOfTheDrawing) {
    const QStringList lines = protocol.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith("     PFX_600   GetUIConstants");
    })) << lines.join('\n').toStdString();
    EXPECT_FALSE(pfx->EditingAllowed());
    EXPECT_FALSE(pfx->cbxTimeBase[0]->isEnabled());
    EXPECT_FALSE(pfx->pedPulseAmplit[0]->isEnabled());
    EXPECT_FALSE(pfx->pedExtAtten->isEnabled());
    EXPECT_EQ(pfx->CurveInput().wMaxUserValue, 0);
    // Typed all the same: nothing is taken, nothing is written.
    Type(pfx->pedPulseAmplit[0], 0.75);
    EXPECT_FALSE(pfx->ParamsChanged());
    EXPECT_EQ(Sets(CallsDuring([&] { EXPECT_TRUE(pfx->Apply()); })), 0);
}

class PfxFrameWithoutAttenuation : public PfxFrameOnDevice {
protected:
    PfxFrameWithoutAttenuation() : PfxFrameOnDevice(WithoutAttenuation()) {}
};

// The curves read, the attenuation not: no full reading, so nothing may be edited, and no Apply
// may write zeros over the module's other values.
TEST_F(PfxFrameWithoutAttenuation, APartialReadAllowsNoEditAndNoWrite) {
    const QStringList lines = protocol.Lines();
    EXPECT_TRUE(lines.contains("     PFX_600   Read Device failed (-6712)")) << lines.join('\n').toStdString();
    EXPECT_FALSE(pfx->EditingAllowed());
    EXPECT_FALSE(pfx->pedTWavFrmStop[1]->isEnabled());
    EXPECT_EQ(pfx->OldParams.cp[0].wPAPml, 0);
    Type(pfx->pedPulseAmplit[0], 0.75);
    Choose(pfx->cbxTimeBase[0], 1);
    EXPECT_FALSE(pfx->ParamsChanged());
    EXPECT_EQ(Sets(CallsDuring([&] { EXPECT_TRUE(pfx->Apply()); })), 0);
}

class PfxFrameWithAZeroTimeBase : public PfxFrameOnDevice {
protected:
    // 0 ns is not offered; curve 2 stands on the time base past the list.
    PfxFrameWithAZeroTimeBase() : PfxFrameOnDevice(WithTimeBases({10, 0, 200}, 7)) {}
};

TEST_F(PfxFrameWithAZeroTimeBase, ListItemsMapToTheirIndexesAndAnUnknownIndexShowsNoDelays) {
    EXPECT_EQ(pfx->iTimeBase, std::vector<int>({10, 0, 200}));
    ASSERT_EQ(pfx->cbxTimeBase[0]->count(), 2);
    EXPECT_EQ(pfx->cbxTimeBase[0]->itemText(1), "200 ns");
    // Item 1 is time base 2.
    Choose(pfx->cbxTimeBase[0], 1);
    EXPECT_EQ(pfx->CurParams.cp[0].byteTBIdx, 2);
    EXPECT_DOUBLE_EQ(pfx->pedTWavFrmStop[0]->Value(), 200.0);

    // Curve 2's index 7 is in no list: no item, delays 0 and locked, the model gets nothing to draw.
    EXPECT_EQ(pfx->CurParams.cp[1].byteTBIdx, 7);
    EXPECT_EQ(pfx->cbxTimeBase[1]->currentIndex(), -1);
    EXPECT_DOUBLE_EQ(pfx->pedTWavFrmStop[1]->Value(), 0.0);
    EXPECT_FALSE(pfx->pedTWavFrmStop[1]->isEnabled());
    EXPECT_TRUE(pfx->pedPulseAmplit[1]->isEnabled());
    Type(pfx->pedTPulseStart[1], 5);
    EXPECT_EQ(pfx->CurParams.cp[1].wPSPml, 0);
    EXPECT_EQ(pfx->TimeBaseNs(7), 0);
    EXPECT_EQ(pfx->TimeBaseNs(-1), 0);
    // Choosing a known time base makes the delays editable.
    Choose(pfx->cbxTimeBase[1], 0);
    EXPECT_EQ(pfx->CurParams.cp[1].byteTBIdx, 0);
    EXPECT_TRUE(pfx->pedTWavFrmStop[1]->isEnabled());
    EXPECT_DOUBLE_EQ(pfx->pedTWavFrmStop[1]->Value(), 10.0);
}

// ---- the pulse-shape window on the device -----------------------------------------------------

QString Stored(QSettings& settings, const char* name) {
    return settings.value(QStringLiteral("PFX_ColorLegends/Style_Dark/") + QLatin1String(name)).toString();
}

void ReleaseMouseOn(QWidget* widget) {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

TEST_F(PfxFrameOnDevice, TheWindowShowsTheCurvesOfTheEditedValuesWithTheirLegend) {
    // A first start: the shared defaults are written at once.
    EXPECT_EQ(Stored(*settings, "lwAllCurvesSum"), "4");
    EXPECT_EQ(Stored(*settings, "cvAllCurvesSum"), "1");
    EXPECT_TRUE(Stored(*settings, "mvModule_0").isEmpty());

    TFrmMiraxCurvesVis* window = pfx->MiraxCurvesVis();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), pfx);
    EXPECT_TRUE(window->isWindow());
    EXPECT_FALSE(window->isVisible());
    pfx->btnVisualiseCurves->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "   QTL 250 -  Resulting Pulseshapes:");
    ASSERT_EQ(window->pclLegend.size(), 4u);
    const QStringList titles = {"All PFX Sum", "  PFX 1 Sum", "         Curve 1", "         Curve 2"};
    for (int tag = 0; tag < 4; ++tag) EXPECT_EQ(window->Row(tag)->chkCrvVisible->text(), titles[tag]);
    EXPECT_TRUE(window->Row(1)->chkMdlVisible->isVisibleTo(window->Row(1)));
    EXPECT_FALSE(window->Row(2)->chkMdlVisible->isVisibleTo(window->Row(2)));
    EXPECT_EQ(LegendOfTag(2)->CrvColor, 0xB06030u);
    EXPECT_TRUE(window->chkAttenuated->isChecked());
    EXPECT_DOUBLE_EQ(window->pedSaturation->Value(), 4.8);

    // Each curve: 0.5 V from the start and a ramp of 10 mV/ns up to 0.1 V at the stop (10 ns).
    const TPFXCurvesState& state = PFXCurvesState();
    ASSERT_EQ(state.Curves.size(), 1u);
    EXPECT_EQ(state.Curves[0].Curve[0].StopIdx, 100);
    EXPECT_NEAR(state.Curves[0].Curve[0].MaxVal, 0.6, 1e-9);
    EXPECT_NEAR(state.AllSum.MaxVal, 1.2, 1e-9);
    EXPECT_EQ(state.AllSum.MaxTBVal, 10);

    // An edit redraws at once, before Apply; so does the attenuation switch.
    Type(pfx->pedPulseAmplit[0], 0.75);
    EXPECT_NEAR(state.Curves[0].Curve[0].MaxVal, 0.85, 1e-9);
    Type(pfx->pedExtAtten, -6);
    EXPECT_NEAR(state.Curves[0].Curve[0].MaxVal, 0.85 * 0.50119, 1e-4);
    window->chkAttenuated->click();
    EXPECT_FALSE(state.Shared.bShowAttenuated);
    EXPECT_NEAR(state.Curves[0].Curve[0].MaxVal, 0.85, 1e-9);
}

TEST_F(PfxFrameOnDevice, TheLegendRowsSetTheirChoicesAndTheFrameStoresThemWhenItGoes) {
    TFrmMiraxCurvesVis* window = pfx->MiraxCurvesVis();
    pfx->btnVisualiseCurves->click();
    // Line width by the arrows, colour by clicking the colour field.
    window->Row(2)->updnCtrl->btnUp->click();
    EXPECT_EQ(LegendOfTag(2)->LineWidth, 3);
    window->PickColor = [](uint32_t current) -> std::optional<uint32_t> {
        EXPECT_EQ(current, 0xB03060u);
        return 0x123456;
    };
    ReleaseMouseOn(window->Row(3)->shpColor);
    EXPECT_EQ(LegendOfTag(3)->CrvColor, 0x123456u);
    window->PickColor = [](uint32_t) { return std::optional<uint32_t>(); };  // cancelled
    ReleaseMouseOn(window->Row(3)->pnlColor);
    EXPECT_EQ(LegendOfTag(3)->CrvColor, 0x123456u);

    // The module's box greys out its rows but its own box; a greyed-out row takes no choice.
    window->Row(1)->chkMdlVisible->click();
    EXPECT_FALSE(PFXCurvesState().Curves[0].Visible);
    EXPECT_TRUE(window->Row(1)->chkMdlVisible->isEnabled());
    EXPECT_FALSE(window->Row(1)->pnlColor->isEnabled());
    EXPECT_FALSE(window->Row(2)->isEnabled());
    EXPECT_FALSE(window->Row(3)->isEnabled());
    window->PickColor = [](uint32_t) { return std::optional<uint32_t>(0x654321); };
    ReleaseMouseOn(window->Row(3)->shpColor);
    EXPECT_EQ(LegendOfTag(3)->CrvColor, 0x123456u);
    window->Row(0)->chkCrvVisible->click();
    EXPECT_FALSE(PFXCurvesState().Shared.AllCurvesSum.Visible);

    obj().Clear();  // the frames go, the last one stores the shared choices too
    pfx = nullptr;
    EXPECT_EQ(Stored(*settings, "mvModule_0"), "0");
    EXPECT_EQ(Stored(*settings, "lwCurve_0_1"), "3");
    EXPECT_EQ(Stored(*settings, "clCurve_0_2"), QString::number(0x123456));
    EXPECT_EQ(Stored(*settings, "cvAllCurvesSum"), "0");
    EXPECT_TRUE(PFXCurvesState().Curves.empty());
}

// Rows of the picture that hold a pixel of the colour (0x00BBGGRR).
QList<int> RowsOfColour(const QImage& picture, uint32_t bgr) {
    const QRgb rgb = qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    QList<int> rows;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == rgb) {
                rows << y;
                break;
            }
    return rows;
}

// The saturation edit as the user types into it and presses Enter.
void TypeAndEnter(TParamEdit* edit, const QString& text) {
    edit->Editor()->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit->Editor(), &enter);
}

TEST_F(PfxFrameOnDevice, TheSaturationEditMovesTheLineAndKeepsItsValueOnTextThatIsNoNumber) {
    TFrmMiraxCurvesVis* window = pfx->MiraxCurvesVis();
    pfx->btnVisualiseCurves->click();
    const uint32_t colour = PFXCurvesState().Shared.clTBXSaturation;
    EXPECT_TRUE(RowsOfColour(window->img->Picture(), colour).isEmpty());  // 4.8 V lies above the plot

    TypeAndEnter(window->pedSaturation, "0.3");
    EXPECT_DOUBLE_EQ(PFXCurvesState().Shared.fTBXSaturation, 0.3);
    const QList<int> line = RowsOfColour(window->img->Picture(), colour);
    ASSERT_EQ(line.size(), 1);  // redrawn with the line across the plot
    TypeAndEnter(window->pedSaturation, "0.6");
    const QList<int> higher = RowsOfColour(window->img->Picture(), colour);
    ASSERT_EQ(higher.size(), 1);
    EXPECT_LT(higher[0], line[0]);

    TypeAndEnter(window->pedSaturation, "-");
    EXPECT_DOUBLE_EQ(PFXCurvesState().Shared.fTBXSaturation, 0.6);
    EXPECT_DOUBLE_EQ(window->pedSaturation->Value(), 0.6);
    EXPECT_EQ(window->pedSaturation->Editor()->text(), "0.60");
    EXPECT_EQ(RowsOfColour(window->img->Picture(), colour), higher);
}

// A second pulse-waveform frame numbers its curves on and adds its own legend rows; going, it
// takes them away again.
TEST_F(PfxFrameOnDevice, ASecondFrameContinuesTheNumberingAndSharesTheWindow) {
    auto second = std::make_unique<TFrmPFX614>(nullptr);
    EXPECT_EQ(second->PFX_ModuleIdx(), 1);
    EXPECT_EQ(second->lblCurveNr[0]->text(), "Curve 3");
    EXPECT_EQ(second->lblCurveNr[1]->text(), "Curve 4");
    EXPECT_EQ(second->pedPulseAmplit[0]->objectName(), "pedPFX2_PA1");
    EXPECT_FALSE(second->btnVisualiseCurves->isVisibleTo(second.get()));
    TFrmMiraxCurvesVis* window = pfx->MiraxCurvesVis();
    EXPECT_EQ(second->MiraxCurvesVis(), window);
    ASSERT_EQ(window->pclLegend.size(), 7u);
    EXPECT_EQ(window->Row(4)->chkCrvVisible->text(), "  PFX 2 Sum");
    EXPECT_EQ(window->Row(6)->chkCrvVisible->text(), "         Curve 4");
    EXPECT_EQ(window->Row(4)->x(), window->Row(1)->x() + window->Row(1)->width() + 3);
    // Without its constants the second module adds nothing to the drawing.
    pfx->btnVisualiseCurvesClick();
    ASSERT_EQ(PFXCurvesState().Curves.size(), 2u);
    EXPECT_EQ(PFXCurvesState().Curves[1].CurvesSum.StopIdx, 0);
    EXPECT_NEAR(PFXCurvesState().AllSum.MaxVal, 1.2, 1e-9);
    second.reset();
    EXPECT_EQ(window->pclLegend.size(), 4u);
    EXPECT_EQ(PFXCurvesState().Curves.size(), 1u);
    EXPECT_EQ(pfx->MiraxCurvesVis(), window);
}

}  // namespace
