/*
 * Reads and rewrites the port map file in the data folder. Reading asks the text for each known
 * COM port number and collects the paths found. Saving rebuilds the whole text, with the user's
 * other lines first and the port lines after them, then replaces the file atomically.
 */
#include "SerialDevices.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <system_error>

#include "AppSettings.h"
#include "AtomicWrite.h"
#include "PathText.h"
#include "PortMap.h"
#include "model/Ports.h"
#include "model/SmallFile.h"

namespace qel {

PortAssignments ReadPortAssignments(const std::string& dataFolder) {
  PortAssignments assignments;
  // An empty folder name or an unreadable file gives an empty map, not an error.
  if (dataFolder.empty()) return assignments;
  const SmallFile file = ReadSmallFile(PortMapPath(dataFolder));
  if (file.Result != SmallFile::Status::Read) return assignments;
  for (const int n : kComPortNumbers)
    if (auto path = PortOverrideFromText(file.Text, n)) assignments[n] = std::move(*path);
  return assignments;
}

bool SavePortAssignments(const std::string& dataFolder, const PortAssignments& assignments) {
  if (dataFolder.empty()) return false;
  std::string text;
  // The user's own lines stay; every port line is written anew below.
  if (const SmallFile old = ReadSmallFile(PortMapPath(dataFolder)); old.Result == SmallFile::Status::Read) {
    std::string_view rest = old.Text;
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      // Lines are stored with a bare newline, so CRLF endings become LF and an unterminated last
      // line gains one.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!PortMapLine(line)) text.append(line).append("\n");
    }
  }
  // Ports go out in kComPortNumbers order; a number outside that list or with an empty path gets
  // no line.
  for (const int n : kComPortNumbers) {
    const auto it = assignments.find(n);
    if (it != assignments.end() && !it->second.empty())
      text += ComPortName(n) + "=" + it->second + "\n";
  }
  const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return WriteFileAtomically(PathFromText(PortMapPath(dataFolder)), bytes).Ok();
}

}  // namespace qel
