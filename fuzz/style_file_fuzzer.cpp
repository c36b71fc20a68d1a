// libFuzzer target: a style file's text. A style it accepts has a usable name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QApplication>
#include <QByteArray>

#include "core/style_manager.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);  // the Qt styles the file may build on
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString reason;
    const auto style = StyleManager::ReadStyleText(bytes, &reason);
    if (style && (style->name.isEmpty() || style->name.size() > 32 || !reason.isEmpty())) __builtin_trap();
    if (!style && reason.isEmpty()) __builtin_trap();
    return 0;
}
