// A module's own address on a port: "--port P --address N" or "P@N"
// (COM1@12, /dev/ttyUSB0@12, tcp://host:4001@12). Every module on a shared
// line answers at slave address 0, so a module named by its address is
// searched, resynchronised and commanded at that address only. On a Modbus
// TCP gateway address the unit id (?unit=N) is the module's address already.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "CliPorts.h"

namespace qel::cli {

struct AddressedName {
  std::string Port;  // the port name without "@N"
  int Address = 0;   // 1..247, or 0 when none was given
};

// Splits "P@N" and joins it with `addressOption` (the --address that goes
// with this port, empty when none). Nothing, with `error` set, for an
// address outside 1..247, two different addresses for one port, or an
// address that contradicts a gateway address's unit id.
std::optional<AddressedName> SplitPortAddress(std::string_view text, const std::string& addressOption,
                                              std::string& error);

// 1..247 from a text (a fleet file's field, an option's value); nothing,
// with `error` set, otherwise.
std::optional<int> ParseModuleAddress(std::string_view text, std::string& error);

// The port name with its address: "COM1@12", or the name alone.
std::string AddressedPortText(const PortChoice& port);

}  // namespace qel::cli
