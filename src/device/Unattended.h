// What work that runs with nobody at the screen lends the workflows: an
// operator that shows nothing and answers every question with Cancel, and a
// traffic log that keeps nothing. A fleet line and a station slot run so:
// what happened travels in their outcomes, not in boxes.
#pragma once

#include <string>

#include "Ports.h"

namespace qel {

class UnattendedOperator : public Operator {
 public:
  void ShowMessage(BoxKind, const std::string&) override {}
  bool AskYesCancel(const std::string&) override { return false; }
  bool AskOkCancel(const std::string&) override { return false; }
  std::string InputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
  void SetStatusText(const std::string&) override {}
  void ProcessPendingEvents() override {}
};

class UnkeptTrafficLog : public TrafficLogSink {
 public:
  void AppendLine(const std::string&) override {}
};

}  // namespace qel
