// Where the command line finds its port and its settings: the program's port
// names (COM1..COM4, COM20, COM21) lead through the data folder's port map,
// exactly as in the window; on Windows every other COMn (n = 1..256) opens
// its own \\.\COMn; anything with a "/" (on Windows also a "\") is a device
// path or a network address.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "AppSettings.h"

namespace qel::cli {

struct PortChoice {
  int Number = 1;      // the COM port number (1 for a device path)
  std::string Device;  // what is opened
  std::string Name;    // as the user gave it (without "@N")
  int Address = 0;     // the module's own address when given (1..247), else 0: search at address 0
};

// Nothing when the text is neither a known port name (any letter case) nor a path.
std::optional<PortChoice> ResolvePortName(std::string_view text, const std::string& dataFolder);

// `ports`: the serial devices present, one a line ("<path>\t<device it opens>"),
// stable by-path and by-id names first (on Windows the COM ports present with their
// device names), then each COM name with the device it opens
// ("COM1\t<device>" and "\tabsent" when that device is not there).
int ListPorts(std::FILE* out, const std::string& dataFolder, const std::filesystem::path& deviceRoot);

// The data folder the window uses for this program file (FindDataFolder), or
// why there is none. Nothing is created: a command-line run leaves no folder behind.
DataFolderChoice DataFolderOfProgram(const std::filesystem::path& programFile);

}  // namespace qel::cli
