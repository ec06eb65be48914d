// The serial devices a port map can name, and the port map file itself as the
// Port Map window and `vantoro-cli ports` use them: the stable names under
// serial/by-path and serial/by-id first (they survive replugging), then the
// USB serial adapters, CDC-ACM devices and built-in lines that exist. On
// Windows: the COM ports the system lists as present.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qel {

struct SerialDevice {
  std::string Path;    // what a port map line names
  std::string Target;  // the device node it opens (Path itself for a node; on Windows the device's name)
  bool operator==(const SerialDevice&) const = default;
};

inline constexpr const char* kDeviceRoot = "/dev";

// The devices present under `deviceRoot` (the system's /dev; tests give a
// tree of their own): serial/by-path, then serial/by-id entries by name,
// then ttyUSB*, ttyACM* and ttyS* by number. A link that leads nowhere is
// left out. On Windows
// the COM ports present by number ("COM5" opening "\Device\Serial4"); the
// device root is not used there.
std::vector<SerialDevice> ListSerialDevices(const std::filesystem::path& deviceRoot = kDeviceRoot);

// True when the device name can be opened at all: an existing path (a device
// node, a terminal of a simulator, a link to one). Names that are not paths
// (network addresses, COMn) cannot be checked here and count as present. A
// path under /dev that the system lacks is also looked for under
// `deviceRoot` (a test's tree standing for the devices plugged in). On
// Windows: a COM port name ("COMn" or "\\.\COMn") of a port present; other
// names count as present, and the device root is not used.
bool DevicePresent(const std::string& deviceName, const std::filesystem::path& deviceRoot = kDeviceRoot);

// COM port number -> device path, as the data folder's QELPorts.txt gives them.
using PortAssignments = std::map<int, std::string>;

PortAssignments ReadPortAssignments(const std::string& dataFolder);

// Writes QELPorts.txt in the data folder in one step with exactly these
// assignments (a port without one opens its built-in device); lines that
// assign no port (notes of the user's) are kept in their order. False when
// the file could not be written; the previous file is then as it was.
bool SavePortAssignments(const std::string& dataFolder, const PortAssignments& assignments);

}  // namespace qel
