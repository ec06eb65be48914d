// Stand-ins for the link's surroundings: a serial port that answers from a
// script and a virtual clock (the operator and the log are the shared
// recording ones). Port calls and sleeps go to one trace, so their order
// shows.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../support/LogLines.h"
#include "../support/RecordingOperator.h"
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

}  // namespace qel::test
