// The core of vantoro-service-codes: asks the service technician for each of
// the three codes twice, checks its length, and writes the service file with
// their hashes. The terminal side (no echo) is the program's; this part reads
// answers through a function so that tests can script them.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "ServiceCodes.h"

namespace qel {

// Shows `prompt` and reads one answer; nothing at the end of the input.
using SecretReader = std::function<std::optional<std::string>(const std::string& prompt)>;

inline constexpr int kServiceCodeTries = 3;

// Returns the process exit status: 0 when the file was written, 1 otherwise
// (input ended, a code was refused three times, hashing or writing failed).
// Messages go to `out`; no code is ever written to it.
int RunServiceCodesTool(const std::filesystem::path& dataFolder, const SecretReader& read, std::ostream& out,
                        const ServiceCodeCost& cost);

}  // namespace qel
