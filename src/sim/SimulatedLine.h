// An in-process serial line joining the program to a simulated module, on a
// virtual clock. What the program writes reaches the module only when the line
// settings it opened with are the module's own (baud rate, parity and stop
// bits); the reply's bytes then arrive one character time apart after the
// module's response delay, and a read takes what has arrived within its
// time-out, advancing the clock by the time it waited.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "ModuleBus.h"
#include "SerialPort.h"
#include "SimulatedModule.h"
#include "VirtualClock.h"

namespace qel {

class SimulatedLine : public SerialPort {
 public:
  SimulatedLine(SimulatedModule& module, VirtualClock& clock) : bus_(module), clock_(clock) {}
  // Several modules on the one line (each with its own address).
  SimulatedLine(std::vector<SimulatedModule*> modules, VirtualClock& clock) : bus_(std::move(modules)), clock_(clock) {}

  bool Open(const std::string& deviceName, const LineSettings& settings) override;
  void SetTimeoutMs(int ms) override { timeoutMs_ = ms; }
  void Purge() override;
  int Write(const uint8_t* bytes, size_t count) override;
  int Read(uint8_t* bytes, size_t count) override;
  void Close() override;
  bool IsOpen() const override { return open_; }

  // The port is missing: every Open fails.
  void SetPortAbsent(bool absent) { absent_ = absent; }
  // The adapter pulled out (true) or plugged back in (false): while it is out
  // an open line fails every transfer as a device error and Open fails.
  void SetUnplugged(bool unplugged) { unplugged_ = unplugged; }
  // When set, only this device name opens; any other is absent.
  void SetDeviceName(std::string name) { deviceName_ = std::move(name); }

  // What the program did with the line.
  struct OpenCall {
    std::string DeviceName;
    LineSettings Settings;
    bool Opened;
  };
  const std::vector<OpenCall>& Opens() const { return opens_; }
  int TimeoutMs() const { return timeoutMs_; }
  const LineSettings& Settings() const { return settings_; }
  // Microseconds one character takes with the settings the line was opened with.
  int64_t CharacterTimeUs() const;
  // Requests two or more modules answered at once.
  int Collisions() const { return bus_.Collisions(); }

 private:
  ModuleBus bus_;
  VirtualClock& clock_;
  bool absent_ = false;
  bool unplugged_ = false;
  std::string deviceName_;
  bool open_ = false;
  LineSettings settings_;
  int timeoutMs_ = 350;
  std::vector<OpenCall> opens_;
  std::deque<std::pair<int64_t, uint8_t>> incoming_;  // arrival time in microseconds, byte
  int64_t replyEndUs_ = 0;                            // when the module's last reply ends
};

}  // namespace qel
