// What every module frame shares: the slot box with its type panel and footer, the common steps
// of Init, the protocol lines (Read Device blocks, verbose edit lines, Apply failures), the
// change highlight, the placement of the module-data buttons, the Zero button's parked
// intensity and the rounding and step grid of edited values.
#pragma once

#include "color_panel.h"
#include "controls_param_edit.h"
#include "frm_template.h"
#include "orvex2_main_obj.h"

#include <QGroupBox>
#include <QPushButton>
#include <QString>
#include <QStringList>

// Nearest integer, a half to the even neighbour.
int RoundHalfEven(double value);
// value clamped to [minimum, maximum] and, with a step above 0, snapped to the step grid
// counted from the minimum (halves up), then clamped again.
int SnapToStep(int value, int minimum, int maximum, int step);
QString BoolText(bool value);
// The first `capacity` characters: the short strings of the parameter records.
QString ShortString(const QString& text, int capacity);

class TModuleFrame : public TFrmTemplate {
    Q_OBJECT
public:
    // The frame's size and the model text of its type panel ("HDX 614").
    TModuleFrame(QWidget* owner, int width, int height, const QString& typeCaption, bool withTypePanel = true);

    // Common steps 1 and 2: the base Init, then the slot caption.
    void Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign, int iDevIdx,
              int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled, bool bRunningOnWine) override;

    QGroupBox* SlotFrame;
    TColorPanel* pnlTypeFrame;
    TColorPanel* pnlType = nullptr;  // null in frames without the change highlight
    TColorPanel* pnlFooter;

protected:
    QString Name() const { return objectName(); }
    bool HasProtocol() const;
    void Log(const QString& line) const;
    // "     " + Name + "   Read Device : " framed, the value lines, an empty line.
    void LogReadDevice(const QStringList& valueLines) const;
    // The failed-read block with the code and its decoded text.
    void LogReadFailed(int code) const;
    // "     " + Name + "   SetParameters failed (" code ") : " + the decoded text quoted.
    QString SetFailedLine(int code) const;
    // With Verbose and a protocol: "     " + Name + " Old"/" New" + text.
    void LogVerbose(bool equalsOld, const QString& text) const;
    // ParamsChanged := changed, the type panel's highlight, the main form's Apply.
    bool MarkChanged(bool changed);
    // Both module-data buttons below the footer.
    void MoveModuleDataButtons();
    // The frame's width; the slot box, the type panel and the footer follow it.
    void SetFrameWidth(int width);
    // The model text of the type panel and of its highlight panel.
    void SetTypeCaption(const QString& caption);
    static QString Decoded(int code);

    // A panel with a caption, as the design places it inside SlotFrame.
    TColorPanel* NewPanel(const char* name, const QRect& bounds, const QString& caption);
};

// The Zero button: parks the intensity of its edit (in per mille) and restores it.
class TIntensityPark {
public:
    TIntensityPark(QPushButton* button, TParamEdit* edit) : FButton(button), FEdit(edit) {}
    void Click();
    // Before Discard sets the old intensity: the park state follows the old intensity.
    void BeforeDiscard(int editedIntensity, int oldIntensity);
    bool Parked() const { return FButton->text() != QStringLiteral("Zero"); }
    int DisabledIntensity() const { return iDisabledIntensity; }

private:
    QPushButton* FButton;
    TParamEdit* FEdit;
    int iDisabledIntensity = 0;
};
