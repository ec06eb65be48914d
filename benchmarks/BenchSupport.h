// What the benchmarks share: the stand-in for the user and the reporter that
// prints each figure in the form ./bench collects.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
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

}  // namespace qel::bench
