/*
 * Answers two separate questions: a fixed table maps a module type to a class name, host panel and
 * side effect, and a run-time registry maps that class name to a constructor. A caller goes from
 * type to row to constructor, and either step may yield null. The name is the only link between
 * the two, so the spelling in the table must match the one used at registration.
 */
#include "frame_factory.h"

#include <QHash>
#include <QString>

#include <array>

namespace {

// The array size must equal the number of rows: with too few, the rest would be zero-filled and
// type 0 would find a row with a null name.
constexpr std::array<TFrameClassRow, 15> kFrameClasses = {{
    {0x40, "TFrmKGD614", THostPanel::First, TFrameSideEffect::MainController},
    {0x42, "TFrmKGD614", THostPanel::First, TFrameSideEffect::MainController},
    {0x43, "TFrmPFX614", THostPanel::Second, TFrameSideEffect::Mirax},
    {0x44, "TFrmBPX_Quenra", THostPanel::Second, TFrameSideEffect::None},
    {0x45, "TFrmAGX_Quenra", THostPanel::First, TFrameSideEffect::None},
    {0x46, "TFrmRDX1Test", THostPanel::Second, TFrameSideEffect::None},
    {0x4E, "TFrmRDX8Test", THostPanel::Second, TFrameSideEffect::None},
    {0x50, "TFrmCKG614", THostPanel::First, TFrameSideEffect::None},
    {0x51, "TFrmCKG614", THostPanel::First, TFrameSideEffect::DelayOscillator},
    {0x61, "TFrmTBX614", THostPanel::Second, TFrameSideEffect::Mirax},
    {0x70, "TFrmHDX614", THostPanel::Second, TFrameSideEffect::None},
    {0x71, "TFrmTRX_Quenra", THostPanel::Second, TFrameSideEffect::None},
    {0x72, "TFrmKyrel_Dovan", THostPanel::Second, TFrameSideEffect::None},
    {0x73, "TFrmKyrel_Dovan", THostPanel::Second, TFrameSideEffect::None},
    {0x74, "TFrmSelvin", THostPanel::Second, TFrameSideEffect::None},
}};

QHash<QString, TFrameConstructor>& Registry() {
    // Created on first use, so registration works even from another file's static initializer.
    static QHash<QString, TFrameConstructor> registry;
    return registry;
}

}  // namespace

const TFrameClassRow* FrameClassFor(int type) {
    for (const TFrameClassRow& row : kFrameClasses)
        if (row.type == type) return &row;
    return nullptr;
}

// Registering a name again replaces its earlier constructor.
void RegisterFrameClass(const char* className, TFrameConstructor constructor) {
    Registry().insert(QString::fromLatin1(className), constructor);
}

TFrameConstructor FrameConstructorFor(const char* className) {
    return Registry().value(QString::fromLatin1(className), nullptr);
}

void UnregisterFrameClasses() { Registry().clear(); }

QStringList RegisteredFrameClasses() {
    QStringList names = Registry().keys();
    names.sort();
    return names;
}

QString MissingFrameClassLine(const TFrameClassRow& row, int slot, const QString& moduleName) {
    // %3.3d pads the slot, so 7 prints as 007. The module name is appended outside the format, so
    // a percent sign in it stays literal.
    return QString::asprintf(" %3.3d No frame for \"", slot) + moduleName + QStringLiteral("\": ") +
           QString::fromLatin1(row.className) + QStringLiteral(" is not built into this program");
}
