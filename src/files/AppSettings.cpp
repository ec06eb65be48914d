#include "AppSettings.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <array>
#include <cstdint>
#include <sstream>
#include <span>
#include <system_error>

#include "AtomicWrite.h"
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

fs::path SettingsFile(const SharedState& state) { return fs::path(state.DataFolder) / kSettingsFileName; }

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

void LocateDataFolder(SharedState& state, const fs::path& programFile) {
  std::error_code ec;
  fs::path programFolder = fs::absolute(programFile, ec).parent_path();
  if (ec) programFolder = programFile.parent_path();
  const fs::path dataFolder = programFolder / kDataFolderName;
  if (fs::is_directory(dataFolder, ec) || fs::create_directory(dataFolder, ec)) {
    state.DataFolder = dataFolder.string();
    return;
  }
#ifdef _WIN32
  // An installed program's folder (under Program Files) is not the user's to
  // write: the data folder then lives in the user's local application data.
  if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != L'\0') {
    const fs::path perUser = fs::path(local) / "Vantoro" / kDataFolderName;
    if (fs::is_directory(perUser, ec) || fs::create_directories(perUser, ec)) {
      state.DataFolder = perUser.string();
      return;
    }
  }
#endif
  state.DataFolder = programFolder.string();
}

void ReadSettings(SharedState& state) {
  if (state.DataFolder.empty()) return;
  // A file that exists but cannot be read, or is no small regular file (a
  // pipe, a device, something huge), counts as empty lines.
  const SmallFile file = ReadSmallFile(SettingsFile(state).string());
  if (file.Result == SmallFile::Status::Absent) return;
  std::istringstream in(file.Text);
  const SettingsLine language = ReadLine(in);
  const SettingsLine port = ReadLine(in);

  state.Record.Language = language.Is(kEnglish) ? kLanguageEnglish : kLanguageTurkish;
  state.ComPortNumber = 1;
  for (int number : kComPorts) {
    if (port.Is(ComPortName(number))) {
      state.ComPortNumber = number;
      break;
    }
  }
}

void WriteCfgFile(const SharedState& state) {
  std::error_code ec;
  if (state.DataFolder.empty() || !fs::is_directory(state.DataFolder, ec)) return;
  const std::string_view language = state.Record.Language == kLanguageEnglish ? kEnglish : kTurkish;
  const std::string text = std::string(language) + "\r\n" + ComPortName(state.ComPortNumber) + "\r\n";
  (void)WriteFileAtomically(SettingsFile(state), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string ComPortName(int portNumber) { return "COM" + std::to_string(portNumber); }

}  // namespace qel
