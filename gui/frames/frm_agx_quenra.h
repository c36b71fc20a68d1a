// TFrmAGX_Quenra: the frame of the supercontinuum laser's pump and fibre-amplifier module (type
// 0x45). The QUENRA pump shows its pump mode (automatic or manual) and state (ECO or BOOST),
// each toggled on the module at once; every other pump has the output stage as an intensity
// in % with a Zero button, edited and applied like other frames' values. Both watch the
// amplifier's failure flag, reset the fibre check, and lift the module's write protection for
// a module-data upload only once the module is ready.
#pragma once

#include "core/controls_led.h"
#include "module_firmware_update.h"
#include "param_frame.h"

#include <QTimer>

#include <cstdint>

struct TAGX_QuenraParams : TParamRecord<TAGX_QuenraParams> {
    bool bAGXPumpState = false;     // True: ECO, False: BOOST
    bool bAGXPumpMode = false;      // True: automatic, False: manual
    bool bAGXFiberAmpFail = false;  // the module reports an amplifier failure
    int wAGXOutStageCtrl = 0;       // per mille, 0..1000
    bool operator==(const TAGX_QuenraParams&) const = default;
};

class TFrmAGX_Quenra : public TParamFrame<TAGX_QuenraParams> {
    Q_OBJECT
public:
    // The module's description that makes the pump a QUENRA pump, exactly.
    static constexpr const char* kQuenraIdentity = "Velmora QUENRA";
    // State word bits: initialising, busy, error code pending, write-protected; illegal ones.
    static constexpr uint16_t kInitialising = 0x01, kNotReady = 0x13, kErrorPending = 0x10, kWriteProtected = 0x40,
                              kIllegalBits = 0xFF8C;
    static constexpr int kDefaultReadyTimeoutMs = 15000;

    explicit TFrmAGX_Quenra(QWidget* owner);

    void Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign, int iDevIdx,
              int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled, bool bRunningOnWine) override;
    bool GetOldParameters() override;
    bool DiscardReadsModule() const override { return true; }

    bool IsQuenraAGX() const { return FIsQuenraAGX; }
    uint16_t AGX_State() { return GetAGX_State(); }
    uint16_t GetAGX_State();
    int16_t LastError() const { return FLastError; }
    int OutStageCtrl() const { return CurParams.wAGXOutStageCtrl; }
    void SetOutStageCtrl(int value) { rowOutStage.Set(value); }
    int iDisabledOutStageCtrl() const { return FPark.DisabledIntensity(); }

    // The slots in which this pump's wavelength selector may sit (nine, by the pump's slot).
    static QList<int> CompanionCandidateSlots(int pumpSlot);
    void FindCompanionSelectorModule();
    int Corresp_BPX_SlotId = -1;
    int Corresp_BPX_MapIdx = -1;

    // True once the module is ready. Bounded by ReadyTimeoutMs (and iMaxTries when above 0 while
    // waiting): a module that stays busy or reports an illegal state gets an error box and a
    // log line; the wait sleeps between reads and keeps the window responsive.
    bool WaitUntilModuleReady(bool bWait, int iMaxTries);
    int ReadyTimeoutMs = kDefaultReadyTimeoutMs;
    // Re-reads the module after iDelay ms and shows the pump controls from what was read.
    void RefreshPumpState(int iDelay);

    void btnTogglePumpModeClick() { TogglePump(true); }
    void btnTogglePumpStateClick() { TogglePump(false); }
    void btnResetFiberCheckClick();
    void btnZeroClick() { FPark.Click(); }
    // "DCL Upd.": the upload of the base frame with the module's write protection lifted.
    void btnUpdatePrimaryModuleDataClick();
    // What that button does around `upload`: waits for the module, lifts the protection,
    // uploads only when it is lifted (else tells the user), protects the memory again.
    // False when nothing was uploaded.
    bool UploadWithWriteProtectionLifted(const std::function<void()>& upload);
    void tmrAmplifierCheckTimer();
    // "FW Upd.": the module firmware update from an image file.
    void btnUpdateFWClick();
    void pedOutStageCtrlApply() { rowOutStage.Applied(); }

    TColorPanel* pnlPumpMode;
    TColorPanel* pnlPumpModeLed;
    TBiColorLED* ledPumpMode;
    QLabel* lblPumpMode;
    QPushButton* btnTogglePumpMode;
    TColorPanel* pnlPumpState;
    TColorPanel* pnlPumpStateLED;
    TBiColorLED* ledPumpState;
    QLabel* lblPumpState;
    QPushButton* btnTogglePumpState;
    TColorPanel* pnlWarning;
    QLabel* lblBoostModeNoticeText;
    QLabel* lblOutStageCtrl;
    QPushButton* btnZero;
    TParamEdit* pedOutStageCtrl;
    QPushButton* btnResetFiberCheck;
    QPushButton* btnUpdateFW;
    QTimer* tmrAmplifierCheck;

private:
    // The pump controls and the warning from OldParams.
    void ShowPumpState();
    // An empty line, and the QUENRA pump's mode and state from OldParams.
    void LogPumpState();
    void LogInitialisation(uint32_t firmware, const T_AGX_SensorData& sensors, const T_AGX_TemperatureAdjust& adjust);
    // A toggle writes from the module's state read just now; without one it writes nothing.
    void TogglePump(bool toggleMode);
    void ReadyTimedOut(uint16_t state);
    // This pump as the firmware update and the unprotected upload know it.
    TModuleFirmwareTarget FirmwareTarget() const;

    bool FIsQuenraAGX = false;
    uint16_t FAGXState = 0;
    int16_t FLastError = 0;
    TIntensityPark FPark;
    // Discard reads the module first, then sets the fields back in this order: the pump's from
    // that reading (the values last read when it fails), then the output stage; the park stays.
    TOwnRow rowPump;
    TValueRow rowOutStage;
};

TFrmTemplate* CreateFrmAGX_Quenra(QWidget* owner, int moduleType);
