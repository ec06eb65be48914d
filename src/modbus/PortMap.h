// Which device a COM port number opens. The menu offers ports 1..4, 20 and 21;
// any other number opens port 1. On Linux the defaults are USB serial adapters
// (COM1..COM4 -> /dev/ttyUSB0..3) and CDC-ACM devices (COM20, COM21 ->
// /dev/ttyACM0, /dev/ttyACM1); on Windows each opens its own \\.\COMn. A file
// QELPorts.txt in the data folder may override any of them with lines
// "COMn=<device path>" (or a network address such as
// rfc2217://10.0.0.7:4001, see NetAddress.h), and an environment variable
// VANTORO_COMn (set by the ./run script to reach the simulated module)
// overrides both.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qel {

inline constexpr std::array<int, 6> kComPortNumbers{1, 2, 3, 4, 20, 21};
inline constexpr std::string_view kPortMapFileName = "QELPorts.txt";
inline constexpr std::string_view kPortEnvPrefix = "VANTORO_COM";

// The port number itself when it is one of kComPortNumbers, else 1.
int NormalisedPortNumber(int portNumber);

// The platform's built-in device name of a port.
std::string DefaultDeviceName(int portNumber);

// The port number and device path of one QELPorts.txt line "COMn=<path>" (the
// prefix in any case, blanks around both sides allowed); nothing for any
// other line.
std::optional<std::pair<int, std::string>> PortMapLine(std::string_view line);

// The device path that the text of a QELPorts.txt file gives a port; the last
// well-formed line for the port wins, anything else is ignored.
std::optional<std::string> PortOverrideFromText(std::string_view text, int portNumber);

// The port map file of a data folder.
std::string PortMapPath(const std::string& dataFolder);

// A port map that is there but not used (no regular file, over the size
// limit of a small file, unreadable): its path and the reason's code
// (EISDIR, ENXIO, EFBIG or the system's). Nothing when it is used or absent.
struct PortMapRefusal {
  std::string Path;
  int ErrorCode = 0;
};
std::optional<PortMapRefusal> RefusedPortMap(const std::string& dataFolder);

// The device name to open for a port: environment variable, then the file in
// `dataFolder` (none when the folder is empty), then the default.
std::string DeviceNameForPort(int portNumber, const std::string& dataFolder);

}  // namespace qel
