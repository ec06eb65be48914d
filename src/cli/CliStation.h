// station: the production station of the command line (Station.h), its
// options, its station file, the operator's view and the exit code.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "CliContext.h"

namespace qel::cli {

// Exit code of a station that met a module that failed (or was interrupted).
// Apart from ExitCodes.h's: a script tells "a module failed" from a station
// that could not run.
inline constexpr int kExitStationFailures = 10;

// The station's options as given ("--config", "FILE"; "--once", ""), in order.
using StationOptions = std::vector<std::pair<std::string, std::string>>;

// True for an option the station takes (`takesValue` tells whether a value follows).
bool IsStationOption(const std::string& name, bool& takesValue);

// Runs the station until every slot has ended (--once) or a stop request;
// returns the exit code. `usage` receives the reason for kExitUsage.
int RunStation(CliContext& cli, const StationOptions& options, std::string& usage);

}  // namespace qel::cli
