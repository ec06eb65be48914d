// The watch scan's cycle time and CPU time over a pseudo-terminal.
//
// scan-ratio-1ch, scan-ratio-2ch: real scans over a pseudo-terminal against the
//   simulated module at 19200 baud; the median cycle time divided by the
//   cycle's pacing floor (per exchange 15 ms + FrameDelayMs + 15 ms). Anything
//   above 1 is time the program adds to the sleeps that pace the line.
// scan-cpu-ms-per-cycle: CPU time of the scanning thread per cycle in the
//   two-channel run (the module's thread not counted).
//
// The module's readings change every cycle (measurement noise). The scans
// here run against a headless stand-in for the window that works out every
// label and grid cell it would paint and keeps the newest 100,000 log lines. The long scan's memory and time per cycle are measured with the real
// window in vantoro-bench-scan-window.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Connect.h"
#include "BenchSupport.h"
#include "ModbusLink.h"
#include "PosixSerialPort.h"
#include "PtyServer.h"
#include "SimulatedModule.h"
#include "SystemClock.h"
#include "TrafficLogRing.h"
#include "WatchDisplay.h"
#include "WatchScan.h"

namespace {

using namespace qel;

// ---------------------------------------------------------------------------
// What stands in for the window
// ---------------------------------------------------------------------------

// The Messages view's store: the newest 100,000 lines.
class BoundedLog : public TrafficLogSink {
 public:
  void AppendLine(const std::string& line) override { lines_.Append(line); }

 private:
  TrafficLogRing lines_{100000};
};

// Works out every label and cell the Watch tab would paint, and drops them.
class HeadlessWatch : public FormOperations, public WatchView {
 public:
  explicit HeadlessWatch(const SharedState& state) : state_(state) {}
  void ReGenarateForm() override {}
  void ResetForm() override {}
  void SelectMDevicexxx(uint16_t, uint16_t) override {}
  void Update_Content() override {}
  void UIParamsSaved() override {}
  void ShowWatchValues() override { Paint(false); }
  void SetScanToggle(std::string_view caption, WatchColour colour) override {
    benchmark::DoNotOptimize(caption.data());
    benchmark::DoNotOptimize(colour);
  }
  void ShowScanCounters(bool, uint32_t scanCount, uint32_t commErrorCount) override {
    std::string a = ScanCountText(scanCount), b = CommErrorCountText(commErrorCount);
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
  }
  void ShowWatchDashes() override { Paint(true); }
  void RedrawStatusGrids() override {
    const HeatHysteresisValues hys{};
    for (int row = 0; row < kStatusGridRows; ++row)
      for (int col = 0; col < kStatusGridColumns; ++col) {
        auto cell = SG_HVRAStatusCellContent(state_, hys, col, row);
        benchmark::DoNotOptimize(cell);
      }
    for (int row = 0; row < kCrcGridRows; ++row)
      for (int col = 0; col < kStatusGridColumns; ++col) {
        auto cell = SG_HVRAStatusCRCCellContent(state_, col, row);
        benchmark::DoNotOptimize(cell);
      }
  }
  void SetEncoderPanelEnabled(bool) override {}
  void UpdateUstBaskiScan(bool) override {}

 private:
  void Paint(bool dashes) {
    for (int ch = 1; ch <= kWatchChannels; ++ch) {
      auto view = WatchChannelValues(state_, ch, dashes);
      benchmark::DoNotOptimize(view);
    }
  }
  const SharedState& state_;
};

void ChooseModel(SharedState& state, uint16_t deviceId) {
  ResetSharedState(state);
  SelectModel(state, deviceId);
  state.ConfigNotSynchronised = false;  // as after a download
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t mid = v.size() / 2;
  return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// ---------------------------------------------------------------------------
// Over a pseudo-terminal
// ---------------------------------------------------------------------------

struct PtyFigures {
  double MedianRatio = 0;
  double CpuMsPerCycle = 0;
};

std::optional<PtyFigures> ScanOverPty(uint16_t deviceId, int cycles, std::string& error) {
  SimulatedModule module(deviceId, 115);  // 19200 baud, 8E1, address 11
  module.SetMeasurementNoise(1.0);          // readings change every cycle, as a real module's do
  PtyServer server(module);
  if (!server.Open(error)) return std::nullopt;
  int stopPipe[2];
  if (pipe(stopPipe) != 0) {
    error = "pipe";
    return std::nullopt;
  }
  std::thread serving([&] { server.Serve(stopPipe[0]); });

  SharedState state;
  ChooseModel(state, deviceId);
  PosixSerialPort port;
  SystemClock clock;
  bench::HookOperator op;
  BoundedLog log;
  ModbusLink link(state, port, clock, op, log);
  link.SetDeviceNameResolver([&](int) { return server.Path(); });
  HeadlessWatch watch(state);
  WatchScan scan(state, link, op, watch, watch);

  // One read per channel and the status words, each an 8-byte request.
  const int exchanges = ModelAt(DeviceIndexOf(deviceId))->Channels + 1;
  double floorMs = 0;
  std::vector<double> ratios;
  std::optional<std::chrono::steady_clock::time_point> last;
  double cpuStart = 0;
  int n = 0;
  op.OnEvents = [&] {
    const auto now = std::chrono::steady_clock::now();
    ++n;
    if (n == 1) {
      floorMs = exchanges * (15.0 + link.FrameDelayMs(8) + 15.0);
      cpuStart = ThreadCpuMs();
    } else if (last) {
      ratios.push_back(std::chrono::duration<double, std::milli>(now - *last).count() / floorMs);
    }
    last = now;
    if (n == cycles + 1) scan.TP_HVRWatchScanButtonClick();
  };
  scan.TP_HVRWatchScanButtonClick();
  const double cpuMs = ThreadCpuMs() - cpuStart;

  const char stop = 1;
  (void)!write(stopPipe[1], &stop, 1);
  serving.join();
  close(stopPipe[0]);
  close(stopPipe[1]);
  if (ratios.size() != static_cast<size_t>(cycles) || scan.CommErrorCount() != 0) {
    error = "the scan did not run clean";
    return std::nullopt;
  }
  return PtyFigures{Median(ratios), cpuMs / cycles};
}

constexpr int kPtyCycles = 40;

void ScanRatio(benchmark::State& st) {
  const auto deviceId = static_cast<uint16_t>(st.range(0));
  for (auto _ : st) {
    std::string error;
    const auto figures = ScanOverPty(deviceId, kPtyCycles, error);
    if (!figures) {
      st.SkipWithError(error.c_str());
      break;
    }
    const int channels = ModelAt(DeviceIndexOf(deviceId))->Channels;
    st.counters["scan-ratio-" + std::to_string(channels) + "ch"] = figures->MedianRatio;
    if (channels == 2) st.counters["scan-cpu-ms-per-cycle"] = figures->CpuMsPerCycle;
  }
}
BENCHMARK(ScanRatio)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
