// vantoro-service-codes [--data-folder DIR]
//
// Asks for the encoder code and the two calibration codes, each twice and
// without echo, and writes their hashes to QELService.txt in the data folder
// (by default the window's: QELDataFiles beside this program, or in the user's
// data directory when the program's folder is not writable).
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "AppSettings.h"
#include "QELLanguages.h"
#include "ServiceCodesTool.h"

namespace {

constexpr char kUsage[] = "usage: vantoro-service-codes [--data-folder DIR]\n";

// One line from standard input; on a terminal the typed characters are not shown.
std::optional<std::string> ReadSecret(const std::string& prompt) {
  std::cout << prompt << std::flush;
  termios saved{};
  const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  else std::cout << "\n";
  if (!got) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments first: help, a usage error or a folder of the user's own
  // makes nothing at the default place.
  std::optional<std::filesystem::path> asked;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kUsage
                << "Asks for the encoder code (8 characters), then the first (8) and the second (10)\n"
                   "calibration code, each twice, nothing typed shown, and writes their salted Argon2id\n"
                   "hashes to QELService.txt in the data folder (replaced whole, readable by its owner\n"
                   "only). Each code must have its exact length and differ from the others.\n"
                   "  --data-folder DIR   the data folder to write to (default: the window's, made when missing)\n"
                   "  --help              this text\n";
      return 0;
    }
    if (std::strcmp(argv[i], "--data-folder") == 0 && i + 1 < argc) {
      asked = argv[++i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  std::filesystem::path folder;
  if (asked) {
    folder = *asked;
  } else {
    // The window's data folder, by the window's own rule, made when missing.
    std::error_code ec;
    const auto self = qel::ProgramFilePath();
    const qel::DataFolderChoice place =
        qel::FindDataFolder(self ? *self : std::filesystem::absolute(argv[0], ec), true);
    if (!place.Ok()) {
      std::cerr << qel::DataFolderProblemText(place, qel::EnglishTexts()) << "\n";
      return 1;
    }
    folder = place.Folder;
  }
  return qel::RunServiceCodesTool(folder, ReadSecret, std::cout, qel::DefaultServiceCodeCost());
}
