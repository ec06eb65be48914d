#include "CliPorts.h"

#include <cctype>

#include "AppSettings.h"
#include "PortMap.h"

namespace qel::cli {

std::optional<PortChoice> ResolvePortName(std::string_view text, const std::string& dataFolder) {
  if (text.find('/') != std::string_view::npos) return PortChoice{1, std::string(text), std::string(text)};
  std::string upper;
  for (char c : text) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  for (int number : kComPortNumbers)
    if (upper == ComPortName(number)) return PortChoice{number, DeviceNameForPort(number, dataFolder), upper};
  return std::nullopt;
}

std::string DataFolderOfProgram(const std::filesystem::path& programFile) {
  return ChooseDataFolder(programFile, DataHomeFromEnvironment(), false).string();
}

}  // namespace qel::cli
