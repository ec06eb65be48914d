// Stand-ins for the link's surroundings: a serial port that answers from a
// script, a virtual clock, an operator that records boxes and a log that keeps
// its lines. Port calls and sleeps go to one trace, so their order shows.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SerialPort.h"
#include "model/Ports.h"

namespace qel::test {

using Trace = std::vector<std::string>;

class VirtualClock : public Clock {
 public:
  explicit VirtualClock(Trace& trace) : trace_(trace) {}
  void SleepMs(int ms) override {
    trace_.push_back("sleep " + std::to_string(ms));
    now_ += ms;
  }
  int64_t NowMs() override { return now_; }

 private:
  Trace& trace_;
  int64_t now_ = 0;
};

class ScriptedPort : public SerialPort {
 public:
  explicit ScriptedPort(Trace& trace) : trace_(trace) {}

  bool OpenSucceeds = true;
  std::optional<int> WriteResult;                    // nothing: every byte goes out
  std::optional<std::vector<uint8_t>> Reply{std::vector<uint8_t>{}};  // nothing: the read fails
  std::vector<uint8_t> Written;

  bool Open(const std::string& deviceName, const LineSettings& s) override {
    trace_.push_back("open " + deviceName + " " + std::to_string(s.Baud) + "/" + std::to_string(s.Parity) + "/" +
                     std::to_string(s.StopBits));
    open_ = OpenSucceeds;
    return open_;
  }
  void SetTimeoutMs(int ms) override { trace_.push_back("timeout " + std::to_string(ms)); }
  void Purge() override { trace_.push_back("purge"); }
  int Write(const uint8_t* bytes, size_t count) override {
    trace_.push_back("write " + std::to_string(count));
    Written.assign(bytes, bytes + count);
    return WriteResult.value_or(static_cast<int>(count));
  }
  int Read(uint8_t* bytes, size_t count) override {
    trace_.push_back("read " + std::to_string(count));
    if (!Reply) return -1;
    const size_t n = std::min(count, Reply->size());
    if (n > 0) std::memcpy(bytes, Reply->data(), n);
    return static_cast<int>(n);
  }
  void Close() override {
    trace_.push_back("close");
    open_ = false;
  }
  bool IsOpen() const override { return open_; }

 private:
  Trace& trace_;
  bool open_ = false;
};

class RecordingOperator : public Operator {
 public:
  std::vector<std::pair<BoxKind, std::string>> Boxes;

  void ShowMessage(BoxKind kind, const std::string& text) override { Boxes.emplace_back(kind, text); }
  bool AskYesCancel(const std::string&) override { return false; }
  bool AskOkCancel(const std::string&) override { return false; }
  std::string InputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
  void SetStatusText(const std::string&) override {}
  void ProcessPendingEvents() override {}
};

class LogLines : public TrafficLogSink {
 public:
  std::vector<std::string> Lines;
  void AppendLine(const std::string& line) override { Lines.push_back(line); }
};

}  // namespace qel::test
