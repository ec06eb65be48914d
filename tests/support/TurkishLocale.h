// The process's C locale switched to Turkish, as the window's process runs for
// a Turkish user (Qt takes the user's locale at start): a decimal comma and a
// dot for thousands. The locale is generated into a scratch folder when the
// machine lacks it; the previous locale comes back at the end of the scope.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qel::test {

class TurkishLocale {
 public:
  TurkishLocale() {
    const char* was = std::setlocale(LC_ALL, nullptr);
    previous_ = was ? was : "C";
    if (Switch()) return;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vantoro-test-locales";
    std::filesystem::create_directories(folder);
    const std::string command =
        "localedef -i tr_TR -f UTF-8 '" + (folder / "tr_TR.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1) return;
    ::setenv("LOCPATH", folder.c_str(), 1);
    Switch();
  }
  ~TurkishLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  TurkishLocale(const TurkishLocale&) = delete;
  TurkishLocale& operator=(const TurkishLocale&) = delete;

  // False when the locale could not be had here (the test then skips).
  bool Active() const { return active_; }

 private:
  bool Switch() {
    active_ = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr && std::localeconv()->decimal_point[0] == ',';
    return active_;
  }
  std::string previous_;
  bool active_ = false;
};

}  // namespace qel::test
