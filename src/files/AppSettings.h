// The program's data folder ("QELDataFiles" beside the program file, or in the
// user's data directory when the program's folder is not writable) and the
// settings file in it ("QELDefaultCfg.txt"): two CR LF lines, the language
// ("TR" or "EN") and the COM port ("COM1" .. "COM21").
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "AtomicWrite.h"
#include "model/QEL_Declarations.h"

namespace qel {

inline constexpr std::string_view kDataFolderName = "QELDataFiles";
inline constexpr std::string_view kSettingsFileName = "QELDefaultCfg.txt";

// The running program's own file (not the current folder), or nothing when
// the system does not tell.
std::optional<std::filesystem::path> ProgramFilePath();

// What the data folder's place depends on besides the program file: the
// user's data directory as the environment names it.
struct DataHome {
  std::string XdgDataHome;  // $XDG_DATA_HOME (on Windows %LOCALAPPDATA%); only an absolute path counts
  std::string Home;         // $HOME
};
DataHome DataHomeFromEnvironment();

// "<data home>/vantoro/QELDataFiles": $XDG_DATA_HOME, else ~/.local/share;
// nothing when neither is known.
std::optional<std::filesystem::path> UserDataFolder(const DataHome& home);

// True when the program may keep its data beside itself: a folder it can
// write to and no system folder (/usr/..., /bin, /sbin), which belong to the
// package manager even for root.
bool ProgramFolderWritable(const std::filesystem::path& folder);

// The data folder for a program file. A writable program folder keeps
// "QELDataFiles" beside the program (or, when that cannot be made, the
// program's folder itself); an installed program's folder is not writable, so
// its data goes to the user's data directory; an existing writable folder
// beside the program wins in either case. With `create` the chosen folder is
// made (with its parents in the user's data directory); without it nothing is
// made and the place the program would use is returned.
std::filesystem::path ChooseDataFolder(const std::filesystem::path& programFile, const DataHome& home, bool create);

// Sets DataFolder to ChooseDataFolder(programFile, the environment, create).
void LocateDataFolder(SharedState& state, const std::filesystem::path& programFile);

// Reads the settings file in DataFolder, if there is one, into the record's
// Language and ComPortNumber. Only an exact "EN" gives English; a second line
// other than a known port name (or none) gives COM1.
void ReadSettings(SharedState& state);

// Writes the settings file from Language and ComPortNumber in DataFolder, in
// one step (AtomicWrite.h). What it returns says whether the choice will hold
// at the next start; a missing data folder is not made here (its failure is
// Open with ENOENT), and a folder, FIFO or device in the file's place is
// refused and left as it is.
WriteOutcome WriteCfgFile(const SharedState& state);

// "COM1", "COM2", ... for a port number.
std::string ComPortName(int portNumber);

}  // namespace qel
