// TParamEdit: the numeric input of the module frames: a bordered panel with the value, a unit
// text and up/down arrows. Enter, leaving the field, the arrow keys, the arrows, paste and cut
// all end in one OnApply. Setting Value from code never fires it. The border turns magenta
// below MinValue and red above MaxValue while a typed value is out of range.
#pragma once

#include "color_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <functional>

class TParamEdit : public QWidget {
    Q_OBJECT
public:
    explicit TParamEdit(QWidget* owner = nullptr);
    ~TParamEdit() override;

    // The value clipped to the active limits; NaN when the text holds none ("-").
    double Value() const;
    void SetValue(double value);
    int Digits() const { return FDigits; }
    void SetDigits(int digits);
    double Increment() const { return FIncrement; }
    void SetIncrement(double increment);  // 0 becomes 1
    double MinValue() const { return FMinValue; }
    void SetMinValue(double value);
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double value);
    bool UseMin() const;
    void SetUseMin(bool use);
    bool UseMax() const;
    void SetUseMax(bool use);
    int UnitWidth() const { return FUnitWidth; }
    void SetUnitWidth(int width);
    QString ParamUnit() const { return FUnitLabel->text().trimmed(); }
    void SetParamUnit(const QString& unit);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly);
    // True exactly while OnApply runs because the field lost the focus.
    bool FinishingEdit() const { return FFinishingEdit; }
    // -1 below MinValue, 0 within, +1 above MaxValue (as last typed or set).
    int RangeState() const { return FRangeState; }
    int BorderColor() const { return FPanel->BorderColor(); }

    std::function<void()> OnApply;
    // Runs OnApply as the edit's own events do (the frames' Zero button uses it too).
    void DoApply(bool finishing = false);

    QLineEdit* Editor() const { return FEditor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateText();
    double UnclippedValue() const;
    double Clipped(double value) const;
    void Evaluate();
    void Step(double direction);
    void Reapply(bool finishing);
    void Layout();

    TColorPanel* FPanel;
    QLineEdit* FEditor;
    QLabel* FUnitLabel;
    QToolButton* FUp;
    QToolButton* FDown;
    double FValue = 0;
    int FDigits = 3;
    double FIncrement = 1;
    double FMinValue = 0;
    double FMaxValue = 1;
    int FUnitWidth = 16;
    bool FReadOnly = false;
    bool FFinishingEdit = false;
    bool FDoChange = true;
    bool FEditBlocked = false;
    bool FBlockKey = false;
    int FRangeState = 0;
};
