// The serial ports of Windows: the system's own list of the COM ports present
// (HARDWARE\DEVICEMAP\SERIALCOMM, one value per port: its device name, such
// as \Device\Serial0 or \Device\VCP0, holding its COM name), the list that
// Device Manager shows under "Ports (COM & LPT)". The device root of POSIX
// systems has no meaning here.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "PortMap.h"
#include "SerialDevices.h"
#include "Win32Text.h"

namespace qel {

std::vector<SerialDevice> ListSerialDevices(const std::filesystem::path&) {
  std::vector<std::pair<int, SerialDevice>> found;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return {};
  // Bounded: a port per COM number at most.
  for (DWORD i = 0; i < 4 * kMaxComPortNumber; ++i) {
    wchar_t device[256];
    DWORD deviceLength = 256;
    wchar_t name[32] = {};
    DWORD nameBytes = sizeof(name) - sizeof(wchar_t);  // room for a terminator the value may lack
    DWORD type = 0;
    const LSTATUS status =
        RegEnumValueW(key, i, device, &deviceLength, nullptr, &type, reinterpret_cast<BYTE*>(name), &nameBytes);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;  // a name too long for a COM port is none
    const std::string comName = Utf8Text(std::wstring_view(name, wcsnlen(name, nameBytes / sizeof(wchar_t))));
    if (const auto n = ComNumberOf(comName)) found.push_back({*n, {"COM" + std::to_string(*n), Utf8Text(device)}});
  }
  RegCloseKey(key);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SerialDevice> devices;
  for (auto& entry : found) devices.push_back(std::move(entry.second));
  return devices;
}

bool DevicePresent(const std::string& deviceName, const std::filesystem::path&) {
  const auto n = ComNumberOf(deviceName);
  if (!n) return true;  // a path or a network address cannot be checked here
  const std::string name = "COM" + std::to_string(*n);
  const std::vector<SerialDevice> present = ListSerialDevices({});
  return std::any_of(present.begin(), present.end(), [&](const SerialDevice& d) { return d.Path == name; });
}

}  // namespace qel
