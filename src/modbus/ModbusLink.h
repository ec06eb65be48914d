// The Modbus link to a module: the one COM port (open, time-outs, close), the
// blocking register transactions and the traffic log. One object for the life
// of the program; its flags live in SharedState::Link so every layer sees them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ModbusFrames.h"
#include "SerialPort.h"
#include "model/Ports.h"
#include "model/QEL_Declarations.h"

namespace qel {

inline constexpr int kDefaultTimeoutMs = 350;
inline constexpr int kPurgeGapMs = 15;     // after purging, before sending
inline constexpr int kReplyGapMs = 15;     // after the frame time, before reading
inline constexpr int kMinFrameDelayMs = 25;
// After a failed exchange the module may still answer it, at any delay, and
// that answer would look like the reply to the next request of the same kind.
// The link then resynchronises before it trusts a reply again: it sends a
// marker request to slave address 0, whose reply no request to the module's
// own address can have (to that own address when it was given, see
// ModbusLink.cpp), and drops everything until a marker's reply arrives.
// The module answers in order, so whatever it still owed from before came
// first. Until then each exchange listens for one time-out and fails without
// sending its request. A marker still owed when an exchange fails could
// answer late and would prove nothing: its kind (there are two, told apart by
// function and byte count) is not sent again until the replies owed in it
// have come, or after kStaleMarkerLifetimeMs.
inline constexpr int kStaleMarkerLifetimeMs = 10000;

// The notes the link and the device workflows write into the traffic log
// beside the frames, each defined here only.
namespace LogNote {
inline constexpr char Error[] = "---> Error...";
inline constexpr char Exception[] = "---> Warning: An exception received...";
inline constexpr char OpenCommPortError[] = "---> Error: OpenCommPortError";
inline constexpr char NoConnection[] = "---> Error: NoConnectionToDevice";
inline constexpr char Connected[] = "---> Info: ConnectionEstablihed";
}  // namespace LogNote

// Frame logging off for the guard's life (notes still reach the log): the
// switch goes back to what it was on every way out, early returns included.
class FrameLoggingOff {
 public:
  explicit FrameLoggingOff(LinkState& link) : link_(link), was_(link.TrafficLogEnabled) {
    link.TrafficLogEnabled = false;
  }
  ~FrameLoggingOff() { link_.TrafficLogEnabled = was_; }
  FrameLoggingOff(const FrameLoggingOff&) = delete;
  FrameLoggingOff& operator=(const FrameLoggingOff&) = delete;

 private:
  LinkState& link_;
  bool was_;
};

enum class FrameDirection { Transmit, Receive };

// How a received reply compares with the request in the transmit buffer.
enum class ReplyCheck { Accepted, Exception, Rejected };

class ModbusLink {
 public:
  using DeviceNameResolver = std::function<std::string(int portNumber)>;

  ModbusLink(SharedState& state, SerialPort& port, Clock& clock, Operator& op, TrafficLogSink& log);

  // Where a port number leads; by default the port map without a data folder.
  void SetDeviceNameResolver(DeviceNameResolver resolver);

  // Opens ComPortNumber with the given baud rate and parity/stop-bit codes and
  // a 350 ms time-out. Refuses with a box while the port is held.
  bool OpenCommPort(int baud, int parity, int stopBits);
  void SetCommTimeoutMs(int ms);
  // Puts back the port's previous settings and releases it; nothing when closed.
  // A borrowed port (below) is left open: only this link lets go of it.
  void CloseCommPort();
  // Several modules on one line, each with its own link and shared state:
  // one link opens the port, the others borrow it open, with the settings it
  // was opened with, and work on it as if they had opened it (the traffic,
  // the resynchronisation and the device-lost flag are each link's own).
  // The port must outlive the borrowing links' use of it; all run on the
  // line's one thread.
  void BorrowOpenPort(const std::string& deviceName, const LineSettings& settings);
  const LineSettings& OpenLineSettings() const { return lineSettings_; }
  // The device name the last OpenCommPort tried, and why it failed there.
  const std::string& DeviceName() const { return deviceName_; }
  OpenFailure LastOpenFailure() const { return port_.LastOpenFailure(); }
  // True once the serial layer reported a device error (an adapter pulled
  // out) on the open port; cleared by a successful (re)open.
  bool DeviceLost() const { return deviceLost_; }
  // Closes the device under the held port and opens the same device name with
  // the same settings and time-out again. Only while PortOpen (a port the
  // caller still holds); PortOpen stays set when the device is still missing.
  bool ReopenCommPort();
  // The clock the link paces its exchanges with.
  Clock& LinkClock() { return clock_; }

  // Reads `count` (at most 125) holding (3) or input (4) registers into
  // ReplyWords[0 .. count - 1]. False, with LogNote::Error in the log, on any
  // failure; ReplyWords then keeps its old content.
  bool ReadRegisters(uint8_t function, uint8_t address, uint16_t start, uint16_t count);
  // Writes `count` (1..123) words with function 16 to DeviceAddress and checks
  // the echo. `extraDelayMs` is added before the reply is read.
  bool WriteRegisters(const uint16_t* words, uint16_t start, uint16_t count, int extraDelayMs);
  bool WriteRegisters(const int16_t* words, uint16_t start, uint16_t count, int extraDelayMs);

  // Line time of a frame at 15 bit times per byte, plus 1 ms, at least 25 ms.
  int FrameDelayMs(uint32_t frameLength) const;

  // One frame in hexadecimal, numbered when transmitted; only while
  // TrafficLogEnabled.
  void LogFrame(const uint8_t* bytes, size_t count, FrameDirection direction);
  // One note line, always.
  void LogLine(const std::string& text);

  // The pieces of an exchange, for callers that build their own request (the
  // connection probe): zero both buffers; send TxLength bytes from TxBuffer and
  // read up to RxExpected bytes into RxBuffer with the pacing sleeps, logging
  // both frames. Returns the bytes received, or -1 when the request did not go
  // out whole or the read failed. Logs no error.
  void ClearBuffers();
  int SendAndReceive(int extraDelayMs);
  // Judges `received` bytes in RxBuffer against the request in TxBuffer: the
  // function code must be the request's (with the exception bit for an
  // exception reply) and, for a request to a non-zero address, the address
  // byte the request's. A request to address 0 takes any address.
  ReplyCheck CheckReply(int received) const;

  std::array<uint8_t, kFrameBufferSize> TxBuffer{};
  std::array<uint8_t, kFrameBufferSize> RxBuffer{};
  uint32_t TxLength = 0;
  uint32_t RxExpected = 0;
  std::array<uint16_t, kReplyWordCount> ReplyWords{};

 private:
  bool Fail();
  // Where the markers go: the module's own address when one was given, else 0.
  uint8_t MarkerAddress() const;
  // After a failed exchange: sends a marker unless one sent since the failure
  // is still expected, and listens for one time-out for the markers owed.
  // True once a marker sent after the failure has arrived (in step again).
  bool Resynchronise();
  void SendMarker();
  // Takes the markers found in resyncBytes_; true when one proves the step.
  bool TakeMarkers();
  bool OwesProvingMarker() const;
  void ResetStep();
  // Sends the built request and judges the reply, logging the failure notes.
  bool Exchange(int extraDelayMs);

  SharedState& state_;
  SerialPort& port_;
  Clock& clock_;
  Operator& operator_;
  TrafficLogSink& log_;
  DeviceNameResolver resolveDeviceName_;
  std::string deviceName_;     // what the open port opened
  LineSettings lineSettings_;  // and with which settings
  int timeoutMs_ = kDefaultTimeoutMs;
  bool deviceLost_ = false;
  bool borrowed_ = false;  // the port was opened by another link on the same line
  // Send times of the marker requests of each kind still owed a reply, oldest
  // first; a tainted kind's were all sent before the last failed exchange.
  static constexpr size_t kMarkerKindCount = 2;
  std::array<std::vector<int64_t>, kMarkerKindCount> owed_{};
  std::array<bool, kMarkerKindCount> tainted_{};
  bool outOfStep_ = false;
  bool requestSent_ = false;  // the last SendAndReceive put its request on the line
  std::vector<uint8_t> resyncBytes_;  // heard while resynchronising, not yet judged
};

}  // namespace qel
