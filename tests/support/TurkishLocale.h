// The process's C locale switched to Turkish, as the window's process runs for
// a Turkish user (Qt takes the user's locale at start): a decimal comma and a
// dot for thousands. Where the machine lacks the locale, ctest generates it
// once before the tests start (the fixture turkish_locale, make-turkish-locale.sh)
// into the folder VANTORO_TEST_LOCALES names; a test binary started by hand
// generates it into a folder of its own. A test that cannot have the locale
// fails: it must not pass by skipping what it guards. The previous locale
// comes back at the end of the scope.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace qel::test {

class TurkishLocale {
 public:
  TurkishLocale() {
    const char* was = std::setlocale(LC_ALL, nullptr);
    previous_ = was ? was : "C";
    if (Switch()) return;
#ifndef _WIN32
    if (const char* prepared = std::getenv("VANTORO_TEST_LOCALES"); prepared && *prepared) {
      ::setenv("LOCPATH", prepared, 1);
      Switch();
      return;
    }
    // Started outside ctest: a folder of this process's own, so that runs in
    // parallel never read a locale another is still writing.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vantoro-test-locales-" + std::to_string(::getpid()));
    const std::string command = "'" VANTORO_TEST_SUPPORT_DIR "/make-turkish-locale.sh' '" + folder.string() + "'";
    generated_ = folder;
    if (std::system(command.c_str()) != 0) return;
    ::setenv("LOCPATH", folder.c_str(), 1);
    Switch();
#endif
  }
  ~TurkishLocale() {
    std::setlocale(LC_ALL, previous_.c_str());
    if (!generated_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(generated_, ec);
    }
  }
  TurkishLocale(const TurkishLocale&) = delete;
  TurkishLocale& operator=(const TurkishLocale&) = delete;

  // False when the locale could not be had here (the test then fails).
  bool Active() const { return active_; }

 private:
  bool Switch() {
    // The POSIX name, then the Windows C runtimes' (the universal runtime
    // takes the BCP 47 tag, the older msvcrt only the English names).
    for (const char* name : {"tr_TR.UTF-8", "tr-TR", "Turkish_Turkey.1254", "Turkish"}) {
      active_ = std::setlocale(LC_ALL, name) != nullptr && std::localeconv()->decimal_point[0] == ',';
      if (active_) break;
    }
    return active_;
  }
  std::string previous_;
  std::filesystem::path generated_;  // the folder this process generated, removed at the end
  bool active_ = false;
};

}  // namespace qel::test
