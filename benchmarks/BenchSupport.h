// What the benchmarks share: the stand-in for the user, the process's CPU
// time and memory, and the run that prints each figure in the form ./bench
// collects. A benchmark only states its figures (st.counters).
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Ports.h"

namespace qel::bench {

// Boxes go to stderr (none is expected); event processing runs the hook.
class HookOperator : public Operator {
 public:
  std::function<void()> OnEvents;
  void ShowMessage(BoxKind, const std::string& text) override { std::fprintf(stderr, "box: %s\n", text.c_str()); }
  bool AskYesCancel(const std::string&) override { return false; }
  bool AskOkCancel(const std::string&) override { return false; }
  std::string InputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
  void SetStatusText(const std::string&) override {}
  void ProcessPendingEvents() override {
    if (OnEvents) OnEvents();
  }
};

// Prints each figure as "name: value".
class FigureReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
        continue;
      }
      for (const auto& [name, counter] : run.counters) std::printf("%s: %.3f\n", name.c_str(), counter.value);
    }
    std::fflush(stdout);
  }
};

// User and system CPU time of the whole process so far.
inline double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// The process's resident memory now.
inline double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs the registered benchmarks and prints their figures.
inline int RunBenchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qel::bench
