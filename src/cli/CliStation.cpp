// station: one configuration into module after module, one slot per port.
// The slots run on their own threads (Station.h); this thread owns the view:
// the slots' events come to it through a queue, by value, and it draws them:
// on a terminal one line per slot kept up to date in place, elsewhere one
// plain line per event.
#include "CliStation.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "CliAddress.h"
#include "ConfigFile.h"
#include "ConsoleText.h"
#include "ParameterTable.h"
#include "PathText.h"
#include "ProgramVersion.h"
#include "Station.h"
#include "StationLog.h"
#include "StopRequests.h"

#ifndef _WIN32
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace qel::cli {

namespace {

// The set-up as the options or the station file give it.
struct StationPlan {
  std::string Config;
  std::vector<std::pair<std::string, std::string>> Slots;  // name, port
  std::string Log;
  std::string JsonLog;
  std::string StationFile;
  std::string Address;  // --address N: every slot's module at its own address N
  bool Once = false;
};

// "slot A=/dev/ttyUSB0" into its name and port.
bool SplitSlot(const std::string& text, std::pair<std::string, std::string>& slot) {
  const size_t eq = text.find('=');
  if (eq == 0 || eq == std::string::npos || eq + 1 == text.size()) return false;
  slot = {text.substr(0, eq), text.substr(eq + 1)};
  return true;
}

// A station file: one setting a line ("config FILE", "slot NAME=PORT", "log
// FILE", "json-log FILE"), '#' comments and blank lines. Paths are taken
// from the station file's folder.
bool ReadStationFile(const std::string& path, StationPlan& plan, std::string& error) {
  std::ifstream in(PathFromText(path), std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  const std::filesystem::path folder = PathFromText(path).parent_path();
  const auto beside = [&](const std::string& file) {
    const std::filesystem::path p = PathFromText(file);
    return p.is_absolute() || folder.empty() ? file : TextFromPath(folder / p);
  };
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const size_t space = line.find_first_of(" \t", start);
    const std::string key = line.substr(start, space == std::string::npos ? std::string::npos : space - start);
    std::string value;
    if (space != std::string::npos) {
      const size_t v = line.find_first_not_of(" \t", space);
      if (v != std::string::npos) value = line.substr(v);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    std::pair<std::string, std::string> slot;
    if (key == "config" && !value.empty()) {
      plan.Config = beside(value);
    } else if (key == "log" && !value.empty()) {
      plan.Log = beside(value);
    } else if (key == "address" && !value.empty()) {
      plan.Address = value;
    } else if (key == "json-log" && !value.empty()) {
      plan.JsonLog = beside(value);
    } else if (key == "slot" && SplitSlot(value, slot)) {
      plan.Slots.push_back(slot);
    } else {
      error = path + ":" + std::to_string(number) + ": not a station setting: " + line;
      return false;
    }
  }
  return true;
}

bool MakePlan(const StationOptions& options, StationPlan& plan, std::string& error) {
  bool setUp = false;
  for (const auto& [name, value] : options) {
    std::pair<std::string, std::string> slot;
    if (name == "--once") {
      plan.Once = true;
      continue;
    }
    if (name == "--station") {
      plan.StationFile = value;
      continue;
    }
    setUp = true;
    if (name == "--config") {
      plan.Config = value;
    } else if (name == "--log") {
      plan.Log = value;
    } else if (name == "--json-log") {
      plan.JsonLog = value;
    } else if (name == "--address") {
      plan.Address = value;
    } else if (name == "--slot") {
      if (!SplitSlot(value, slot)) {
        error = "--slot takes NAME=PORT, not " + value;
        return false;
      }
      plan.Slots.push_back(slot);
    }
  }
  if (!plan.StationFile.empty()) {
    // The station file is the whole set-up: nothing of it is changed on the command line.
    if (setUp) {
      error = "--station FILE holds the whole set-up: no --config, --slot, --address, --log or --json-log beside it";
      return false;
    }
    if (!ReadStationFile(plan.StationFile, plan, error)) return false;
  }
  if (plan.Config.empty() || plan.Slots.empty()) {
    error = "station needs --config FILE.qel and at least one --slot NAME=PORT (or --station FILE)";
    return false;
  }
  for (size_t i = 0; i < plan.Slots.size(); ++i)
    for (size_t j = 0; j < i; ++j) {
      if (plan.Slots[i].first == plan.Slots[j].first) {
        error = "two slots are named " + plan.Slots[i].first;
        return false;
      }
      if (plan.Slots[i].second == plan.Slots[j].second) {
        error = "two slots use the port " + plan.Slots[i].second;
        return false;
      }
    }
  return true;
}

// The slots' events, handed from their threads to this one.
class EventQueue : public StationEvents {
 public:
  void OnSlotEvent(SlotEvent event) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    changed_.notify_one();
  }
  std::deque<SlotEvent> Take(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return !events_.empty(); });
    std::deque<SlotEvent> taken;
    taken.swap(events_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<SlotEvent> events_;
};

// A terminal that takes the in-place redraw's escape sequences. A Windows
// console gets the plain lines: it shows escape sequences only when asked to.
bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  (void)stream;
  return false;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

// The terminal's width (0 when unknown).
size_t TerminalColumns(std::FILE* stream) {
#ifdef _WIN32
  (void)stream;
  return 0;
#else
  winsize size{};
  return ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
#endif
}

// At most `columns` - 1 characters (UTF-8), so a line never wraps and the
// lines redrawn in place stay in place.
std::string Fitted(const std::string& line, size_t columns) {
  if (columns < 2) return line;
  size_t characters = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
    if (++characters == columns) return line.substr(0, i);
  }
  return line;
}

struct SlotView {
  SlotState State = SlotState::Waiting;
  int Block = 0;
  int Blocks = 0;
  std::string Failure;
  int Passed = 0;
  int Failed = 0;
  SlotState LastResult = SlotState::Waiting;
};

class StationView {
 public:
  StationView(CliContext& cli, const std::vector<StationSlot>& slots, uint16_t deviceId)
      : cli_(cli), slots_(slots), views_(slots.size()), deviceId_(deviceId),
        terminal_(IsTerminal(cli.Out)) {
    width_ = 0;
    for (const StationSlot& s : slots_) width_ = std::max(width_, s.Name.size() + 2 + s.Port.size());
  }

  // Takes one event; on a non-terminal prints its line.
  void Apply(const SlotEvent& e) {
    SlotView& v = views_[e.SlotIndex];
    const SlotState before = v.State;
    v.State = e.State;
    v.Block = e.Block;
    v.Blocks = e.Blocks;
    if (e.Record && e.LogFailed) {
      // Not on the disk: never shown as PASS.
      v.State = v.LastResult = SlotState::Fail;
      ++v.Failed;
      v.Failure = cli_.Op.Text(Txt::station_notrecorded);
    } else if (e.Record) {
      v.LastResult = e.State;
      if (e.Record->Result == ModuleResult::Pass) {
        ++v.Passed;
        v.Failure.clear();
      } else {
        ++v.Failed;
        v.Failure = FailureText(e.Record->Failure, e.Record->DeviceId ? e.Record->DeviceId : deviceId_, cli_.Texts);
      }
    }
    dirty_ = true;
    if (!terminal_) {
      // One line per event: the blocks of a transfer are one event.
      const bool progress = e.State == SlotState::Programming || e.State == SlotState::Verifying;
      if (progress && before == e.State) return;
      WriteText(cli_.Out, StationTimeUtc() + " " + LineOf(e.SlotIndex) + "\n");
      std::fflush(cli_.Out);
    }
  }

  // On a terminal: the slots' lines, redrawn in place.
  void Draw() {
    if (!terminal_ || !dirty_) return;
    std::string text;
    if (drawn_) text += "\x1b[" + std::to_string(views_.size()) + "A";
    const size_t columns = TerminalColumns(cli_.Out);
    for (size_t i = 0; i < views_.size(); ++i) text += "\r\x1b[2K" + Fitted(LineOf(i), columns) + "\n";
    WriteText(cli_.Out, text);
    std::fflush(cli_.Out);
    drawn_ = true;
    dirty_ = false;
  }

  // Something else was printed below the slots' lines: they start afresh under it.
  void Interrupted() {
    drawn_ = false;
    dirty_ = true;
  }

  int Passed() const {
    int n = 0;
    for (const SlotView& v : views_) n += v.Passed;
    return n;
  }
  int Failed() const {
    int n = 0;
    for (const SlotView& v : views_) n += v.Failed;
    return n;
  }

 private:
  std::string StateText(const SlotView& v) const {
    const auto text = [&](Txt id) { return cli_.Op.Text(id); };
    switch (v.State) {
      case SlotState::NoAdapter: return text(Txt::station_noadapter);
      case SlotState::Waiting: return text(Txt::station_waiting);
      case SlotState::Programming:
        return FillPlaceholders(text(Txt::station_programming), {std::to_string(v.Block), std::to_string(v.Blocks)});
      case SlotState::Verifying:
        return FillPlaceholders(text(Txt::station_verifying), {std::to_string(v.Block), std::to_string(v.Blocks)});
      case SlotState::Pass: return text(Txt::station_pass);
      case SlotState::Fail: return FillPlaceholders(text(Txt::station_fail), {v.Failure});
      case SlotState::Stopped: {
        // The last result stays in sight.
        SlotView last = v;
        last.State = v.LastResult;
        const bool had = v.LastResult == SlotState::Pass || v.LastResult == SlotState::Fail;
        return text(Txt::station_stopped) + (had ? " (" + StateText(last) + ")" : std::string());
      }
    }
    return {};
  }

  std::string LineOf(size_t i) const {
    const SlotView& v = views_[i];
    std::string where = slots_[i].Name + "  " + slots_[i].Port;
    if (where.size() < width_) where.append(width_ - where.size(), ' ');
    return where + "  " + StateText(v) + "  [" +
           FillPlaceholders(cli_.Op.Text(Txt::station_counts), {std::to_string(v.Passed), std::to_string(v.Failed)}) +
           "]";
  }

  CliContext& cli_;
  const std::vector<StationSlot>& slots_;
  std::vector<SlotView> views_;
  uint16_t deviceId_;
  bool terminal_;
  bool drawn_ = false;
  bool dirty_ = true;
  size_t width_ = 0;
};

bool OpenLog(CliContext& cli, StationLog& log, const std::string& path, StationLogFormat format) {
  int error = 0;
  size_t cut = 0;
  if (!log.Open(path, format, error, cut)) {
    cli.Op.ShowMessage(BoxKind::Error, path + ": " + cli.Op.Text(Txt::dialog_fileopenerrorstr) + std::to_string(error));
    return false;
  }
  if (cut > 0)
    cli.Op.ShowMessage(BoxKind::Warning, FillPlaceholders(cli.Op.Text(Txt::station_logcut), {path, std::to_string(cut)}));
  return true;
}

}  // namespace

bool IsStationOption(const std::string& name, bool& takesValue) {
  takesValue = name != "--once";
  return name == "--config" || name == "--slot" || name == "--log" || name == "--json-log" || name == "--station" ||
         name == "--address" || name == "--once";
}

int RunStation(CliContext& cli, const StationOptions& options, std::string& usage) {
  StationPlan plan;
  if (!MakePlan(options, plan, usage)) return kExitUsage;

  std::vector<StationSlot> slots;
  for (const auto& [name, port] : plan.Slots) {
    // PORT@N or --address N: the module's own address (nothing goes to address 0).
    const auto addressed = SplitPortAddress(port, plan.Address, usage);
    if (!addressed) return kExitUsage;
    const auto choice = ResolvePortName(addressed->Port, cli.DataFolder);
    if (!choice) {
      usage = "unknown port name " + port + " for slot " + name;
      return kExitUsage;
    }
    slots.push_back({name, port, choice->Device, addressed->Address});
  }

  // The configuration, checked as the window's Open checks it, with its model
  // selected; a value no module takes ends the station before anything is sent.
  ConfigRecord record{};
  if (const int code = LoadConfigFile(cli, plan.Config, record); code != kExitOk) return code;
  SharedState state;
  ResetSharedState(state);
  state.Record = record;
  ApplyModel(state, record.DeviceId);
  if (const std::optional<Parameter> refused = FirstUnacceptedParameter(state.Record)) {
    cli.Op.ShowMessage(BoxKind::Error, FillPlaceholders(cli.Op.Text(Txt::dialog_valueoutofrange),
                                                        {ParameterLabel(*refused, state.Record.DeviceId, cli.Texts),
                                                         ParameterText(state.Record, *refused)}));
    return kExitFileRefused;
  }
  StationSetup setup;
  setup.Record = state.Record;
  setup.NetIn = state.NetInBits;
  setup.ConfigName = TextFromPath(PathFromText(plan.Config).filename());
  setup.ConfigCrc32 = FileCrc32(plan.Config);
  setup.ProgramVersion = std::string(kProgramVersionText);
  setup.Once = plan.Once;

  StationLog csv;
  StationLog json;
  std::vector<StationLog*> logs;
  if (!plan.Log.empty()) {
    if (!OpenLog(cli, csv, plan.Log, StationLogFormat::Csv)) return kExitFileRefused;
    logs.push_back(&csv);
  }
  if (!plan.JsonLog.empty()) {
    if (!OpenLog(cli, json, plan.JsonLog, StationLogFormat::JsonLines)) return kExitFileRefused;
    logs.push_back(&json);
  }

  const StopRequests stops;
  EventQueue queue;
  StationView view(cli, slots, setup.Record.DeviceId);
  bool logFailed = false;
  {
    Station station(setup, slots, queue, logs);
    station.Start();
    int acted = 0;
    for (;;) {
      const bool done = station.Done();
      for (const SlotEvent& e : queue.Take(std::chrono::milliseconds(100))) {
        view.Apply(e);
        if (e.LogFailed && !logFailed) {
          logFailed = true;
          const StationLog& failed = csv.LastError() != 0 ? csv : json;
          cli.Op.ShowMessage(BoxKind::Error, FillPlaceholders(cli.Op.Text(Txt::station_logfailed),
                                                              {failed.Path(), std::to_string(failed.LastError())}));
          view.Interrupted();
          station.Finish();
        }
      }
      view.Draw();
      if (done) break;
      const int requests = stops.Count();
      if (requests >= 1 && acted < 1) {
        acted = 1;
        cli.Op.ShowMessage(BoxKind::Warning, cli.Op.Text(Txt::station_finishing));
        view.Interrupted();
        station.Finish();
      }
      if (requests >= 2 && acted < 2) {
        acted = 2;
        station.Abort();
      }
    }
  }
  PrintText(cli.Out, "%s\n",
            FillPlaceholders(cli.Op.Text(Txt::station_summary), {std::to_string(view.Passed()), std::to_string(view.Failed())})
                .c_str());
  std::fflush(cli.Out);
  if (logFailed) return kExitFileRefused;
  return view.Failed() > 0 ? kExitStationFailures : kExitOk;
}

}  // namespace qel::cli
