/*
 * Splits a port name into scheme, host, port and optional unit, or tells why it cannot. One prefix
 * table serves both the quick test and the full parse, so the two agree on which names are network
 * addresses. The parse cuts the name down in a fixed order: scheme, query, one trailing slash, and
 * last the host from the port. Nothing is kept between calls.
 */
#include "NetAddress.h"

#include <array>
#include <charconv>
#include <utility>

namespace qel {

namespace {

constexpr std::array<std::pair<std::string_view, NetScheme>, 3> kSchemes{{
    {"tcp://", NetScheme::RawTcp},
    {"rfc2217://", NetScheme::Rfc2217},
    {"modbus-tcp://", NetScheme::ModbusTcp},
}};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// A decimal number in [low, high], digits only.
std::optional<int> NumberIn(std::string_view text, int low, int high) {
  // Six digits cannot overflow an int. Leading zeros count towards the length: "000502" is 502,
  // "0000502" is refused.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  // from_chars accepts a minus sign, so "-0" would otherwise pass as 0 when low is 0.
  if (text.front() == '+' || text.front() == '-') return std::nullopt;
  return value;
}

}  // namespace

bool IsNetworkPortName(std::string_view name) {
  for (const auto& [prefix, scheme] : kSchemes)
    if (StartsWithNoCase(name, prefix)) return true;
  return false;
}

std::optional<NetAddress> ParseNetAddress(std::string_view name, NetAddressError* why) {
  // Set first, so that each early return below reports Malformed unless it stores another reason.
  if (why) *why = NetAddressError::Malformed;
  NetAddress address;
  std::string_view rest;
  bool known = false;
  for (const auto& [prefix, scheme] : kSchemes) {
    if (StartsWithNoCase(name, prefix)) {
      address.Scheme = scheme;
      rest = name.substr(prefix.size());
      known = true;
      break;
    }
  }
  if (!known) return std::nullopt;

  std::string_view query;
  if (const size_t q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);

  std::string_view host;
  std::string_view port;
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    // In "[::1]:502" close is 4, so the host is "::1" and the port starts at index 6.
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return std::nullopt;
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) return std::nullopt;  // IPv6 needs its brackets
  }
  if (host.empty() || host.find_first_of("/@ \t") != std::string_view::npos) return std::nullopt;
  const auto portNumber = NumberIn(port, 1, 65535);
  if (!portNumber) return std::nullopt;
  address.Host = std::string(host);
  address.Port = *portNumber;

  // A bare "?" leaves the query empty and passes as no query, whatever the scheme.
  if (!query.empty()) {
    constexpr std::string_view kUnit = "unit=";
    if (address.Scheme != NetScheme::ModbusTcp || !StartsWithNoCase(query, kUnit)) return std::nullopt;
    // The range is wider than the units allowed, so that 300 reports UnitOutOfRange while "abc"
    // stays Malformed.
    const auto unit = NumberIn(query.substr(kUnit.size()), 0, 999999);
    if (!unit) return std::nullopt;
    if (*unit < kMinGatewayUnit || *unit > kMaxGatewayUnit) {
      if (why) *why = NetAddressError::UnitOutOfRange;
      return std::nullopt;
    }
    address.Unit = *unit;
  }
  if (why) *why = NetAddressError::None;
  return address;
}

}  // namespace qel
