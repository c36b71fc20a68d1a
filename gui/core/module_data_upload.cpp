#include "module_data_upload.h"

#include "crc_unit.h"
#include "binding/lib_text.h"
#include "message_boxes.h"
#include "binding/orvex2_wrappers.h"
#include "safe_files.h"
#include "wait_cursor.h"
#include "protocol_lines.h"

#include <QApplication>
#include <QFile>

namespace W = Orvex2_ImportUnit;

namespace {

// Whether the file may go to the module; else `reason` tells why. The file is opened for
// writing as well, so a write-protected file is refused.
bool CheckModuleDataFile(const TModuleDataTarget& target, const QString& fileName, QString& reason) {
    const auto refuse = [&reason](const char* text) {
        reason = QString::fromLatin1(text);
        return false;
    };
    // The library opens the file by the 8-bit name it is handed: a name that does not reach it
    // unchanged could name another file than the one checked here.
    if (fileName.isEmpty() || W::ToLibText(fileName) != QFile::encodeName(fileName))
        return refuse("File assignment failed!");
    QFile file(fileName);
    // Existing only: opening for writing must not create the file.
    const TFileRead opened = OpenRegularFile(file, DCL_FRAM::kImageSize, QIODevice::ReadWrite | QIODevice::ExistingOnly);
    if (opened != TFileRead::Ok && opened != TFileRead::TooLarge) return refuse("Couldn't open file to read!");
    const qint64 size = opened == TFileRead::Ok ? file.size() : DCL_FRAM::kImageSize + 1;
    if (size != DCL_FRAM::kImageSize)
        return refuse("          Filesize doesn't fit!\nThis file is not a legal module data file!");
    const QByteArray image = file.read(DCL_FRAM::kImageSize);
    if (image.size() != DCL_FRAM::kImageSize) return refuse("    Couldn't read module data file!");

    int type = 0;
    W::ORVEX2_COM_GetModuleType(target.devIdx, target.slot, target.primary, type);
    QString abbr;
    W::ORVEX2_COM_DecodeModuleTypeAbbr(type, abbr);
    return DCL_FRAM::CheckDCLFRAMImage(image, W::ToLibText(abbr), reason);
}

}  // namespace

void UploadModuleData(const TModuleDataTarget& target, const QString& fileName) {
    QString reason;
    if (!CheckModuleDataFile(target, fileName, reason)) {
        ShowMessageBox(TMsgKind::Error, QStringLiteral("Error on loading a new module data!    \n") +
                                            (reason.isEmpty() ? QString() : QStringLiteral("\n") + reason));
        return;
    }

    int result = 0;
    {
        WaitCursor wait;
        QApplication::processEvents();
        // The library reads the file again itself and checks it against the module.
        result = W::ORVEX2_COM_UpdateModuleData(target.devIdx, target.slot, target.primary, fileName);
        QApplication::processEvents();
    }
    QApplication::processEvents();
    if (result != 0) {
        ShowMessageBox(TMsgKind::Error, QStringLiteral("Error on module data transfer to module;\n\nError code = ") +
                                            QString::number(result) + QStringLiteral(", i.e. ") +
                                            Quoted(W::DecodedError(result)));
        return;
    }
    ShowMessageBox(TMsgKind::Information,
                   QStringLiteral("Module data successfully transferred to module;\n\nReboot ") + target.appearance +
                       QStringLiteral(" (switch power down / power up) to activate the new module data!"));
}
