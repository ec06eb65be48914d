#include "AppSettings.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <span>
#include <system_error>

#include "AtomicWrite.h"
#include "PathText.h"
#include "model/SmallFile.h"

namespace qel {

namespace fs = std::filesystem;

namespace {

constexpr std::array<int, 6> kComPorts = {1, 2, 3, 4, 20, 21};
constexpr std::string_view kEnglish = "EN";
constexpr std::string_view kTurkish = "TR";
constexpr uint32_t kLanguageTurkish = 0;
constexpr uint32_t kLanguageEnglish = 1;

// One line of the settings file. Only short lines can match anything, so a
// long one is kept as "too long" rather than read into memory whole.
struct SettingsLine {
  std::string Text;
  bool TooLong = false;
  bool Present = false;
  bool Is(std::string_view expected) const { return Present && !TooLong && Text == expected; }
};

// Reads a line ended by CR LF, LF or CR (or by the end of the file).
SettingsLine ReadLine(std::istream& in) {
  constexpr size_t kLongest = 16;
  SettingsLine line;
  int c;
  while ((c = in.get()) != std::char_traits<char>::eof()) {
    line.Present = true;
    if (c == '\n') break;
    if (c == '\r') {
      if (in.peek() == '\n') in.get();
      break;
    }
    if (line.Text.size() < kLongest)
      line.Text.push_back(static_cast<char>(c));
    else
      line.TooLong = true;
  }
  return line;
}

fs::path SettingsFile(const SharedState& state) { return PathFromText(state.DataFolder) / kSettingsFileName; }

}  // namespace

std::optional<fs::path> ProgramFilePath() {
#ifdef _WIN32
  // The module file of the process; a longer path than the buffer is cut and
  // reported with the buffer's size.
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0 || n >= buffer.size()) return std::nullopt;
  buffer.resize(n);
  return fs::path(buffer);
#else
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return std::nullopt;
  return self;
#endif
}

DataHome DataHomeFromEnvironment() {
  DataHome home;
#ifdef _WIN32
  // Windows keeps a user's program data in the local application data
  // folder, which takes the place of the XDG data home there.
  if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA")) home.XdgDataHome = TextFromPath(fs::path(local));
#else
  if (const char* xdg = std::getenv("XDG_DATA_HOME")) home.XdgDataHome = xdg;
  if (const char* h = std::getenv("HOME")) home.Home = h;
#endif
  return home;
}

std::optional<fs::path> UserDataFolder(const DataHome& home) {
  fs::path base;
  // The base directory specification ignores a relative XDG_DATA_HOME.
  if (!home.XdgDataHome.empty() && PathFromText(home.XdgDataHome).is_absolute())
    base = PathFromText(home.XdgDataHome);
  else if (!home.Home.empty())
    base = PathFromText(home.Home) / ".local" / "share";
  else
    return std::nullopt;
  return base / "vantoro" / kDataFolderName;
}

bool ProgramFolderWritable(const fs::path& folder) {
#ifdef _WIN32
  // Program Files is not the user's to write, whatever its attributes say: a
  // file that vanishes when closed tries it.
  const std::wstring probe = (folder / ".vantoro-write-probe").wstring();
  const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
  CloseHandle(h);
  return true;
#else
  static constexpr std::array<std::string_view, 3> kSystemFolders = {"/usr", "/bin", "/sbin"};
  const std::string text = folder.lexically_normal().string();
  for (const std::string_view system : kSystemFolders) {
    if (text.starts_with(system) && (text.size() == system.size() || text[system.size()] == '/')) return false;
  }
  // A folder without any write permission bit is read-only by intent, even
  // to root, whom the system would let write anyway.
  std::error_code ec;
  const fs::perms perms = fs::status(folder, ec).permissions();
  constexpr fs::perms kAnyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if (ec || (perms & kAnyWrite) == fs::perms::none) return false;
  return ::access(text.c_str(), W_OK) == 0;
#endif
}

namespace {

DataFolderChoice Problem(DataFolderProblem what, fs::path where, int code = 0) {
  DataFolderChoice choice;
  choice.Problem = what;
  choice.Where = std::move(where);
  choice.ErrorCode = code;
  return choice;
}

// The user's data folder, made or checked: the deepest part of its path that
// exists must be a folder and, when nothing is made now, one in which the
// next part can be made. That is tried (and the part removed again) rather
// than judged from permission bits, which say nothing of places that refuse
// every new folder (/proc, a file system mounted read-only) or of root.
DataFolderChoice UseUserFolder(const fs::path& folder, bool create) {
  fs::path existing = folder;
  for (;;) {
    std::error_code ec;
    const fs::file_status status = fs::status(existing, ec);
    if (status.type() == fs::file_type::not_found) {
      // Not there, or under something that is no folder (found a step up).
      if (!existing.has_relative_path()) return Problem(DataFolderProblem::CannotMake, folder, ENOENT);
      existing = existing.parent_path();
      continue;
    }
    if (ec) return Problem(DataFolderProblem::CannotMake, existing, ec.value());  // a link loop, no permission
    if (!fs::is_directory(status)) return Problem(DataFolderProblem::NotAFolder, existing);
    break;
  }
  if (existing == folder) return DataFolderChoice::At(folder);
  if (create) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Problem(DataFolderProblem::CannotMake, folder, ec.value());
    if (!fs::is_directory(folder, ec)) return Problem(DataFolderProblem::CannotMake, folder, ENOTDIR);
    return DataFolderChoice::At(folder);
  }
  const fs::path next = existing / *folder.lexically_relative(existing).begin();
  std::error_code ec;
  const bool made = fs::create_directory(next, ec);
  if (ec) return Problem(DataFolderProblem::CannotMake, folder, ec.value());
  if (made) fs::remove(next, ec);  // one another program filled meanwhile stays
  return DataFolderChoice::At(folder);
}

}  // namespace

DataFolderChoice ChooseDataFolder(const fs::path& programFile, const DataHome& home, bool create) {
  std::error_code ec;
  fs::path programFolder = fs::absolute(programFile, ec).parent_path();
  if (ec) programFolder = programFile.parent_path();
  const fs::path beside = programFolder / kDataFolderName;
  const bool besideExists = fs::is_directory(beside, ec);
  if (besideExists && ProgramFolderWritable(beside)) return DataFolderChoice::At(beside);

  if (ProgramFolderWritable(programFolder)) {
    // Not installed: its data beside it, as always.
    if (besideExists || !create || fs::create_directory(beside, ec)) return DataFolderChoice::At(beside);
    return DataFolderChoice::At(programFolder);
  }
  // Installed: the user's data directory, or a problem to tell; never the
  // program's own folder, which is the package manager's.
  const auto user = UserDataFolder(home);
  if (!user) return Problem(DataFolderProblem::NoHome, {});
  return UseUserFolder(*user, create);
}

DataFolderChoice FindDataFolder(const fs::path& programFile, bool create) {
  return ChooseDataFolder(programFile, DataHomeFromEnvironment(), create);
}

std::string DataFolderProblemText(const DataFolderChoice& choice, const QELLanguages& texts) {
  const std::string where = TextFromPath(choice.Where);
  std::string text;
  switch (choice.Problem) {
    case DataFolderProblem::None: return {};
    case DataFolderProblem::NoHome: text = texts.Text(Txt::dialog_datafoldernohome); break;
    case DataFolderProblem::NotAFolder:
      text = FillPlaceholders(texts.Text(Txt::dialog_datafoldernotafolder), {where});
      break;
    case DataFolderProblem::CannotMake:
      text = FillPlaceholders(texts.Text(Txt::dialog_datafoldercannotmake), {where, std::to_string(choice.ErrorCode)});
      break;
  }
  return text + texts.Text(Txt::dialog_datafolderunused);
}

DataFolderChoice LocateDataFolder(SharedState& state, const fs::path& programFile) {
  DataFolderChoice choice = FindDataFolder(programFile, true);
  state.DataFolder = TextFromPath(choice.Folder);
  return choice;
}

void ReadSettings(SharedState& state) {
  if (state.DataFolder.empty()) return;
  // A file that exists but cannot be read, or is no small regular file (a
  // pipe, a device, something huge), counts as empty lines.
  const SmallFile file = ReadSmallFile(TextFromPath(SettingsFile(state)));
  if (file.Result == SmallFile::Status::Absent) return;
  std::istringstream in(file.Text);
  const SettingsLine language = ReadLine(in);
  const SettingsLine port = ReadLine(in);
  const SettingsLine address = ReadLine(in);

  state.Record.Language = language.Is(kEnglish) ? kLanguageEnglish : kLanguageTurkish;
  state.ComPortNumber = 1;
  for (int number : kComPorts) {
    if (port.Is(ComPortName(number))) {
      state.ComPortNumber = number;
      break;
    }
  }
  state.Link.GivenAddress = 0;
  if (address.Present && !address.TooLong)
    if (const std::optional<int> given = ModuleAddressFromSetting(address.Text)) state.Link.GivenAddress = *given;
}

WriteOutcome WriteCfgFile(const SharedState& state) {
  std::error_code ec;
  if (state.DataFolder.empty() || !fs::is_directory(PathFromText(state.DataFolder), ec))
    return WriteOutcome{WriteOutcome::Stage::Open, ENOENT};
  const std::string_view language = state.Record.Language == kLanguageEnglish ? kEnglish : kTurkish;
  std::string text = std::string(language) + "\r\n" + ComPortName(state.ComPortNumber) + "\r\n";
  if (ModuleAddress(state.Link.GivenAddress)) text += ModuleAddressSetting(state.Link.GivenAddress) + "\r\n";
  return WriteFileAtomically(SettingsFile(state), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string ComPortName(int portNumber) { return "COM" + std::to_string(portNumber); }

std::string ModuleAddressSetting(int address) { return "@" + std::to_string(address); }

std::optional<int> ModuleAddressFromSetting(std::string_view line) {
  if (line.size() < 2 || line.front() != '@') return std::nullopt;
  return ModuleAddressFromText(line.substr(1));
}

std::optional<int> ModuleAddressFromText(std::string_view text) {
  // Digits only: no sign, no spaces, no base prefix.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (!ModuleAddress(value)) return std::nullopt;
  return value;
}

}  // namespace qel
