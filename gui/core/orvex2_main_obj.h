// TOrvex2_MainObj: the program's one device object. It opens the chosen device through the
// wrappers, reads firmware state and module map, decides which product of the family the
// program serves, creates one frame per module in map order, keeps the protocol log and
// offers the device walks, presets, the apply highlight and re-initialisation.
#pragma once

#include "binding/orvex2_import_unit.h"
#include "binding/orvex2_wrappers.h"
#include "protocol_log.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include <memory>

class TFrmTemplate;
class TFrmOrvex2;

enum TFamilyMember : uint8_t {
    ofmKLD61x,
    ofmKLD630,
    ofmQuenra,
    ofmKyrel_Dovan,
    ofmSelvin,
    ofmZantor,
    ofmFennic,
    ofmMirax,
    ofmVMLaserTestSite
};

class TOrvex2_MainObj : public QObject {
    Q_OBJECT
public:
    TOrvex2_MainObj();
    ~TOrvex2_MainObj() override;

    int Init(bool bCreateModules, bool bRestart, bool bDebugVis, bool bVerbose, QWidget* pnl1, QWidget* pnl2,
             bool bImmediate, bool bVoltageMode, bool bFWUpdatesEnabled, bool bRunningOnWine);

    // Device walks over the indices 0..7; fill InstList and answer whether a device matched.
    bool EnumAllInstancesReturnFirst(int& iFirstInstance, bool bBreakOnFirstMatch);
    bool EnumAllInstancesReturnFirstByProduct(const QString& strProductGiven, int& iFirstInstance,
                                              bool bBreakOnFirstMatch);
    bool EnumAllInstancesReturnByProductSerNo(const QString& strProductGiven, const QString& strSerialGiven,
                                              int& iSerialInstance, bool bBreakOnFirstMatch);
    bool EnumAllInstancesReturnBySerNo(const QString& strSerialGiven, int& iSerialInstance, bool bBreakOnFirstMatch);

    void SaveAsPreset(int iPresetIdx, const QString& strComment);
    void RecallPreset(int iPresetIdx);
    bool CheckApplyHot();
    void Clear();
    void ReInit();
    void ProtocolAddMarker(QChar MarkerChar, bool bAddTime, bool bAddLine);
    static QString GetTimeStampString(const QDateTime& dt);
    // The main form's title: indent + the device's appearance and serial number (frames that
    // stand for the whole device set it too, without indent).
    void ShowDeviceInTitle(const QString& indent = QString());
    // The main form's right panel (device choice, presets, Apply, Discard) on or off, so that
    // a frame's long service run cannot be crossed by another command.
    void EnableMainControls(bool enable);

    // Properties.
    TFrmOrvex2* MainForm() const { return FMainForm; }
    void SetMainForm(TFrmOrvex2* form) { FMainForm = form; }
    QString LibVersion() const { return FLibVersion; }
    QString LibUSBVers() const { return FLibUSBVers; }
    QString ProductModel() const { return FProductModel; }
    void SetProductModel(const QString& v) { FProductModel = v; }
    QString OrvexSerNo() const { return FOrvexSerNo; }
    void SetOrvexSerNo(const QString& v) { FOrvexSerNo = v; }
    QString FWVersion() const { return FFWVersion; }
    QString Descriptors() const { return FDescriptors; }
    int FWErrCode() const { return FFWErrCode; }
    int FWErrPhase() const { return FFWErrPhase; }
    QString FWErrPhaseStr() const { return FFWErrPhaseStr; }
    int FWErrLoc() const { return FFWErrLoc; }
    int FWErrSlot() const { return FFWErrSlot; }
    QString FWErrCondStr() const { return FFWErrCondStr; }
    QString FWErrString() const { return FFWErrString; }
    int GetFWWorkingMode() const { return FFWWorkingMode; }
    void SetFWWorkingMode(int mode);
    QString ErrString() const { return FErrString; }
    TStrings* Protocol() const { return FProtocol; }
    void SetProtocol(TStrings* protocol) { FProtocol = protocol; }
    QStringList InstList() const { return FInstList; }
    TFamilyMember FamilyMember() const { return FFamilyMember; }
    void SetFamilyMember(TFamilyMember member);
    QString Appearance() const { return FAppearance; }
    bool SmallFrame() const { return FSmallFrame; }
    bool RunningOnWine() const { return FRunningOnWine; }
    bool DebugVis() const { return FDebugVis; }
    bool Verbose() const { return FVerbose; }
    void SetVerbose(bool v) { FVerbose = v; }
    bool Restart() const { return FRestart; }
    bool VoltageMode() const { return FVoltageMode; }
    bool FWUpdatesEnabled() const { return FFWUpdatesEnabled; }
    bool Immediate() const { return FImmediate; }
    bool Locked() const { return FLocked; }
    void SetLocked(bool v) { FLocked = v; }
    bool USBConnectionLost() const { return FUSBConnectionLost; }
    void SetUSBConnectionLost(bool v) { FUSBConnectionLost = v; }
    int ModuleCount() const { return FModuleCount; }
    int DevIdx() const { return FDevIdx; }
    void SetDevIdx(int value) { FDevIdx = (value < 0 || value > 7) ? 0 : value; }
    QWidget* OrvexPnl1() const { return FOrvexPnl1; }
    QWidget* OrvexPnl2() const { return FOrvexPnl2; }
    TFrmTemplate* MainKGD() const { return FMainKGD; }

    // The working mode the switch "mode" asks for; none keeps the field.
    void SetModeSwitch(const std::optional<int>& mode) { FModeSwitch = mode; }

    Orvex2_ImportUnit::TFormatSettings FormatSettings_enUS;
    QVector<TFrmTemplate*> OrvexFrames;
    QString AppFilePath;
    int ssh = -1;  // handle of the last style file loaded, -1 for none
    int WindowsStyleIdx = -1;
    int DarkThemeIndex = -1;
    int BrightThemeIndex = -1;
    int StyleIdx = -1;

private:
    enum class TWalk { First, ByProduct, ByProductSerNo, BySerNo };
    bool Walk(TWalk kind, const QString& product, const QString& serial, int& outIndex, bool bBreakOnFirstMatch);
    void Log(const QString& line);
    void LogLines(const QStringList& lines);
    void LoadStyles();
    int InitDevice(int& preferredWidth, int& contentWidth);
    void SetStartWorkingMode(int startMode);
    int CreateModuleFrames(int& preferredWidth, int& contentWidth);
    void CaptionPass();
    void FinalLayout(int preferredWidth, int contentWidth);

    TFrmOrvex2* FMainForm = nullptr;  // owns this object
    QString FLibVersion;
    QString FLibUSBVers;
    QString FProductModel;
    QString FOrvexSerNo;
    QString FFWVersion;
    QString FDescriptors;
    int FFWErrCode = 0;
    int FFWErrPhase = 0;
    QString FFWErrPhaseStr;
    int FFWErrLoc = 0;
    int FFWErrSlot = 0;
    QString FFWErrCondStr;
    QString FFWErrString;
    int FFWWorkingMode = 0;
    bool FCreateModules = false;
    QString FErrString;
    TStrings* FProtocol = nullptr;
    QStringList FInstList;
    TFamilyMember FFamilyMember = ofmKLD61x;
    QString FAppearance;
    bool FSmallFrame = false;
    bool FRunningOnWine = false;
    bool FDebugVis = false;
    bool FVerbose = false;
    bool FRestart = false;
    bool FVoltageMode = false;
    bool FFWUpdatesEnabled = false;
    bool FImmediate = false;
    bool FLocked = false;
    bool FUSBConnectionLost = false;
    int FModuleCount = 0;
    int FDevIdx = -1;
    QPointer<QWidget> FOrvexPnl1;
    QPointer<QWidget> FOrvexPnl2;
    TFrmTemplate* FMainKGD = nullptr;
    std::optional<int> FModeSwitch;
};
