// The fleet watch: several modules, on one line or on several, read without
// pause. Each line (a serial port or a network line) has its own
// LineRunner thread, which polls the line's modules in turn, each at its own
// address on the one open port (each module has its own link and shared
// state, borrowing the port). Lines run in parallel. A module that does not
// answer costs its own time-out and is tried again at the reopen pace
// (kReopenIntervalMs), so the others on its line go on; a line whose port
// cannot be opened, or whose adapter goes, is reopened at the same pace.
//
// Threads: the line objects (port, clock, links, shared states) belong to
// their line's thread for the watch's life. Each read cycle crosses to the
// consumer as a FleetCycle value through a bounded queue; the consumer (the
// command's own thread) owns everything it builds from them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SerialPort.h"
#include "model/Ports.h"

namespace qel {

// One module of the fleet.
struct FleetTarget {
  std::string Name;      // the user's name for it
  std::string PortText;  // the port as the user named it (for labels and messages)
  std::string Device;    // what is opened; targets with the same device share a line
  int PortNumber = 1;
  int Address = 0;       // 1..247
};

struct FleetChannel {
  int Channel = 1;
  bool Measuring = false;      // false: a sensor fault, no temperature
  double TemperatureC = 0;
  double SetC = 0;             // the set value the channel works to now
  bool ControlOutput = false;  // the channel's control output is on
};

struct FleetOutput {
  std::string Name;  // "relay1".."relay10", "ssr1".."ssr4"
  bool On = false;
};

// One read cycle of one module, handed from its line's thread (a copy).
struct FleetCycle {
  size_t Target = 0;   // index into the targets
  int64_t TimeMs = 0;  // when it ended, milliseconds since 1970 (UTC)
  bool Ok = false;
  std::string Problem;  // for a failed cycle: why, in English
  uint16_t DeviceId = 0;  // as the module reported it (0 until known)
  std::vector<FleetChannel> Channels;
  std::vector<FleetOutput> Outputs;
  uint64_t Cycles = 0;  // this module's cycles so far, this one included
  uint64_t Failed = 0;  // of which failed
};

// What a line is built on: its port and the clock its exchanges are paced by.
struct FleetLineParts {
  std::unique_ptr<SerialPort> Port;
  std::unique_ptr<Clock> Pace;
};
using FleetLineFactory = std::function<FleetLineParts(const std::string& device)>;

class FleetWatch {
 public:
  // At most this many cycles wait for the consumer; older ones are dropped.
  static constexpr size_t kQueueBound = 4096;

  FleetWatch(std::vector<FleetTarget> targets, FleetLineFactory makeLine);
  // Stops every line and joins their threads.
  ~FleetWatch();
  FleetWatch(const FleetWatch&) = delete;
  FleetWatch& operator=(const FleetWatch&) = delete;

  // Starts one runner per line.
  void Start();
  // The next cycle from any line, waiting at most `bound`.
  std::optional<FleetCycle> Next(std::chrono::milliseconds bound);
  // Every cycle that came within `period` (sooner when half the queue's
  // bound is waiting): the consumer wakes once a period, not once a cycle,
  // which is most of what a cycle would cost it.
  std::vector<FleetCycle> TakeAll(std::chrono::milliseconds period);
  // Stops the lines (each within one exchange's time-out) and joins them.
  void Stop();
  // Cycles dropped because the consumer fell behind.
  uint64_t Dropped() const;
  const std::vector<FleetTarget>& Targets() const { return targets_; }
  // The number of lines (distinct devices).
  size_t LineCount() const { return lines_.size(); }

 private:
  struct Line;
  void Publish(FleetCycle cycle);

  std::vector<FleetTarget> targets_;
  FleetLineFactory makeLine_;
  std::vector<std::unique_ptr<Line>> lines_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<FleetCycle> queue_;
  uint64_t dropped_ = 0;
  bool batching_ = false;  // the consumer uses TakeAll
};

}  // namespace qel
