// The firmware update of the supercontinuum modules (pump and wavelength selector) from an image
// file, as both frames' "FW Upd." buttons run it: the file is chosen, tested (size, trailer, type
// code, checksum), its version compared with the module's, the user asked, and the library sends
// it. Every outcome is told in a message box; the frame's log gets one line per outcome.
#pragma once

#include <QString>
#include <QWidget>

#include "module_firmware_image.h"

#include <functional>

// One line for the frame's protocol log (may be empty: nothing is logged).
using TFirmwareLog = std::function<void(const QString& line)>;

enum class TFirmwareUpdateResult {
    Transferred,     // the library sent the image
    Cancelled,       // no file chosen, or the question not answered with OK: nothing sent
    FileRefused,     // the file failed a test: nothing sent
    TransferFailed,  // the library reported an error
};

// Runs the whole update for the module of `target`; `parent` owns the dialogs, and its object
// name (the frame's, such as "AGX_700") begins the log lines.
TFirmwareUpdateResult RunModuleFirmwareUpdate(QWidget* parent, const TModuleFirmwareTarget& target,
                                              const TFirmwareLog& log = {});

// The module-data upload of the pump and the selector with the memory's write protection
// lifted for its time: `memoryProtected` waits until the module is ready and tells whether its
// memory is write-protected (each module family has its own bit for that), `upload` is the
// frame's ordinary module-data upload. A module that stays write-protected is
// told to the user and nothing is uploaded; the protection is set again in every case. True
// when `upload` ran.
bool RunUnprotectedModuleDataUpload(QWidget* parent, const TModuleFirmwareTarget& target,
                                    const std::function<bool()>& memoryProtected, const std::function<void()>& upload,
                                    const TFirmwareLog& log = {});
