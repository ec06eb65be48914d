/*
 * Works out which module address goes with a port named on the command line. The address can come
 * from an @ suffix, the separate option or a gateway's unit id; each source given must agree with
 * those before it. Address 0 means none was given, and failures return nullopt with the reason in
 * error.
 */
#include "CliAddress.h"

#include <charconv>

#include "NetAddress.h"
#include "QEL_Declarations.h"

namespace qel::cli {

std::optional<int> ParseModuleAddress(std::string_view text, std::string& error) {
  int value = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters, so "12x" fails although 12 was read.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    error = "the module's address must be a whole number 1..247, not '" + std::string(text) + "'";
    return std::nullopt;
  }
  if (!ModuleAddress(value)) {
    error = "the module's address must be 1..247, not " + std::string(text) +
            (value == 0 ? " (every module on a line answers at address 0)" : " (248..255 are reserved)");
    return std::nullopt;
  }
  return value;
}

std::optional<AddressedName> SplitPortAddress(std::string_view text, const std::string& addressOption,
                                              std::string& error) {
  AddressedName result{std::string(text), 0};
  const size_t at = text.rfind('@');
  // Only a non-empty, all-digit tail after the last @ is an address: "COM3@17" splits, while
  // "COM3@" and "a@b" stay whole names.
  if (at != std::string_view::npos && at + 1 < text.size() &&
      text.find_first_not_of("0123456789", at + 1) == std::string_view::npos) {
    const auto address = ParseModuleAddress(text.substr(at + 1), error);
    if (!address) return std::nullopt;
    result.Port = std::string(text.substr(0, at));
    result.Address = *address;
  }
  if (!addressOption.empty()) {
    const auto address = ParseModuleAddress(addressOption, error);
    if (!address) return std::nullopt;
    // Repeating the same address is accepted; @5 with option 6 is an error.
    if (result.Address != 0 && result.Address != *address) {
      error = "two addresses for " + result.Port + ": @" + std::to_string(result.Address) + " and --address " +
              addressOption;
      return std::nullopt;
    }
    result.Address = *address;
  }
  // A gateway's unit id is the module's address on the gateway's line.
  if (IsNetworkPortName(result.Port)) {
    // A network name that does not parse, or has no unit above 0, passes through unchanged without
    // an error here.
    if (const auto net = ParseNetAddress(result.Port); net && net->Scheme == NetScheme::ModbusTcp && net->Unit > 0) {
      if (result.Address != 0 && result.Address != net->Unit) {
        error = "the address " + std::to_string(result.Address) + " contradicts the unit id " +
                std::to_string(net->Unit) + " of " + result.Port + " (the unit id is the module's address)";
        return std::nullopt;
      }
      result.Address = net->Unit;
    }
  }
  return result;
}

std::string AddressedPortText(const PortChoice& port) {
  return port.Address != 0 ? port.Name + "@" + std::to_string(port.Address) : port.Name;
}

}  // namespace qel::cli
