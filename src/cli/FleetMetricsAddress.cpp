/*
 * Splits a listen address at its last colon, strips the brackets of an IPv6 host and fills in the
 * loopback host when none is given: "[::1]:9100" gives "::1" and 9100.
 */
#include <charconv>

#include "FleetMetrics.h"

namespace qel::cli {

std::optional<std::pair<std::string, int>> ParseListenAddress(const std::string& text) {
  std::string host = "127.0.0.1";
  std::string port = text;
  if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) host = "127.0.0.1";
    // An IPv6 address needs its brackets, else its last group would pass for the port.
    if (host.find(':') != std::string::npos && text.front() != '[') return std::nullopt;
  }
  int value = -1;
  // The number must use up the whole text, so "91x" fails, as does an empty port; 0 and 65535 both
  // pass.
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535)
    return std::nullopt;
  if (host.find_first_of(" /?#@") != std::string::npos) return std::nullopt;
  return std::make_pair(host, value);
}

}  // namespace qel::cli
