// The serial line on a POSIX system through termios. Also drives pseudo-
// terminals, which is how the simulated module is reached.
#pragma once

#include <termios.h>

#include "SerialPort.h"

namespace qel {

class PosixSerialPort : public SerialPort {
 public:
  PosixSerialPort() = default;
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  // Exclusive open (TIOCEXCL plus an advisory lock, since TIOCEXCL does not
  // stop root). False when the device is absent, is no terminal (a regular
  // file, folder, pipe or other device: nothing is written to it), is locked
  // by another holder, or the baud rate has no termios speed. An open port is
  // closed first.
  bool Open(const std::string& deviceName, const LineSettings& settings) override;
  void SetTimeoutMs(int ms) override;
  void Purge() override;
  int Write(const uint8_t* bytes, size_t count) override;
  int Read(uint8_t* bytes, size_t count) override;
  void Close() override;
  bool IsOpen() const override { return fd_ >= 0; }
  OpenFailure LastOpenFailure() const override { return failure_; }

 private:
  int fd_ = -1;
  int timeoutMs_ = 350;
  bool haveSaved_ = false;
  termios saved_{};
  OpenFailure failure_;
};

}  // namespace qel
