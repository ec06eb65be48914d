// The line runner: jobs one at a time in order, outcomes as values on the
// runner's thread, a stop seen within one exchange, and a runner that never
// outlives its owner. The jobs are the device workflows on the simulated
// module (in process, virtual clock) or on a silent line in real time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/LogLines.h"
#include "../support/RecordingOperator.h"
#include "Connect.h"
#include "DeviceTestSupport.h"
#include "LineRunner.h"
#include "SimulatedLine.h"
#include "SimulatedModule.h"
#include "SystemClock.h"
#include "VirtualClock.h"
#include "WatchScan.h"

namespace qel::test {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// Values handed from the runner's thread to the test's: one lock, a copy in,
// a copy out.
template <typename T>
class HandOff {
 public:
  void Push(T value) {
    std::lock_guard lock(mutex_);
    values_.push_back(std::move(value));
    arrived_.notify_all();
  }
  // Waits (at most `bound`) until `count` values have arrived; a copy of them.
  std::vector<T> Wait(size_t count, Ms bound = 10s) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, bound, [&] { return values_.size() >= count; });
    return {values_.begin(), values_.end()};
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<T> values_;
};

// One line to the simulated module on a virtual clock, as a runner owns it.
struct SimulatedLineObjects {
  explicit SimulatedLineObjects(uint16_t model = 1) : module(model) { ChooseModel(state, model); }
  VirtualClock clock;
  SimulatedModule module;
  SimulatedLine line{module, clock};
  SharedState state;
  RecordingOperator op;
  LogLines log;
  ModbusLink link{state, line, clock, op, log};
};

// A line where nothing ever answers, in real time: each read waits its whole
// time-out. Opens and closes are counted where the test can see them.
class SilentPort : public SerialPort {
 public:
  explicit SilentPort(std::atomic<int>& openNow) : openNow_(openNow) {}
  bool Open(const std::string&, const LineSettings&) override {
    open_ = true;
    ++openNow_;
    return true;
  }
  void SetTimeoutMs(int ms) override { timeoutMs_ = ms; }
  void Purge() override {}
  int Write(const uint8_t*, size_t count) override { return static_cast<int>(count); }
  int Read(uint8_t*, size_t) override {
    std::this_thread::sleep_for(Ms(timeoutMs_));
    return 0;
  }
  void Close() override {
    if (open_) --openNow_;
    open_ = false;
  }
  bool IsOpen() const override { return open_; }

 private:
  std::atomic<int>& openNow_;
  bool open_ = false;
  int timeoutMs_ = 350;
};

struct SilentLineObjects {
  explicit SilentLineObjects(std::atomic<int>& openNow) : port(openNow) {
    ChooseModel(state, 1);
    state.Link.ConnectedDeviceId = 1;
    state.Link.DeviceAddress = 11;
    state.Link.LastBaudIndex = 1;
    state.Link.LastLineModeIndex = 0;
  }
  ~SilentLineObjects() { link.CloseCommPort(); }  // the line closed with its owner
  SilentPort port;
  SystemClock clock;
  SharedState state;
  RecordingOperator op;
  LogLines log;
  ModbusLink link{state, port, clock, op, log};
};

// A watch job as a front end runs it: cycles until stopped, each cycle's
// live state handed over as a copy; the number of cycles is its outcome.
template <typename Objects>
int ScanUntilStopped(Objects& l, std::stop_token stop, HandOff<SharedState>* cycles) {
  if (!OpenWithLastSettings(l.state, l.link)) return -1;
  int count = 0;
  while (!stop.stop_requested()) {
    ReadLiveState(l.state, l.link, l.op);
    ++count;
    if (cycles) cycles->Push(l.state);  // a copy: the runner keeps its own
  }
  l.link.CloseCommPort();
  return count;
}

TEST(LineRunnerTest, RunsJobsOneAtATimeInOrderAndReportsOnItsThread) {
  LineRunner runner;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  HandOff<std::pair<int, bool>> outcomes;  // value, reported on the runner's thread
  for (int i = 1; i <= 5; ++i) {
    runner.Submit<int>(
        [&, i](std::stop_token) {
          if (++running > 1) overlapped = true;
          std::this_thread::sleep_for(2ms);
          --running;
          return i * 10;
        },
        [&](std::optional<int> value) { outcomes.Push({value.value_or(-1), runner.OnRunnerThread()}); });
  }
  ASSERT_TRUE(runner.WaitIdle(10s));
  EXPECT_TRUE(runner.Idle());
  EXPECT_FALSE(overlapped);
  const std::vector<std::pair<int, bool>> expected{{10, true}, {20, true}, {30, true}, {40, true}, {50, true}};
  EXPECT_EQ(outcomes.Wait(5), expected);
  EXPECT_FALSE(runner.OnRunnerThread());
}

// The window's case and the fleet watch's: the connection search and a scan
// on the simulated module, each cycle's live state handed over as a value.
TEST(LineRunnerTest, ScanOnTheSimulatedModuleHandsEachCycleOver) {
  LineOwner<SimulatedLineObjects> line(1);
  HandOff<SharedState> cycles;
  HandOff<int> outcome;
  line.Submit<int>(
      [&](SimulatedLineObjects& l, std::stop_token stop) {
        l.module.SetTemperature(1, 87.0);
        if (ConnectToDevice(l.state, l.link, l.op) != kConnected) return -2;
        return ScanUntilStopped(l, stop, &cycles);
      },
      [&](std::optional<int> n) { outcome.Push(n.value_or(-3)); });
  const std::vector<SharedState> seen = cycles.Wait(3);
  line.Runner().Stop();
  ASSERT_GE(seen.size(), 3u);
  for (const SharedState& s : {seen[0], seen[2]}) {
    EXPECT_EQ(s.LiveChannelState[0][LiveWord::Valid], 1);
    EXPECT_EQ(static_cast<int16_t>(s.LiveChannelState[0][1]), 87);
    EXPECT_TRUE(s.IoStatusValid);
  }
  const std::vector<int> n = outcome.Wait(1);
  ASSERT_EQ(n.size(), 1u);
  EXPECT_GE(n[0], 3);
  EXPECT_TRUE(line.Runner().WaitIdle(10s));
}

// A production station's job: long-running, reporting progress events as
// values while it works, and a later job waits its turn on the same line.
TEST(LineRunnerTest, LongJobReportsProgressAndTheNextJobWaitsItsTurn) {
  LineOwner<SimulatedLineObjects> line(2);
  HandOff<std::string> events;
  line.Submit<bool>(
      [&](SimulatedLineObjects& l, std::stop_token) {
        events.Push("searching");
        const bool found = ConnectToDevice(l.state, l.link, l.op) == kConnected;
        events.Push(found ? "found model " + std::to_string(l.state.Link.ConnectedDeviceId) : "none");
        return found;
      },
      [&](std::optional<bool> ok) { events.Push(ok.value_or(false) ? "done" : "failed"); });
  line.Submit<bool>([&](SimulatedLineObjects& l, std::stop_token) { return l.state.Link.PortOpen; },
                    [&](std::optional<bool> open) { events.Push(open.value_or(true) ? "port held" : "next"); });
  EXPECT_EQ(events.Wait(4), (std::vector<std::string>{"searching", "found model 2", "done", "next"}));
}

// Stop during a scan of a silent line: the job ends within one exchange's
// time-out (350 ms and the pacing gaps), not after the scan's next cycles.
TEST(LineRunnerTest, StopDuringASilentScanReturnsWithinOneExchange) {
  std::atomic<int> openNow{0};
  LineOwner<SilentLineObjects> line(openNow);
  HandOff<SharedState> cycles;
  HandOff<std::chrono::steady_clock::time_point> ended;
  line.Submit<int>([&](SilentLineObjects& l, std::stop_token stop) { return ScanUntilStopped(l, stop, &cycles); },
                   [&](std::optional<int>) { ended.Push(std::chrono::steady_clock::now()); });
  ASSERT_GE(cycles.Wait(1).size(), 1u);
  const auto asked = std::chrono::steady_clock::now();
  line.Runner().Stop();
  const auto end = ended.Wait(1);
  ASSERT_EQ(end.size(), 1u);
  // One exchange: 15 ms purge gap, at least 25 ms frame time, 15 ms, 350 ms.
  constexpr auto kOneExchange = 15ms + 25ms + 15ms + 350ms;
  EXPECT_LT(end[0] - asked, kOneExchange + 300ms);
  EXPECT_TRUE(line.Runner().WaitIdle(2s));
  EXPECT_EQ(openNow, 0);
}

// The owner goes while a scan runs and another job waits: the scan stops,
// the waiting job is reported as never run, the thread is joined and the
// line is closed before the destructor returns.
TEST(LineRunnerTest, DestructionStopsJoinsAndClosesTheLine) {
  std::atomic<int> openNow{0};
  HandOff<SharedState> cycles;
  std::atomic<int> scanOutcome{-100};
  std::atomic<bool> queuedRan{false};
  std::atomic<int> queuedReported{0};
  std::thread::id runnerThread;
  std::chrono::steady_clock::duration took{};
  {
    LineOwner<SilentLineObjects> line(openNow);
    line.Submit<int>(
        [&](SilentLineObjects& l, std::stop_token stop) {
          runnerThread = std::this_thread::get_id();
          return ScanUntilStopped(l, stop, &cycles);
        },
        [&](std::optional<int> n) { scanOutcome = n.value_or(-1); });
    line.Submit<int>(
        [&](SilentLineObjects&, std::stop_token) {
          queuedRan = true;
          return 0;
        },
        [&](std::optional<int> n) { queuedReported = n ? 1 : 2; });
    ASSERT_GE(cycles.Wait(1).size(), 1u);
    EXPECT_EQ(openNow, 1);
    const auto start = std::chrono::steady_clock::now();
    // ~LineOwner
    line.Runner().Shutdown();
    took = std::chrono::steady_clock::now() - start;
  }
  EXPECT_GE(scanOutcome, 1);
  EXPECT_FALSE(queuedRan);
  EXPECT_EQ(queuedReported, 2);  // told it never ran
  EXPECT_EQ(openNow, 0);
  EXPECT_LT(took, 1s);
  // A post after shutdown is refused and reported as dropped at once.
  LineRunner closed;
  closed.Shutdown();
  bool dropped = false;
  EXPECT_FALSE(closed.Post({[](std::stop_token) {}, [&] { dropped = true; }}));
  EXPECT_TRUE(dropped);
}

}  // namespace
}  // namespace qel::test
