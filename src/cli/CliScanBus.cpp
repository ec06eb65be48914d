// scan-bus: every module that answers on one line, address by address, with
// its model, revision and the line settings it answered on. One request and
// one time-out per address; a progress line on stderr when that is a
// terminal; --json for scripts.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "BusScan.h"
#include "CliContext.h"
#include "CliScanBus.h"
#include "ConfigListing.h"
#include "Connect.h"
#include "ConsoleText.h"
#include "StopRequests.h"

namespace qel::cli {

namespace {

// Indexed by line mode. ParseBusSettings takes the position of a match as the mode, so the order
// must not change on its own.
constexpr const char* kLineNames[kLineModeCount] = {"8E1", "8O1", "8N1", "8N2"};

// The number must fill the whole text: "", "12x", " 12" and a value too large for int give
// nothing. A minus sign is accepted, so callers check the range.
std::optional<int> Whole(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::vector<int>> ParseAddressRange(std::string_view text, std::string& error) {
  // "1-247", "11", "11-13,20" (each within 1..247).
  std::vector<int> addresses;
  size_t start = 0;
  // The <= lets an empty last item through to the check below, so "" and "11," are refused. For
  // "11-13,20" the start goes 0, 6, 9, and 9 is past the length 8.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view item = text.substr(start, comma - start);
    const size_t dash = item.find('-');
    const auto low = Whole(item.substr(0, dash));
    // A single address is a range of one. "-5" has nothing before its dash and is refused; "1--3"
    // gives a high end of -3 and fails the order test.
    const auto high = dash == std::string_view::npos ? low : Whole(item.substr(dash + 1));
    if (!low || !high || *low < kMinDeviceAddress || *high > kMaxDeviceAddress || *low > *high) {
      error = "--addresses takes ranges of module addresses within 1..247 such as 1-247 or 11-13,20, not " +
              std::string(text);
      return std::nullopt;
    }
    // Addresses keep the order given and repeats are dropped: "12,11-13" gives 12, 11, 13, so no
    // address is asked twice for one setting.
    for (int a = *low; a <= *high; ++a)
      if (std::find(addresses.begin(), addresses.end(), a) == addresses.end()) addresses.push_back(a);
    start = comma + 1;
  }
  return addresses;
}

std::optional<std::vector<BusSetting>> ParseBusSettings(const std::string& baud, const std::string& line,
                                                        bool allSettings, int maxBaudIndex, std::string& error) {
  if (allSettings) {
    if (!baud.empty() || !line.empty()) {
      error = "--all-settings tries every baud rate and line mode: give it without --baud and --line";
      return std::nullopt;
    }
    // All line modes of one baud rate come before the next rate. A maxBaudIndex of 2 with the four
    // modes makes 12 settings, and each one multiplies the addresses to probe.
    std::vector<BusSetting> every;
    for (int b = 0; b <= maxBaudIndex; ++b)
      for (int m = 0; m < kLineModeCount; ++m) every.push_back({b, m});
    return every;
  }
  BusSetting setting;  // the factory settings: 19200 baud, 8E1
  if (!baud.empty()) {
    const auto value = Whole(baud);
    int index = -1;
    // Only rates up to maxBaudIndex are accepted, so it must lie within the table. A text that is
    // no number leaves the index at -1, as an unknown rate does.
    for (int b = 0; b <= maxBaudIndex; ++b)
      if (value && *value == BaudRateTable[static_cast<size_t>(b)]) index = b;
    if (index < 0) {
      error = "--baud takes 9600, 19200 or 38400, not " + baud;
      return std::nullopt;
    }
    setting.BaudIndex = index;
  }
  if (!line.empty()) {
    int mode = -1;
    // The spelling must match exactly: "8n1" is refused.
    for (int m = 0; m < kLineModeCount; ++m)
      if (line == kLineNames[m]) mode = m;
    if (mode < 0) {
      error = "--line takes 8E1, 8O1, 8N1 or 8N2, not " + line;
      return std::nullopt;
    }
    setting.LineMode = mode;
  }
  return std::vector<BusSetting>{setting};
}

int ScanBusCommand(CliContext& cli, const PortChoice& port, const std::vector<BusSetting>& settings,
                   const std::vector<int>& addresses, bool json) {
  ModuleSession s(cli, port);
  StopRequests signals;
  // The progress line rewrites itself with carriage returns, which would only clutter a log file.
  const bool showProgress = isatty(fileno(cli.Err)) != 0;
  const BusScanResult result =
      ScanBus(s.State, s.Link, settings, addresses, [&](const BusSetting& setting, int address, int probe, int total) {
        if (showProgress) {
          PrintText(cli.Err, "\r%d baud %s, address %d (%d / %d)   ", BaudRateTable[static_cast<size_t>(setting.BaudIndex)],
                    kLineNames[setting.LineMode], address, probe, total);
          std::fflush(cli.Err);
        }
        // Asked at every progress call, so a stop request takes effect between probes and the
        // modules found so far are still listed.
        return !signals.Raised();
      });
  if (showProgress) {
    // An empty text padded to 60 blanks wipes the progress line, and the second return puts the
    // cursor back at its start.
    PrintText(cli.Err, "\r%*s\r", 60, "");
    std::fflush(cli.Err);
  }
  // Tested before anything goes to stdout, so a port that did not open is not mistaken for an
  // empty list.
  if (!result.PortOpened) {
    ShowOpenPortError(s.Link, cli.Op);
    return kExitPortFailed;
  }

  std::string text = json ? "[" : "";
  for (size_t i = 0; i < result.Found.size(); ++i) {
    const FoundModule& m = result.Found[i];
    // A module outside the catalogue is listed with "?" and, unlike in identify, does not change
    // the exit code.
    const DeviceModel* model = ModelAt(DeviceIndexOf(m.DeviceId));
    const std::string device = model ? DeviceTitleOf(*model) : "?";
    const int baud = BaudRateTable[static_cast<size_t>(m.Setting.BaudIndex)];
    const std::string_view line = LineModeTexts[static_cast<size_t>(m.Setting.LineMode)];
    if (json) {
      text += std::string(i == 0 ? "\n" : ",\n") + "  {\"address\": " + std::to_string(m.Address) +
              ", \"model\": " + std::to_string(m.DeviceId) + ", \"device\": " + JsonString(device) +
              ", \"revision\": " + std::to_string(m.Revision) + ", \"revisionText\": " +
              JsonString(RevisionText(m.Revision)) + ", \"baud\": " + std::to_string(baud) +
              ", \"line\": " + JsonString(line) + "}";
    } else {
      text += "address " + std::to_string(m.Address) + ": model " + std::to_string(m.DeviceId) + " (" + device +
              "), revision " + RevisionText(m.Revision) + ", " + std::to_string(baud) + " baud, " +
              std::string(line) + "\n";
    }
  }
  // With nothing found the brackets close at once as "[]", which is still valid JSON.
  if (json) text += result.Found.empty() ? "]\n" : "\n]\n";
  WriteText(cli.Out, text);
  std::fflush(cli.Out);
  // A stopped scan that found nothing is no error, since not every address was asked. After a full
  // scan it is kExitNoModule, with the empty JSON list already written.
  if (result.Found.empty() && !result.Stopped) {
    cli.Op.ShowMessage(BoxKind::Error, cli.Op.Text(Txt::dialog_noconnectiontodevice));
    return kExitNoModule;
  }
  return kExitOk;
}

}  // namespace qel::cli
