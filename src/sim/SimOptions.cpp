#include "SimOptions.h"

#include <array>
#include <charconv>

namespace qel {

namespace {

constexpr std::array<const char*, 4> kLineModes = {"8E1", "8O1", "8N1", "8N2"};
constexpr std::array<int, 3> kBauds = {9600, 19200, 38400};

std::optional<long> Number(const std::string& text, long low, long high) {
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

std::string LineModeName(int lineMode) {
  return lineMode >= 0 && lineMode < static_cast<int>(kLineModes.size()) ? kLineModes[lineMode] : "?";
}

std::string SimUsage() {
  return "usage: vantoro-sim [--model 1..4|N] [--revision R] [--address A] [--baud 9600|19200|38400]\n"
         "                   [--line 8E1|8O1|8N1|8N2] [--link PATH]\n"
         "Serves a simulated module on a pseudo-terminal until SIGINT or SIGTERM.\n"
         "Defaults: model 1, revision 115, address 11, 19200 baud, 8E1.\n";
}

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string& error) {
  SimOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help" || name == "-h") {
      options.Help = true;
      continue;
    }
    if (name != "--model" && name != "--revision" && name != "--address" && name != "--baud" && name != "--line" &&
        name != "--link") {
      error = "unknown option " + name;
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      error = name + " needs a value";
      return std::nullopt;
    }
    const std::string& value = args[++i];
    bool ok = true;
    if (name == "--model") {
      const auto v = Number(value, 0, 0xFFFF);
      ok = v.has_value();
      if (ok) options.DeviceId = static_cast<uint16_t>(*v);
    } else if (name == "--revision") {
      const auto v = Number(value, 0, 0xFFFF);
      ok = v.has_value();
      if (ok) options.Revision = static_cast<uint16_t>(*v);
    } else if (name == "--address") {
      const auto v = Number(value, 1, 247);
      ok = v.has_value();
      if (ok) options.Address = static_cast<int>(*v);
    } else if (name == "--baud") {
      const auto v = Number(value, 0, 1000000);
      ok = false;
      for (size_t b = 0; b < kBauds.size(); ++b)
        if (v && *v == kBauds[b]) options.BaudIndex = static_cast<int>(b), ok = true;
    } else if (name == "--line") {
      ok = false;
      for (size_t m = 0; m < kLineModes.size(); ++m)
        if (value == kLineModes[m]) options.LineMode = static_cast<int>(m), ok = true;
    } else {
      ok = !value.empty();
      options.LinkPath = value;
    }
    if (!ok) {
      error = "bad value for " + name + ": " + value;
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace qel
