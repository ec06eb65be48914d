/*
 * Programs modules slot by slot, with one long job per slot on that slot's own runner. Run repeats
 * a cycle: WaitForModule finds and identifies a module, Program writes it, reads it back and
 * compares, the record goes to the logs and then to the events, and WaitUntilGone holds the slot
 * until the module has left. The steps hand over through the slot's shared state, where a search
 * leaves the settings and address that later steps use. Stops arrive as a level, 1 ending the job
 * between modules and 2 also between blocks, with a stop token that ends pauses.
 */
#include "Station.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "Connect.h"
#include "LineRunner.h"
#include "ModbusFrames.h"
#include "ModbusLink.h"
#include "NamedSerialPort.h"
#include "PortableIo.h"
#include "SerialDevices.h"
#include "StationLog.h"
#include "SystemClock.h"
#include "Transfers.h"
#include "Unattended.h"
#include "WatchScan.h"
#include "model/ModuleConstants.h"

namespace qel {

namespace {

constexpr int kBlockWriteTimeoutMs = 1000;  // as a download's
constexpr int kBlockReadTimeoutMs = 350;    // as an upload's
constexpr int kBlockExtraDelayMs = 1;

// Waits `bound` or until a stop is requested; false when stopped.
bool Pause(std::chrono::milliseconds bound, std::stop_token stop) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // The predicate stays false, so a spurious wakeup cannot end the wait: only the bound or the
  // stop token does. A token that is already stopped returns at once.
  cv.wait_for(lock, stop, bound, [] { return false; });
  return !stop.stop_requested();
}

// The NetIn word has no place in the register image, so the caller lends a separate variable for
// it. The pointer leads into the caller's own storage, which lets Program use this for the words
// to send, the place to put a reply and both sides of the comparison.
uint16_t* WordsOf(RegisterImage& image, uint16_t& netIn, const TransferBlock& block) {
  if (block.Kind == Block::NetInBits) return &netIn;
  return reinterpret_cast<uint16_t*>(BlockWords(image, block.Kind, block.Entry));
}

StationFailure Why(FailKind kind, std::string item = {}) {
  StationFailure f;
  f.Kind = kind;
  f.Item = std::move(item);
  return f;
}

bool AutotuneRunning(const SharedState& state) {
  // Keeps the loop inside the live-state array whatever count the state holds; a count of 0 or
  // less means no channel is looked at and the answer is false.
  const int channels = std::clamp(state.ChannelCount, 0, kMaxEntries);
  for (int n = 1; n <= channels; ++n)
    if (state.LiveChannelState[n - 1][LiveWord::AutotuneOn] != 0) return true;
  return false;
}

}  // namespace

std::string StationTimeUtc() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Taken from the same reading of the clock as the seconds, so both parts describe one moment. A
  // count of 1234007 ms leaves 7, printed as ".007Z".
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::tm utc = UtcTm(seconds);
  char text[48];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms));
  return std::string(text) + millis;
}

std::string StationModelText(uint16_t deviceId) {
  if (const DeviceModel* model = ModelAt(DeviceIndexOf(deviceId))) return DeviceTitleOf(*model);
  return deviceId == 0 ? std::string() : "device ID " + std::to_string(deviceId);
}

std::string FailureText(const StationFailure& f, uint16_t deviceId, const QELLanguages& texts) {
  // The views may point at temporary strings made in the call's argument list; these live until
  // the call is over, so the text must be filled in here and the views not kept.
  const auto fill = [&](Txt id, std::initializer_list<std::string_view> values) {
    return FillPlaceholders(texts.Text(id), values);
  };
  switch (f.Kind) {
    case FailKind::None: return {};
    // One text serves both kinds, because StationModelText gives a title for a catalogued model
    // and the bare number for others. It names the model found, not the deviceId argument.
    case FailKind::WrongModel:
    case FailKind::UnknownModel: return fill(Txt::station_failmodel, {StationModelText(f.FoundDeviceId)});
    case FailKind::Busy: return texts.Text(Txt::station_failbusy);
    case FailKind::NotReached: return texts.Text(Txt::station_failnotreached);
    case FailKind::Block: return fill(Txt::station_failblock, {f.Item});
    case FailKind::ReadBack: return fill(Txt::station_failreadback, {f.Item});
    case FailKind::Interrupted: return fill(Txt::station_failinterrupted, {f.Item});
    case FailKind::Parameter:
      // Without a parameter there is nothing to name, so this falls through to the empty text
      // instead of reading an empty optional.
      if (!f.Which) break;
      return fill(Txt::station_failparameter, {ParameterLabel(*f.Which, deviceId, texts), f.WrittenText, f.HeldText});
    case FailKind::Word:
      return fill(Txt::transfer_registerword,
                  {f.Item, std::to_string(f.Register), std::to_string(static_cast<uint16_t>(f.Written)),
                   std::to_string(static_cast<uint16_t>(f.Held))});
  }
  return {};
}

// One slot's line: its objects belong to its runner's thread once the job runs.
struct Station::SlotLine {
  // Link is built from the five members declared before it, so their declaration order matters.
  // The resolver holds its own copy of the device name and ignores the port number it is given:
  // whatever number is asked for, this slot's device is opened.
  explicit SlotLine(const StationSlot& slot) : Link(State, Port, Clock, Op, Log), Runner("vantoro-slot") {
    ResetSharedState(State);
    const std::string device = slot.Device;
    Link.SetDeviceNameResolver([device](int) { return device; });
  }
  ~SlotLine() { Runner.Shutdown(); }

  SharedState State;
  NamedSerialPort Port;
  SystemClock Clock;
  UnattendedOperator Op;  // a slot shows no boxes: what went wrong comes back as its outcome
  UnkeptTrafficLog Log;  // a day of modules would fill a log with probes
  ModbusLink Link;
  LineRunner Runner;  // last: joined before the line goes
};

namespace {

// The slot's job, on its runner's thread.
class SlotJob {
 public:
  SlotJob(size_t index, const StationSlot& slot, const StationSetup& setup, SharedState& state, ModbusLink& link,
          Operator& op, StationEvents& events, const std::vector<StationLog*>& logs, const std::atomic<int>& level,
          std::stop_token stop)
      : index_(index), slot_(slot), setup_(setup), state_(state), link_(link), op_(op), events_(events),
        logs_(logs), level_(level), stop_(stop) {}

  // Each module is logged before its event goes out, and a failing log does not keep the others
  // from being tried. A log failure leaves the module's result as it is and is reported beside it
  // in LogFailed. Every way out of the loop ends with the Stopped event.
  void Run() {
    while (!Leaving()) {
      if (!WaitForModule()) break;
      ModuleRecord record = Program();
      bool logged = true;
      for (StationLog* log : logs_)
        if (log && !log->Append(record, setup_)) logged = false;
      SlotEvent done;
      // An interrupted module is shown as Fail too; only its record tells the two apart.
      done.State = record.Result == ModuleResult::Pass ? SlotState::Pass : SlotState::Fail;
      done.LogFailed = !logged;
      done.Record = std::move(record);
      // This event bypasses Show, so the state is noted by hand. Otherwise Show could take the
      // next Waiting for a repeat and leave the old result standing.
      shown_ = done.State;
      Emit(std::move(done));
      if (setup_.Once || level_.load() >= 1) break;
      if (!WaitUntilGone()) break;
    }
    SlotEvent stopped;
    stopped.State = SlotState::Stopped;
    Emit(std::move(stopped));
  }

 private:
  bool Leaving() const { return stop_.stop_requested() || level_.load() >= 1; }
  // Looks at the level alone. Finish stops the runner as well, so testing the token here would
  // break off the very module that a first stop lets run to its end.
  bool Aborted() const { return level_.load() >= 2; }

  void Emit(SlotEvent event) {
    event.SlotIndex = index_;
    events_.OnSlotEvent(std::move(event));
  }
  // The waiting loop calls this on every round; only a change becomes an event, so an empty slot
  // reports Waiting once and not at each search. The first call always reports, as nothing has
  // been shown yet.
  void Show(SlotState state) {
    if (shown_ == state) return;
    shown_ = state;
    SlotEvent event;
    event.State = state;
    Emit(std::move(event));
  }

  // One identification probe with these settings at the address the
  // search uses (the slot's given address, else 0).
  int Probe(int baud, int mode) {
    const uint8_t address = ModuleAddress(state_.Link.GivenAddress).value_or(0);
    const FrameLengths lengths = BuildReadRequest(link_.TxBuffer.data(), kFnReadInput, address, kRegDeviceId, 2);
    link_.TxLength = lengths.TxLength;
    link_.RxExpected = lengths.RxExpected;
    return ProbeConnection(state_, link_, baud, mode, mode);
  }

  // Probes the configuration's line settings first (a module programmed
  // before), then every setting in the program's order, until a module
  // answers or `stopped`; the settings it answered on.
  template <typename Stopped>
  std::optional<std::pair<int, int>> FindSettings(const ConfigRecord& config, bool& portFailed, Stopped stopped) {
    // With MaxBaudIndex 1 the order is the file's pair, then every mode at baud index 0, then
    // every mode at 1. The file's pair can come up a second time in the sweep, which costs one
    // more probe.
    std::vector<std::pair<int, int>> order{
        {config.Image.ModbusParams.BaudRateIndex, config.Image.ModbusParams.StopBitParityIndex}};
    for (int baud = 0; baud <= state_.MaxBaudIndex; ++baud)
      for (int mode = 0; mode < kLineModeCount; ++mode) order.emplace_back(baud, mode);
    for (const auto& [baud, mode] : order) {
      // Asked before every probe, so a stop waits for one probe at most. WaitForModule passes
      // Leaving, while Program passes Aborted so that a first stop does not cut off the read-back.
      if (stopped()) return std::nullopt;
      const int result = Probe(baud, mode);
      if (result == kConnected) return std::pair{baud, mode};
      // Other settings cannot help when the port itself fails. The flag lets the caller tell this
      // from a full search without an answer, since both return nothing; it is only ever set here,
      // so callers start it at false.
      if (result == kPortFailed) {
        portFailed = true;
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // The connection search (identification and the module's address),
  // starting where a probe found the module, so it is found at once.
  int ConnectAt(std::pair<int, int> settings) {
    // The search takes its starting point from the record's line settings, so the found pair is
    // lent to it for the call. The whole record is put back whatever the result, which keeps the
    // found settings out of the configuration.
    const ConfigRecord kept = state_.Record;
    state_.Record.Image.ModbusParams.BaudRateIndex = static_cast<int16_t>(settings.first);
    state_.Record.Image.ModbusParams.StopBitParityIndex = static_cast<int16_t>(settings.second);
    const int result = ConnectToDevice(state_, link_, op_);
    state_.Record = kept;
    return result;
  }

  // Waits until a module answers and is identified; false when the slot stops.
  bool WaitForModule() {
    const FrameLoggingOff quiet(state_.Link);
    while (!Leaving()) {
      if (!DevicePresent(slot_.Device)) {
        Show(SlotState::NoAdapter);
        Pause(setup_.AbsentPause, stop_);
        continue;
      }
      // Set afresh on each round, because the previous module leaves its traces here. With a slot
      // address of 5 and a file address of 17, Program leaves GivenAddress at 17, yet the next
      // module must again be searched at 5.
      state_.Record = setup_.Record;
      SelectModel(state_, setup_.Record.DeviceId);
      state_.Link.GivenAddress = slot_.Address;
      bool portFailed = false;
      const auto found = FindSettings(setup_.Record, portFailed, [&] { return Leaving(); });
      // Comes before the result is used: a stopped search also returns nothing and would otherwise
      // be shown as an empty slot.
      if (Leaving()) return false;
      if (portFailed) {
        Show(SlotState::NoAdapter);
        Pause(setup_.AbsentPause, stop_);
        continue;
      }
      Show(SlotState::Waiting);
      if (found) {
        // The module's time starts at its first answer, so Seconds includes the identification but
        // none of the waiting.
        start_ = std::chrono::steady_clock::now();
        const int result = ConnectAt(*found);
        if (result == kConnected) return true;
        // A port failure with a baud index remembered is taken as a module that was found but
        // whose address could not be read. Returning true hands it to Program, which records it as
        // not reached; searching on would leave the operator without a result.
        if (result == kPortFailed && state_.Link.LastBaudIndex != -1) {
          addressUnreadable_ = true;
          return true;
        }
      }
      Pause(setup_.SearchPause, stop_);
    }
    return false;
  }

  ModuleRecord Fail(ModuleRecord record, StationFailure failure) {
    record.Result = failure.Kind == FailKind::Interrupted ? ModuleResult::Interrupted : ModuleResult::Fail;
    record.Failure = std::move(failure);
    return Finish(std::move(record));
  }
  // Every result passes through here, so the port is closed even when a block loop returns early.
  // The searches that follow can then open it again. After a normal close this is simply a second
  // call.
  ModuleRecord Finish(ModuleRecord record) {
    link_.CloseCommPort();
    record.TimeUtc = StationTimeUtc();
    record.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return record;
  }

  // Works in a fixed order: model, autotune, download, new connection, read-back, comparison.
  // Everything that can refuse the module comes before the first write, and Pass is reached only
  // when all words of the plan agree.
  ModuleRecord Program() {
    ModuleRecord record;
    record.Slot = slot_.Name;
    record.Port = slot_.Port;
    record.DeviceId = state_.Link.ConnectedDeviceId;
    record.Revision = state_.Link.ConnectedRevision;
    record.Address = state_.Link.DeviceAddress;
    const uint16_t id = state_.Link.ConnectedDeviceId;
    if (addressUnreadable_) {
      // Cleared at once, or the next module in this slot would fail for the previous one's
      // address.
      addressUnreadable_ = false;
      return Fail(record, Why(FailKind::NotReached));
    }
    StationFailure failure;
    failure.FoundDeviceId = id;
    // Index 0 stands for an ID outside the catalogue. Tested before the comparison with the file,
    // so such a module is reported as unknown and is refused even if the file carries the same ID.
    if (DeviceIndexOf(id) == 0) {
      failure.Kind = FailKind::UnknownModel;
      return Fail(record, failure);
    }
    if (id != setup_.Record.DeviceId) {
      failure.Kind = FailKind::WrongModel;
      return Fail(record, failure);
    }
    // The configuration with the module's model selected, as the window's Open does.
    state_.Record = setup_.Record;
    state_.Record.DeviceId = id;
    SelectModel(state_, id);
    // Copied after the model is selected, so it includes whatever that step changes in the record.
    // The download, the second search and both comparisons work from this one copy.
    const ConfigRecord written = state_.Record;

    // No download while a channel runs an autotune.
    if (!OpenWithLastSettings(state_, link_)) return Fail(record, Why(FailKind::NotReached));
    const bool read = ReadLiveState(state_, link_, op_);
    link_.CloseCommPort();
    // Must be worked out before ClearLiveState wipes the flags it looks at. The port is closed and
    // the state cleared first, whichever of the two refusals follows.
    const bool busy = read && AutotuneRunning(state_);
    ClearLiveState(state_);
    if (!read) return Fail(record, Why(FailKind::NotReached));
    if (busy) return Fail(record, Why(FailKind::Busy));

    // The same plan drives the writing, the reading and the comparison, so the three cover the
    // same registers. Failures outside a particular block are put down to its first block.
    const std::vector<TransferBlock> plan = TransferPlan(id, TransferDirection::Download);
    const int blocks = static_cast<int>(plan.size());
    // Download: every block from a copy, the Modbus settings last.
    {
      RegisterImage image = written.Image;
      uint16_t netIn = setup_.NetIn;
      if (!OpenWithLastSettings(state_, link_)) return Fail(record, Why(FailKind::Block, plan.front().LogText));
      link_.SetCommTimeoutMs(kBlockWriteTimeoutMs);
      for (int k = 0; k < blocks; ++k) {
        const TransferBlock& b = plan[k];
        // A block under way is completed before the stop is seen: an abort during block 3 names
        // block 4, and blocks 1 to 3 are already in the module.
        if (Aborted()) return Fail(record, Why(FailKind::Interrupted, b.LogText));
        SlotEvent progress;
        progress.State = SlotState::Programming;
        progress.Block = k + 1;
        progress.Blocks = blocks;
        Emit(std::move(progress));
        if (!link_.WriteRegisters(WordsOf(image, netIn, b), b.FirstRegister, b.WordCount, kBlockExtraDelayMs))
          return Fail(record, Why(FailKind::Block, b.LogText));
      }
      link_.CloseCommPort();
    }
    shown_ = SlotState::Programming;

    // Read-back through a new connection: the module may now listen at the
    // address and line settings just written, which are tried first.
    state_.Record = written;
    // A module searched at its own address now has the file's.
    if (slot_.Address != 0) state_.Link.GivenAddress = written.Image.ModbusParams.DeviceAddressSetting;
    if (Aborted()) return Fail(record, Why(FailKind::Interrupted, plan.front().LogText));
    {
      // Found again where it now listens (the file's settings, tried first),
      // or wherever it kept listening; a second stop ends the search.
      const FrameLoggingOff quiet(state_.Link);
      bool portFailed = false;
      const auto found = FindSettings(written, portFailed, [&] { return Aborted(); });
      // Has to come before the test of the result, since an aborted search finds nothing and would
      // be recorded as a failed read-back.
      if (Aborted()) return Fail(record, Why(FailKind::Interrupted, plan.front().LogText));
      if (!found || ConnectAt(*found) != kConnected)
        return Fail(record, Why(FailKind::ReadBack, plan.front().LogText));
    }
    // Replaces the address noted at the start, so from here on the record gives the address after
    // programming.
    record.Address = state_.Link.DeviceAddress;
    const auto address = ModuleAddress(state_.Link.DeviceAddress);
    // Starts as what was sent and is overwritten block by block with the replies. Words outside
    // the plan therefore compare equal and cannot raise a false difference.
    RegisterImage image = written.Image;
    uint16_t netIn = 0;
    if (!address || !OpenWithLastSettings(state_, link_)) return Fail(record, Why(FailKind::ReadBack, plan.front().LogText));
    link_.SetCommTimeoutMs(kBlockReadTimeoutMs);
    for (int k = 0; k < blocks; ++k) {
      const TransferBlock& b = plan[k];
      if (Aborted()) return Fail(record, Why(FailKind::Interrupted, b.LogText));
      SlotEvent progress;
      progress.State = SlotState::Verifying;
      progress.Block = k + 1;
      progress.Blocks = blocks;
      Emit(std::move(progress));
      if (!link_.ReadRegisters(kFnReadHolding, *address, b.FirstRegister, b.WordCount))
        return Fail(record, Why(FailKind::ReadBack, b.LogText));
      // Taken out before the next read, which puts its own reply in the link.
      std::copy_n(link_.ReplyWords.begin(), b.WordCount, WordsOf(image, netIn, b));
    }
    link_.CloseCommPort();

    // The first difference: a parameter by its name, else any other word.
    ConfigRecord held = written;
    // Only the image differs from the written record, so any difference found comes from the
    // module's registers.
    held.Image = image;
    if (const auto diffs = ParameterDifferences(written, held); !diffs.empty()) {
      StationFailure f = Why(FailKind::Parameter);
      f.Which = diffs.front().Which;
      f.Written = ParameterWord(written, *f.Which);
      f.Held = ParameterWord(held, *f.Which);
      f.WrittenText = ParameterText(written, *f.Which);
      f.HeldText = ParameterText(held, *f.Which);
      return Fail(record, f);
    }
    // The second pass compares raw words and catches what no parameter covers, among them the
    // NetIn word, which is not part of the image.
    RegisterImage sent = written.Image;
    uint16_t sentNetIn = setup_.NetIn;
    for (const TransferBlock& b : plan) {
      const uint16_t* a = WordsOf(sent, sentNetIn, b);
      const uint16_t* c = WordsOf(image, netIn, b);
      for (int w = 0; w < b.WordCount; ++w) {
        if (a[w] == c[w]) continue;
        StationFailure f = Why(FailKind::Word, b.LogText);
        // The offset in the block gives the register: word 3 of a block starting at 100 is
        // register 103. The values are stored signed and turned back for the text, so 65535 is
        // kept as -1 and still printed as 65535.
        f.Register = b.FirstRegister + w;
        f.Written = static_cast<int16_t>(a[w]);
        f.Held = static_cast<int16_t>(c[w]);
        return Fail(record, f);
      }
    }
    record.Result = ModuleResult::Pass;
    return Finish(std::move(record));
  }

  // Waits until the module stops answering for GoneCycles probes in a row
  // (or its port goes); false when the slot stops first.
  bool WaitUntilGone() {
    const FrameLoggingOff quiet(state_.Link);
    // Noted before the first probe, because answersAt overwrites the given address each time and
    // the two places must stay fixed through the wait.
    const int lastBaud = state_.Link.LastBaudIndex;
    const int lastMode = state_.Link.LastLineModeIndex;
    const int fileBaud = setup_.Record.Image.ModbusParams.BaudRateIndex;
    const int fileMode = setup_.Record.Image.ModbusParams.StopBitParityIndex;
    // Where the module was last found, and where the file puts it.
    const int lastAddress = state_.Link.GivenAddress;
    const int fileAddress = slot_.Address != 0 ? setup_.Record.Image.ModbusParams.DeviceAddressSetting : 0;
    const auto answersAt = [&](int baud, int mode, int address) {
      state_.Link.GivenAddress = address;
      // A negative index means no settings are remembered, which counts as no answer without a
      // probe.
      return baud >= 0 && Probe(baud, mode) == kConnected;
    };
    int misses = 0;
    while (misses < setup_.GoneCycles) {
      if (Leaving()) return false;
      if (!DevicePresent(slot_.Device)) return true;
      bool answered = answersAt(lastBaud, lastMode, lastAddress);
      // The second place is tried only if it differs from the first in some way. Both tries
      // together make one miss.
      if (!answered && (fileBaud != lastBaud || fileMode != lastMode || fileAddress != lastAddress))
        answered = answersAt(fileBaud, fileMode, fileAddress);
      // One answer starts the count again. With GoneCycles 3, the run miss, miss, answer, miss,
      // miss, miss ends at the sixth cycle. The last miss returns without a pause.
      misses = answered ? 0 : misses + 1;
      if (misses < setup_.GoneCycles && !Pause(setup_.GonePause, stop_)) return false;
    }
    return true;
  }

  size_t index_;
  // The job refers to the Station's members and its line instead of copying them, so these must
  // stay in place until the runner has been joined.
  const StationSlot& slot_;
  const StationSetup& setup_;
  SharedState& state_;
  ModbusLink& link_;
  Operator& op_;
  StationEvents& events_;
  const std::vector<StationLog*>& logs_;
  const std::atomic<int>& level_;
  std::stop_token stop_;
  std::optional<SlotState> shown_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool addressUnreadable_ = false;
};

}  // namespace

Station::Station(StationSetup setup, std::vector<StationSlot> slots, StationEvents& events,
                 std::vector<StationLog*> logs)
    : setup_(std::move(setup)), slots_(std::move(slots)), events_(events), logs_(std::move(logs)) {
  // Reads the member, since the parameter has been moved from. Lines and slots share their index,
  // which Start relies on.
  for (const StationSlot& slot : slots_) lines_.push_back(std::make_unique<SlotLine>(slot));
}

Station::~Station() {
  // Raised before the joins, so a job in the middle of a module leaves at its next block and does
  // not hold up the destructor for a whole download.
  stopLevel_ = 2;
  lines_.clear();  // each runner stopped and joined
}

void Station::Start() {
  for (size_t i = 0; i < lines_.size(); ++i) {
    SlotLine& line = *lines_[i];
    // The line is held by pointer, so the captured reference stays good. The job object lives on
    // the runner's thread for as long as Run lasts.
    line.Runner.Post({[this, i, &line](std::stop_token stop) {
                        SlotJob(i, slots_[i], setup_, line.State, line.Link, line.Op, events_, logs_, stopLevel_, stop)
                            .Run();
                      },
                      [] {}});
  }
}

void Station::Finish() {
  int expected = 0;
  // Raises the level only from 0, so a Finish that comes after an Abort cannot lower 2 to 1.
  stopLevel_.compare_exchange_strong(expected, 1);
  for (auto& line : lines_) line->Runner.Stop();
}

void Station::Abort() {
  stopLevel_ = 2;
  for (auto& line : lines_) line->Runner.Stop();
}

bool Station::Done() const {
  return std::all_of(lines_.begin(), lines_.end(), [](const auto& line) { return line->Runner.Idle(); });
}

}  // namespace qel
