// The numeric inputs of the module frames.
//
// TNumEdit is a one-line edit holding one floating-point value with optional limits. It shows
// the value with a fixed number of decimals and a decimal point, takes typed input with the
// user's own decimal separator, and tells whether the typed value lies below, within or above
// its range. TFloatEdit and TIntEdit are its two flavours.
//
// TParamEdit is what the frames place: a bordered panel with a TFloatEdit, a unit text and
// up/down arrows. Enter, leaving the field, the arrow keys, the arrows, paste and cut all end in
// one OnApply; setting Value from code never fires it. The border turns magenta below MinValue
// and red above MaxValue while the typed value is out of range.
#pragma once

#include "color_panel.h"
#include "notify_event.h"

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <functional>

using TOnValue = std::function<void(QObject* sender, double value)>;

class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* owner = nullptr) : TNumEdit(owner, false) {}

    // The value raised to MinValue and lowered to MaxValue where they apply; NaN when the
    // text holds none ("-"). The integer flavour also rounds.
    double Value() const;
    // Clips to the limits and shows the value; OnValue does not fire.
    void SetValue(double value);
    // The typed value, unclipped; text that is no number gives the last value.
    double UnclippedValue() const;
    // Stores the value as it is and shows it; OnValue fires.
    void SetUnclippedValue(double value);

    int Digits() const { return FDigits; }
    void SetDigits(int digits);  // ignored by TIntEdit
    double MinValue() const { return FMinValue; }
    void SetMinValue(double value);
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double value);
    // A limit applies unless it is NaN; switching one on makes a NaN limit 0.
    bool UseMin() const;
    void SetUseMin(bool use);
    bool UseMax() const;
    void SetUseMax(bool use);
    // Read-only shows the value on an overlay and takes no input.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly);

    // -1 below MinValue, 0 within, +1 above MaxValue (as last typed or set).
    int RangeState() const { return FRangeState; }
    bool IsInteger() const { return FIsInteger; }
    TColorPanel* ReadOnlyPanel() const { return FROPanel; }

    // Fires when the text changes the value (typing, paste, SetUnclippedValue), not on SetValue.
    TOnValue OnValue;
    // Fires when the range state changes.
    TNotifyEvent OnStateChange;

protected:
    TNumEdit(QWidget* owner, bool isInteger);
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateText();
    void UpdateState();
    void TextChanged();
    double Clipped(double value) const;
    // Typed characters the field refuses; the decimal separator is moved instead of doubled.
    int Caret() const;
    bool Refuses(QChar c);
    void MoveDecimalSeparator(QChar separator);

    TColorPanel* FROPanel;
    int FRangeState = -10;
    QObject* FOnChangeSender = nullptr;
    double FValue = 0;
    int FDigits = 3;
    bool FDoChange = true;
    double FMinValue;
    double FMaxValue;
    bool FIsInteger;
    bool FEditBlocked = false;
    bool FReadOnly = false;
};

class TFloatEdit : public TNumEdit {
    Q_OBJECT
public:
    explicit TFloatEdit(QWidget* owner = nullptr) : TNumEdit(owner, false) {}
};

// Whole numbers: no decimals, no decimal separator, values clamped to the 32-bit range.
class TIntEdit : public TNumEdit {
    Q_OBJECT
public:
    explicit TIntEdit(QWidget* owner = nullptr) : TNumEdit(owner, true) {}
};

class TParamEdit : public QWidget {
    Q_OBJECT
public:
    explicit TParamEdit(QWidget* owner = nullptr);
    ~TParamEdit() override;

    double Value() const { return FEditor->Value(); }
    void SetValue(double value) { FEditor->SetValue(value); }
    int Digits() const { return FEditor->Digits(); }
    void SetDigits(int digits) { FEditor->SetDigits(digits); }
    double Increment() const { return FIncrement; }
    void SetIncrement(double increment);  // 0 becomes 1
    double MinValue() const { return FEditor->MinValue(); }
    void SetMinValue(double value) { FEditor->SetMinValue(value); }
    double MaxValue() const { return FEditor->MaxValue(); }
    void SetMaxValue(double value) { FEditor->SetMaxValue(value); }
    bool UseMin() const { return FEditor->UseMin(); }
    void SetUseMin(bool use) { FEditor->SetUseMin(use); }
    bool UseMax() const { return FEditor->UseMax(); }
    void SetUseMax(bool use) { FEditor->SetUseMax(use); }
    int UnitWidth() const { return FUnitWidth; }
    void SetUnitWidth(int width);
    QString ParamUnit() const { return FUnitLabel->Caption().trimmed(); }
    void SetParamUnit(const QString& unit);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly);
    // True exactly while OnApply runs from Enter or from leaving the field.
    bool FinishingEdit() const { return FFinishingEdit; }
    int RangeState() const { return FEditor->RangeState(); }
    int BorderColor() const { return FPanel->BorderColor(); }
    // Free for the owner's use.
    void* Instance() const { return FInstance; }
    void SetInstance(void* instance) { FInstance = instance; }

    std::function<void()> OnApply;
    // The editor's OnValue.
    void SetOnValue(TOnValue handler) { FEditor->OnValue = std::move(handler); }
    // Runs OnApply as the edit's own events do (the frames' Zero button uses it too).
    void DoApply(bool finishing = false);

    TFloatEdit* Editor() const { return FEditor; }
    TColorPanel* Panel() const { return FPanel; }
    TColorPanel* UnitLabel() const { return FUnitLabel; }
    QToolButton* UpButton() const { return FUp; }
    QToolButton* DownButton() const { return FDown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool EditorKey(QKeyEvent* key);
    // The value again from the text (clipped and re-formatted), then OnApply.
    void Reapply(bool finishing);
    // One key action: the step or clipboard work, then OnValue and OnApply, not re-entered.
    void KeyAction(const std::function<void()>& work);
    void ReportValue();
    void Layout();
    void FitTextFonts();

    TColorPanel* FPanel;
    TFloatEdit* FEditor;
    TColorPanel* FUnitLabel;
    QToolButton* FUp;
    QToolButton* FDown;
    bool FBlockKey = false;
    double FIncrement = 1;
    int FUnitWidth;
    bool FReadOnly = false;
    bool FFinishingEdit = false;
    void* FInstance = nullptr;
};
