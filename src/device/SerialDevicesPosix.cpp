// The serial devices of a POSIX system: nodes under /dev.
#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "SerialDevices.h"

namespace qel {

namespace fs = std::filesystem;

namespace {

// The node families in the order they are offered: USB serial adapters
// first, as the module's line is almost always one.
constexpr std::array<std::string_view, 3> kNodePrefixes = {"ttyUSB", "ttyACM", "ttyS"};

// The number after the prefix, or -1 when the rest is not all digits.
int NodeNumber(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 6) return -1;
  int n = 0;
  for (const char c : name.substr(prefix.size())) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::vector<SerialDevice> ListSerialDevices(const fs::path& deviceRoot) {
  std::vector<SerialDevice> devices;
  std::error_code ec;

  // The stable names: by-path (the USB socket: what a station's slot uses,
  // as any adapter plugged there gets it) and by-id (the adapter itself).
  for (const char* kind : {"by-path", "by-id"}) {
    std::vector<fs::path> stable;
    ec.clear();
    for (fs::directory_iterator it(deviceRoot / "serial" / kind, ec), end; !ec && it != end; it.increment(ec))
      stable.push_back(it->path());
    std::sort(stable.begin(), stable.end());
    for (const fs::path& link : stable) {
      std::error_code linkError;
      const fs::path target = fs::canonical(link, linkError);
      if (!linkError) devices.push_back({link.string(), target.string()});
    }
  }

  for (const std::string_view prefix : kNodePrefixes) {
    std::vector<std::pair<int, fs::path>> nodes;
    ec.clear();
    for (fs::directory_iterator it(deviceRoot, ec), end; !ec && it != end; it.increment(ec)) {
      const int n = NodeNumber(it->path().filename().string(), prefix);
      if (n >= 0) nodes.emplace_back(n, it->path());
    }
    std::sort(nodes.begin(), nodes.end());
    for (const auto& entry : nodes) devices.push_back({entry.second.string(), entry.second.string()});
  }
  return devices;
}

bool DevicePresent(const std::string& deviceName, const fs::path& deviceRoot) {
  if (deviceName.empty() || deviceName.front() != '/') return true;
  std::error_code ec;
  if (fs::exists(deviceName, ec)) return true;
  if (deviceRoot == kDeviceRoot) return false;
  const fs::path inDev = fs::path(deviceName).lexically_relative(kDeviceRoot);
  return !inDev.empty() && *inDev.begin() != ".." && fs::exists(deviceRoot / inDev, ec);
}

}  // namespace qel
