#include "NamedSerialPort.h"

#include "NativeSerialPort.h"
#include "NetAddress.h"
#ifndef _WIN32
#include "ModbusTcpPort.h"
#include "NetworkPort.h"
#include "Rfc2217Port.h"
#endif

namespace qel {

std::unique_ptr<SerialPort> MakeSerialPortFor(const std::string& deviceName) {
#ifndef _WIN32
  if (const auto address = ParseNetAddress(deviceName)) {
    switch (address->Scheme) {
      case NetScheme::Rfc2217: return std::make_unique<Rfc2217Port>();
      case NetScheme::ModbusTcp: return std::make_unique<ModbusTcpPort>();
      case NetScheme::RawTcp: break;
    }
    return std::make_unique<RawTcpPort>();
  }
#endif
  // The network lines are built on POSIX sockets only; on Windows a network
  // address reaches the Win32 line, which refuses it as no COM port.
  (void)deviceName;
  return std::make_unique<NativeSerialPort>();
}

bool NamedSerialPort::Open(const std::string& deviceName, const LineSettings& settings) {
  Close();
  line_.reset();
  failure_ = OpenFailure{};
  // A malformed network address is no device path either: nothing opens.
  NetAddressError why = NetAddressError::None;
  if (IsNetworkPortName(deviceName) && !ParseNetAddress(deviceName, &why)) {
    failure_.UnitOutOfRange = why == NetAddressError::UnitOutOfRange;
    return false;
  }
  line_ = MakeSerialPortFor(deviceName);
  line_->SetTimeoutMs(timeoutMs_);
  return line_->Open(deviceName, settings);
}

void NamedSerialPort::SetTimeoutMs(int ms) {
  timeoutMs_ = ms;
  if (line_) line_->SetTimeoutMs(ms);
}

void NamedSerialPort::Purge() {
  if (line_) line_->Purge();
}

int NamedSerialPort::Write(const uint8_t* bytes, size_t count) { return line_ ? line_->Write(bytes, count) : -1; }

int NamedSerialPort::Read(uint8_t* bytes, size_t count) { return line_ ? line_->Read(bytes, count) : -1; }

void NamedSerialPort::Close() {
  if (line_) line_->Close();
}

}  // namespace qel
