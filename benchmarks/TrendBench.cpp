// The trend of the watch scan.
//
// trend-us-per-cycle: what the trend adds to a scan cycle, measured in
//   process: the series update and the CSV row (written and pushed to the
//   disk) after each of 40,000 scan cycles against the simulated module on
//   the virtual clock, mean over the last 10,000 (by then the recent window is
//   full and every cycle folds one into the history). Nearly all of it is the
//   row's push to the disk; trend-series-us-per-cycle is the series alone.
// trend-rss-mb-1e5, trend-rss-mb-1e6: resident memory of the program with the
//   trend window open and painting, after 100,000 and 1,000,000 cycles of a
//   heating, autotuning two-channel module (values taken from the simulated
//   module every 150 ms of virtual time). The two must not differ by more
//   than noise: the series is bounded.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchWindow.h"
#include "MainUnit.h"
#include "ModbusFrames.h"
#include "ModuleConstants.h"
#include "QELLanguages.h"
#include "ScanTrend.h"
#include "SimulatedLine.h"
#include "SimulatedModule.h"
#include "TrendPlot.h"
#include "TrendView.h"
#include "VirtualClock.h"

namespace {

using namespace qel;

std::string ScratchCsv() {
  return (std::filesystem::temp_directory_path() / ("vantoro-bench-trend-" + std::to_string(::getpid()) + ".csv"))
      .string();
}

// The trend's share of each cycle, timed around the observer call.
class TimedTrend : public ScanCycleObserver {
 public:
  explicit TimedTrend(ScanTrend& trend) : trend_(trend) {}
  void ScanCycleDone(const SharedState& state, bool good) override {
    const auto start = std::chrono::steady_clock::now();
    trend_.ScanCycleDone(state, good);
    last_ = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }
  double Last() const { return last_; }

 private:
  ScanTrend& trend_;
  double last_ = 0;
};

void TrendCycleCost(benchmark::State& st) {
  for (auto _ : st) {
    VirtualClock clock;
    SimulatedModule module(2, 115);
    SimulatedLine line(module, clock);
    SharedState state;
    QELLanguages texts;
    bench::HookOperator op;
    TMainForm form(state, op, texts, line, clock);
    form.show();
    form.findChild<QAction*>(QStringLiteral("MI_HVRA2T"))->trigger();
    state.ConfigNotSynchronised = false;
    // The window's own trend is left out; a timed one with a recording stands in.
    form.Scan().RemoveCycleObserver(&form.Trend());
    ScanTrend trend(state, clock, op);
    TimedTrend timed(trend);
    form.Scan().AddCycleObserver(&timed);
    // And one without a recording: the series' own share.
    ScanTrend seriesOnly(state, clock, op);
    TimedTrend timedSeries(seriesOnly);
    form.Scan().AddCycleObserver(&timedSeries);
    const std::string csv = ScratchCsv();
    if (!trend.StartRecording(csv)) {
      st.SkipWithError("cannot record");
      break;
    }
    constexpr int kCycles = 40000, kMeasured = 10000;
    int n = 0;
    double total = 0, totalSeries = 0;
    op.OnEvents = [&] {
      ++n;
      if (n > kCycles - kMeasured) {
        total += timed.Last();
        totalSeries += timedSeries.Last();
      }
      module.ClearRequestLog();
      clock.ClearSleeps();
      if (n == 20000) {  // an autotune on channel 1, so the series keeps its period
        const uint16_t word = 1 << 8 | 1;
        form.Link().WriteRegisters(&word, kRegAutotuneStart, 1, 0);
      }
      if (n == kCycles) form.TP_HVRWatchScanButtonClick();
    };
    form.TP_HVRWatchScanButtonClick();
    bench::AwaitLine(form);
    std::filesystem::remove(csv);
    if (n != kCycles || !trend.Recording() || trend.Csv().Rows() != static_cast<uint64_t>(kCycles)) {
      st.SkipWithError("the recording did not follow the scan");
      break;
    }
    st.counters["trend-us-per-cycle"] = total / kMeasured;
    st.counters["trend-series-us-per-cycle"] = totalSeries / kMeasured;
  }
}
BENCHMARK(TrendCycleCost)->Iterations(1)->Unit(benchmark::kMillisecond);

void TrendMemoryWithTheViewOpen(benchmark::State& st) {
  for (auto _ : st) {
    VirtualClock clock;
    SimulatedModule module(2, 115);
    SimulatedLine line(module, clock);
    SharedState state;
    QELLanguages texts;
    bench::HookOperator op;
    TMainForm form(state, op, texts, line, clock);
    form.show();
    form.findChild<QAction*>(QStringLiteral("MI_HVRA2T"))->trigger();
    form.MI_TrendClick();
    form.TrendWindow()->Plot().ShowLast(0);  // everything: the widest drawing
    QCoreApplication::processEvents();

    double rss1e5 = 0;
    constexpr int kCycles = 1'000'000;
    constexpr int kCycleMs = 150;
    for (int n = 1; n <= kCycles; ++n) {
      clock.Advance(kCycleMs);
      module.AdvanceTo(clock.NowMs());
      // Every 50,000 cycles (about two hours) a new set point and an autotune.
      if (n % 50000 == 1) {
        module.Image().SetPair[0].SET_1 = static_cast<int16_t>(80 + (n / 50000) % 5 * 10);
        module.SetTemperature(2, 25 + (n / 50000) % 3 * 20);
      }
      if (n % 50000 == 20000) {
        // Autotune start for channel 1, as the program writes it.
        std::vector<uint8_t> request = {module.Address(), kFnWriteMultiple, kRegAutotuneStart >> 8,
                                        kRegAutotuneStart & 0xFF, 0, 1, 2, 1, 1};
        const uint16_t crc = Crc16Modbus(request.data(), request.size());
        request.push_back(crc & 0xFF);
        request.push_back(crc >> 8);
        module.Handle(request, clock.NowMs());
        module.Image().SetPair[1].SET_1 = static_cast<int16_t>(60 + (n / 50000) % 4 * 5);
      }
      for (int ch = 1; ch <= 2; ++ch) {
        const auto words = module.LiveWords(ch);
        std::copy(words.begin(), words.end(), state.LiveChannelState[ch - 1].begin());
        state.LiveChannelState[ch - 1][8] = 1;
      }
      const auto status = module.StatusWords();
      std::copy(status.begin(), status.end(), state.IoStatusWords.begin());
      state.IoStatusValid = true;
      form.Trend().ScanCycleDone(state, n % 997 != 0);
      if (n % 1000 == 0) QCoreApplication::processEvents();  // the view repaints
      if (n == 100000) rss1e5 = bench::ResidentMb();
    }
    st.counters["trend-rss-mb-1e5"] = rss1e5;
    st.counters["trend-rss-mb-1e6"] = bench::ResidentMb();
  }
}
BENCHMARK(TrendMemoryWithTheViewOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return qel::bench::RunWindowBenchmarks(argc, argv); }
