// TFrmOrvex2: the main window. Left the protocol log with its marker and copy tools, right the
// frames of all modules, the device-wide presets and Apply, Discard, Select Device, About.
// Its creation handler (FormCreate) is the program start's: switches, library verdict,
// device choice, then TOrvex2_MainObj::Init.
#pragma once

#include "color_panel.h"
#include "command_line.h"
#include "orvex2_main_obj.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QWidget>

#include <memory>

class TFrmOrvex2 : public QWidget {
    Q_OBJECT
public:
    TFrmOrvex2();
    ~TFrmOrvex2() override;

    // Reads the switches, checks the library, chooses the device and initialises the central
    // object. False when the program is to end (the message has been shown).
    bool FormCreate(const QStringList& params);

    bool ApplyHot() const { return FApplyHot; }
    void SetApplyHot(bool value);
    void ShowPreset(int preset, bool filled, const QString& comment);
    void ShowPresetComment(int preset, const QString& comment);
    void EnableRecall(int preset);

    // Handlers.
    void btnApplyClick();
    void btnDiscardClick();
    void btnStoreAsPSClick(int preset, const std::optional<QString>& comment);
    void btnRecallFromPSClick(int preset);
    void btnAddMarkerClick();
    void btnCopyLogClick();
    // Ctrl+C copies the log's selection, Ctrl+A selects the whole log; true when consumed.
    bool memoOutKeyDown(const QKeyEvent& key);

    bool bOnWine = false, bDebugVis = false, bVerbose = false, bRestart = false, bVoltage = false,
         bFWUpdatesEnabled = false;
    std::unique_ptr<TOrvex2_MainObj> Orvex2;

    QWidget* pnlLeft;
    QPlainTextEdit* memoOut;
    QGroupBox* rgrpMarkerSymbol;
    QButtonGroup* MarkerSymbols;
    QCheckBox* chkAddMarkerTime;
    QPushButton* btnAddMarker;
    QPushButton* btnCopyLog;
    QSplitter* splt;
    QWidget* pnlRight;
    QLabel* pnlRightCoverShield;
    QLabel* lblDbgOutput;
    QWidget* pnl;
    QScrollArea* scrlbx;
    QWidget* scrlpnl;
    QWidget* pnlPresets;
    QGroupBox* PresetsFrame;
    TColorPanel* pnlTypeFrame;
    TColorPanel* pnlFooter;
    QPlainTextEdit* memoPS1;
    QPlainTextEdit* MemoPS2;
    QPushButton* btnStoreAsPS1;
    QPushButton* btnStoreAsPS2;
    QPushButton* btnRecallFromPS1;
    QPushButton* btnRecallFromPS2;
    TColorPanel* pnlApply;
    QPushButton* btnApply;
    QPushButton* btnDiscard;
    QPushButton* btnSelectDevice;
    QPushButton* btnAbout;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The working mode Apply and Discard work in; a failed read counts as mode 0.
    int ReadWorkingMode();
    void FitToFrames();
    int ClientHeightAround() const;

    QHBoxLayout* buttonRow;
    bool FInternalLayout = false;
    bool FFitting = false;

    bool FApplyHot = false;
    std::unique_ptr<TMemoLines> FProtocolLines;
};

// The start's device choice: the device index switch first, else by product and serial.
// Returns the index, or -1 when none matched.
int ChooseStartDevice(TOrvex2_MainObj& obj, const TStartSwitches& switches);
