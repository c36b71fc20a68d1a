// TFrmTemplate: the base of every module frame. It holds the frame's identity (device, slot,
// map index, module type), the link to the central object, the changed-parameters flag, the
// five operations through which the program drives all frames, and the module-data upload.
//
// What the central object reads of a derived frame besides the operations: the controls
// named "SlotFrame", "pnlTypeFrame" and "pnlFooter" (found by object name) and, where the
// class has them, the properties "HasWLSelector" and "WL_Count".
#pragma once

#include <QFileDialog>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>

class QBoxLayout;
class TOrvex2_MainObj;

class TFrmTemplate : public QFrame {
    Q_OBJECT
public:
    explicit TFrmTemplate(QWidget* owner);

    // Slot order: Init, Apply, GetOldParameters, CheckIfParamsChanged, Discard. Derived frames
    // call TFrmTemplate::Init first in their own Init.
    virtual void Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                      int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                      bool bRunningOnWine);
    virtual bool Apply() = 0;
    virtual bool GetOldParameters() = 0;
    virtual bool CheckIfParamsChanged() = 0;
    virtual void Discard() = 0;

    TOrvex2_MainObj* Orvex2() const { return FOrvex2; }
    int ObjTypeCode() const { return FObjTypeCode; }
    QString GetObjTypeStr() const { return QString::fromLatin1(FObjTypeStr); }
    QString ObjTypeStr() const { return GetObjTypeStr(); }
    int DevIdx() const { return FDevIdx; }
    int SlotNr() const { return FSlotNr; }
    QString SlotStr() const { return FSlotStr; }
    int MapIdx() const { return FMapIdx; }
    bool Immediate() const { return FImmediate; }
    bool FWUpdatesEnabled() const { return FFWUpdatesEnabled; }
    bool RunningOnWine() const { return FRunningOnWine; }
    int ModuleType() const { return FModuleType; }
    bool Is1stWritable() const { return FIs1stWritable; }
    void SetIs1stWritable(bool value) { FIs1stWritable = value; }
    bool Has2ndModule() const { return FHas2ndModule; }
    bool Is2ndWritable() const { return FIs2ndWritable; }
    void SetIs2ndWritable(bool value) { FIs2ndWritable = value; }
    bool ParamsChanged() const { return FParamsChanged; }
    void SetParamsChanged(bool value) { FParamsChanged = value; }

    // The upload of an 8192-byte module-data file to the slot's primary or secondary module,
    // after the file dialog; the messages go to the message boxes.
    void UpdateModuleDataFromFile(bool bPrimary, const QString& fileName);

    QPushButton* btnUpdatePrimaryModuleData;
    QPushButton* btnUpdateSecondaryModuleData;
    QTimer* tmrInputPending;
    // Built when first asked for and kept, so that it opens again where the user left it.
    QFileDialog* dlgOpenNewDCLFile();

public slots:
    void btnUpdatePrimaryModuleDataClick();
    void btnUpdateSecondaryModuleDataClick();

private:
    static int SlotOrderIndex(QBoxLayout* box, int iSlotNr);
    void SetDevIdx(int value);
    void SetSlotNr(int value);
    void UpdateModuleData(bool bPrimary);

    QPointer<TOrvex2_MainObj> FOrvex2;
    int FObjTypeCode = 0;
    QByteArray FObjTypeStr;
    int FDevIdx = 0;
    int FSlotNr = -1;
    QString FSlotStr;
    int FMapIdx = 0;
    bool FImmediate = false;
    bool FFWUpdatesEnabled = false;
    bool FRunningOnWine = false;
    int FModuleType = 0;
    bool FIs1stWritable = false;
    bool FHas2ndModule = false;
    bool FIs2ndWritable = false;
    bool FParamsChanged = false;
    QFileDialog* FDlgOpenNewDCLFile = nullptr;
};
