/*
 * Takes a firmware file from the user's choice to the module and wraps module-data uploads in
 * lifting and restoring the write protection. An update reads the file once into memory, tests
 * those bytes, asks the user to confirm the versions, and hands the library a private copy of the
 * same bytes. Each stage that stops the update returns its own kind of result, and apart from a
 * cancelled file dialog each outcome leaves a line in the frame's log. The target's kind selects
 * between the pump's and the selector's library calls.
 */
#include "module_firmware_update.h"

#include "core/crc_unit.h"
#include "binding/lib_text.h"
#include "core/message_boxes.h"
#include "core/modal_dialogs.h"
#include "binding/orvex2_wrappers.h"
#include "core/safe_files.h"
#include "core/wait_cursor.h"
#include "core/protocol_lines.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryFile>

#include <optional>

namespace W = Orvex2_ImportUnit;

namespace {

using namespace module_firmware;

// Only a pump target brings its product name along in `appearance`; the selector's is fixed here.
QString RebootLine(const TModuleFirmwareTarget& t) {
    const QString product = IsPump(t) ? t.appearance : QStringLiteral("Quenra");
    return QStringLiteral("Reboot ") + product + QStringLiteral(" (switch power down / power up) to install the new version!");
}

// The module's firmware version; none when it cannot be read.
std::optional<TFirmwareVersion> ModuleVersion(const TModuleFirmwareTarget& t) {
    uint32_t word = 0;
    const int r = IsPump(t) ? W::ORVEX2_AGX_GetFWVersion(t.devIdx, t.slot, word)
                            : W::ORVEX2_BPX_GetFWVersion(t.devIdx, t.slot, word);
    // The word means nothing after a failed call, so the caller gets no version rather than 0.0.0,
    // which would make any file look newer.
    if (r != 0) return std::nullopt;
    return VersionFromWord(word);
}

int SendImage(const TModuleFirmwareTarget& t, const QString& fileName) {
    return IsPump(t) ? W::ORVEX2_AGX_UpdateFirmware(t.devIdx, t.slot, fileName)
                     : W::ORVEX2_BPX_UpdateFirmware(t.devIdx, t.slot, fileName);
}

int SetWriteProtect(const TModuleFirmwareTarget& t, bool protect) {
    return IsPump(t) ? W::ORVEX2_AGX_SetFRAMWriteProtect(t.devIdx, t.slot, protect)
                     : W::ORVEX2_BPX_SetFRAMWriteProtect(t.devIdx, t.slot, protect);
}

QString CodeAndText(int code) { return QString::number(code) + QStringLiteral(", i.e. ") + Quoted(W::DecodedError(code)); }

// Lines of the frame's log begin as the frame's own lines do.
class FrameLog {
public:
    // Without a frame the name is empty. The log is kept by reference, so it must outlive this
    // object; in both functions below it is the caller's argument and does.
    FrameLog(QWidget* frame, const TFirmwareLog& log) : FLog(log), FName(frame ? frame->objectName() : QString()) {}
    void operator()(const QString& text) const {
        // A caller may pass no log; the line is then dropped.
        if (!FLog) return;
        // A reason of several lines becomes one line.
        FLog(FrameLogPrefix(FName) + QStringLiteral(" ") +
             QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified());
    }

private:
    const TFirmwareLog& FLog;
    QString FName;
};

// The image file read whole, or the reason it cannot be used.
struct ImageFile {
    QByteArray bytes;
    QString reason;
};

// An empty reason means the bytes are usable as read; each refusal returns a reason and no bytes.
// Whether the content is firmware for this module is left to ImageProblem.
ImageFile ReadImage(const QString& fileName) {
    const auto refuse = [](const char* text) { return ImageFile{{}, QString::fromLatin1(text)}; };
    if (fileName.isEmpty()) return refuse("File assignment failed!");
    ImageFile image;
    // The library refuses larger files; such a file is not read at all.
    switch (ReadRegularFile(fileName, kMaxImageSize, image.bytes)) {
    case TFileRead::Ok: break;
    case TFileRead::TooLarge: return refuse("File is too long to contain a legal firmware!");
    case TFileRead::ReadFailed: return refuse("Couldn't read FW-file!");
    default: return refuse("Couldn't open file to read!");
    }
    return image;
}

// The question before the transfer; true for OK.
bool ConfirmTransfer(QWidget* parent, const std::optional<TFirmwareVersion>& current, const TFirmwareVersion& file) {
    // An unread module version gives no verdict: the file may be older or newer.
    const bool older = current && IsOlder(file, *current);
    // With 1.3.0 in the module, a file of 1.2.9 "is older than" it, while 1.3.0 itself "will
    // replace" it, because equal versions are not older. Only an older file or an unknown module
    // version brings the warning icon.
    const QString verdict = !current ? QStringLiteral("cannot be compared with")
                            : older  ? QStringLiteral("is older than")
                                     : QStringLiteral("will replace");
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("dlgConfirmNewFW"));
    box.setIcon(older || !current ? QMessageBox::Warning : QMessageBox::Information);
    box.setText(QStringLiteral("Current firmware version is ") +
                (current ? VersionText(*current) : QStringLiteral("unknown")) + QStringLiteral(";\n") +
                QStringLiteral("Firmware version in file is ") + VersionText(file) + QStringLiteral(".\n\n") +
                QStringLiteral("The version you are about to load ") + verdict + QStringLiteral(" the currently running!"));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    // Cancel and closing the box both count as no.
    return ShowModal(box) == QMessageBox::Ok;
}

// The file the user chooses; empty when the dialog is cancelled.
QString ChooseFile(QWidget* parent, const TModuleFirmwareTarget& t) {
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgOpenNewFW"));
    if (!IsPump(t)) dialog.setWindowTitle(QStringLiteral("Select the bin file with the new Firmware:"));
    dialog.setNameFilters({QStringLiteral("Firmware Files (*.bin)"), QStringLiteral("All Files (*.*)")});
    dialog.setDefaultSuffix(QStringLiteral("bin"));
    dialog.setDirectory(QStringLiteral("."));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setSizeGripEnabled(true);
    // Either condition gives an empty name, which RunModuleFirmwareUpdate takes as cancelled.
    if (ShowModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

// A copy of the checked bytes that only this user can read, for the library to open by name:
// the chosen file could be swapped between the test and the library's own reading.
bool WritePrivateCopy(QTemporaryFile& copy, const QByteArray& image) {
    // Qt replaces the six X with characters that make the name unique.
    copy.setFileTemplate(QDir::tempPath() + QStringLiteral("/orvex2_fw_XXXXXX.bin"));
    if (!copy.open()) return false;
    // Set before the first byte is written, so the content is never in the file under wider
    // permissions.
    if (!copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return false;
    // flush pushes buffered bytes out, so that a full disk shows up here and not as a shortened
    // image in the library's hands.
    if (copy.write(image) != image.size() || !copy.flush()) return false;
    // Closed so that the library can open it by name. The file stays on disk until the
    // QTemporaryFile object is destroyed.
    copy.close();
    // The library takes the name as 8-bit text; one that does not survive that names another file.
    return W::ToLibText(copy.fileName()) == QFile::encodeName(copy.fileName());
}

// Puts the same reason in the log and in the message box, and returns the result so that callers
// can end with a single statement.
TFirmwareUpdateResult Refuse(const TModuleFirmwareTarget& t, const FrameLog& logLine, const QString& reason) {
    logLine(QStringLiteral("Firmware update refused: ") + reason);
    ShowMessageBox(TMsgKind::Error,
                   QStringLiteral("Error on loading a new ") + ModuleName(t) + QStringLiteral(" firmware!    \n\n") + reason);
    return TFirmwareUpdateResult::FileRefused;
}

}  // namespace

// Nothing reaches the module before the user has confirmed; up to then only its version is read.
TFirmwareUpdateResult RunModuleFirmwareUpdate(QWidget* parent, const TModuleFirmwareTarget& target,
                                              const TFirmwareLog& log) {
    const FrameLog logLine(parent, log);
    const QString fileName = ChooseFile(parent, target);
    if (fileName.isEmpty()) return TFirmwareUpdateResult::Cancelled;

    ImageFile image = ReadImage(fileName);
    // Only for a file that could be read: after a failed read the bytes are empty, and the test
    // would replace the real reason with "too short".
    if (image.reason.isEmpty()) image.reason = ImageProblem(target, image.bytes);
    if (!image.reason.isEmpty()) return Refuse(target, logLine, image.reason);

    // Allowed only now, since FileVersion counts back from the end of an image whose length has
    // been tested.
    const TFirmwareVersion fileVersion = FileVersion(image.bytes);
    const std::optional<TFirmwareVersion> moduleVersion = ModuleVersion(target);
    // An unreadable version does not stop the update; it is logged, and the question to the user
    // says that the versions cannot be compared.
    if (!moduleVersion) logLine(QStringLiteral("Firmware version of the module could not be read"));
    if (!ConfirmTransfer(parent, moduleVersion, fileVersion)) {
        logLine(QStringLiteral("Firmware update cancelled"));
        return TFirmwareUpdateResult::Cancelled;
    }

    // Declared outside the block below because its destructor deletes the file, which has to exist
    // until SendImage returns.
    QTemporaryFile copy;
    int result = 0;
    if (!WritePrivateCopy(copy, image.bytes))
        return Refuse(target, logLine, QStringLiteral("Couldn't write a private copy of the FW-file!"));
    {
        // The inner block ends the wait cursor's life before a result box asks for a click.
        WaitCursor wait;
        // Lets the closed dialogs disappear and the window repaint before the transfer, which
        // holds up this thread until it returns.
        QApplication::processEvents();
        result = SendImage(target, copy.fileName());
        QApplication::processEvents();
    }
    QApplication::processEvents();

    // 0 is the library's success; any other code is shown with its decoded text.
    if (result != 0) {
        logLine(QStringLiteral("Firmware transfer failed: Error code = ") + CodeAndText(result));
        ShowMessageBox(TMsgKind::Error, QStringLiteral("Error on firmware transfer to module;\n\nError code = ") +
                                            CodeAndText(result));
        return TFirmwareUpdateResult::TransferFailed;
    }
    logLine(QStringLiteral("Firmware version ") + VersionText(fileVersion) + QStringLiteral(" transferred"));
    ShowMessageBox(TMsgKind::Information, QStringLiteral("Firmware version ") + VersionText(fileVersion) +
                                              QStringLiteral(" successfully transferred to module;\n\n") +
                                              RebootLine(target));
    return TFirmwareUpdateResult::Transferred;
}

// Runs `upload` only while the memory reports itself unprotected. The result tells whether the
// upload was started; `upload` returns nothing, so its own success is not part of it.
bool RunUnprotectedModuleDataUpload(QWidget* parent, const TModuleFirmwareTarget& target,
                                    const std::function<bool()>& memoryProtected, const std::function<void()>& upload,
                                    const TFirmwareLog& log) {
    if (memoryProtected()) SetWriteProtect(target, false);
    // Asks the memory again instead of relying on the call above: what counts is the state it
    // reports now.
    const bool stillProtected = memoryProtected();
    if (!stillProtected) upload();
    // Comes before the message box, so the memory does not stay open while the box waits for the
    // user. It also runs when the upload was skipped or the memory was unprotected from the start.
    SetWriteProtect(target, true);
    if (stillProtected) {
        FrameLog(parent, log)(QStringLiteral("Module data not uploaded: the memory stays write-protected"));
        ShowMessageBox(TMsgKind::Error, QStringLiteral("Error on loading a new module data!    \n\n") +
                                            QStringLiteral("The module's memory stays write-protected!"));
    }
    return !stillProtected;
}
