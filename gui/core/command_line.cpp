/*
 * Reads the program's switches out of a parameter list and splits argv so that Qt gets only what
 * IsProgramSwitch turns down. ParseStartSwitches and IsProgramSwitch go through the same two
 * finders, so a parameter is recognised alike in both. SetProgramArguments has to run before
 * ProgramArguments can return the program's own list.
 */
#include "command_line.h"

#include <QCoreApplication>

namespace {

bool IsSwitchStart(const QString& p) { return !p.isEmpty() && (p[0] == '-' || p[0] == '/'); }

// Dequoted and trimmed; empty or failing counts as not given.
std::optional<QString> TextSwitch(const QStringList& params, const QString& name) {
    // The first match decides: with "-serial= -serial=5" the empty value gives nullopt and the
    // second parameter is not tried.
    const auto raw = FindCmdLineValue(params, name);
    if (!raw) return std::nullopt;
    const auto dequoted = DequoteValue(*raw);
    if (!dequoted) return std::nullopt;
    // Trimming comes after dequoting, so blanks inside the quotes go too: "' A1 '" gives "A1".
    const QString value = dequoted->trimmed();
    if (value.isEmpty()) return std::nullopt;
    return value;
}

// The program's switches, by the rule that finds them.
constexpr const char* kFlagSwitches[] = {"vm_internal", "debug",   "verbose",    "restart",
                                         "voltage",     "fwupdate", "DBG_UPDATER"};
// Found by prefix, so a new name here also claims each longer parameter that begins with it.
constexpr const char* kValueSwitches[] = {"style", "serial", "product", "devidx", "mode"};

QStringList g_programArguments;

}  // namespace

bool FindCmdLineSwitch(const QStringList& params, const QString& name) {
    for (const QString& p : params)
        if (IsSwitchStart(p) && p.mid(1).compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

std::optional<QString> FindCmdLineValue(const QStringList& params, const QString& name) {
    for (const QString& p : params) {
        if (!IsSwitchStart(p) || p.mid(1, name.size()).compare(name, Qt::CaseInsensitive) != 0) continue;
        QString value = p.mid(1 + name.size());
        // The order matters: "-devidx:=3" gives "3", but "-devidx=:3" keeps the colon and gives
        // ":3".
        if (value.startsWith(':')) value.remove(0, 1);
        if (value.startsWith('=')) value.remove(0, 1);
        return value;
    }
    return std::nullopt;
}

std::optional<QString> DequoteValue(const QString& value) {
    if (!value.startsWith('\'')) return value;
    QString out;
    for (qsizetype k = 1; k < value.size(); ++k) {
        if (value[k] != '\'') {
            out.append(value[k]);
            continue;
        }
        // The pair is tested before the end of the text; otherwise the first quote of a pair would
        // count as the closing one. "'a''b'" gives "a'b".
        if (k + 1 < value.size() && value[k + 1] == '\'') {
            out.append('\'');
            ++k;
            continue;
        }
        if (k + 1 != value.size()) return std::nullopt;  // text behind the closing quote
        return out;
    }
    return std::nullopt;  // no closing quote
}

TStartSwitches ParseStartSwitches(const QStringList& params) {
    TStartSwitches s;
    s.debug = FindCmdLineSwitch(params, QStringLiteral("debug"));
    s.verbose = FindCmdLineSwitch(params, QStringLiteral("verbose"));
    s.restart = FindCmdLineSwitch(params, QStringLiteral("restart"));
    s.voltage = FindCmdLineSwitch(params, QStringLiteral("voltage"));
    s.fwupdate = FindCmdLineSwitch(params, QStringLiteral("fwupdate"));
    s.vmInternal = FindCmdLineSwitch(params, QStringLiteral("vm_internal"));
    s.dbgUpdater = FindCmdLineSwitch(params, QStringLiteral("DBG_UPDATER"));
    // Style and mode are taken raw: a bare "-mode" gives an empty string, not nullopt.
    s.style = FindCmdLineValue(params, QStringLiteral("style"));
    s.serial = TextSwitch(params, QStringLiteral("serial"));
    s.product = TextSwitch(params, QStringLiteral("product"));
    s.mode = FindCmdLineValue(params, QStringLiteral("mode"));
    if (const auto idx = FindCmdLineValue(params, QStringLiteral("devidx"))) {
        bool ok = false;
        const int value = idx->trimmed().toInt(&ok, 10);
        // "-devidx=9" gives 0, while a number too large for int fails to convert and leaves devidx
        // unset.
        if (ok) s.devidx = (value < 0 || value > 7) ? 0 : value;
    }
    return s;
}

std::optional<int> WorkingModeFromSwitch(const std::optional<QString>& value) {
    if (!value) return std::nullopt;
    // The index is the returned mode number, so the order must stay and the loop bound must match.
    static const char* const kModes[] = {"staypermanent", "volatile", "fastupdating"};
    for (int k = 0; k < 3; ++k)
        if (value->compare(QLatin1String(kModes[k]), Qt::CaseInsensitive) == 0) return k;
    return std::nullopt;
}

bool IsProgramSwitch(const QString& param) {
    const QStringList one{param};
    for (const char* name : kFlagSwitches)
        if (FindCmdLineSwitch(one, QLatin1String(name))) return true;
    for (const char* name : kValueSwitches)
        if (FindCmdLineValue(one, QLatin1String(name))) return true;
    return false;
}

TSplitCommandLine::TSplitCommandLine(int argc, char** argv) {
    for (int k = 0; k < argc && argv[k]; ++k) {
        const QString arg = QString::fromLocal8Bit(argv[k]);
        arguments << arg;
        // The program name is kept untested, because a path such as "/style/app" would pass for a
        // switch. Only the pointers are stored, so the argv strings must outlive this object.
        if (k == 0 || !IsProgramSwitch(arg)) FQtArgv.push_back(argv[k]);
    }
    // Counted before the closing null pointer is added, as argc does not include it.
    FQtArgc = static_cast<int>(FQtArgv.size());
    FQtArgv.push_back(nullptr);
}

QStringList ProgramArguments() {
    // Tests start no program: Qt's own list then.
    if (g_programArguments.isEmpty() && QCoreApplication::instance()) return QCoreApplication::arguments();
    return g_programArguments;
}
void SetProgramArguments(const QStringList& arguments) { g_programArguments = arguments; }
