// The trend window's cost while the scan runs, in process on the virtual
// clock against the simulated module whose readings wander every cycle (a
// real sensor's noise), so every pixel column of the chart holds a spread of
// values rather than one.
//
// trend-window-ms-per-cycle: CPU of the whole process per scan cycle (scan,
//   main window, trend series and trend window with its repaints) with the
//   Trend window open on the 5-minute view, measured once the view is full.
// trend-window-ms-per-cycle-all: the same on the all-time view after 10^5
//   cycles.
// trend-window-ms-per-cycle-30s: the 5-minute view after only 30 s (60
//   cycles measured), for comparison: the cost must not climb as the view fills.
// trend-window-paints-per-s: repaints of the chart per second of scan time
//   while it follows the live end.
//
// VANTORO_BENCH_SCREENSHOTS names a folder for pictures of the Trend window at
// the end of each view's measurement; a single cycle 25 degrees off is then
// fed halfway through it, to be seen in the picture.
// VANTORO_BENCH_TREND_CYCLES sets the cycles measured on each view (default
// 600; the 30-s figure takes a tenth), fewer for a run under callgrind.
//
// The cycles before the measurement are the real scan's, run without event
// processing (no paints), so the series holds exactly what the window would
// have seen; then the window's event processing runs after every cycle.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchWindow.h"
#include "SimulatedWindow.h"
#include "MainUnit.h"
#include "QELLanguages.h"
#include "ScanTrend.h"
#include "SimulatedLine.h"
#include "SimulatedModule.h"
#include "TrendPlot.h"
#include "TrendView.h"
#include "VirtualClock.h"

namespace {

using namespace qel;

double ProcessCpuMs() { return bench::ProcessCpuSeconds() * 1e3; }

struct Figures {
  double MsPerCycle = 0;
  double PaintsPerS = 0;
};

// Scans until the series spans `fillS` seconds, then measures `measured` cycles.
bool TrendWindowCost(const char* name, double viewS, double fillS, int minFillCycles, int measured,
                     Figures& figures) {
  const char* pictures = std::getenv("VANTORO_BENCH_SCREENSHOTS");
  bench::SimulatedWindow window(true);
  auto& [clock, module, line, state, texts, op, form] = window;
  form.MI_TrendClick();
  form.TrendWindow()->resize(1000, 560);
  form.TrendWindow()->ShowLast(viewS);
  QCoreApplication::processEvents();

  bench::PaintCounter counter;
  form.TrendWindow()->Plot().installEventFilter(&counter);
  const TrendSeries& series = form.Trend().Series();
  int n = 0, measuredCycles = 0;
  bool measuring = false;
  double cpuStart = 0, seriesStart = 0;
  op.OnEvents = [&] {
    ++n;
    module.ClearRequestLog();
    clock.ClearSleeps();
    if (!measuring) {
      if (n < minFillCycles || series.LastS() - series.FirstS() < fillS) return;
      measuring = true;
      QCoreApplication::processEvents();  // the first paint of the filled view is not counted
      counter.Paints = 0;
      cpuStart = ProcessCpuMs();
      seriesStart = series.LastS();
      return;
    }
    QCoreApplication::processEvents();
    ++measuredCycles;
    if (pictures && measuredCycles == measured / 2) module.SetTemperature(1, 85.0);
    if (pictures && measuredCycles == measured / 2 + 1) module.SetTemperature(1, 60.0);
    if (measuredCycles == measured) {
      if (pictures)
        form.TrendWindow()->grab().save(QStringLiteral("%1/%2.png").arg(QString::fromLocal8Bit(pictures), name));
      figures.MsPerCycle = (ProcessCpuMs() - cpuStart) / measured;
      figures.PaintsPerS = static_cast<double>(counter.Paints) / std::max(1e-3, series.LastS() - seriesStart);
      form.TP_HVRWatchScanButtonClick();
    }
  };
  form.TP_HVRWatchScanButtonClick();
  bench::AwaitLine(form);
  form.TrendWindow()->Plot().removeEventFilter(&counter);
  if (measuredCycles != measured || form.Scan().CommErrorCount() != 0) return false;
  std::fprintf(stderr, "%s, %.0f s view: %d cycles in %.0f s of scan time, %d measured\n", name, viewS, n,
               series.LastS() - series.FirstS(), measured);
  return true;
}

void TrendWindowCpu(benchmark::State& st) {
  for (auto _ : st) {
    constexpr double kFiveMinutesS = 300;
    const char* cycles = std::getenv("VANTORO_BENCH_TREND_CYCLES");
    const int kMeasured = std::max(10, cycles ? std::atoi(cycles) : 600);
    Figures early, full, all;
    if (!TrendWindowCost("trend-5min-30s", kFiveMinutesS, 30, 0, kMeasured / 10, early) ||
        !TrendWindowCost("trend-5min", kFiveMinutesS, kFiveMinutesS, 0, kMeasured, full) ||
        !TrendWindowCost("trend-all-1e5", 0, 0, 100000, kMeasured, all)) {
      st.SkipWithError("the scan did not run clean");
      break;
    }
    st.counters["trend-window-ms-per-cycle-30s"] = early.MsPerCycle;
    st.counters["trend-window-ms-per-cycle"] = full.MsPerCycle;
    st.counters["trend-window-ms-per-cycle-all"] = all.MsPerCycle;
    st.counters["trend-window-paints-per-s"] = full.PaintsPerS;
  }
}
BENCHMARK(TrendWindowCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return qel::bench::RunWindowBenchmarks(argc, argv); }
