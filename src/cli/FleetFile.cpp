/*
 * Reads a fleet file line by line: each line loses its comment, is split into fields and becomes
 * one entry once its name, address and port have passed. The first fault ends the reading with a
 * message. Rules that span several entries are left to FleetProblem, which runs over the finished
 * list and also accepts entries that came from no file.
 */
#include "FleetFile.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "CliAddress.h"

namespace qel::cli {

namespace {

// Plain ASCII ranges, independent of the locale; the bytes of a UTF-8 letter such as "ö" are
// refused.
bool NameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == ':' || c == '-';
}

std::string Where(const std::string& path, int line) {
  return line > 0 ? path + ":" + std::to_string(line) + ": " : std::string();
}

}  // namespace

std::optional<std::vector<FleetEntry>> ReadFleetFile(const std::string& path, const std::string& dataFolder,
                                                     std::string& error) {
  // Binary mode keeps the '\r' of CRLF line ends on every platform; the field loop treats it as a
  // separator.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  std::vector<FleetEntry> fleet;
  std::string text;
  int number = 0;
  constexpr size_t kLongestLine = 4096;
  constexpr size_t kMostModules = 4096;
  while (std::getline(in, text)) {
    ++number;
    const std::string at = Where(path, number);
    // Measured before the comment is cut off, so a long comment counts too: 4096 bytes pass, 4097
    // do not.
    if (text.size() > kLongestLine) {
      error = at + "the line is too long";
      return std::nullopt;
    }
    if (const size_t hash = text.find('#'); hash != std::string::npos) text.resize(hash);
    std::vector<std::string> fields;
    std::string field;
    // The added space closes the last field. Runs of separators make no empty fields: "oven1, COM3
    // 5" gives exactly three.
    for (char c : text + " ") {
      if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
        if (!field.empty()) fields.push_back(std::move(field));
        field.clear();
      } else {
        field += c;
      }
    }
    if (fields.empty()) continue;
    if (fields.size() < 2 || fields.size() > 3) {
      error = at + "expected NAME PORT ADDRESS, not '" + text + "'";
      return std::nullopt;
    }
    FleetEntry entry;
    entry.Name = fields[0];
    entry.LineNumber = number;
    if (entry.Name.size() > 64 || std::any_of(entry.Name.begin(), entry.Name.end(), [](char c) { return !NameCharacter(c); })) {
      error = at + "the name '" + entry.Name + "' may hold only letters, digits and _ . : - (at most 64)";
      return std::nullopt;
    }
    std::string why;
    const auto addressed = SplitPortAddress(fields[1], fields.size() == 3 ? fields[2] : std::string(), why);
    if (!addressed) {
      error = at + why;
      return std::nullopt;
    }
    // Address 0 means none was given. FleetProblem tolerates that for a module alone on its port,
    // but a file line must always name it.
    if (addressed->Address == 0) {
      error = at + "the module " + entry.Name + " needs its address (NAME PORT ADDRESS)";
      return std::nullopt;
    }
    auto choice = ResolvePortName(addressed->Port, dataFolder);
    if (!choice) {
      error = at + "unknown port name " + addressed->Port;
      return std::nullopt;
    }
    // The port was resolved without its address, so the address is put in before the choice is
    // copied into the entry.
    choice->Address = addressed->Address;
    entry.Port = *choice;
    fleet.push_back(std::move(entry));
    // Tested after the push: the 4096th module is accepted, the 4097th ends the reading.
    if (fleet.size() > kMostModules) {
      error = at + "more than " + std::to_string(kMostModules) + " modules";
      return std::nullopt;
    }
  }
  if (const auto problem = FleetProblem(fleet, path)) {
    error = *problem;
    return std::nullopt;
  }
  if (fleet.empty()) {
    error = path + ": names no module";
    return std::nullopt;
  }
  return fleet;
}

std::optional<std::string> FleetProblem(const std::vector<FleetEntry>& fleet, const std::string& path) {
  std::map<std::string, const FleetEntry*> names;
  std::map<std::pair<std::string, int>, const FleetEntry*> places;
  std::map<std::string, int> onDevice;
  // Counted in full before the checks, so that the first of two modules on a device is already
  // known to share it.
  for (const FleetEntry& e : fleet) ++onDevice[e.Port.Device];
  for (const FleetEntry& e : fleet) {
    const std::string at = Where(path, e.LineNumber);
    // emplace keeps the earlier entry on a clash, so the iterator leads to the first user of the
    // name.
    if (const auto [it, fresh] = names.emplace(e.Name, &e); !fresh)
      return at + "the name " + e.Name + " is used twice" +
             (it->second->LineNumber > 0 ? " (first on line " + std::to_string(it->second->LineNumber) + ")" : "");
    // Keyed by Device, not by the port's name: two names for the same device with equal addresses
    // clash.
    if (const auto [it, fresh] = places.emplace(std::make_pair(e.Port.Device, e.Port.Address), &e); !fresh)
      return at + "the module at " + AddressedPortText(e.Port) + " is named twice (" + it->second->Name + " and " +
             e.Name + ")";
    if (e.Port.Address == 0 && onDevice[e.Port.Device] > 1)
      return at + "the modules sharing " + e.Port.Name + " need their addresses (" + e.Port.Name + "@N)";
  }
  return std::nullopt;
}

}  // namespace qel::cli
