// What every module frame shares: the slot box with its type panel and footer, the builders of
// its controls, the common steps of Init, the protocol lines (Read Device blocks, verbose edit
// lines, Apply failures), the change highlight, the placement of the module-data buttons, the
// Zero button's parked intensity and the rounding and step grid of edited values.
//
// A frame with parameters derives from TParamFrame<its record>: it lists its parameter groups
// as rows (the fields each covers and its one write call), and the one Apply here walks them;
// it declares each edited field once as a field row, from which its setter, its control's
// handler and Discard follow; its record takes IsEqual from TParamRecord.
#pragma once

#include "core/color_panel.h"
#include "core/controls_param_edit.h"
#include "core/frm_template.h"
#include "core/number_rules.h"
#include "core/orvex2_main_obj.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

QString BoolText(bool value);
// The verbose text of a typed value: the label, the edit's number as short as it reads back, the unit.
std::function<QString(double shown)> TypedText(const QString& label, const QString& unit);
// An edit as the frames design it: both limits on unless said, its value, step, unit and unit width.
struct TEditDesign {
    int digits = 0;
    double value = 0, increment = 1, minimum = 0, maximum = 0;
    QString unit = QString();  // initialised, so that a design may leave it out
    int unitWidth = 0;
    bool useMin = true, useMax = true, readOnly = false;
};
void SetUpParamEdit(TParamEdit* edit, const QString& name, const TEditDesign& design);
// A new edit in `parent` as designed (also for widgets of a frame, such as a row of edits);
// bounds QRect() where the caller places it later.
TParamEdit* NewParamEdit(QWidget* parent, const QString& name, const QRect& bounds, const TEditDesign& design);
// The first `capacity` characters: the short strings of the parameter records.
QString ShortString(const QString& text, int capacity);
// The edges that the designs place their controls against.
inline int Bottom(const QWidget* w) { return w->y() + w->height(); }
inline int Right(const QWidget* w) { return w->x() + w->width(); }

class TModuleFrame : public TFrmTemplate {
    Q_OBJECT
public:
    // The frame's size and the model text of its type panel ("HDX 614").
    TModuleFrame(QWidget* owner, int width, int height, const QString& typeCaption, bool withTypePanel = true);
    // A focused edit loses its focus while the frame's widgets go away, after the derived frame
    // is gone: no edit's handler may run then.
    ~TModuleFrame() override;

    // What every frame's Init starts with: the base Init, then the slot caption.
    void Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign, int iDevIdx,
              int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled, bool bRunningOnWine) override;

    QGroupBox* SlotFrame;
    TColorPanel* pnlTypeFrame;
    TColorPanel* pnlType = nullptr;  // null in frames without the change highlight
    TColorPanel* pnlFooter;

    // The design height, so that the host panel's layout offers the frame all of it.
    QSize sizeHint() const override;

    // What sets a class apart from the others in the frame contract: its Discard reads the module
    // again (only reads) before it shows the values, and its module is found only on the
    // production test site, never on a product.
    virtual bool DiscardReadsModule() const { return false; }
    virtual bool OnlyOnTheTestSite() const { return false; }

protected:
    QString Name() const { return objectName(); }
    // What the frame's own protocol lines start with: "     " + Name.
    QString LogPrefix() const;
    bool HasProtocol() const;
    void Log(const QString& line) const;
    // A framed header: an empty line, the rule, LogPrefix + title, the rule, an empty line.
    void LogHeader(const QString& title) const;
    // The title of the header of a frame's first reading: "   Initializing " + device + " Device".
    static QString InitializingTitle(const QString& device);
    // The header "   Read Device : ", the value lines, an empty line.
    void LogReadDevice(const QStringList& valueLines) const;
    // The failed-read block with the code and its decoded text.
    void LogReadFailed(int code) const;
    // "     " + Name + "   SetParameters failed (" code ") : " + the decoded text quoted.
    QString SetFailedLine(int code) const;
    // The same for any call: "     " + Name + "   " + call + " failed (" code ") : " + the text quoted.
    QString CallFailedLine(const QString& call, int code) const;
    // With Verbose and a protocol: "     " + Name + " Old"/" New" + text.
    void LogVerbose(bool equalsOld, const QString& text) const;
    // ParamsChanged := changed, the type panel's highlight, the main form's Apply.
    bool MarkChanged(bool changed);
    // Both module-data buttons below the footer.
    void MoveModuleDataButtons();
    // Each module-data button enabled when updates are and its memory takes module data.
    void EnableModuleDataButtons();
    // The main window's title names the device and its serial number (frames that stand for the
    // whole device set it).
    void ShowDeviceInWindowTitle();
    // The frame's width; the slot box, the type panel and the footer follow it.
    void SetFrameWidth(int width);
    // The model text of the type panel and of its highlight panel.
    void SetTypeCaption(const QString& caption);
    static QString Decoded(int code);

    // The slot box fills the frame whatever height the host gives it (1 pixel in on the left
    // and right, 5 from the top).
    void resizeEvent(QResizeEvent* event) override;

    // Log lines one by one.
    void LogLines(const QStringList& lines) const;
    // The frame's reads in order; the code of the last one that failed, 0 when all returned 0.
    enum class TReads { MakeEvery, StopAtFirstFailure };
    static int RunReads(std::initializer_list<std::function<int()>> reads, TReads rule);

    // The design's controls, placed inside SlotFrame unless another parent is given.
    TColorPanel* NewPanel(const QString& name, const QRect& bounds, const QString& caption);
    QLabel* NewLabel(const QString& name, const QRect& bounds, const QString& text, QWidget* parent = nullptr,
                     Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    // captionLeft: the caption left of the box.
    QCheckBox* NewCheckBox(const QString& name, const QRect& bounds, const QString& caption, bool captionLeft = false,
                           QWidget* parent = nullptr);
    // A drop-down list with these items and no selection; an entry too long for it is shown smaller.
    QComboBox* NewComboBox(const QString& name, const QRect& bounds, const QStringList& items = {},
                           QWidget* parent = nullptr);
    // bounds QRect() where the frame places the control later.
    TParamEdit* NewEdit(const QString& name, const QRect& bounds, const TEditDesign& design, QWidget* parent = nullptr);
    QPushButton* NewButton(const QString& name, const QRect& bounds, const QString& caption, QWidget* parent = nullptr);

private:
    void FillWithSlotFrame();
    int FDesignHeight;
};

// ---- the parameter-frame pattern over a frame's record -------------------------------------

// A parameter record's comparison: the record defaults its operator== (every field, texts by
// content) and takes IsEqual from here.
template <typename P>
struct TParamRecord {
    bool IsEqual(const P& other) const { return static_cast<const P&>(*this) == other; }
    bool operator==(const TParamRecord&) const = default;
};

// A float that equals another within a tolerance (in thousandths) and the float's own
// rounding, so that a record holding it keeps its defaulted operator==: TNearFloat<50> takes
// two attenuations 0.05 dB apart for the same, one display step of 0.1 dB for a change.
template <int ToleranceThousandths>
struct TNearFloat {
    float value = 0;
    constexpr TNearFloat(float v = 0) : value(v) {}
    constexpr operator float() const { return value; }
    bool operator==(const TNearFloat& other) const {
        return std::fabs(double(value) - double(other.value)) <= ToleranceThousandths / 1000.0 + 1e-6;
    }
};

// The Zero button: parks the intensity of its edit (in per mille) and restores it.
class TIntensityPark {
public:
    TIntensityPark(QPushButton* button, TParamEdit* edit) : FButton(button), FEdit(edit) {}
    void Click();
    // Before Discard sets the old intensity: the park state follows the old intensity.
    void BeforeDiscard(int editedIntensity, int oldIntensity);
    bool Parked() const { return FButton->text() != FZeroCaption; }
    int DisabledIntensity() const { return iDisabledIntensity; }

    // Captions with an accelerator mark: the normal one ("&Zero") and the parked one's format
    // ("%.1f&%%", the mark on the percent sign).
    TIntensityPark(QPushButton* button, TParamEdit* edit, QString zeroCaption, const char* parkedFormat)
        : FButton(button), FEdit(edit), FZeroCaption(std::move(zeroCaption)), FParkedFormat(parkedFormat) {}
    // One park per intensity sharing the button and the edit (one intensity per wavelength):
    // the edit and the caption for this park's intensity when it becomes the one shown.
    void Show(int intensity);

private:
    QPushButton* FButton;
    TParamEdit* FEdit;
    int iDisabledIntensity = 0;
    QString FZeroCaption = QStringLiteral("Zero");
    const char* FParkedFormat = "%.1f%%";
};


// Whether any of the named fields differs between the edited and the old record:
// Fields(&P::iTrigSrc, &P::bPulsedMode).
template <typename P>
using TFieldsDiffer = std::function<bool(const P& edited, const P& old)>;
template <typename P, typename... T>
TFieldsDiffer<P> Fields(T P::*... fields) {
    return [=](const P& a, const P& b) { return ((a.*fields != b.*fields) || ...); };
}

// One parameter group: the fields it covers and the one library call that writes them with the
// values to write. In a frame that logs per group, each group's lines follow its call (on
// failure the SetParameters failed line unless the group gives its own); a frame that logs once
// after all groups gives TApplyRules::successLines instead.
template <typename P>
struct TParamGroup {
    TFieldsDiffer<P> covers;
    std::function<int(const P& values)> write;
    std::function<QStringList(const P& values)> successLines = nullptr;
    std::function<QStringList(const P& values, int code)> failureLines = nullptr;
    // The call's name in its failure line (else "SetParameters"); the rule's success lines read
    // the name of the last call made as LastCall().
    QString call = QString();
    // With the rule's success lines once: the lines this group adds after them when it was written.
    std::function<QStringList(const P& values)> writtenLines = nullptr;
    // Brings the edited record into shape before the group is compared (with
    // TApplyRules::writeEdits, before it is written).
    std::function<void(P& edited)> before = nullptr;
    // Written even while the rules hold the groups back (TApplyRules::held).
    bool writtenWhileHeld = false;
};

// How the frame's Apply writes: its groups in their fixed order and what it logs.
template <typename P>
struct TApplyRules {
    std::vector<TParamGroup<P>> groups;
    bool skipAfterFailure = false;                            // else every changed group is written
    std::function<void(P& values)> clamp = nullptr;           // the values clamped before writing
    std::function<QStringList(const P& values)> successLines = nullptr;  // set: logs once, after all groups
    bool readBlockBeforeSuccessLines = false;                 // where the re-read's block goes
    std::function<QString(int code)> failureLine = nullptr;   // set: in place of SetFailedLine once
    // A failed re-read keeps the edits and the highlight, and Apply reports False; else the
    // written values stand for what the module holds.
    bool keepEditsWhenReReadFails = false;
    bool clampEdits = false;          // the clamped values become the edits before the groups are compared
    bool framePerGroup = false;       // each written group's lines between empty lines, none around all
    bool reReadAfterFailure = false;  // the module is read back whatever the writes returned
    std::function<void()> afterReRead = nullptr;  // the controls follow the values read back

    // A frame that edits nothing before one reading of the module went through whole (a record
    // never read would write zeros over the module's other values): while this returns False,
    // Apply writes nothing and reports whether nothing waits, and Discard sets nothing back.
    std::function<bool()> readingComplete = nullptr;
    // Runs once there are changes, before the groups are compared: a frame whose values live
    // on the module takes them from it there.
    std::function<void()> beforeWrites = nullptr;
    bool linesShowReadBack = false;  // the success lines show the values read back, not those written

    // A module that takes a write only when it is ready: set, each group's write waits for it
    // first and writes only on 0; another code (the module did not get ready) stands for the
    // write's result.
    std::function<int()> readyBeforeWrite = nullptr;
    // Runs after the groups, before the outcome is logged: writes whose results do not count
    // for Apply's (they log their own lines), a last wait.
    std::function<void()> afterWrites = nullptr;
    bool frameOutcome = false;       // the once-logged lines alone between empty lines
    bool resultFromWrites = false;   // Apply reports the writes, whatever the re-read gives

    // ---- groups that write the edits themselves and may hold the rest back ----
    // The groups write the edited record itself: what a group's before or write changes in it
    // stays, and its lines show it.
    bool writeEdits = false;
    // Set: once it answers true (a write left the module busy), the groups after are left for
    // the next Apply, but those written while held.
    std::function<bool()> held = nullptr;
    // Set: these lines follow the writes in place of the empty lines around the groups (each
    // group's lines bring their own).
    std::function<QStringList(int code)> closingLines = nullptr;
    // Set: the re-read renews only the values last read and the edits stay, so that what was
    // not written stays changed; this runs after it with the writes' code and whether it read.
    std::function<void(int code, bool readBack)> afterReReadKeepingEdits = nullptr;
};

// A range a value setter keeps to; a step above 0 snaps to the grid counted from the minimum.
struct TValueRange {
    int minimum, maximum, step = 0;
};

template <typename P>
class TParamFrame : public TModuleFrame {
public:
    using TModuleFrame::TModuleFrame;

    P OldParams;  // the values last read
    P CurParams;  // the values being edited

    bool CheckIfParamsChanged() override { return MarkChanged(!CurParams.IsEqual(OldParams)); }

    // Every field row set back from OldParams in the order the frame declares them; a frame
    // whose Discard reads the module again sets them back from that reading (or, when it
    // fails, from the last one).
    void Discard() override {
        if (!ReadingComplete()) return;
        if (DiscardReadsModule()) GetOldParameters();
        for (TFieldRow* row : FRows) {
            if (row->beforeDiscard) row->beforeDiscard();
            row->SetBackToOld();
        }
        CheckIfParamsChanged();
        if (AfterDiscard) AfterDiscard();
    }

    // Writes the changed groups, logs the outcome, re-reads after success. True when nothing
    // had to be written or every call made returned 0; a failure keeps the edits.
    bool Apply() override {
        if (!ParamsChanged()) return true;
        if (!ReadingComplete()) return false;
        tmrInputPending->stop();
        FLastCall.clear();
        if (ApplyRules.beforeWrites) ApplyRules.beforeWrites();
        if (ApplyRules.clampEdits && ApplyRules.clamp) ApplyRules.clamp(CurParams);
        P copy = CurParams;
        if (ApplyRules.clamp) ApplyRules.clamp(copy);
        P& values = ApplyRules.writeEdits ? CurParams : copy;
        const bool logsOnce = ApplyRules.successLines != nullptr;
        const bool framed = !ApplyRules.framePerGroup && !ApplyRules.frameOutcome && !ApplyRules.closingLines;
        int code = 0;
        bool confirmed = true;
        std::vector<const TParamGroup<P>*> written;
        QString failedCall;
        if (framed) Log(QString());
        for (const TParamGroup<P>& group : ApplyRules.groups) {
            if (ApplyRules.held && ApplyRules.held() && !group.writtenWhileHeld) break;
            if (group.before) group.before(CurParams);
            if (!group.covers(CurParams, OldParams)) continue;
            written.push_back(&group);
            FLastCall = group.call;
            int r = ApplyRules.readyBeforeWrite ? ApplyRules.readyBeforeWrite() : 0;
            if (r == 0) r = group.write(values);
            if (ApplyRules.framePerGroup) Log(QString());
            if (!logsOnce && r == 0 && group.successLines) LogLines(group.successLines(values));
            if (!logsOnce && r != 0)
                LogLines(group.failureLines ? group.failureLines(values, r)
                                            : QStringList{CallFailedLine(CallName(group.call), r)});
            if (ApplyRules.framePerGroup) Log(QString());
            if (r == 0) continue;
            code = r;
            failedCall = group.call;
            if (ApplyRules.skipAfterFailure) break;
        }
        if (ApplyRules.afterWrites) ApplyRules.afterWrites();
        if (ApplyRules.closingLines) LogLines(ApplyRules.closingLines(code));
        if (code == 0) {
            if (ApplyRules.readBlockBeforeSuccessLines) confirmed = ReReadAfterWrite(code);
            if (logsOnce) {
                const P& shown = ApplyRules.linesShowReadBack ? CurParams : values;
                QStringList lines = ApplyRules.successLines(shown);
                for (const TParamGroup<P>* group : written)
                    if (group->writtenLines) lines += group->writtenLines(shown);
                LogOutcome(lines);
            }
            if (!ApplyRules.readBlockBeforeSuccessLines) confirmed = ReReadAfterWrite(code);
        } else {
            if (logsOnce)
                LogOutcome({ApplyRules.failureLine ? ApplyRules.failureLine(code)
                                                   : CallFailedLine(CallName(failedCall), code)});
            if (ApplyRules.reReadAfterFailure) confirmed = ReReadAfterWrite(code);
        }
        if (framed) Log(QString());
        CheckIfParamsChanged();
        return code == 0 && (confirmed || ApplyRules.resultFromWrites);
    }

protected:
    TApplyRules<P> ApplyRules;
    // Runs at the end of every Discard: what follows the values beyond their controls (a
    // drawing of them).
    std::function<void()> AfterDiscard = nullptr;
    // The name of the group called last by this Apply; empty before any call.
    const QString& LastCall() const { return FLastCall; }

    // Init's read: read, and on success edit a copy of what was read. False when the
    // read failed (Init ends there).
    bool ReadAndTakeOver() {
        if (!GetOldParameters()) return false;
        CurParams = OldParams;
        SetParamsChanged(false);
        return true;
    }

    // The verbose line of an edited field: " Old" when it equals the value last read.
    template <typename T>
    void LogFieldVerbose(T P::*field, const QString& text) const {
        LogVerbose(CurParams.*field == OldParams.*field, text);
    }

    // Index setter: clamped to the list, the selected index again returns at once; stores,
    // selects, runs `alsoStore` (dependent fields and controls), re-checks, and logs
    // label + the entry's text.
    void SetIndexField(int P::*field, int value, QComboBox* box, const QString& label,
                       const std::function<void()>& alsoStore = nullptr) {
        value = std::clamp(value, 0, std::max(0, box->count() - 1));
        if (value == CurParams.*field) return;
        CurParams.*field = value;
        box->setCurrentIndex(value);
        if (alsoStore) alsoStore();
        CheckIfParamsChanged();
        LogFieldVerbose(field, label + box->currentText());
    }

    // Value setter: clamped (and snapped) to the range, stored, shown in the edit in display
    // units (the field divided by `scale`), re-checked; the verbose line when given.
    void SetValueField(int P::*field, int value, const TValueRange& range, TParamEdit* edit, double scale,
                       const std::function<QString()>& verboseText = nullptr) {
        CurParams.*field = SnapToStep(value, range.minimum, range.maximum, range.step);
        if (edit) edit->SetValue(CurParams.*field * (1.0 / scale));
        CheckIfParamsChanged();
        if (verboseText) LogFieldVerbose(field, verboseText());
    }

    // Check-box setter: stored and shown (the box's handler runs as on a click), re-checked.
    void SetCheckField(bool P::*field, bool value, QCheckBox* box) {
        CurParams.*field = value;
        box->setChecked(value);
        CheckIfParamsChanged();
    }

    // Combo-box handler: the entry of the field does nothing, another one goes to the setter.
    void ComboChanged(int P::*field, QComboBox* box, const std::function<void(int)>& setter) {
        if (box->currentIndex() == CurParams.*field) return;
        setter(box->currentIndex());
        CheckIfParamsChanged();
    }

    // Check-box handler: the field follows the box; the verbose line when a label is given.
    void CheckBoxClicked(bool P::*field, QCheckBox* box, const QString& verboseLabel = QString()) {
        CurParams.*field = box->isChecked();
        CheckIfParamsChanged();
        if (!verboseLabel.isEmpty()) LogFieldVerbose(field, verboseLabel + BoolText(CurParams.*field));
    }

    // An edit's OnApply: its value x scale, rounded, into the field; the verbose line from the
    // value shown. A field left without a number shows the field's value again and keeps it.
    void EditApplied(int P::*field, TParamEdit* edit, double scale,
                     const std::function<QString(double shown)>& verboseText = nullptr) {
        const double shown = edit->Value();
        if (std::isnan(shown)) {
            edit->SetValue(CurParams.*field * (1.0 / scale));
            return;
        }
        CurParams.*field = RoundHalfEven(shown * scale);
        CheckIfParamsChanged();
        if (verboseText) LogFieldVerbose(field, verboseText(shown));
    }


    // ---- field rows: each edited field declared once -------------------------------------
    // A row is a member of the derived frame, declared after its control. Its Set is the
    // field's property setter, its handler is bound to the control, and Discard sets it back.
    class TFieldRow {
    public:
        explicit TFieldRow(TParamFrame* frame) : Frame(frame) { frame->FRows.push_back(this); }
        TFieldRow(const TFieldRow&) = delete;
        TFieldRow& operator=(const TFieldRow&) = delete;
        virtual ~TFieldRow() = default;
        virtual void SetBackToOld() = 0;
        // Runs before Discard sets the field back.
        std::function<void()> beforeDiscard;

    protected:
        TParamFrame* const Frame;
    };

    // An index chosen in a combo box (SetIndexField, ComboChanged); the user's choice only
    // runs the handler.
    class TIndexRow : public TFieldRow {
    public:
        TIndexRow(TParamFrame* frame, int P::*field, QComboBox* box, const QString& verboseLabel,
                  std::function<void()> alsoStore = nullptr)
            : TFieldRow(frame), FField(field), FBox(box), FLabel(verboseLabel), FAlsoStore(std::move(alsoStore)) {
            QObject::connect(box, &QComboBox::activated, frame, [this] { Chosen(); });
        }
        void Set(int value) { this->Frame->SetIndexField(FField, value, FBox, FLabel, FAlsoStore); }
        void Chosen() {
            this->Frame->ComboChanged(FField, FBox, [this](int index) { Set(index); });
        }
        void SetBackToOld() override { Set(this->Frame->OldParams.*FField); }

    private:
        int P::*FField;
        QComboBox* FBox;
        QString FLabel;
        std::function<void()> FAlsoStore;
    };

    // A Boolean in a check box (SetCheckField, CheckBoxClicked); setting the box from code
    // runs the handler as a click does.
    class TCheckRow : public TFieldRow {
    public:
        TCheckRow(TParamFrame* frame, bool P::*field, QCheckBox* box, const QString& verboseLabel = QString())
            : TFieldRow(frame), FField(field), FBox(box), FLabel(verboseLabel) {
            QObject::connect(box, &QCheckBox::toggled, frame, [this] { Clicked(); });
        }
        void Set(bool value) { this->Frame->SetCheckField(FField, value, FBox); }
        void Clicked() { this->Frame->CheckBoxClicked(FField, FBox, FLabel); }
        void SetBackToOld() override { Set(this->Frame->OldParams.*FField); }

    private:
        bool P::*FField;
        QCheckBox* FBox;
        QString FLabel;
    };

    // A number in an edit shown in display units (the field / scale): SetValueField keeps it
    // to `range` (or the row's own `setter` takes it); the edit's OnApply stores its value x
    // scale as typed (EditApplied) or, with TTyped::ThroughSetter, through Set.
    enum class TTyped { AsTyped, ThroughSetter };
    class TValueRow : public TFieldRow {
    public:
        TValueRow(TParamFrame* frame, int P::*field, TParamEdit* edit, double scale, const TValueRange& range,
                  std::function<QString(double shown)> verboseText = nullptr, TTyped typed = TTyped::AsTyped)
            : TFieldRow(frame), range(range), FField(field), FEdit(edit), FScale(scale),
              FVerboseText(std::move(verboseText)), FTyped(typed) {
            edit->OnApply = [this] { Applied(); };
        }
        void Set(int value) {
            if (setter)
                setter(value);
            else
                this->Frame->SetValueField(FField, value, range, FEdit, FScale);
        }
        void Applied() {
            if (FTyped == TTyped::AsTyped) {
                this->Frame->EditApplied(FField, FEdit, FScale, FVerboseText);
                return;
            }
            // A field left without a number shows the field's value again and keeps it.
            const double typed = FEdit->Value();
            if (std::isnan(typed)) {
                FEdit->SetValue(this->Frame->CurParams.*FField / FScale);
                return;
            }
            Set(RoundHalfEven(typed * FScale));
            if (FVerboseText) this->Frame->LogFieldVerbose(FField, FVerboseText(FEdit->Value()));
        }
        // The module's range: the setter keeps to it, the edit shows it in display units.
        void TakeRange(const TValueRange& reported) {
            range = reported;
            FEdit->SetMaxValue(reported.maximum / FScale);
            FEdit->SetMinValue(reported.minimum / FScale);
            FEdit->SetIncrement(reported.step / FScale);
        }
        void SetBackToOld() override { Set(this->Frame->OldParams.*FField); }
        // The Zero button parks this field: Discard first lets the park state follow the old value.
        void ParkedBy(TIntensityPark& park) {
            this->beforeDiscard = [this, &park] {
                park.BeforeDiscard(this->Frame->CurParams.*FField, this->Frame->OldParams.*FField);
            };
        }

        TValueRange range;
        // A setter of the frame's own, for rules beyond the range's clamp and grid: Set, Discard
        // and an edit applied through the setter go through it.
        std::function<void(int value)> setter;

    private:
        int P::*FField;
        TParamEdit* FEdit;
        double FScale;
        std::function<QString(double)> FVerboseText;
        TTyped FTyped;
    };

    // A whole number in an edit, of any integer field type, kept to a range that may follow
    // other fields. The setter returns at once when field and edit hold the value, else it
    // stores, shows, runs `alsoStore`, re-checks and logs label + the number; the edit's OnApply
    // goes through the setter (a field left without a number keeps its value) and re-checks.
    template <typename T>
    class TNumberRow : public TFieldRow {
    public:
        TNumberRow(TParamFrame* frame, T P::*field, TParamEdit* edit, std::function<TValueRange()> range,
                   const QString& verboseLabel, std::function<void()> alsoStore = nullptr)
            : TFieldRow(frame), FField(field), FEdit(edit), FRange(std::move(range)), FLabel(verboseLabel),
              FAlsoStore(std::move(alsoStore)) {
            edit->OnApply = [this] { Applied(); };
        }
        void Set(int value) {
            const TValueRange range = FRange();
            value = std::clamp(value, range.minimum, range.maximum);
            P& edited = this->Frame->CurParams;
            if (value == int(edited.*FField) && FEdit->Value() == value) return;
            edited.*FField = T(value);
            FEdit->SetValue(value);
            if (FAlsoStore) FAlsoStore();
            this->Frame->CheckIfParamsChanged();
            this->Frame->LogFieldVerbose(FField, FLabel + QString::number(value));
        }
        void Applied() {
            const double shown = FEdit->Value();
            Set(std::isnan(shown) ? int(this->Frame->CurParams.*FField) : RoundHalfEven(shown));
            this->Frame->CheckIfParamsChanged();
        }
        void SetBackToOld() override { Set(int(this->Frame->OldParams.*FField)); }

    private:
        T P::*FField;
        TParamEdit* FEdit;
        std::function<TValueRange()> FRange;
        QString FLabel;
        std::function<void()> FAlsoStore;
    };

    // A field whose setter the frame writes itself; Discard runs `setBack`.
    class TOwnRow : public TFieldRow {
    public:
        TOwnRow(TParamFrame* frame, std::function<void()> setBack) : TFieldRow(frame), FSetBack(std::move(setBack)) {}
        void SetBackToOld() override { FSetBack(); }

    private:
        std::function<void()> FSetBack;
    };

private:
    std::vector<TFieldRow*> FRows;
    QString FLastCall;
    static QString CallName(const QString& call) { return call.isEmpty() ? QStringLiteral("SetParameters") : call; }

    bool ReadingComplete() const { return !ApplyRules.readingComplete || ApplyRules.readingComplete(); }

    void LogOutcome(const QStringList& lines) const {
        if (ApplyRules.frameOutcome) Log(QString());
        LogLines(lines);
        if (ApplyRules.frameOutcome) Log(QString());
    }

    // Apply's re-read; without one the module holds what it accepted, unless the frame keeps
    // its edits then (False).
    bool ReReadAfterWrite(int code) {
        if (ApplyRules.afterReReadKeepingEdits) {
            const bool readBack = GetOldParameters();
            ApplyRules.afterReReadKeepingEdits(code, readBack);
            return true;
        }
        if (!GetOldParameters()) {
            if (ApplyRules.keepEditsWhenReReadFails) return false;
            OldParams = CurParams;
        }
        CurParams = OldParams;
        if (ApplyRules.afterReRead) ApplyRules.afterReRead();
        return true;
    }
};
