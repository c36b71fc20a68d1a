/*
 * Base of the module frames: it records which device, slot and module type a frame stands for,
 * sorts the frame into its parent's layout and uploads module data from a file. The constructor
 * only builds the controls; Init must follow, since it sets the identity that the upload uses and
 * decides which update buttons appear. Either button leads through the file dialog to
 * UpdateModuleDataFromFile, which hands the stored identity to UploadModuleData.
 */
#include "frm_template.h"

#include "binding/lib_text.h"
#include "module_data_upload.h"
#include "orvex2_main_obj.h"
#include "binding/orvex2_wrappers.h"

#include <QBoxLayout>

namespace W = Orvex2_ImportUnit;

TFrmTemplate::TFrmTemplate(QWidget* owner) : QFrame(owner) {
    resize(451, 257);
    QFont f = font();
    f.setFamily(QStringLiteral("Arial"));
    setFont(f);
    btnUpdatePrimaryModuleData = new QPushButton(QStringLiteral("DCL Upd."), this);
    btnUpdatePrimaryModuleData->setObjectName(QStringLiteral("btnUpdatePrimaryModuleData"));
    btnUpdatePrimaryModuleData->setGeometry(3, 3, 53, 15);
    // Stays hidden until Init knows whether updates are enabled.
    btnUpdatePrimaryModuleData->hide();
    connect(btnUpdatePrimaryModuleData, &QPushButton::clicked, this, &TFrmTemplate::btnUpdatePrimaryModuleDataClick);
    btnUpdateSecondaryModuleData = new QPushButton(QStringLiteral("2nd Upd."), this);
    btnUpdateSecondaryModuleData->setObjectName(QStringLiteral("btnUpdateSecondaryModuleData"));
    btnUpdateSecondaryModuleData->setGeometry(3, 20, 53, 15);
    btnUpdateSecondaryModuleData->hide();
    connect(btnUpdateSecondaryModuleData, &QPushButton::clicked, this,
            &TFrmTemplate::btnUpdateSecondaryModuleDataClick);
    tmrInputPending = new QTimer(this);
    tmrInputPending->setObjectName(QStringLiteral("tmrInputPending"));
}

QFileDialog* TFrmTemplate::dlgOpenNewDCLFile() {
    if (!FDlgOpenNewDCLFile) {
        FDlgOpenNewDCLFile = new QFileDialog(this);
        FDlgOpenNewDCLFile->setObjectName(QStringLiteral("dlgOpenNewDCLFile"));
        FDlgOpenNewDCLFile->setDefaultSuffix(QStringLiteral("bin"));
        FDlgOpenNewDCLFile->setNameFilters(
            {QStringLiteral("Module Data Files (*.bin)"), QStringLiteral("All Files (*.*)")});
        // Applies to the first opening only; the dialog is kept and later starts where the user
        // left it.
        FDlgOpenNewDCLFile->setDirectory(QStringLiteral("."));
        FDlgOpenNewDCLFile->setFileMode(QFileDialog::ExistingFile);
    }
    return FDlgOpenNewDCLFile;
}

// A device index outside 0..7 falls back to 0, whereas a slot outside 0..999 becomes -1.
void TFrmTemplate::SetDevIdx(int value) { FDevIdx = (value < 0 || value > 7) ? 0 : value; }
void TFrmTemplate::SetSlotNr(int value) { FSlotNr = (value < 0 || value > 999) ? -1 : value; }

// Before the first frame of a higher slot; after everything else.
int TFrmTemplate::SlotOrderIndex(QBoxLayout* box, int iSlotNr) {
    // Spacers and foreign widgets fail the cast and are skipped. With frames in slots 2, 5 and 9,
    // a new slot 5 gets index 2, behind its equal. Slot 12 gets -1, which insertWidget takes as
    // "append".
    for (int k = 0; k < box->count(); ++k) {
        const auto* frame = qobject_cast<TFrmTemplate*>(box->itemAt(k)->widget());
        if (frame && frame->FSlotStr.toInt() > iSlotNr) return k;
    }
    return -1;
}

void TFrmTemplate::Init(QObject* ParentOrvex2, int iModuleType, QWidget* ParentCtrl, Qt::Alignment ParentAlign,
                        int iDevIdx, int iSlotNr, int iMapIdx, bool bImmediate, bool bFWUpdatesEnabled,
                        bool bRunningOnWine) {
    FModuleType = iModuleType;
    FOrvex2 = qobject_cast<TOrvex2_MainObj*>(ParentOrvex2);
    SetDevIdx(iDevIdx);
    SetSlotNr(iSlotNr);
    FMapIdx = iMapIdx;
    // Padded to three digits, 7 becoming "007". SlotOrderIndex reads this text back as a number
    // when later frames are placed.
    FSlotStr = QString::asprintf("%3.3d", iSlotNr);
    FObjTypeCode = iModuleType;

    QString abbr;
    W::ORVEX2_COM_DecodeModuleTypeAbbr(iModuleType, abbr);
    // An undecodable type in slot 7 is thus named "xxxx_007".
    if (abbr == QStringLiteral("????")) abbr = QStringLiteral("xxxx");
    FObjTypeStr = W::ToLibText(abbr);
    setObjectName(abbr + QStringLiteral("_") + FSlotStr);

    // Left-aligned frames line up in slot order, whatever the order of the map.
    if (ParentCtrl) {
        // Changing the parent hides a widget, hence the show() at the end of this block.
        setParent(ParentCtrl);
        // Without a box layout the slot sets the position, 100 pixels apart: slot 3 stands at x =
        // 300.
        if (auto* box = qobject_cast<QBoxLayout*>(ParentCtrl->layout()))
            box->insertWidget(SlotOrderIndex(box, iSlotNr), this, 0, ParentAlign);
        else
            move(iSlotNr * 100, 0);
        show();
    }

    FImmediate = bImmediate;
    FFWUpdatesEnabled = bFWUpdatesEnabled;
    FRunningOnWine = bRunningOnWine;
    FParamsChanged = false;
    // Asks with the range-checked device and slot, so it has to follow the two setters. The answer
    // decides on the second button below.
    W::ORVEX2_COM_HasSecondaryModule(FDevIdx, FSlotNr, FHas2ndModule);
    btnUpdatePrimaryModuleData->setVisible(bFWUpdatesEnabled);
    btnUpdateSecondaryModuleData->setVisible(bFWUpdatesEnabled && FHas2ndModule);
}

void TFrmTemplate::btnUpdatePrimaryModuleDataClick() { UpdateModuleData(true); }
void TFrmTemplate::btnUpdateSecondaryModuleDataClick() { UpdateModuleData(false); }

void TFrmTemplate::UpdateModuleData(bool bPrimary) {
    QFileDialog* dialog = dlgOpenNewDCLFile();
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
    UpdateModuleDataFromFile(bPrimary, dialog->selectedFiles().first());
}

void TFrmTemplate::UpdateModuleDataFromFile(bool bPrimary, const QString& fileName) {
    // If Init was given an object of another class, FOrvex2 is null and the appearance is passed
    // as an empty string.
    UploadModuleData({FDevIdx, FSlotNr, bPrimary, FOrvex2 ? FOrvex2->Appearance() : QString()}, fileName);
}
