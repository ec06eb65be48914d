// The production station against simulated modules on pseudo-terminals at
// 19200 baud 8E1, with the station's own pacing (a second between looks for
// a missing port, half a second between searches). Each slot programs five
// modules; as soon as a slot shows PASS its module is pulled out (the
// terminal goes) and, once the slot has seen it gone, the next is plugged in.
//
// station-modules-per-minute-1, station-modules-per-minute-4: modules passed
//   per minute of wall time with one slot and with four.
// station-scaling-4: the second over the first (the aim: 3.6 or more).
// station-transfer-ratio-max-1, -4: the slowest module's download and
//   read-back (from its first block written to its PASS, the record written
//   and synced on /dev/shm) over the sum of the
//   pacing floors of those exchanges (per exchange 15 ms + FrameDelayMs of
//   its request + 15 ms + its extra delay): the blocks written, the probe and
//   address read that find the module again, the blocks read back. The aim:
//   1.03 or less.
// station-cpu-percent-4: CPU time of the four slots' threads over the run's
//   wall time, in percent of one core.
// station-resident-mb-4, station-resident-growth-mb-4: the process's
//   resident memory at the end of the four-slot run, and its growth over the
//   run (the simulated modules' servers run in this process too).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ModbusLink.h"
#include "PosixSerialPort.h"
#include "ServedModule.h"
#include "SimulatedModule.h"
#include "Station.h"
#include "StationLog.h"
#include "SystemClock.h"
#include "Transfers.h"

namespace qel {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kModel = 4;
constexpr int kModulesPerSlot = 5;

class DiscardLog : public TrafficLogSink {
 public:
  void AppendLine(const std::string&) override {}
};

struct Timed {
  SlotEvent Event;
  Clock::time_point At;
};

class Events : public StationEvents {
 public:
  void OnSlotEvent(SlotEvent event) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::move(event), Clock::now()});
    }
    changed_.notify_one();
  }
  std::deque<Timed> Take() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(100), [&] { return !events_.empty(); });
    std::deque<Timed> taken;
    taken.swap(events_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Timed> events_;
};

struct Plugged {
  Plugged() : Module(kModel, 115) {}
  SimulatedModule Module;
  std::unique_ptr<ServedModule> Served;
};

// CPU seconds of this process's threads named `name`.
double ThreadCpuSeconds(const std::string& name) {
  double total = 0;
  const long ticks = sysconf(_SC_CLK_TCK);
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string taskName;
    std::getline(comm, taskName);
    if (taskName != name) continue;
    std::ifstream stat(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // Fields after the name in parentheses; utime and stime are the 14th and 15th.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    total += static_cast<double>(utime + stime) / static_cast<double>(ticks);
  }
  return total;
}

// The pacing floor of one module's download and read-back.
double TransferFloorMs() {
  SharedState state;
  ResetSharedState(state);
  PosixSerialPort port;
  SystemClock clock;
  bench::HookOperator op;
  DiscardLog log;
  ModbusLink link(state, port, clock, op, log);
  state.Link.LinkBaud = 19200;
  const auto exchange = [&](uint32_t txLength, int extraMs) { return 15.0 + link.FrameDelayMs(txLength) + 15.0 + extraMs; };
  double floor = 2 * exchange(8, 0);  // the probe and the address read before the read-back
  for (const TransferBlock& b : TransferPlan(kModel, TransferDirection::Download))
    floor += exchange(9u + 2u * b.WordCount, 1) + exchange(8, 0);
  return floor;
}

struct RunFigures {
  double ModulesPerMinute = 0;
  double RatioMax = 0;
  double CpuPercent = 0;
  double ResidentMb = 0;
  double ResidentGrowthMb = 0;
};

bool RunStation(size_t slotCount, RunFigures& figures, std::string& error) {
  // The log on a memory file system where there is one: the figures are the
  // station's and the line's, not the disk's (a data sync there costs from
  // one to tens of milliseconds, and the PASS waits for it).
  std::error_code shm;
  const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm", shm) ? "/dev/shm" : std::filesystem::temp_directory_path();
  const auto folder = base / ("vantoro-bench-station-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const double residentBefore = bench::ResidentMb();

  SharedState state;
  ResetSharedState(state);
  SelectModel(state, kModel);
  state.Record.DeviceId = kModel;
  state.Record.Image.SetPair[0].SET_1 = 321;
  StationSetup setup;
  setup.Record = state.Record;
  setup.NetIn = state.NetInBits;
  setup.ConfigName = "bench.qel";
  setup.ConfigCrc32 = "00000000";
  setup.ProgramVersion = "bench";

  std::vector<StationSlot> slots;
  for (size_t i = 0; i < slotCount; ++i) {
    const std::string port = (folder / ("slot" + std::to_string(i))).string();
    slots.push_back({std::string(1, static_cast<char>('A' + i)), port, port, 0});
  }
  const auto plug = [&](Plugged& p, size_t slot) {
    p.Served = std::make_unique<ServedModule>(p.Module);
    return p.Served->Start(error) && p.Served->Link(slots[slot].Device, error);
  };

  StationLog csv;
  int openError = 0;
  size_t cut = 0;
  if (!csv.Open((folder / "station.csv").string(), StationLogFormat::Csv, openError, cut)) {
    error = "log: " + std::to_string(openError);
    return false;
  }
  std::vector<std::unique_ptr<Plugged>> plugged(slotCount);
  std::vector<int> passed(slotCount, 0);
  std::vector<Clock::time_point> firstBlock(slotCount);
  std::vector<double> ratios;
  const double floorMs = TransferFloorMs();
  for (size_t i = 0; i < slotCount; ++i) {
    plugged[i] = std::make_unique<Plugged>();
    if (!plug(*plugged[i], i)) return false;
  }

  Events events;
  const double cpuBefore = ThreadCpuSeconds("vantoro-slot");
  const auto start = Clock::now();
  bool ok = true;
  {
    Station station(setup, slots, events, {&csv});
    station.Start();
    size_t finished = 0;
    const auto deadline = start + std::chrono::minutes(5);
    while (finished < slotCount && Clock::now() < deadline && ok) {
      for (const Timed& t : events.Take()) {
        const size_t i = t.Event.SlotIndex;
        switch (t.Event.State) {
          case SlotState::Programming:
            if (t.Event.Block == 1) firstBlock[i] = t.At;
            break;
          case SlotState::Pass:
            ratios.push_back(std::chrono::duration<double, std::milli>(t.At - firstBlock[i]).count() / floorMs);
            ++passed[i];
            plugged[i]->Served.reset();  // pulled out
            if (passed[i] == kModulesPerSlot) ++finished;
            break;
          case SlotState::Fail:
            error = "a module failed: " + FailureText(t.Event.Record->Failure, kModel, EnglishTexts());
            ok = false;
            break;
          case SlotState::NoAdapter:
            // Seen gone: the next module goes in.
            if (passed[i] < kModulesPerSlot) {
              plugged[i] = std::make_unique<Plugged>();
              if (!plug(*plugged[i], i)) ok = false;
            }
            break;
          default: break;
        }
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.ModulesPerMinute = static_cast<double>(slotCount * kModulesPerSlot) * 60.0 / seconds;
    figures.CpuPercent = 100.0 * (ThreadCpuSeconds("vantoro-slot") - cpuBefore) / seconds;
    figures.ResidentMb = bench::ResidentMb();
    figures.ResidentGrowthMb = figures.ResidentMb - residentBefore;
    if (finished < slotCount && ok) {
      error = "the modules did not all pass in time";
      ok = false;
    }
    station.Abort();
  }
  plugged.clear();
  csv.Close();
  std::filesystem::remove_all(folder);
  figures.RatioMax = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
  return ok;
}

void StationThroughput(benchmark::State& st) {
  for (auto _ : st) {
    RunFigures one;
    RunFigures four;
    std::string error;
    if (!RunStation(1, one, error) || !RunStation(4, four, error)) {
      st.SkipWithError(error.c_str());
      break;
    }
    st.counters["station-modules-per-minute-1"] = one.ModulesPerMinute;
    st.counters["station-modules-per-minute-4"] = four.ModulesPerMinute;
    st.counters["station-scaling-4"] = four.ModulesPerMinute / one.ModulesPerMinute;
    st.counters["station-transfer-ratio-max-1"] = one.RatioMax;
    st.counters["station-transfer-ratio-max-4"] = four.RatioMax;
    st.counters["station-cpu-percent-4"] = four.CpuPercent;
    st.counters["station-resident-mb-4"] = four.ResidentMb;
    st.counters["station-resident-growth-mb-4"] = four.ResidentGrowthMb;
  }
}
BENCHMARK(StationThroughput)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace qel

int main(int argc, char** argv) { return qel::bench::RunBenchmarks(argc, argv); }
