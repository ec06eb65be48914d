// A long watch scan through the real main window (offscreen), its Watch tab
// painted and its traffic log in the Messages memo, against the simulated
// module in process on the virtual clock, its readings changing every cycle.
//
// scan-rss-mb-1e4, scan-rss-mb-1e5: resident memory after 10,000 and 100,000
//   cycles.
// scan-us-per-cycle-1e4, scan-us-per-cycle-1e5: mean wall time of the 1,000
//   cycles before each of those points, the window's own event processing
//   (repaints of the labels, grids and toggle) included.
// Neither may climb between the two points: the log keeps only its newest
// lines, and nothing else grows with the number of cycles.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "SimulatedWindow.h"
#include "MainUnit.h"
#include "QELLanguages.h"
#include "SimulatedLine.h"
#include "SimulatedModule.h"
#include "VirtualClock.h"

namespace {

using namespace qel;

struct Checkpoint {
  int Cycle;
  double RssMb = 0;
  double UsPerCycle = 0;
};

constexpr int kWindowCycles = 1000;  // cycles averaged before each checkpoint

void LongScanInWindow(benchmark::State& st) {
  for (auto _ : st) {
    bench::SimulatedWindow window(true);  // readings change every cycle, as a real module's do
    auto& [clock, module, line, state, texts, op, form] = window;

    std::vector<Checkpoint> checkpoints = {{10000}, {100000}};
    int n = 0;
    size_t next = 0;
    auto windowStart = std::chrono::steady_clock::now();
    op.OnEvents = [&] {
      ++n;
      // The stand-ins' own records of requests and sleeps are test aids, not the program's.
      module.ClearRequestLog();
      clock.ClearSleeps();
      if (next == checkpoints.size()) return;
      Checkpoint& c = checkpoints[next];
      if (n == c.Cycle - kWindowCycles) windowStart = std::chrono::steady_clock::now();
      if (n == c.Cycle) {
        const auto now = std::chrono::steady_clock::now();
        c.UsPerCycle = std::chrono::duration<double, std::micro>(now - windowStart).count() / kWindowCycles;
        c.RssMb = bench::ResidentMb();
        if (++next == checkpoints.size()) form.TP_HVRWatchScanButtonClick();
      }
    };
    form.TP_HVRWatchScanButtonClick();
    bench::AwaitLine(form);

    if (next != checkpoints.size() || form.Scan().CommErrorCount() != 0) {
      st.SkipWithError("the scan did not run clean");
      break;
    }
    for (const Checkpoint& c : checkpoints) {
      const std::string tag = c.Cycle == 10000 ? "1e4" : "1e5";
      st.counters["scan-rss-mb-" + tag] = c.RssMb;
      st.counters["scan-us-per-cycle-" + tag] = c.UsPerCycle;
    }
  }
}
BENCHMARK(LongScanInWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The window is measured without a screen.
int main(int argc, char** argv) { return qel::bench::RunWindowBenchmarks(argc, argv); }
