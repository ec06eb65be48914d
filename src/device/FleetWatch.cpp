#include "FleetWatch.h"

#include <algorithm>
#include <map>

#include "Connect.h"
#include "LineRunner.h"
#include "ModbusLink.h"
#include "Unattended.h"
#include "WatchScan.h"
#include "model/ModuleConstants.h"

namespace qel {

namespace {

int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One module on the line: its own shared state and link on the line's port.
struct ModuleOnLine {
  ModuleOnLine(size_t target, const FleetTarget& t, SerialPort& port, Clock& clock, Operator& op, TrafficLogSink& log)
      : Target(target), Link(State, port, clock, op, log) {
    ResetSharedState(State);
    State.Link.TrafficLogEnabled = false;
    State.ComPortNumber = t.PortNumber;
    State.Link.GivenAddress = t.Address;
    const std::string device = t.Device;
    Link.SetDeviceNameResolver([device](int) { return device; });
  }
  size_t Target;
  SharedState State;
  ModbusLink Link;
  bool Ready = false;     // identified, its channel parameters read
  int64_t NextTryMs = 0;  // line clock: when a module not ready is tried again
  uint64_t Cycles = 0;
  uint64_t Failed = 0;
};

// The channels' control parameters, whose sensor types give the scale of the
// live temperatures.
bool ReadChannelParams(ModuleOnLine& m) {
  const auto address = ModuleAddress(m.State.Link.DeviceAddress);
  if (!address) return false;
  for (int n = 1; n <= m.State.ChannelCount; ++n) {
    const auto where = BlockLocationOf(Block::SensorChannelParams, n);
    if (!where || !m.Link.ReadRegisters(kFnReadHolding, *address, where->FirstRegister, where->WordCount)) return false;
    int16_t* words = BlockWords(m.State.Record.Image, Block::SensorChannelParams, n);
    for (int i = 0; i < where->WordCount; ++i) words[i] = static_cast<int16_t>(m.Link.ReplyWords[i]);
  }
  return true;
}

FleetCycle CycleOf(const ModuleOnLine& m, bool ok, std::string problem) {
  FleetCycle c;
  c.Target = m.Target;
  c.TimeMs = WallClockMs();
  c.Ok = ok;
  c.Problem = std::move(problem);
  c.DeviceId = m.State.Link.ConnectedDeviceId;
  c.Cycles = m.Cycles;
  c.Failed = m.Failed;
  if (!ok) return c;
  const SharedState& s = m.State;
  const RegisterImage& image = s.Record.Image;
  for (int ch = 1; ch <= s.ChannelCount && ch <= static_cast<int>(s.LiveChannelState.size()); ++ch) {
    const auto& live = s.LiveChannelState[static_cast<size_t>(ch - 1)];
    FleetChannel f;
    f.Channel = ch;
    f.Measuring = live[LiveWord::MeasurementState] == 0;
    f.TemperatureC = FromRegisterValue(image, ch, static_cast<int16_t>(live[LiveWord::MeasuredTemperature]));
    f.SetC = FromRegisterValue(image, ch, static_cast<int16_t>(live[LiveWord::CurrentSet]));
    f.ControlOutput = (s.IoStatusWords[1] >> (ch - 1)) & 1u;
    c.Channels.push_back(f);
  }
  // Status word 3 holds the relays, word 4 the SSR outputs.
  const int relays = RelayCount(s.Record.DeviceId);
  for (int r = 0; r < relays && r < 16; ++r)
    c.Outputs.push_back({"relay" + std::to_string(r + 1), ((s.IoStatusWords[3] >> r) & 1u) != 0});
  if (relays < 10)
    for (int r = 0; r < 4; ++r) c.Outputs.push_back({"ssr" + std::to_string(r + 1), ((s.IoStatusWords[4] >> r) & 1u) != 0});
  return c;
}

}  // namespace

// A line's objects: built on the constructing thread, touched afterwards only
// by the line's job on its runner's thread.
struct FleetLineObjects {
  FleetLineObjects(FleetLineParts parts, const std::string& device, const std::vector<FleetTarget>& targets,
                   const std::vector<size_t>& onLine)
      : Port(std::move(parts.Port)), Pace(std::move(parts.Pace)), Device(device) {
    ResetSharedState(OpenerState);
    OpenerState.Link.TrafficLogEnabled = false;
    Opener = std::make_unique<ModbusLink>(OpenerState, *Port, *Pace, Op, Log);
    Opener->SetDeviceNameResolver([device](int) { return device; });
    for (size_t i : onLine) Modules.push_back(std::make_unique<ModuleOnLine>(i, targets[i], *Port, *Pace, Op, Log));
  }
  std::unique_ptr<SerialPort> Port;
  std::unique_ptr<Clock> Pace;
  UnattendedOperator Op;  // nobody answers on a line's thread: what happened travels in the cycles
  UnkeptTrafficLog Log;
  std::string Device;
  // The link that opens and closes the line; the modules' links borrow it.
  SharedState OpenerState;
  std::unique_ptr<ModbusLink> Opener;
  std::vector<std::unique_ptr<ModuleOnLine>> Modules;
  bool Open = false;
  int64_t NextOpenMs = 0;
};

struct FleetWatch::Line {
  template <typename... Args>
  explicit Line(Args&&... args) : Owner(std::forward<Args>(args)...) {}
  LineOwner<FleetLineObjects> Owner;
};

namespace {

// Opens the line: with the settings found before when there are some, else
// by a connection search at each module's address in turn until one answers.
// Every module then borrows the open port and is identified when polled.
bool OpenLine(FleetLineObjects& L, std::string& problem, const std::stop_token& stop) {
  if (L.OpenerState.Link.LastBaudIndex < 0) {
    for (auto& m : L.Modules) {
      // A search takes some seconds on a silent line: a stop is seen between two.
      if (stop.stop_requested()) {
        problem = "stopped";
        return false;
      }
      const int result = ConnectToDevice(m->State, m->Link, L.Op);
      if (result == kConnected) {
        L.OpenerState.Link.LastBaudIndex = m->State.Link.LastBaudIndex;
        L.OpenerState.Link.LastLineModeIndex = m->State.Link.LastLineModeIndex;
        break;
      }
      if (result == kPortFailed && m->State.Link.LastBaudIndex < 0) {
        problem = "the port cannot be opened";
        return false;
      }
    }
    if (L.OpenerState.Link.LastBaudIndex < 0) {
      problem = "no module answered";
      return false;
    }
  }
  if (!OpenWithLastSettings(L.OpenerState, *L.Opener)) {
    problem = "the port cannot be opened";
    return false;
  }
  const auto settings = LineSettingsFor(L.OpenerState.Link.LastBaudIndex, L.OpenerState.Link.LastLineModeIndex);
  for (auto& m : L.Modules) {
    m->Link.BorrowOpenPort(L.Device, *settings);
    m->Ready = false;
    m->NextTryMs = 0;
  }
  return true;
}

void CloseLine(FleetLineObjects& L) {
  for (auto& m : L.Modules) m->Link.CloseCommPort();
  L.Opener->CloseCommPort();
  L.Open = false;
}

}  // namespace

FleetWatch::FleetWatch(std::vector<FleetTarget> targets, FleetLineFactory makeLine)
    : targets_(std::move(targets)), makeLine_(std::move(makeLine)) {}

FleetWatch::~FleetWatch() { Stop(); }

void FleetWatch::Publish(FleetCycle cycle) {
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    if (queue_.size() >= kQueueBound) {
      queue_.pop_front();
      ++dropped_;
    }
    queue_.push_back(std::move(cycle));
    // A consumer taking one at a time is woken for each; one taking all
    // once a period only when the queue fills up.
    wake = !batching_ || queue_.size() == kQueueBound / 2;
  }
  if (wake) ready_.notify_one();
}

std::vector<FleetCycle> FleetWatch::TakeAll(std::chrono::milliseconds period) {
  std::unique_lock lock(mutex_);
  batching_ = true;
  ready_.wait_for(lock, period, [this] { return queue_.size() >= kQueueBound / 2; });
  std::vector<FleetCycle> taken(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
  queue_.clear();
  return taken;
}

void FleetWatch::Start() {
  // One line per device, its modules in the order given.
  std::map<std::string, std::vector<size_t>> byDevice;
  std::vector<std::string> order;
  for (size_t i = 0; i < targets_.size(); ++i) {
    auto [it, fresh] = byDevice.try_emplace(targets_[i].Device);
    if (fresh) order.push_back(targets_[i].Device);
    it->second.push_back(i);
  }
  for (const std::string& device : order) {
    // The line's objects are built here, before its runner starts; afterwards
    // only the line's job touches them.
    lines_.push_back(std::make_unique<Line>(makeLine_(device), device, targets_, byDevice[device]));
  }
  for (auto& line : lines_) {
    line->Owner.Submit<bool>(
        [this](FleetLineObjects& L, std::stop_token stop) {
          Clock& clock = *L.Pace;
          const auto fail = [&](ModuleOnLine& m, const std::string& problem) {
            ++m.Cycles;
            ++m.Failed;
            m.Ready = false;
            m.NextTryMs = clock.NowMs() + kReopenIntervalMs;
            Publish(CycleOf(m, false, problem));
          };
          while (!stop.stop_requested()) {
            if (!L.Open) {
              if (clock.NowMs() < L.NextOpenMs) {
                clock.SleepMs(kReopenSliceMs);
                continue;
              }
              std::string problem;
              L.Open = OpenLine(L, problem, stop);
              if (stop.stop_requested()) break;
              if (!L.Open) {
                for (auto& m : L.Modules) fail(*m, problem);
                L.NextOpenMs = clock.NowMs() + kReopenIntervalMs;
              }
              continue;
            }
            bool polled = false;
            bool lost = false;
            for (auto& mp : L.Modules) {
              if (stop.stop_requested()) break;
              ModuleOnLine& m = *mp;
              if (!m.Ready) {
                if (clock.NowMs() < m.NextTryMs) continue;
                polled = true;
                if (ConnectOnOpenLine(m.State, m.Link) != kConnected) {
                  lost = m.Link.DeviceLost();
                  fail(m, "no answer");
                  if (lost) break;
                  continue;
                }
                m.State.Record.DeviceId = m.State.Link.ConnectedDeviceId;
                if (DeviceIndexOf(m.State.Link.ConnectedDeviceId) == 0 || !SelectModel(m.State, m.State.Link.ConnectedDeviceId)) {
                  fail(m, "device type not known");
                  continue;
                }
                if (!ReadChannelParams(m)) {
                  lost = m.Link.DeviceLost();
                  fail(m, "no answer");
                  if (lost) break;
                  continue;
                }
                m.Ready = true;
              }
              polled = true;
              const bool ok = ReadLiveState(m.State, m.Link, L.Op);
              lost = m.Link.DeviceLost();
              if (!ok) {
                ClearLiveState(m.State);
                fail(m, lost ? "the port is gone" : "no answer");
                if (lost) break;
                continue;
              }
              ++m.Cycles;
              Publish(CycleOf(m, true, {}));
            }
            if (lost) {
              // The adapter went: the whole line is reopened at the pace.
              CloseLine(L);
              L.NextOpenMs = clock.NowMs() + kReopenIntervalMs;
            } else if (!polled) {
              clock.SleepMs(kReopenSliceMs);
            }
          }
          CloseLine(L);
          return true;
        },
        {});
  }
}

std::optional<FleetCycle> FleetWatch::Next(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  if (!ready_.wait_for(lock, bound, [this] { return !queue_.empty(); })) return std::nullopt;
  FleetCycle cycle = std::move(queue_.front());
  queue_.pop_front();
  return cycle;
}

void FleetWatch::Stop() {
  // Each owner's runner stops its job and joins; the line objects go after.
  for (auto& line : lines_) line->Owner.Runner().Shutdown();
}

uint64_t FleetWatch::Dropped() const {
  const std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace qel
