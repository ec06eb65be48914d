// watch with several modules (--port P@N repeated, or --fleet FILE), or with
// --metrics or --format: the fleet watch. Each line runs on its own thread
// (FleetWatch); this thread takes the cycles in the order they come and
// writes them: text, CSV, JSON lines or InfluxDB line protocol on stdout,
// CSV rows into --csv FILE, and the Prometheus endpoint of --metrics.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <ctime>
#include <map>

#include "CliAddress.h"
#include "CliContext.h"
#include "CliFleet.h"
#include "ConfigListing.h"
#include "ConsoleText.h"
#include "FleetMetrics.h"
#include "FleetWatch.h"
#include "PortableIo.h"
#include "RecordText.h"
#include "RecordingFile.h"
#include "StopRequests.h"
#include "SystemClock.h"

namespace qel::cli {

namespace {

// "2026-12-13T23:10:00.123Z"
std::string IsoTime(int64_t ms) {
  // The division and the remainder split the milliseconds: 1500123 gives 1500 seconds and ".123".
  // %03d keeps leading zeros, so 7 ms reads ".007Z".
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  const std::tm utc = UtcTm(seconds);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &utc);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms % 1000));
  return std::string(date) + millis;
}

// A number for machines: a decimal point whatever the locale, at most one
// decimal (what the module resolves).
std::string Number(double value) {
  // A value whose digits do not fit the buffer gives an empty text rather than a cut number. 21.46
  // becomes "21.5", and 21.04 becomes "21.0" and then "21".
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  // A small negative value such as -0.04 rounds to "-0.0" and is cut to "-0", which is written as
  // plain 0.
  return text == "-0" ? "0" : text;
}

// A tag value of the line protocol: commas, spaces and equals signs escaped.
std::string InfluxTag(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '=' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The column order must match what CsvRows writes. The header goes out once per output: at the
// start on stdout, before the first rows in a file.
const char kCsvHeader[] = "time,module,port,address,model,channel,temperature,set,control_output\n";

std::string CsvRows(const FleetTarget& t, const FleetCycle& c) {
  std::string rows;
  // One row per channel, each repeating the module's fields, so a cycle without channels adds
  // nothing. A channel that is not measuring leaves its temperature empty but keeps the comma, so
  // the nine columns stay aligned.
  for (const FleetChannel& ch : c.Channels)
    rows += IsoTime(c.TimeMs) + "," + CsvField(t.Name) + "," + CsvField(t.PortText) + "," + std::to_string(t.Address) +
            "," + std::to_string(c.DeviceId) + "," + std::to_string(ch.Channel) + "," +
            (ch.Measuring ? Number(ch.TemperatureC) : std::string()) + "," + Number(ch.SetC) + "," +
            (ch.ControlOutput ? "1" : "0") + "\n";
  return rows;
}

std::string JsonLine(const FleetTarget& t, const FleetCycle& c) {
  std::string line = "{\"time\": " + JsonString(IsoTime(c.TimeMs)) + ", \"module\": " + JsonString(t.Name) +
                     ", \"port\": " + JsonString(t.PortText) + ", \"address\": " + std::to_string(t.Address) +
                     ", \"model\": " + std::to_string(c.DeviceId) + ", \"ok\": " + (c.Ok ? "true" : "false") +
                     ", \"cycles\": " + std::to_string(c.Cycles) + ", \"failed\": " + std::to_string(c.Failed);
  // A failed cycle ends here with its problem and has no "channels" or "outputs" keys, so a reader
  // has to look at "ok" first.
  if (!c.Ok) return line + ", \"problem\": " + JsonString(c.Problem) + "}\n";
  line += ", \"channels\": [";
  for (size_t i = 0; i < c.Channels.size(); ++i) {
    const FleetChannel& ch = c.Channels[i];
    // null tells a channel that is not measuring from one that measured 0.
    line += std::string(i ? ", " : "") + "{\"channel\": " + std::to_string(ch.Channel) +
            ", \"temperature\": " + (ch.Measuring ? Number(ch.TemperatureC) : "null") + ", \"set\": " + Number(ch.SetC) +
            ", \"controlOutput\": " + (ch.ControlOutput ? "true" : "false") + "}";
  }
  line += "], \"outputs\": {";
  for (size_t i = 0; i < c.Outputs.size(); ++i)
    line += std::string(i ? ", " : "") + JsonString(c.Outputs[i].Name) + ": " + (c.Outputs[i].On ? "true" : "false");
  return line + "}}\n";
}

std::string InfluxLines(const FleetTarget& t, const FleetCycle& c) {
  // Both measurements share these tags, so their lines can be joined on them. The text starts with
  // a comma because it follows the measurement's name directly.
  const std::string tags = ",module=" + InfluxTag(t.Name) + ",port=" + InfluxTag(t.PortText) +
                           ",address=" + std::to_string(t.Address) + ",model=" + std::to_string(c.DeviceId);
  // The line protocol counts in nanoseconds by default; six zeros appended to the milliseconds do
  // the conversion as text: 1500 becomes 1500000000.
  const std::string stamp = " " + std::to_string(c.TimeMs) + "000000\n";
  // This line is written for failed cycles too, with up=0i, so an outage shows as data rather than
  // as a gap. The suffix i marks integer fields.
  std::string lines = "vantoro_module" + tags + " up=" + (c.Ok ? "1i" : "0i") + ",cycles=" + std::to_string(c.Cycles) +
                      "i,failed=" + std::to_string(c.Failed) + "i" + stamp;
  // The protocol has no null, so the temperature of a channel that is not measuring is left out.
  // "set" is written regardless, which keeps the field list from starting with a comma.
  for (const FleetChannel& ch : c.Channels)
    lines += "vantoro_channel" + tags + ",channel=" + std::to_string(ch.Channel) + " " +
             (ch.Measuring ? "temperature=" + Number(ch.TemperatureC) + "," : std::string()) + "set=" + Number(ch.SetC) +
             ",control_output=" + (ch.ControlOutput ? "1i" : "0i") + stamp;
  return lines;
}

std::string TextLine(const FleetTarget& t, const FleetCycle& c, const QELLanguages& texts) {
  const Txt channelTitles[] = {Txt::l_hvrchannel1titlecaption, Txt::l_hvrchannel2titlecaption,
                               Txt::l_hvrchannel3titlecaption, Txt::l_hvrchannel4titlecaption};
  std::string line = IsoTime(c.TimeMs) + "  " + t.Name;
  for (const FleetChannel& ch : c.Channels) {
    // Channels count from 1 and the titles from 0. A number outside 1..4 gets no title instead of
    // reading past the array.
    const std::string title = ch.Channel >= 1 && ch.Channel <= 4 ? texts.Text(channelTitles[ch.Channel - 1]) + " " : "";
    line += "  " + title + texts.Text(Txt::l_hvra_meastemp_titlecaption) + ": " +
            (ch.Measuring ? Number(ch.TemperatureC) : std::string("---")) + "  " + title +
            texts.Text(Txt::l_hvra_watch_currentheatsettitlecaption) + ": " + Number(ch.SetC);
  }
  for (const FleetOutput& o : c.Outputs)
    if (o.On) line += "  " + o.Name;
  return line + "\n";
}

}  // namespace

// The comparison is exact, so "CSV" gives nothing, as any unknown name does.
std::optional<FleetFormat> ParseFleetFormat(const std::string& text) {
  if (text.empty() || text == "text") return FleetFormat::Text;
  if (text == "csv") return FleetFormat::Csv;
  if (text == "json") return FleetFormat::JsonLines;
  if (text == "influx") return FleetFormat::Influx;
  return std::nullopt;
}

// Opens the outputs, starts the line threads, writes their cycles until a stop request, a failed
// output or the full count, then prints totals per module. Only this thread writes, so the outputs
// and counters need no lock here.
int FleetWatchCommand(CliContext& cli, const std::vector<FleetEntry>& fleet, const FleetOptions& options) {
  // The outputs first: what cannot be written or served ends the command
  // before any line is touched.
  RecordingFile csv;
  if (!options.CsvPath.empty()) {
    csv = OpenRecordingFile(options.CsvPath, options.Force);
    if (csv.Fd < 0) {
      cli.Op.ShowMessage(BoxKind::Error, csv.Error == EEXIST ? options.CsvPath + ": " +
                                                                    cli.Op.Text(Txt::dialog_fileexistsstr) + " (--force)"
                                                              : cli.Op.Text(Txt::dialog_fileopenerrorstr) +
                                                                    std::to_string(csv.Error));
      return kExitFileRefused;
    }
  }
  // Turns true with the first rows appended. Until then every way out, a refused metrics address
  // included, discards the file. The closer refers to csv and recorded, so it is declared after
  // them and runs before they go.
  bool recorded = false;
  struct CsvCloser {
    RecordingFile& csv;
    const bool& recorded;
    ~CsvCloser() {
      if (!recorded) DiscardRecordingFile(csv);
      if (csv.Fd >= 0) ::close(csv.Fd);
    }
  } closer{csv, recorded};
  std::unique_ptr<FleetMetrics> metrics;
  if (!options.Metrics.empty()) {
    std::string error;
    metrics = FleetMetrics::Serve(options.Metrics, error);
    if (!metrics) {
      PrintText(cli.Err, "vantoro-cli: %s\n", error.c_str());
      return kExitPortFailed;
    }
    PrintText(cli.Err, "metrics: http://%s/metrics\n", metrics->ListeningOn().c_str());
    std::fflush(cli.Err);
  }

  // The order of `fleet` is kept: a cycle's Target is the index into targets, good and failed
  // alike.
  std::vector<FleetTarget> targets;
  for (const FleetEntry& e : fleet)
    targets.push_back({e.Name, e.Port.Name, e.Port.Device, e.Port.Number, e.Port.Address});
  // Each call makes a port and a clock of its own, so the threads of different lines share
  // neither.
  FleetWatch watch(targets, [](const std::string&) {
    return FleetLineParts{std::make_unique<NamedSerialPort>(), std::make_unique<SystemClock>()};
  });

  StopRequests signals;
  std::vector<uint64_t> good(targets.size(), 0);
  std::vector<uint64_t> failed(targets.size(), 0);
  bool outputFailed = false;
  if (options.Format == FleetFormat::Csv) outputFailed = !WriteText(cli.Out, kCsvHeader) || std::fflush(cli.Out) != 0;
  // Failed cycles count as well: with Count 3, two good and one failed are enough. Otherwise a
  // module that never answers would keep the command running for ever. A Count of 0 or less never
  // finishes by itself.
  const auto done = [&] {
    if (options.Count <= 0) return false;
    for (size_t i = 0; i < targets.size(); ++i)
      if (good[i] + failed[i] < static_cast<uint64_t>(options.Count)) return false;
    return true;
  };
  watch.Start();
  while (!signals.Raised() && !outputFailed && !done()) {
    // What came in the last tenth of a second, written at once.
    std::string out;
    for (const FleetCycle& cycle : watch.TakeAll(std::chrono::milliseconds(100))) {
      if (cycle.Target >= targets.size()) continue;
      const FleetTarget& t = targets[cycle.Target];
      // Modules on quick lines go on delivering while slower ones catch up. With Count 2 a
      // module's third cycle is dropped here, before it is counted, served or written, so no
      // module exceeds the count.
      if (options.Count > 0 && good[cycle.Target] + failed[cycle.Target] >= static_cast<uint64_t>(options.Count)) continue;
      ++(cycle.Ok ? good[cycle.Target] : failed[cycle.Target]);
      if (metrics) metrics->Take(t, cycle);
      // Failures go to stderr in every format, which keeps these messages out of the data on
      // stdout.
      if (!cycle.Ok) {
        PrintText(cli.Err, "%s: %s %s: %s%llu (%s)\n", cli.Op.Text(Txt::dialog_errorheader).c_str(),
                  IsoTime(cycle.TimeMs).c_str(), t.Name.c_str(), cli.Op.Text(Txt::l_hvra_commerrcountcaption).c_str(),
                  static_cast<unsigned long long>(cycle.Failed), cycle.Problem.c_str());
        std::fflush(cli.Err);
      }
      switch (options.Format) {
        // A failed cycle adds no text line, having just been told on stderr.
        case FleetFormat::Text: out += cycle.Ok ? TextLine(t, cycle, cli.Texts) : ""; break;
        case FleetFormat::Csv: out += CsvRows(t, cycle); break;
        case FleetFormat::JsonLines: out += JsonLine(t, cycle); break;
        case FleetFormat::Influx: out += InfluxLines(t, cycle); break;
      }
      // Only good cycles reach the file. The header travels in the same append as the first rows,
      // so a run without a good cycle never writes a header on its own.
      if (csv.Fd >= 0 && cycle.Ok) {
        const std::string rows = (recorded ? std::string() : std::string(kCsvHeader)) + CsvRows(t, cycle);
        if (const int error = AppendRows(csv, rows)) {
          cli.Op.ShowMessage(BoxKind::Error, cli.Op.Text(Txt::dialog_filewriteerrorstr) + std::to_string(error));
          outputFailed = true;
          // This leaves the loop over the batch, not the switch, which is closed above. The
          // remaining cycles are dropped, and the set flag also keeps the collected `out` from
          // being written.
          break;
        }
        recorded = true;
      }
    }
    // The flush brings a full disk or a closed pipe to light now, while the loop can still end on
    // it.
    if (!out.empty() && !outputFailed) outputFailed = !WriteText(cli.Out, out) || std::fflush(cli.Out) != 0;
  }
  watch.Stop();
  // The totals come from this thread's counters, so cycles not taken before the stop are missing
  // from them.
  uint64_t errors = 0;
  for (size_t i = 0; i < targets.size(); ++i) {
    PrintText(cli.Err, "%s: %s%llu, %s%llu\n", targets[i].Name.c_str(), cli.Op.Text(Txt::l_hvra_scancountcaption).c_str(),
              static_cast<unsigned long long>(good[i] + failed[i]), cli.Op.Text(Txt::l_hvra_commerrcountcaption).c_str(),
              static_cast<unsigned long long>(failed[i]));
    errors += failed[i];
  }
  std::fflush(cli.Err);
  // A failed output outranks failed cycles. Otherwise one failed cycle of one module is enough for
  // kExitTransferFailed, while a stop request by itself is no error.
  if (outputFailed) return kExitFileRefused;
  return errors == 0 ? kExitOk : kExitTransferFailed;
}

}  // namespace qel::cli
