/*
 * Turns the port text of the command line into the device to open, and lists the devices and names
 * there are. Both go through DeviceNameForPort with the same data folder, so the list shows what a
 * COM name would open.
 */
#include "CliPorts.h"

#include <cctype>

#include "AppSettings.h"
#include "ExitCodes.h"
#include "PortMap.h"
#include "SerialDevices.h"

namespace qel::cli {

std::optional<PortChoice> ResolvePortName(std::string_view text, const std::string& dataFolder) {
#ifdef _WIN32
  constexpr std::string_view kPathMarks = "/\\";  // \\.\COM7 as well as a path
#else
  constexpr std::string_view kPathMarks = "/";
#endif
  // A path is opened as given, without the port map; its number 1 is only a filler.
  if (text.find_first_of(kPathMarks) != std::string_view::npos) return PortChoice{1, std::string(text), std::string(text)};
  std::string upper;
  // The cast matters: toupper is undefined for negative values, which a plain char can hold.
  for (char c : text) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  for (int number : kComPortNumbers)
    if (upper == ComPortName(number)) return PortChoice{number, DeviceNameForPort(number, dataFolder), upper};
  return std::nullopt;
}

int ListPorts(std::FILE* out, const std::string& dataFolder, const std::filesystem::path& deviceRoot) {
  for (const SerialDevice& device : ListSerialDevices(deviceRoot))
    std::fprintf(out, "%s\t%s\n", device.Path.c_str(), device.Target.c_str());
  for (const int number : kComPortNumbers) {
    const std::string device = DeviceNameForPort(number, dataFolder);
    std::fprintf(out, "%s\t%s%s\n", ComPortName(number).c_str(), device.c_str(), DevicePresent(device) ? "" : "\tabsent");
  }
  return kExitOk;
}

DataFolderChoice DataFolderOfProgram(const std::filesystem::path& programFile) {
  return FindDataFolder(programFile, false);
}

}  // namespace qel::cli
