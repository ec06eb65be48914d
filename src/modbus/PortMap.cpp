/*
 * Resolves a COM port number to a device name, trying the environment, then the map file, then the
 * built-in name. The number is normalised before a source is asked, so an unknown one such as 7
 * uses port 1's entries throughout. File text is cut into lines that go through one parser, whose
 * empty result means the line is skipped.
 */
#include "PortMap.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "model/SmallFile.h"

namespace qel {

namespace {

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsComPort(int n) { return std::find(kComPortNumbers.begin(), kComPortNumbers.end(), n) != kComPortNumbers.end(); }

}  // namespace

std::optional<std::pair<int, std::string>> PortMapLine(std::string_view line) {
  // The first '=' splits the line, so the path may itself contain one: "COM2=/dev/a=b" gives
  // "/dev/a=b".
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view key = Trim(line.substr(0, eq));
  const std::string_view path = Trim(line.substr(eq + 1));
  // Four or five characters leave one or two after the prefix, which keeps the indexing below in
  // range and n at 99 at most.
  if (key.size() < 4 || key.size() > 5 || path.empty()) return std::nullopt;
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (upper(key[0]) != 'C' || upper(key[1]) != 'O' || upper(key[2]) != 'M') return std::nullopt;
  int n = 0;
  for (const char c : key.substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  // COM01 passes as port 1, while COM5 is dropped here rather than folded to port 1.
  if (!IsComPort(n)) return std::nullopt;
  return std::pair{n, std::string(path)};
}

int NormalisedPortNumber(int portNumber) { return IsComPort(portNumber) ? portNumber : 1; }

std::string DefaultDeviceName(int portNumber) {
  const int n = NormalisedPortNumber(portNumber);
#ifdef _WIN32
  // The device-namespace form, the only one that reaches ports above COM9.
  return "\\\\.\\COM" + std::to_string(n);
#else
  if (n >= 20) return "/dev/ttyACM" + std::to_string(n - 20);
  return "/dev/ttyUSB" + std::to_string(n - 1);
#endif
}

std::optional<std::string> PortOverrideFromText(std::string_view text, int portNumber) {
  const int n = NormalisedPortNumber(portNumber);
  std::optional<std::string> found;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // Without a newline `end` is npos and substr takes the whole rest, so an unterminated last
    // line still counts.
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (auto entry = PortMapLine(line); entry && entry->first == n) found = std::move(entry->second);
  }
  return found;
}

std::string PortMapPath(const std::string& dataFolder) {
  std::string path = dataFolder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path += kPortMapFileName;
}

std::optional<PortMapRefusal> RefusedPortMap(const std::string& dataFolder) {
  // An empty folder must stop here, since PortMapPath would return the bare file name, a path in
  // the working directory.
  if (dataFolder.empty()) return std::nullopt;
  const std::string path = PortMapPath(dataFolder);
  const SmallFile file = ReadSmallFile(path);
  if (file.Result != SmallFile::Status::Refused) return std::nullopt;
  return PortMapRefusal{path, file.ErrorCode};
}

std::string DeviceNameForPort(int portNumber, const std::string& dataFolder) {
  const int n = NormalisedPortNumber(portNumber);
  const std::string variable = std::string(kPortEnvPrefix) + std::to_string(n);
  // A variable that is set but blank counts as unset, so the file and the default still get their
  // turn.
  if (const char* fromEnv = std::getenv(variable.c_str()); fromEnv != nullptr && !Trim(fromEnv).empty()) {
    return std::string(Trim(fromEnv));
  }
  if (!dataFolder.empty()) {
    // Only a small regular file is read: a pipe or a device there must not
    // hold the program.
    if (const SmallFile file = ReadSmallFile(PortMapPath(dataFolder)); file.Result == SmallFile::Status::Read) {
      if (auto overridden = PortOverrideFromText(file.Text, n)) return *overridden;
    }
  }
  return DefaultDeviceName(n);
}

}  // namespace qel
