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
  int Unit = -1;     // modbus-tcp only: the unit id to use, -1 for the request's address byte
};

// True when the name starts with one of the three schemes (any letter case):
// such a name is never opened as a device path.
bool IsNetworkPortName(std::string_view name);

// Nothing when the name is not a well-formed network address (no host, a port
// outside 1..65535, a unit outside 0..255, anything after the port but the
// unit of a gateway).
std::optional<NetAddress> ParseNetAddress(std::string_view name);

}  // namespace qel
