// The fleet watch of the command line (CliFleet.cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CliContext.h"
#include "FleetFile.h"

namespace qel::cli {

enum class FleetFormat { Text, Csv, JsonLines, Influx };

// "text", "csv", "json", "influx" (empty: text).
std::optional<FleetFormat> ParseFleetFormat(const std::string& text);

struct FleetOptions {
  FleetFormat Format = FleetFormat::Text;
  std::string CsvPath;
  bool Force = false;
  long Count = 0;       // read cycles per module, 0: until stopped
  std::string Metrics;  // HOST:PORT, empty: none
};

int FleetWatchCommand(CliContext& cli, const std::vector<FleetEntry>& fleet, const FleetOptions& options);

}  // namespace qel::cli
