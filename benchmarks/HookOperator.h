// What the benchmarks put in place of the user: boxes go to stderr (none is
// expected) and event processing runs the benchmark's hook.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "Ports.h"

namespace qel::bench {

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

}  // namespace qel::bench
