// The upload of a module-data file to a module: the file is read and checked against the
// module's type before the library is asked to send it; every outcome is told in a message box.
#pragma once

#include <QString>

struct TModuleDataTarget {
    int devIdx = 0;
    int slot = -1;
    bool primary = true;  // false: the slot's laser head
    QString appearance;   // the product's name in the reboot advice
};

// Checks `fileName` and, when it fits the module, has the library upload it.
void UploadModuleData(const TModuleDataTarget& target, const QString& fileName);
