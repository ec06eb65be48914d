// Port names that are network addresses: "tcp://HOST:PORT" (raw RTU frames
// over TCP), "rfc2217://HOST:PORT" (Telnet with the COM port option) and
// "modbus-tcp://HOST:PORT[?unit=N]" (a Modbus TCP to RTU gateway). HOST is a
// name, an IPv4 address or an IPv6 address in brackets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel {

enum class NetScheme { RawTcp, Rfc2217, ModbusTcp };

struct NetAddress {
  NetScheme Scheme = NetScheme::RawTcp;
  std::string Host;  // without the brackets of an IPv6 address
  int Port = 0;      // 1..65535
  int Unit = -1;     // modbus-tcp only: the unit id to use (1..247), -1 for the request's address byte
};

// The unit ids a gateway address may name: a module's own addresses. Unit 0
// is a broadcast on the gateway's serial side (every module takes it, its
// new address included), 248..255 are reserved.
inline constexpr int kMinGatewayUnit = 1;
inline constexpr int kMaxGatewayUnit = 247;

// Why a network address was not taken.
enum class NetAddressError { None, Malformed, UnitOutOfRange };

// True when the name starts with one of the three schemes (any letter case):
// such a name is never opened as a device path.
bool IsNetworkPortName(std::string_view name);

// Nothing when the name is not a well-formed network address (no host, a port
// outside 1..65535, a unit outside 1..247, anything after the port but the
// unit of a gateway); `why` then says which.
std::optional<NetAddress> ParseNetAddress(std::string_view name, NetAddressError* why = nullptr);

}  // namespace qel
