// The program's command-line switches: '-' or '/' and the name, case ignored. Flags stand
// alone; value switches carry their value right behind the name, optionally after ':' or '='.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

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
