// The parameter-frame pattern without a device: a frame made of group rows whose write calls
// are stood in, and the one Apply that walks them (which groups are written, with which
// values, what is logged, what stays after a failure), and the setter helpers.
#include <gtest/gtest.h>

#include "gui_test_support.h"
#include "core/orvex2_main_obj.h"
#include "frames/param_frame.h"
#include "core/protocol_lines.h"

#include <memory>
#include <vector>

namespace {

// The tests compare whole records through IsEqual, so a field added here has to be added there
// too, or a difference in it goes unseen.
struct TRowRecord {
    int a = 0;
    int b = 0;
    bool c = false;
    bool IsEqual(const TRowRecord& o) const { return a == o.a && b == o.b && c == o.c; }
};
using R = TRowRecord;

// Two groups: a alone, then b and c together; `a` is clamped to 0..100 before writing.
class TRowFrame : public TParamFrame<TRowRecord> {
public:
    TRowFrame() : TParamFrame(nullptr, 118, 325, QStringLiteral("ROW 1")) {
        edit = new TParamEdit(SlotFrame);
        // The edit's limits are far wider than the 0 to 100 of the clamp rule, so values out of
        // range get as far as the setters and Apply, where the tests want to see them handled.
        edit->SetDigits(2);
        edit->SetMinValue(-1000);
        edit->SetMaxValue(1000);
        // Three entries make 0 to 2 the valid indices; the setter test relies on 2 being the last.
        box = NewComboBox(QStringLiteral("cbxB"), QRect(5, 58, 106, 22),
                          {QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two")});
        // Fields names what decides whether a group has changed, while the write call gets the
        // whole record. A change of either b or c therefore writes both.
        ApplyRules.groups = {
            {Fields(&R::a), [this](const R& v) { return Write("a", v); }},
            {Fields(&R::b, &R::c), [this](const R& v) { return Write("bc", v); }},
        };
        ApplyRules.clamp = [](R& v) { v.a = std::clamp(v.a, 0, 100); };
        ApplyRules.successLines = [this](const R& v) {
            return QStringList{"     " + Name() + " SetParameters succeeded", QString::asprintf("   a = %d;", v.a)};
        };
    }
    // The module field plays the device. A failed reading logs its code and leaves OldParams as
    // they were, which the tests on failed re-reads build on.
    bool GetOldParameters() override {
        if (readResult != 0) {
            LogReadFailed(readResult);
            return false;
        }
        OldParams = module;
        LogReadDevice({QString::asprintf("     a : %d", module.a)});
        return true;
    }
    void Discard() override {}

    // Every call is noted before its result is known, so refused writes show in calls too. A code
    // other than 0 leaves the module untouched, and a success copies only the fields of that
    // group. A later re-read thus shows exactly what was accepted.
    int Write(const char* group, const R& v) {
        calls << QString::fromLatin1(group);
        // The codes are used up from the front, one for each call in the order made. With {-6002}
        // the first write fails and the following ones return 0.
        const int r = results.empty() ? 0 : results.front();
        if (!results.empty()) results.erase(results.begin());
        if (r != 0) return r;
        if (QString::fromLatin1(group) == "a") {
            module.a = v.a;
        } else {
            module.b = v.b;
            module.c = v.c;
        }
        return 0;
    }
    TApplyRules<R>& Rules() { return ApplyRules; }
    using TParamFrame::LastCall;
    using TModuleFrame::LogLines;
    using TModuleFrame::RunReads;
    using TModuleFrame::TReads;
    // The helpers under test.
    void SetB(int value) { SetIndexField(&R::b, value, box, QStringLiteral(" B : ")); }
    // The factor 10 lies between record and edit: a field value of 5 is shown as 0.5. The caption
    // is built from CurParams, so it shows the stored value after clamping and snapping.
    void SetA(int value, const TValueRange& range) {
        SetValueField(&R::a, value, range, edit, 10, [this] { return QString::asprintf(" A : %d", CurParams.a); });
    }
    // Goes the other way, from the edit to the record. The caption gets the value as shown, so the
    // log can differ from the rounded field.
    void EditA() {
        EditApplied(&R::a, edit, 10, [](double shown) { return QString::asprintf(" A : %.2f", shown); });
    }

    TParamEdit* edit;
    QComboBox* box;
    R module;                  // what the module holds
    std::vector<int> results;  // the codes of the next write calls, 0 once used up
    QStringList calls;
    int readResult = 0;
};

// A frame of the class offscreen, initialised, with a protocol log.
template <typename Frame>
class FrameFixture : public ::testing::Test {
protected:
    // The application must exist before the first widget is made. The log is handed to the main
    // object before Init, so what Init may log is already in it.
    void MakeFrame() {
        guitest::EnsureApplication();
        frame = std::make_unique<Frame>();
        obj.SetProtocol(&protocol);
        frame->Init(&obj, 0x70, nullptr, Qt::AlignLeft, 0, 5, 1, false, false, false);
        name = frame->objectName();
    }
    // Gives the lines written since mark was last set. A test moves mark to the current end of the
    // log to look at the next step alone.
    QStringList Logged() const { return protocol.Lines().mid(mark); }

    // Members are destroyed in reverse order, so the frame goes before the main object it was
    // initialised with, and that before the log it points to. Keep this order.
    TStringList protocol;
    TOrvex2_MainObj obj;
    std::unique_ptr<Frame> frame;
    qsizetype mark = 0;
    QString name;  // the frame's name in its lines
};

class ParamRows : public FrameFixture<TRowFrame> {
protected:
    // Tests with several cases call this again to start afresh: it builds a new frame with default
    // rules and puts 50, 1, false into the module. The log itself is not emptied, which is why
    // mark moves past the lines of the first reading.
    void SetUp() override {
        MakeFrame();
        frame->module = {50, 1, false};
        frame->GetOldParameters();
        frame->CurParams = frame->OldParams;
        frame->CheckIfParamsChanged();
        mark = protocol.Lines().size();
    }
};

// The seven lines one successful reading logs, for comparing the log as a whole. The value is the
// one read from the module, not the one edited.
QStringList ReadBlock(const QString& name, int a) {
    return {QString(), ProtocolRuleLine(), "     " + name + "   Read Device : ", ProtocolRuleLine(), QString(),
            QString::asprintf("     a : %d", a), QString()};
}

struct WalkCase {
    const char* what;
    R edited;
    std::vector<int> results;
    bool skipAfterFailure;
    QStringList calls;
    int failureCode;  // 0: Apply succeeds
};

TEST_F(ParamRows, ApplyWritesEveryChangedGroupOnceInItsOrder) {
    // The results are consumed in call order, and the reported code is that of the last failure.
    // With {-6002} the second write succeeds and -6002 remains; with {-6002, -6001} the later
    // -6001 replaces it.
    const WalkCase cases[] = {
        {"only the second group changed", {50, 2, false}, {}, false, {"bc"}, 0},
        {"a field of the second group", {50, 1, true}, {}, false, {"bc"}, 0},
        {"both groups", {60, 2, true}, {}, false, {"a", "bc"}, 0},
        {"the first fails, the second is still written", {60, 2, false}, {-6002}, false, {"a", "bc"}, -6002},
        {"both fail: the last code is reported", {60, 2, false}, {-6002, -6001}, false, {"a", "bc"}, -6001},
        {"skipping after the first failure", {60, 2, false}, {-6002}, true, {"a"}, -6002},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new frame for each case, since a failed Apply leaves edits behind and the rules are
        // changed below.
        SetUp();
        frame->calls.clear();
        frame->results = c.results;
        frame->Rules().skipAfterFailure = c.skipAfterFailure;
        frame->CurParams = c.edited;
        // The record is assigned directly, past the setters, so the frame has to be told to
        // compare it with the old one.
        ASSERT_TRUE(frame->CheckIfParamsChanged());
        EXPECT_EQ(frame->Apply(), c.failureCode == 0);
        EXPECT_EQ(frame->calls, c.calls);
        if (c.failureCode == 0) {
            EXPECT_TRUE(frame->OldParams.IsEqual(c.edited));
            EXPECT_TRUE(frame->CurParams.IsEqual(frame->OldParams));
            EXPECT_FALSE(frame->ParamsChanged());
        } else {
            // The edits stay, highlighted, for the next Apply.
            EXPECT_TRUE(frame->CurParams.IsEqual(c.edited));
            EXPECT_TRUE(frame->ParamsChanged());
            EXPECT_EQ(frame->pnlType->BorderColor(), clChanged);
            const QStringList lines = Logged();
            // An empty line, the failure line and an empty line: after a failure under the default
            // rules there is no block of a new reading.
            ASSERT_EQ(lines.size(), 3);
            EXPECT_EQ(lines[1],
                      "     " + name + "   SetParameters failed (" + QString::number(c.failureCode) + ") : \"\"");
        }
    }
}

TEST_F(ParamRows, AnUnchangedFrameWritesAndLogsNothing) {
    EXPECT_TRUE(frame->Apply());
    EXPECT_TRUE(frame->calls.isEmpty());
    EXPECT_TRUE(Logged().isEmpty());
}

TEST_F(ParamRows, ClampedValuesAreWrittenAndLoggedTheEditStaysAsTyped) {
    // The first Apply fails on purpose. The clamp works on what is sent, so 250 must still be in
    // the record and not 100; the next try with 150 then writes 100.
    frame->results = {-6002};
    frame->CurParams.a = 250;
    frame->CheckIfParamsChanged();
    EXPECT_FALSE(frame->Apply());
    EXPECT_EQ(frame->CurParams.a, 250);
    frame->CurParams.a = 150;
    EXPECT_TRUE(frame->Apply());
    EXPECT_EQ(frame->module.a, 100);
    EXPECT_TRUE(Logged().contains("   a = 100;"));
}

TEST_F(ParamRows, TheSuccessLinesComeBeforeOrAfterTheReReadsBlock) {
    for (const bool blockFirst : {false, true}) {
        SCOPED_TRACE(blockFirst ? "block first" : "lines first");
        SetUp();
        frame->Rules().readBlockBeforeSuccessLines = blockFirst;
        frame->CurParams.a = 70;
        frame->CheckIfParamsChanged();
        EXPECT_TRUE(frame->Apply());
        const QStringList success{"     " + name + " SetParameters succeeded", "   a = 70;"};
        const QStringList block = ReadBlock(name, 70);
        // One empty line opens and one closes the whole, whichever part comes first, and both
        // parts show the 70 that was written and read back.
        EXPECT_EQ(Logged(), QStringList{QString()} + (blockFirst ? block + success : success + block) +
                                QStringList{QString()});
    }
}

TEST_F(ParamRows, GroupsThatLogOnTheirOwnLogRightAfterTheirCall) {
    // The lines of the whole frame are switched off, so what is logged comes from the groups.
    frame->Rules().successLines = nullptr;
    frame->Rules().groups[0].successLines = [](const R& v) {
        return QStringList{QString::asprintf("   a set to %d", v.a)};
    };
    frame->Rules().groups[1].successLines = [](const R&) { return QStringList{"   bc set"}; };
    frame->Rules().groups[1].failureLines = [](const R&, int code) {
        return QStringList{QString::asprintf("   bc refused (%d)", code)};
    };
    frame->results = {0, -6001};
    frame->CurParams = {60, 2, false};
    frame->CheckIfParamsChanged();
    EXPECT_FALSE(frame->Apply());
    EXPECT_EQ(Logged(), QStringList({QString(), "   a set to 60", "   bc refused (-6001)", QString()}));
    // The group without lines of its own logs the frame's failure line.
    mark = protocol.Lines().size();
    frame->Rules().groups[1].failureLines = nullptr;
    // Two codes are needed again. After the failure OldParams still hold the values read at first,
    // so group a counts as changed and is written a second time, although the module took it
    // before.
    frame->results = {0, -6001};
    EXPECT_FALSE(frame->Apply());
    const QString failed = "     " + name + "   SetParameters failed (-6001) : \"\"";
    EXPECT_EQ(Logged(), QStringList({QString(), "   a set to 60", failed, QString()}));
}

TEST_F(ParamRows, AFailedReReadKeepsWhatTheModuleAccepted) {
    frame->CurParams.a = 80;
    frame->CheckIfParamsChanged();
    // The write succeeds and the reading after it does not. The accepted 80 then becomes the old
    // value, so the frame does not offer the same change again.
    frame->readResult = -3001;
    EXPECT_TRUE(frame->Apply());
    EXPECT_EQ(frame->OldParams.a, 80);
    EXPECT_EQ(frame->CurParams.a, 80);
    EXPECT_FALSE(frame->ParamsChanged());
}

TEST_F(ParamRows, SettersClampSnapReturnEarlyAndLogTheirMarker) {
    obj.SetVerbose(true);
    // The third number of the range is the step. With 5, the value 7 goes to 5 and 8 goes to 10,
    // the nearer multiple in each case; the edit then shows 0.5 for the stored 5.
    frame->SetA(7, {-1000, 1000, 5});
    EXPECT_EQ(frame->CurParams.a, 5);
    EXPECT_DOUBLE_EQ(frame->edit->Value(), 0.5);
    frame->SetA(8, {-1000, 1000, 5});
    EXPECT_EQ(frame->CurParams.a, 10);
    // A step of 0 means no snapping, so only the limit acts here.
    frame->SetA(2000, {-1000, 1000, 0});
    EXPECT_EQ(frame->CurParams.a, 1000);
    // Back to the value the module was read with: the change is gone, and the log marks the line
    // as Old instead of New.
    frame->SetA(50, {-1000, 1000, 0});
    EXPECT_FALSE(frame->ParamsChanged());
    const QString head = "     " + name;
    EXPECT_EQ(Logged(),
              QStringList({head + " New A : 5", head + " New A : 10", head + " New A : 1000", head + " Old A : 50"}));

    mark = protocol.Lines().size();
    frame->SetB(9);  // clamped to the list's last entry
    EXPECT_EQ(frame->CurParams.b, 2);
    EXPECT_EQ(frame->box->currentIndex(), 2);
    frame->SetB(2);  // the same entry: nothing
    EXPECT_TRUE(frame->ParamsChanged());
    // Two calls, one line: the second asks for the entry already set. The text comes from the list
    // entry, not from the index 9 that was passed.
    EXPECT_EQ(Logged(), QStringList{"     " + name + " New B : two"});
}

TEST_F(ParamRows, AnEditsValueIsRoundedIntoTheRecordOrKeptWithoutANumber) {
    obj.SetVerbose(true);
    frame->edit->SetValue(5.25);  // 52.5 per mille: the half goes to the even neighbour
    frame->EditA();
    EXPECT_EQ(frame->CurParams.a, 52);
    // A lone minus sign is no number. The record keeps its 52 and the edit is set back to 5.2, the
    // stored value, not to the 5.25 typed before.
    frame->edit->Editor()->setText(QStringLiteral("-"));
    frame->EditA();
    EXPECT_EQ(frame->CurParams.a, 52);
    EXPECT_DOUBLE_EQ(frame->edit->Value(), 5.2);
    // The line shows the value as typed, before rounding, and the text without a number adds no
    // line.
    EXPECT_EQ(Logged(), QStringList{"     " + name + " New A : 5.25"});
}

TEST_F(ParamRows, RulesForFramesThatWriteEachValueOnItsOwn) {
    // Clamped in place, each group framed by empty lines, read back also after a failure.
    TApplyRules<R>& rules = frame->Rules();
    rules.successLines = nullptr;
    rules.groups[0].successLines = [](const R& v) { return QStringList{QString::asprintf("   a set to %d", v.a)}; };
    rules.groups[1].successLines = [](const R&) { return QStringList{"   bc set"}; };
    rules.clampEdits = true;
    rules.framePerGroup = true;
    rules.reReadAfterFailure = true;
    rules.keepEditsWhenReReadFails = true;
    int shown = 0;
    rules.afterReRead = [&] { ++shown; };
    // One code, so group a is refused and group bc is accepted, and the re-read has to show both
    // outcomes.
    frame->results = {-6002};
    frame->CurParams = {250, 2, false};
    frame->CheckIfParamsChanged();
    EXPECT_FALSE(frame->Apply());
    EXPECT_EQ(frame->calls, QStringList({"a", "bc"}));
    // What the module holds after the re-read: a as before, b as written.
    EXPECT_EQ(frame->CurParams.a, 50);
    EXPECT_EQ(frame->CurParams.b, 2);
    EXPECT_FALSE(frame->ParamsChanged());
    // The hook after the re-read runs here although one write had failed.
    EXPECT_EQ(shown, 1);
    const QString failed = "     " + name + "   SetParameters failed (-6002) : \"\"";
    // Each group brings its own pair of empty lines, hence the two in a row between the failure
    // and the next group. The reading's block follows with the unchanged 50.
    EXPECT_EQ(Logged(), QStringList({QString(), failed, QString(), QString(), "   bc set", QString()}) +
                            ReadBlock(name, 50));

    // A value clamped back to the one read is no change: nothing is written.
    frame->calls.clear();
    frame->CurParams.a = 50;
    frame->OldParams.a = 100;
    frame->module.a = 100;
    // The check runs while 50 differs from 100, so the frame counts as changed and Apply gets to
    // the clamp. There 300 becomes 100, equal to the old value, and no group is left to write.
    frame->CheckIfParamsChanged();
    frame->CurParams.a = 300;
    EXPECT_TRUE(frame->Apply());
    EXPECT_TRUE(frame->calls.isEmpty());

    // A failed re-read keeps the edits, highlighted.
    frame->CurParams.b = 1;
    frame->CheckIfParamsChanged();
    frame->readResult = -3001;
    EXPECT_FALSE(frame->Apply());
    EXPECT_EQ(frame->CurParams.b, 1);
    EXPECT_TRUE(frame->ParamsChanged());
    // The two calls of Apply since the first count add one between them.
    EXPECT_EQ(shown, 2);
}

TEST_F(ParamRows, NamedCallsAndTheLinesOfTheGroupsWritten) {
    TApplyRules<R>& rules = frame->Rules();
    rules.groups[0].call = QStringLiteral("SetA");
    rules.groups[1].call = QStringLiteral("SetBC");
    // This replaces Write for group a. It stores 61 for an edit of 60, so a logged 61 can only
    // come from the reading. It also takes nothing from results, which matters for the failure
    // further down.
    rules.groups[0].write = [this](const R& v) {
        frame->calls << "a";
        frame->module.a = v.a + 1;  // the module's own grid
        return 0;
    };
    rules.groups[0].writtenLines = [](const R& v) { return QStringList{QString::asprintf("   a = %d;", v.a)}; };
    rules.groups[1].writtenLines = [](const R&) { return QStringList{"   bc written"}; };
    rules.successLines = [this](const R&) { return QStringList{"   last call " + frame->LastCall()}; };
    rules.readBlockBeforeSuccessLines = true;
    rules.linesShowReadBack = true;
    // The module's b replaces the edit of it before the groups are compared.
    int taken = 0;
    // Sets the edited b from 2 back to the module's 1 just before the comparison, so group bc no
    // longer differs and only a is written.
    rules.beforeWrites = [&] {
        ++taken;
        frame->CurParams.b = frame->module.b;
    };
    EXPECT_TRUE(frame->Apply());
    EXPECT_EQ(taken, 0);  // nothing changed
    frame->CurParams = {60, 2, false};
    frame->CheckIfParamsChanged();
    EXPECT_TRUE(frame->Apply());
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(frame->calls, QStringList{"a"});
    // The lines of a written group follow the frame's success lines, and the group not written
    // adds none. With linesShowReadBack they are made from the record read back, hence 61.
    EXPECT_EQ(Logged(), QStringList{QString()} + ReadBlock(name, 61) +
                            QStringList({"   last call SetA", "   a = 61;", QString()}));

    // A failure names the call that failed.
    rules.beforeWrites = nullptr;
    frame->calls.clear();
    // Group a has its own write and ignores the list, so this code meets the write of b and c, and
    // the failure line must carry that call's name.
    frame->results = {-6001};
    frame->CurParams = {70, 2, false};
    frame->CheckIfParamsChanged();
    mark = protocol.Lines().size();
    EXPECT_FALSE(frame->Apply());
    EXPECT_EQ(frame->calls, QStringList({"a", "bc"}));
    // Although a was written, its own line is left out once the Apply as a whole has failed.
    EXPECT_EQ(Logged(), QStringList({QString(), "     " + name + "   SetBC failed (-6001) : \"\"", QString()}));
}

TEST_F(ParamRows, AModuleThatTakesWritesOnlyWhenReady) {
    // Each write waits first; a module that did not get ready is not written and the wait's code
    // stands for the write's. The frame's own writes follow the groups, before the outcome.
    TApplyRules<R>& rules = frame->Rules();
    // The first wait lets group a through and the second fails. Once the list is used up the waits
    // return 0, which the second Apply needs.
    std::vector<int> waits = {0, -7107};
    rules.readyBeforeWrite = [&] {
        frame->calls << "wait";
        const int code = waits.empty() ? 0 : waits.front();
        if (!waits.empty()) waits.erase(waits.begin());
        return code;
    };
    rules.afterWrites = [&] {
        frame->calls << "own";
        frame->LogLines({"   own write"});
    };
    rules.frameOutcome = true;
    frame->CurParams = {60, 2, false};
    frame->CheckIfParamsChanged();
    EXPECT_FALSE(frame->Apply());
    // The group b and c has a wait but no write after it, while the frame's own writes are made in
    // spite of the failure.
    EXPECT_EQ(frame->calls, QStringList({"wait", "a", "wait", "own"}));
    EXPECT_EQ(frame->module.b, 1);
    const QString failed = "     " + name + "   SetParameters failed (-7107) : \"\"";
    // With frameOutcome the empty lines enclose just the outcome, so the frame's own line stands
    // before the first of them.
    EXPECT_EQ(Logged(), QStringList({"   own write", QString(), failed, QString()}));

    // Ready: the success lines alone between empty lines. A failed re-read then keeps the edits,
    // and Apply still reports the writes.
    rules.keepEditsWhenReReadFails = true;
    rules.resultFromWrites = true;
    frame->readResult = -3001;
    frame->calls.clear();
    mark = protocol.Lines().size();
    EXPECT_TRUE(frame->Apply());
    // Both groups are written again, because the failed Apply left OldParams at what was first
    // read.
    EXPECT_EQ(frame->calls, QStringList({"wait", "a", "wait", "bc", "own"}));
    EXPECT_EQ(frame->module.b, 2);
    // Only the first five lines are compared; what the failed reading logs after them is not the
    // subject here.
    EXPECT_EQ(Logged().mid(0, 5), QStringList({"   own write", QString(), "     " + name + " SetParameters succeeded",
                                               "   a = 60;", QString()}));
    // With resultFromWrites, the true from Apply speaks for the writes alone. The frame can still
    // be highlighted as changed because the reading failed.
    EXPECT_TRUE(frame->ParamsChanged());
    EXPECT_EQ(frame->CurParams.b, 2);
}

// Groups that write the edited record itself, shape it first, bring their own lines and may
// leave the rest for the next Apply while the module is busy; the edits stay after the re-read.
TEST_F(ParamRows, GroupsMayHoldTheRestBackAndTheEditsStayAfterTheReRead) {
    bool busy = false;
    std::vector<std::pair<int, bool>> followed;
    TApplyRules<R>& rules = frame->Rules();
    rules.successLines = nullptr;
    rules.writeEdits = true;
    rules.reReadAfterFailure = true;
    // The value itself decides: 95 is above 90, so the module counts as busy once this write is
    // made, before the second group's turn.
    rules.groups[0].write = [&](const R& v) {
        busy = v.a > 90;  // a high `a` keeps the module busy for a while
        return frame->Write("a", v);
    };
    // Under writeEdits this works on the edited record itself, so the derived c shows in CurParams
    // afterwards and not just in what is sent.
    rules.groups[1].before = [](R& v) { v.c = v.b > 1; };
    rules.held = [&] { return busy; };
    rules.closingLines = [](int code) { return QStringList{QString(), QString::asprintf("   closing %d", code)}; };
    rules.afterReReadKeepingEdits = [&](int code, bool readBack) { followed.emplace_back(code, readBack); };

    frame->CurParams = {95, 2, false};
    frame->CheckIfParamsChanged();
    // Holding a group back is no failure: Apply reports success and the closing line has code 0,
    // while b stays edited for the next time.
    EXPECT_TRUE(frame->Apply());
    EXPECT_EQ(frame->calls, QStringList{"a"});
    EXPECT_FALSE(frame->CurParams.c);  // the held group's before did not run
    EXPECT_EQ(frame->OldParams.a, 95);
    EXPECT_EQ(frame->CurParams.b, 2);  // what waits stays edited
    EXPECT_TRUE(frame->ParamsChanged());
    EXPECT_EQ(Logged(), QStringList({QString(), "   closing 0"}) + ReadBlock(name, 95));
    // One entry with the code of the writes and whether the module could be read afterwards.
    EXPECT_EQ(followed, (std::vector<std::pair<int, bool>>{{0, true}}));

    // No longer busy: the group shapes the edited record, and the module gets what it says.
    busy = false;
    frame->calls.clear();
    EXPECT_TRUE(frame->Apply());
    // Group a is not repeated, since the re-read made 95 the old value. For the remaining group b
    // is 2, so c becomes true before the write.
    EXPECT_EQ(frame->calls, QStringList{"bc"});
    EXPECT_TRUE(frame->module.c);
    EXPECT_TRUE(frame->CurParams.c);
    EXPECT_FALSE(frame->ParamsChanged());

    // A failed write and a failed re-read: both reach the follow-up, the edits stay.
    frame->CurParams.b = 0;
    frame->results = {-6001};
    frame->readResult = -3001;
    frame->CheckIfParamsChanged();
    EXPECT_FALSE(frame->Apply());
    EXPECT_EQ(followed.back(), std::make_pair(-6001, false));
    EXPECT_EQ(frame->CurParams.b, 0);
    // Neither the refused write nor the failed reading may touch the old record, so b = 2 remains
    // and the edited 0 still counts as a change.
    EXPECT_EQ(frame->OldParams.b, 2);
    EXPECT_TRUE(frame->ParamsChanged());
}

// ---- field rows: each field declared once, setter, handler and Discard from it ----

struct TFieldRecord : TParamRecord<TFieldRecord> {
    int level = 0;      // shown in tenths
    int source = 0;
    bool fan = false;
    uint8_t mask = 0;
    // The record declares this comparison alone; the IsEqual the tests call comes from the base,
    // so new fields are compared without further work.
    bool operator==(const TFieldRecord&) const = default;
};
using F = TFieldRecord;

// Declares each field once as a row over a control, with no hand-written setter or Discard. The
// rows have different natures: a list index, a scaled value that can be parked, a check box, and a
// number whose range is worked out from another field.
class TFieldFrame : public TParamFrame<TFieldRecord> {
public:
    TFieldFrame()
        : TParamFrame(nullptr, 118, 325, QStringLiteral("ROW 2")),
          box(NewComboBox(QStringLiteral("cbxSource"), QRect(5, 58, 106, 22),
                          {QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two")})),
          zero(NewButton(QStringLiteral("btnZero"), QRect(5, 141, 41, 22), QStringLiteral("Zero"))),
          edit(NewEdit(QStringLiteral("pedLevel"), QRect(46, 141, 65, 22),
                       {.digits = 1, .value = 100, .increment = 1, .minimum = 0, .maximum = 100})),
          check(NewCheckBox(QStringLiteral("chkFan"), QRect(5, 170, 91, 20), QStringLiteral("Fan"), true)),
          maskEdit(NewEdit(QStringLiteral("pedMask"), QRect(5, 195, 65, 22), {.maximum = 255})),
          park(zero, edit),
          rowSource(this, &F::source, box, QStringLiteral(" Source : ")),
          rowLevel(this, &F::level, edit, 10, {0, 1000},
                   [](double shown) { return QString::asprintf(" Level : %.1f", shown); }, TTyped::ThroughSetter),
          rowFan(this, &F::fan, check, QStringLiteral(" Fan : ")),
          // The mask's range follows the source.
          rowMask(
              this, &F::mask, maskEdit, [this] { return TValueRange{0, 100 * (CurParams.source + 1)}; },
              QStringLiteral(" Mask : "), [this] { ++maskStores; }) {
        // Ties the row to the park, so that setting the level back to 0 parks the edited value
        // instead of losing it. A click on the button goes to the same park.
        rowLevel.ParkedBy(park);
        connect(zero, &QPushButton::clicked, this, [this] { park.Click(); });
    }
    // Succeeds without touching OldParams, so the tests set the old record by hand and find it
    // unchanged after an Apply.
    bool GetOldParameters() override { return true; }
    TApplyRules<F>& Rules() { return ApplyRules; }

    // Members are initialised in this order, whatever the order of the initialiser list. The
    // controls must stand before the park and the rows that receive their pointers.
    QComboBox* box;
    QPushButton* zero;
    TParamEdit* edit;
    QCheckBox* check;
    TParamEdit* maskEdit;
    TIntensityPark park;
    TIndexRow rowSource;
    TValueRow rowLevel;
    TCheckRow rowFan;
    TNumberRow<uint8_t> rowMask;
    int maskStores = 0;
};

class FieldRows : public FrameFixture<TFieldFrame> {
protected:
    void SetUp() override {
        MakeFrame();
        obj.SetVerbose(true);
    }
};

TEST_F(FieldRows, EachRowBindsItsControlAndItsSetter) {
    frame->box->setCurrentIndex(2);
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is sent by
    // hand.
    emit frame->box->activated(2);  // the user's choice
    EXPECT_EQ(frame->CurParams.source, 2);
    frame->check->setChecked(true);  // from code, as a click
    EXPECT_TRUE(frame->CurParams.fan);
    // The step of 50 is in units of the field; the edit shows tenths of it and therefore moves by
    // 5.
    frame->rowLevel.TakeRange({0, 1000, 50});
    EXPECT_DOUBLE_EQ(frame->edit->Increment(), 5);
    frame->edit->SetValue(42);  // 420 per mille snaps to 400
    frame->edit->DoApply();
    EXPECT_EQ(frame->CurParams.level, 400);
    EXPECT_DOUBLE_EQ(frame->edit->Value(), 40);
    EXPECT_TRUE(frame->ParamsChanged());
    const QString head = "     " + name + " New";
    // The level is logged as 40.0 and not as the 42 typed, because this row was made to pass typed
    // values through its setter first.
    EXPECT_EQ(Logged(), QStringList({head + " Source : two", head + " Fan : True", head + " Level : 40.0"}));
}

TEST_F(FieldRows, DiscardSetsEveryRowBackAndTheParkFollowsTheOldValue) {
    // The old level is 0, the case in which a park comes into play; source differs from its
    // default to show that the row goes to the old value and not to the first entry.
    frame->OldParams = {};
    frame->OldParams.source = 1;
    frame->rowSource.Set(2);
    frame->rowLevel.Set(300);
    frame->rowFan.Set(true);
    ASSERT_TRUE(frame->ParamsChanged());
    frame->Discard();
    EXPECT_TRUE(frame->CurParams.IsEqual(frame->OldParams));
    EXPECT_EQ(frame->box->currentIndex(), 1);
    EXPECT_FALSE(frame->check->isChecked());
    EXPECT_FALSE(frame->ParamsChanged());
    // The old value was 0: the edited 30 % is parked.
    EXPECT_TRUE(frame->park.Parked());
    // The park keeps the value in the units of the field, 300, and the button shows it divided by
    // ten.
    EXPECT_EQ(frame->park.DisabledIntensity(), 300);
    EXPECT_EQ(frame->zero->text(), QStringLiteral("30.0%"));
}

TEST_F(FieldRows, BeforeAFullReadingNothingIsWrittenOrSetBack) {
    bool complete = false;
    QList<int> written;
    // While this rule says no, Apply fails without a write and Discard leaves the edit alone, as
    // there is no complete reading to go back to. Once it says yes, the same edit is written
    // without being made again.
    frame->Rules().readingComplete = [&] { return complete; };
    frame->Rules().groups = {{Fields(&F::source), [&](const F& v) {
                                  written << v.source;
                                  return 0;
                              }}};
    frame->rowSource.Set(2);
    ASSERT_TRUE(frame->ParamsChanged());
    EXPECT_FALSE(frame->Apply());
    frame->Discard();
    EXPECT_EQ(frame->CurParams.source, 2);
    EXPECT_TRUE(written.isEmpty());
    complete = true;
    EXPECT_TRUE(frame->Apply());
    EXPECT_EQ(written, QList<int>({2}));
}

// One park per intensity on a shared button and edit, with accelerator marks in the captions.
TEST_F(FieldRows, ParksSharingTheButtonShowTheirOwnState) {
    // The text is a printf format: %% yields one percent sign, so 45 becomes "45.0&%". Each park
    // remembers its own value, while button and edit show the one that acted last.
    TIntensityPark first(frame->zero, frame->edit, QStringLiteral("&Zero"), "%.1f&%%");
    TIntensityPark second(frame->zero, frame->edit, QStringLiteral("&Zero"), "%.1f&%%");
    frame->zero->setText(QStringLiteral("&Zero"));
    frame->edit->SetValue(45);
    // The first click parks: the button takes the 45 and the level goes to 0. The second click
    // further down brings the 45 back into the edit.
    first.Click();
    EXPECT_EQ(frame->zero->text(), QStringLiteral("45.0&%"));
    EXPECT_EQ(frame->CurParams.level, 0);
    // This park holds nothing, so showing 600 gives the button its plain caption back and makes
    // the edit writable, although the other park is still parked.
    second.Show(600);
    EXPECT_EQ(frame->zero->text(), QStringLiteral("&Zero"));
    EXPECT_DOUBLE_EQ(frame->edit->Value(), 60);
    EXPECT_FALSE(frame->edit->ReadOnly());
    // An intensity of 0 shows the first park's own state again, with the 45 it kept while the
    // other one was on display.
    first.Show(0);
    EXPECT_EQ(frame->zero->text(), QStringLiteral("45.0&%"));
    EXPECT_TRUE(frame->edit->ReadOnly());
    first.Click();
    EXPECT_DOUBLE_EQ(frame->edit->Value(), 45);
    EXPECT_EQ(frame->zero->text(), QStringLiteral("&Zero"));
}

// A frame whose Discard reads the module again: the rows follow that reading, or the last one
// when it fails, and what follows the values runs after them.
class TReReadingFrame : public TFieldFrame {
public:
    TReReadingFrame() {
        // Notes what the list shows when the hook runs. An old index here would mean the hook came
        // before the rows were set; -1 means it did not run.
        AfterDiscard = [this] { sourceAfterDiscard = box->currentIndex(); };
    }
    bool DiscardReadsModule() const override { return true; }
    bool GetOldParameters() override {
        ++reads;
        if (!readSucceeds) return false;
        OldParams = module;
        return true;
    }
    F module;
    bool readSucceeds = true;
    int reads = 0;
    int sourceAfterDiscard = -1;
};

class ReReadingDiscard : public FrameFixture<TReReadingFrame> {
protected:
    void SetUp() override { MakeFrame(); }
};

TEST_F(ReReadingDiscard, SetsTheRowsBackFromTheNewReadingOrTheLastOne) {
    frame->module.source = 2;
    frame->rowSource.Set(1);
    frame->Discard();
    // The single reading is that of Discard, so setting up the frame made none of its own.
    EXPECT_EQ(frame->reads, 1);
    EXPECT_EQ(frame->CurParams.source, 2);
    EXPECT_EQ(frame->sourceAfterDiscard, 2);
    EXPECT_FALSE(frame->ParamsChanged());

    frame->readSucceeds = false;
    // The module now says 0, but the reading fails, so Discard has to go back to the 2 of the last
    // good one.
    frame->module.source = 0;
    frame->rowSource.Set(1);
    frame->Discard();
    EXPECT_EQ(frame->CurParams.source, 2);
    EXPECT_EQ(frame->box->currentIndex(), 2);
    EXPECT_FALSE(frame->ParamsChanged());
}

// A setter of the frame's own: the row's Set, its edit and Discard go through it.
TEST_F(FieldRows, AValueRowsOwnSetterServesSetEditAndDiscard) {
    std::vector<int> set;
    frame->OldParams.level = 500;  // the park stays out of it
    // Stores one more than it is given, so the record shows whether the value came from this
    // setter or was put there by the row itself.
    frame->rowLevel.setter = [&](int value) {
        set.push_back(value);
        frame->CurParams.level = value + 1;
    };
    frame->edit->SetValue(42);
    frame->edit->DoApply();
    frame->rowLevel.Set(300);
    frame->Discard();
    // The typed 42 arrives as 420 in units of the field, Set passes 300 as it is, and Discard
    // hands over the old 500, which ends as 501 in the record.
    EXPECT_EQ(set, std::vector<int>({420, 300, 500}));
    EXPECT_EQ(frame->CurParams.level, 501);
    EXPECT_EQ(Logged(), QStringList{"     " + name + " New Level : 42.0"});
}

TEST_F(FieldRows, ANumberRowKeepsAnyIntegerFieldToARangeThatFollowsOtherFields) {
    frame->maskEdit->SetValue(250);
    frame->maskEdit->DoApply();
    // Source 0 gives the range 0 to 100, so 250 is cut to 100 in both field and edit. With source
    // 2 the limit is 300 and the same 250 passes.
    EXPECT_EQ(frame->CurParams.mask, 100);  // the range of source 0
    EXPECT_EQ(frame->maskEdit->Value(), 100);
    frame->rowMask.Set(100);  // field and edit hold it: nothing happens
    EXPECT_EQ(frame->maskStores, 1);
    frame->rowSource.Set(2);
    frame->maskEdit->SetValue(250);
    frame->maskEdit->DoApply();
    EXPECT_EQ(frame->CurParams.mask, 250);
    EXPECT_EQ(frame->maskStores, 2);
    frame->maskEdit->Editor()->setText(QStringLiteral("-"));
    frame->maskEdit->DoApply();
    EXPECT_EQ(frame->CurParams.mask, 250);
    EXPECT_EQ(frame->maskEdit->Value(), 250);
    EXPECT_TRUE(frame->ParamsChanged());
    mark = protocol.Lines().size();
    frame->Discard();
    EXPECT_EQ(frame->CurParams.mask, 0);
    EXPECT_EQ(frame->maskEdit->Value(), 0);
    EXPECT_FALSE(frame->ParamsChanged());
    // Other rows may log during Discard as well, so the line is looked for and not compared with
    // the whole log.
    EXPECT_TRUE(Logged().contains("     " + name + " Old Mask : 0"));
}

TEST(ParamReads, EveryReadIsMadeOrTheFirstFailureStopsThem) {
    for (const auto rule : {TRowFrame::TReads::MakeEvery, TRowFrame::TReads::StopAtFirstFailure}) {
        QStringList made;
        const auto read = [&](const char* name, int code) {
            // The name and the code are copied because the closure runs after this helper has
            // returned; the list is shared so that the order of the reads can be checked.
            return [&made, name, code] {
                made << QString::fromLatin1(name);
                return code;
            };
        };
        const int code = TRowFrame::RunReads({read("first", 0), read("second", -6001), read("third", -3001)}, rule);
        if (rule == TRowFrame::TReads::MakeEvery) {
            // The first read succeeds and the other two fail with different codes, so the result
            // tells which failure was reported under each rule.
            EXPECT_EQ(code, -3001);  // the last failure's code
            EXPECT_EQ(made, QStringList({"first", "second", "third"}));
        } else {
            EXPECT_EQ(code, -6001);
            EXPECT_EQ(made, QStringList({"first", "second"}));
        }
    }
}

}  // namespace
