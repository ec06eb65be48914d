// The serial line on Windows through the Win32 communications API. Under Wine
// the same calls reach a Linux terminal, which is how the tests drive it
// against the simulated module.
#pragma once

#include <memory>
#include <string>

#include "SerialPort.h"

namespace qel {

// "\\.\COMn" for a port name "COMn" in any letter case (the device namespace
// is the only form that reaches ports above COM9); any other name as given.
std::string Win32DeviceName(const std::string& deviceName);

class Win32SerialPort : public SerialPort {
 public:
  Win32SerialPort();
  ~Win32SerialPort() override;
  Win32SerialPort(const Win32SerialPort&) = delete;
  Win32SerialPort& operator=(const Win32SerialPort&) = delete;

  // A port is exclusive on Windows: a second opener is refused by the system.
  // False when the device is absent or held, is no communications device (a
  // file named by a typo in the port map is never written to), or refuses the
  // settings or the time-outs. An open port is closed first.
  bool Open(const std::string& deviceName, const LineSettings& settings) override;
  void SetTimeoutMs(int ms) override;
  void Purge() override;
  int Write(const uint8_t* bytes, size_t count) override;
  int Read(uint8_t* bytes, size_t count) override;
  void Close() override;
  bool IsOpen() const override;

 private:
  struct Saved;
  // False when the device refuses them: its reads could then wait for ever
  // (or return at once), so the port fails every transfer until reopened.
  bool ApplyTimeouts();

  void* handle_;  // HANDLE; windows.h stays out of this header
  int timeoutMs_ = 350;
  int baud_ = 19200;
  bool timeoutsSet_ = false;  // the device runs the time-outs asked for
  std::unique_ptr<Saved> saved_;  // the settings the device had before Open
};

}  // namespace qel
