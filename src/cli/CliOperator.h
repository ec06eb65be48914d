// What the command line gives the device and file workflows in place of the
// window: boxes become one line each on stderr (caption and text, from the
// same table of named texts as the window's), questions get the default
// answer, and the traffic log goes to stderr only when asked for. The log also
// remembers which block a transfer was working on when a transaction failed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "model/Ports.h"

namespace qel::cli {

class CliOperator : public Operator {
 public:
  CliOperator(std::FILE* out, bool verbose) : out_(out), verbose_(verbose) {}

  void ShowMessage(BoxKind kind, const std::string& text) override;
  // No one is there to answer: the default button (Cancel) is taken.
  bool AskYesCancel(const std::string& text) override;
  bool AskOkCancel(const std::string& text) override;
  std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText) override;
  void SetStatusText(const std::string& text) override;
  void ProcessPendingEvents() override {}

  // Every box shown so far, as printed (without the caption).
  const std::vector<std::string>& Shown() const { return shown_; }
  bool ShowedError() const { return errors_ > 0; }

 private:
  void Line(const std::string& caption, const std::string& text);

  std::FILE* out_;
  bool verbose_;
  std::vector<std::string> shown_;
  int errors_ = 0;
};

class CliLog : public TrafficLogSink {
 public:
  CliLog(std::FILE* out, bool verbose) : out_(out), verbose_(verbose) {}
  void AppendLine(const std::string& line) override;

  // The title line of the block ("Alarm Block Params for CH:2") whose
  // transaction failed first since the last Reset; empty when none failed.
  const std::string& FailedBlock() const { return failedBlock_; }
  void Reset() {
    lastTitle_.clear();
    failedBlock_.clear();
  }

 private:
  std::FILE* out_;
  bool verbose_;
  std::string lastTitle_;
  std::string failedBlock_;
};

}  // namespace qel::cli
