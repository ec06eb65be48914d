// The fleet file of `vantoro-cli watch --fleet FILE`: one module a line,
// "NAME PORT ADDRESS" (spaces, tabs or commas between; PORT@ADDRESS does
// as well), '#' starts a comment, blank lines are skipped. Names are letters,
// digits and _ . : - (they become labels and tags), each once; a port and
// address once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CliPorts.h"

namespace qel::cli {

struct FleetEntry {
  std::string Name;
  PortChoice Port;  // with its Address
  int LineNumber = 0;  // in the file; 0 for a --port of the command line
};

// The modules of the file, or nothing with `error` naming the file and line
// ("fleet.txt:3: ...").
std::optional<std::vector<FleetEntry>> ReadFleetFile(const std::string& path, const std::string& dataFolder,
                                                     std::string& error);

// Checks a fleet put together (from a file or from --port targets): names
// once, a port and address once, and every module that shares its port with
// another named by its address. Nothing, or what is wrong.
std::optional<std::string> FleetProblem(const std::vector<FleetEntry>& fleet, const std::string& path);

}  // namespace qel::cli
