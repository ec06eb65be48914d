// The serial line a port name leads to: a network address (tcp://,
// rfc2217://, modbus-tcp://) opens the network line of its scheme, anything
// else the local device. What the window and the command line hand the link.
#pragma once

#include <memory>
#include <string>

#include "SerialPort.h"

namespace qel {

// A new, closed line of the kind `deviceName` needs.
std::unique_ptr<SerialPort> MakeSerialPortFor(const std::string& deviceName);

class NamedSerialPort : public SerialPort {
 public:
  NamedSerialPort() = default;
  ~NamedSerialPort() override = default;
  NamedSerialPort(const NamedSerialPort&) = delete;
  NamedSerialPort& operator=(const NamedSerialPort&) = delete;

  bool Open(const std::string& deviceName, const LineSettings& settings) override;
  void SetTimeoutMs(int ms) override;
  void Purge() override;
  int Write(const uint8_t* bytes, size_t count) override;
  int Read(uint8_t* bytes, size_t count) override;
  void Close() override;
  bool IsOpen() const override { return line_ && line_->IsOpen(); }
  bool PairsRepliesWithRequests() const override { return line_ && line_->PairsRepliesWithRequests(); }
  OpenFailure LastOpenFailure() const override { return line_ ? line_->LastOpenFailure() : failure_; }

 private:
  std::unique_ptr<SerialPort> line_;
  OpenFailure failure_;  // of a name that made no line
  int timeoutMs_ = 350;
};

}  // namespace qel
