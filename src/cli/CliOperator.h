// What the command line gives the device and file workflows in place of the
// window: boxes become one line each on stderr (caption and text, from the
// same table of named texts as the window's), questions get the default
// answer, and the traffic log goes to stderr only when asked for.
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

  // While held, information boxes wait instead of being printed (a success
  // that a later check may still contradict); ReleaseHeld prints them, DropHeld
  // forgets them. Either ends the holding.
  void HoldInformation(bool hold) { holding_ = hold; }
  void ReleaseHeld();
  void DropHeld();

 private:
  void Line(const std::string& caption, const std::string& text);

  std::FILE* out_;
  bool verbose_;
  std::vector<std::string> held_;
  bool holding_ = false;
};

class CliLog : public TrafficLogSink {
 public:
  CliLog(std::FILE* out, bool verbose) : out_(out), verbose_(verbose) {}
  void AppendLine(const std::string& line) override;

 private:
  std::FILE* out_;
  bool verbose_;
};

}  // namespace qel::cli
