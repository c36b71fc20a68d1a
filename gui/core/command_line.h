// The program's command-line switches: '-' or '/' and the name, case ignored. Flags stand
// alone; value switches carry their value right behind the name, optionally after ':' or '='.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A parameter that is exactly '-' or '/' and the name.
bool FindCmdLineSwitch(const QStringList& params, const QString& name);
// The value of the first parameter that begins with '-' or '/' and the name; one ':' after the
// name is dropped, then one '='. Not given: nullopt.
std::optional<QString> FindCmdLineValue(const QStringList& params, const QString& name);
// Surrounding single quotes removed and doubled ones reduced; a text that does not begin with
// a quote stays as it is. A quote left open, or text behind the closing quote, fails.
std::optional<QString> DequoteValue(const QString& value);

// The switches the program start reads.
struct TStartSwitches {
    bool debug = false;
    bool verbose = false;
    bool restart = false;
    bool voltage = false;
    bool fwupdate = false;
    bool vmInternal = false;
    bool dbgUpdater = false;
    std::optional<QString> style;
    std::optional<QString> serial;   // dequoted and trimmed; empty counts as not given
    std::optional<QString> product;  // the same
    std::optional<int> devidx;       // 0..7; a value outside counts as 0; no number: not given
    std::optional<QString> mode;
};

TStartSwitches ParseStartSwitches(const QStringList& params);

// The working mode the switch "mode" names: staypermanent 0, volatile 1, fastupdating 2.
std::optional<int> WorkingModeFromSwitch(const std::optional<QString>& value);

// True for a parameter that is one of the program's own switches: a flag by its exact name or a
// value switch by the name at its start. Qt never sees these (its "-style" would take the
// program's style switch).
bool IsProgramSwitch(const QString& param);

// The command line split before Qt sees it: the program keeps every parameter, Qt gets the
// program name and the parameters that are none of the program's switches.
class TSplitCommandLine {
public:
    TSplitCommandLine(int argc, char** argv);
    // The program name first, as QCoreApplication::arguments() would give it.
    QStringList arguments;
    // For QApplication, which keeps both: they live as long as this object.
    int& QtArgc() { return FQtArgc; }
    char** QtArgv() { return FQtArgv.data(); }

private:
    int FQtArgc = 0;
    std::vector<char*> FQtArgv;
};

// The program's command line as the start took it (the program name first); empty until then.
QStringList ProgramArguments();
void SetProgramArguments(const QStringList& arguments);
