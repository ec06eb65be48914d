// The program's data folder ("QELDataFiles" beside the program file) and the
// settings file in it ("QELDefaultCfg.txt"): two CR LF lines, the language
// ("TR" or "EN") and the COM port ("COM1" .. "COM21").
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/QEL_Declarations.h"

namespace qel {

inline constexpr std::string_view kDataFolderName = "QELDataFiles";
inline constexpr std::string_view kSettingsFileName = "QELDefaultCfg.txt";

// The running program's own file (not the current folder), or nothing when
// the system does not tell.
std::optional<std::filesystem::path> ProgramFilePath();

// Sets DataFolder to "QELDataFiles" in the folder of `programFile`, creating
// it when missing; when it cannot be created the program's folder serves.
void LocateDataFolder(SharedState& state, const std::filesystem::path& programFile);

// Reads the settings file in DataFolder, if there is one, into the record's
// Language and ComPortNumber. Only an exact "EN" gives English; a second line
// other than a known port name (or none) gives COM1.
void ReadSettings(SharedState& state);

// Writes the settings file from Language and ComPortNumber when DataFolder
// exists. A failure is silent: the choice then simply does not persist.
void WriteCfgFile(const SharedState& state);

// "COM1", "COM2", ... for a port number.
std::string ComPortName(int portNumber);

}  // namespace qel
