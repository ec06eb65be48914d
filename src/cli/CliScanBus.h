// scan-bus and its options.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BusScan.h"
#include "CliContext.h"

namespace qel::cli {

// "1-247", "11", "11-13,20": the addresses in the order given, each once.
std::optional<std::vector<int>> ParseAddressRange(std::string_view text, std::string& error);

// --baud B and --line 8E1 (defaults 19200 and 8E1), or --all-settings (every
// baud rate up to `maxBaudIndex` with every line mode).
std::optional<std::vector<BusSetting>> ParseBusSettings(const std::string& baud, const std::string& line,
                                                        bool allSettings, int maxBaudIndex, std::string& error);

int ScanBusCommand(CliContext& cli, const PortChoice& port, const std::vector<BusSetting>& settings,
                   const std::vector<int>& addresses, bool json);

}  // namespace qel::cli
