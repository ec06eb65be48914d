// The program's data folder ("QELDataFiles" beside the program file, or in the
// user's data directory when the program's folder is not writable) and the
// settings file in it ("QELDefaultCfg.txt"): CR LF lines, the language
// ("TR" or "EN"), the COM port ("COM1" .. "COM21") and, when the user named
// the module's own address on a shared line, that address ("@12").
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "AtomicWrite.h"
#include "model/QELLanguages.h"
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

// True when the program may keep its data beside itself (it is not
// installed): a folder it can write to, with a write permission bit (a folder
// made read-only counts as installed even for root, whom the system lets
// write anyway), and no system folder (/usr/..., /bin, /sbin), which belong to
// the package manager even for root.
bool ProgramFolderWritable(const std::filesystem::path& folder);

// Where the data folder is, or why there is none.
enum class DataFolderProblem {
  None,
  NoHome,      // an installed program, and neither XDG_DATA_HOME nor HOME is set
  NotAFolder,  // Where is something else than a folder (a file, a FIFO, a device)
  CannotMake,  // Where cannot be made or reached (ErrorCode: a link loop, no permission, ...)
};
struct DataFolderChoice {
  std::filesystem::path Folder;  // empty when there is a problem
  DataFolderProblem Problem = DataFolderProblem::None;
  std::filesystem::path Where;   // the place that could not be used
  int ErrorCode = 0;             // the system's code of CannotMake
  bool Ok() const { return Problem == DataFolderProblem::None; }
  static DataFolderChoice At(std::filesystem::path folder) {
    DataFolderChoice choice;
    choice.Folder = std::move(folder);
    return choice;
  }
};

// The data folder for a program file. A program that is not installed (its
// folder writable, see ProgramFolderWritable) keeps "QELDataFiles" beside
// itself (or, when that cannot be made, its folder itself); an installed one
// uses the user's data directory, and never its own folder: a user data
// directory that cannot be used, or none at all, is a problem to tell the
// user about. An existing writable "QELDataFiles" beside the program wins in
// either case. With `create` the chosen folder is made (with its parents in
// the user's data directory); without it nothing is left made and the place
// the program would use is returned, or the problem making it would meet (the
// first missing folder of its path is made and removed again to find out).
DataFolderChoice ChooseDataFolder(const std::filesystem::path& programFile, const DataHome& home, bool create);

// The one rule every front end (the window, vantoro-cli,
// vantoro-service-codes) chooses its data folder by: ChooseDataFolder with
// the environment.
DataFolderChoice FindDataFolder(const std::filesystem::path& programFile, bool create);

// What to tell the user of a problem: the place and why, in the texts' language.
std::string DataFolderProblemText(const DataFolderChoice& choice, const QELLanguages& texts);

// Sets DataFolder to FindDataFolder(programFile, create); an empty DataFolder
// when there is none (nothing is then read or saved there).
DataFolderChoice LocateDataFolder(SharedState& state, const std::filesystem::path& programFile);

// Reads the settings file in DataFolder, if there is one, into the record's
// Language, ComPortNumber and Link.GivenAddress. Only an exact "EN" gives
// English; a second line other than a known port name (or none) gives COM1;
// a third line other than "@1" .. "@247" (or none) gives no address (0).
void ReadSettings(SharedState& state);

// Writes the settings file from Language, ComPortNumber and
// Link.GivenAddress (its line only when there is one) in DataFolder, in
// one step (AtomicWrite.h). What it returns says whether the choice will hold
// at the next start; a missing data folder is not made here (its failure is
// Open with ENOENT), and a folder, FIFO or device in the file's place is
// refused and left as it is.
WriteOutcome WriteCfgFile(const SharedState& state);

// "COM1", "COM2", ... for a port number.
std::string ComPortName(int portNumber);

// The settings file's line of a module address: "@12".
std::string ModuleAddressSetting(int address);
// The address 1..247 of such a line; nothing for any other line.
std::optional<int> ModuleAddressFromSetting(std::string_view line);
// A module address as the user types it: 1..247 in decimal digits, nothing
// for anything else (0, 248, a sign, a space, a letter, the empty text).
std::optional<int> ModuleAddressFromText(std::string_view text);

}  // namespace qel
