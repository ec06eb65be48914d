// The window's own CPU while it scans a module over a pseudo-terminal, in real
// time, with a full traffic log. The module runs in a child process (as a real
// module is outside the program), so the figures are the window process's
// alone: user + system time from getrusage over wall time.
//
// scan-window-cpu-pct: per cent of one core, the Messages page visible and its
//   log full (100,000 lines), over at least 30 s of scanning.
// scan-window-cpu-pct-watch: the same with the Watch page visible instead.
// scan-window-paints-per-cycle-watch: paint events of the window's widgets per
//   scan cycle with the Watch page visible (what changes is repainted, what
//   holds is not).
// trend-window-cpu-pct: the Watch page visible and the Trend window open on a
//   full 5-minute view (five minutes of the module's noisy readings fed to
//   the trend before the measurement starts).
//
// The platform is Qt's: QT_QPA_PLATFORM=xcb on an X server (Xvfb) measures
// the real window's drawing and its transfer to the server; without it the
// figures are offscreen ones. The first line on stderr says which.
//
// The module's readings change every cycle (measurement noise), two channels,
// 19200 baud 8E1. VANTORO_BENCH_CPU_SECONDS sets the measured time (default
// 30); VANTORO_BENCH_SCREENSHOTS names a folder for pictures of the pages.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchModuleProcess.h"
#include "BenchWindow.h"
#include "MainUnit.h"
#include "PosixSerialPort.h"
#include "PtyServer.h"
#include "QELLanguages.h"
#include "SimulatedModule.h"
#include "ScanTrend.h"
#include "SystemClock.h"
#include "TrafficLogView.h"
#include "TrendView.h"

namespace {

using namespace qel;

std::string modulePath;  // the child's terminal

double MeasuredSeconds() {
  const char* text = std::getenv("VANTORO_BENCH_CPU_SECONDS");
  const double s = text ? std::atof(text) : 30.0;
  return s > 0 ? s : 30.0;
}

// The real clock, moved ahead by what was fed to the trend before the scan.
class ShiftedClock : public Clock {
 public:
  void SleepMs(int ms) override { real.SleepMs(ms); }
  int64_t NowMs() override { return real.NowMs() + ShiftMs; }
  int64_t ShiftMs = 0;

 private:
  SystemClock real;
};

// Five minutes of a noisy module's cycles, fed to the trend as the scan would.
void FillTrend(TMainForm& form, SharedState& state, ShiftedClock& clock) {
  constexpr int kCycleMs = 100, kCycles = 5 * 60 * 1000 / kCycleMs;
  SimulatedModule module(2, 115);
  module.SetTemperature(1, 60.0);
  module.SetMeasurementNoise(1.0);
  for (int n = 0; n < kCycles; ++n) {
    clock.ShiftMs += kCycleMs;
    module.AdvanceTo(clock.NowMs());
    for (int ch = 1; ch <= state.ChannelCount; ++ch) {
      const auto words = module.LiveWords(ch);
      std::copy(words.begin(), words.end(), state.LiveChannelState[ch - 1].begin());
      state.LiveChannelState[ch - 1][8] = 1;  // the block was read
    }
    form.Trend().ScanCycleDone(state, true);
  }
  ClearLiveState(state);
}

struct Figures {
  double CpuPct = 0;
  double PaintsPerCycle = 0;
  int Cycles = 0;
};

// Pictures of the window as it scans: the page, and for the Messages page
// also the log scrolled back with a few lines selected.
void Screenshots(TMainForm& form, const char* page, const std::string& folder) {
  QCoreApplication::processEvents();
  form.grab().save(QString::fromStdString(folder + "/" + page + "-scanning.png"));
  if (std::string(page) != "TS_Messages") return;
  auto* log = form.findChild<TrafficLogView*>(QStringLiteral("DebugMemo"));
  const int last = static_cast<int>(log->Lines().Size()) - 1;
  log->verticalScrollBar()->setValue(last - 400);
  log->SelectLines(last - 395, last - 389);
  log->setFocus();
  QCoreApplication::processEvents();
  form.grab().save(QString::fromStdString(folder + "/" + page + "-read-back.png"));
}

bool ScanInWindow(const char* page, bool withTrend, Figures& figures, std::string& error) {
  SharedState state;
  QELLanguages texts;
  bench::HookOperator op;
  PosixSerialPort port;
  ShiftedClock clock;
  TMainForm form(state, op, texts, port, clock);
  form.show();
  form.findChild<QAction*>(QStringLiteral("MI_HVRA2T"))->trigger();
  state.ConfigNotSynchronised = false;  // as after a download

  QTemporaryDir folder;
  QFile map(QDir(folder.path()).filePath(QStringLiteral("QELPorts.txt")));
  if (!map.open(QIODevice::WriteOnly)) {
    error = "no port map";
    return false;
  }
  map.write(QStringLiteral("COM%1=%2\n").arg(state.ComPortNumber).arg(QString::fromStdString(modulePath)).toUtf8());
  map.close();
  state.DataFolder = folder.path().toStdString();

  // A log already full of a scan's lines.
  for (int n = 0; n < TrafficLogView::kMaxLogLines; n += 3) {
    form.Link().LogLine(std::to_string(n / 3 + 1) + ":");
    form.Link().LogLine("Tx > 0B 04 00 00 00 08 F1 62 ");
    form.Link().LogLine("Rx < 0B 04 10 00 00 00 " + std::to_string(10 + n % 90) + " 00 64 00 00 00 64 00 00 00 00 00 00 5A 1C ");
  }
  auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("PC_MTabs"));
  QWidget* shown = form.findChild<QWidget*>(QString::fromLatin1(page));
  tabs->setCurrentWidget(shown);
  if (withTrend) {
    form.MI_TrendClick();
    form.TrendWindow()->resize(1000, 560);
    form.TrendWindow()->ShowLast(5 * 60);
    FillTrend(form, state, clock);
  }
  QCoreApplication::processEvents();
  if (!shown->isVisible()) {
    error = std::string(page) + " is not shown";
    return false;
  }

  bench::PaintCounter counter;  // every widget of the window
  qApp->installEventFilter(&counter);
  using Clock = std::chrono::steady_clock;
  const double warmUp = 3.0, measured = MeasuredSeconds();
  const Clock::time_point start = Clock::now();
  bool measuring = false;
  double cpuStart = 0;
  long paintsStart = 0;
  int cycles = 0;
  Clock::time_point wallStart;
  op.OnEvents = [&] {
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start).count();
    if (!measuring && elapsed >= warmUp) {
      measuring = true;
      cpuStart = bench::ProcessCpuSeconds();
      paintsStart = counter.Paints;
      wallStart = now;
      return;
    }
    if (!measuring) return;
    ++cycles;
    const double wall = std::chrono::duration<double>(now - wallStart).count();
    if (wall >= measured) {
      figures.CpuPct = 100.0 * (bench::ProcessCpuSeconds() - cpuStart) / wall;
      figures.PaintsPerCycle = static_cast<double>(counter.Paints - paintsStart) / cycles;
      figures.Cycles = cycles;
      if (const char* folder = std::getenv("VANTORO_BENCH_SCREENSHOTS")) Screenshots(form, page, folder);
      form.TP_HVRWatchScanButtonClick();
    }
  };
  form.TP_HVRWatchScanButtonClick();
  bench::AwaitLine(form);
  qApp->removeEventFilter(&counter);
  if (figures.Cycles == 0 || form.Scan().CommErrorCount() != 0) {
    error = "the scan did not run clean (" + std::to_string(form.Scan().CommErrorCount()) + " errors)";
    return false;
  }
  std::fprintf(stderr, "%s%s: %d cycles in %.0f s\n", page, withTrend ? " with the trend" : "", figures.Cycles,
               measured);
  return true;
}

void ScanWindowCpu(benchmark::State& st) {
  for (auto _ : st) {
    Figures messages, watch, trend;
    std::string error;
    if (!ScanInWindow("TS_Messages", false, messages, error) || !ScanInWindow("TS_HVRWatch", false, watch, error) ||
        !ScanInWindow("TS_HVRWatch", true, trend, error)) {
      st.SkipWithError(error.c_str());
      break;
    }
    st.counters["scan-window-cpu-pct"] = messages.CpuPct;
    st.counters["scan-window-cpu-pct-watch"] = watch.CpuPct;
    st.counters["scan-window-paints-per-cycle-watch"] = watch.PaintsPerCycle;
    st.counters["trend-window-cpu-pct"] = trend.CpuPct;
  }
}
BENCHMARK(ScanWindowCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::ModuleProcess module;
  if (module.Path().empty()) {
    std::fprintf(stderr, "scan-window-cpu-pct: no simulated module on a pseudo-terminal\n");
    return 0;
  }
  modulePath = module.Path();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::fprintf(stderr, "scan-window-cpu-pct: platform %s\n", qPrintable(QGuiApplication::platformName()));
  bench::RunBenchmarks(argc, argv);
  return 0;
}
