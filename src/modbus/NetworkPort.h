// Serial lines reached over the network, behind the same seam as a local
// line: the link above sends RTU frames and reads RTU replies, paced and timed
// as on a wire, and each transport turns them into what its server expects.
//   RawTcpPort     - the frames as they are (a device server in raw mode);
//   Rfc2217Port    - Telnet with the COM port option, which carries the line
//                    settings to the server's UART;
//   ModbusTcpPort  - a Modbus TCP to RTU gateway (MBAP frames).
// A connection that fails or is closed by the server reads as a device error,
// like a pulled adapter; reopening connects again.
//
// Whatever a server sends, every read, purge and handshake ends at its
// deadline, and what waits for the link is capped at a few frames: the excess
// is dropped and counted as line noise. A send cut off part-way at its
// deadline (a frame, or a protocol's own command or answer) drops the
// connection, and the next write opens a new one first, so that the server's
// framing never meets the rest of one send as the start of the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "NetAddress.h"
#include "NetSocket.h"
#include "SerialPort.h"

namespace qel {

// Line bytes a network line keeps for the link: a few of the longest frames.
inline constexpr size_t kNetIncomingCap = 4 * 256;
// A purge takes what has arrived, at most this much and this long.
inline constexpr size_t kNetPurgeByteBound = 16 * 1024;
inline constexpr int kNetPurgeBudgetMs = 20;

class NetworkPort : public SerialPort {
 public:
  ~NetworkPort() override = default;

  // Connects to the address (of this transport's scheme) and runs the
  // transport's opening handshake, all within kNetOpenBudgetMs. False when
  // the name is malformed, the address is held, unresolvable, refuses, or the
  // handshake fails.
  bool Open(const std::string& deviceName, const LineSettings& settings) override;
  void SetTimeoutMs(int ms) override { timeoutMs_ = ms < 0 ? 0 : ms; }
  void Purge() override;
  int Write(const uint8_t* bytes, size_t count) override;
  int Read(uint8_t* bytes, size_t count) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  OpenFailure LastOpenFailure() const override { return failure_; }
  // Bytes dropped since the open: line bytes over the cap, what purges took.
  uint64_t LineNoiseBytes() const { return noiseBytes_; }
  // Connections made since this object was made (a reopen after a cut-off
  // send counts).
  int Connections() const { return connections_; }

 protected:
  explicit NetworkPort(NetScheme scheme) : scheme_(scheme) {}

  // After the connect, before the deadline; false when the server does not
  // take the line (SettingsRefused() tells a server that runs other settings).
  virtual bool Handshake(const NetAddress& address, const LineSettings& settings, NetClock::time_point deadline);
  virtual bool SettingsRefused() const { return false; }
  // The wire bytes of a frame the link sends; false when this transport
  // cannot carry it.
  virtual bool Encode(const uint8_t* bytes, size_t count, std::vector<uint8_t>& wire) = 0;
  // Takes wire bytes in; line bytes go to Incoming(), answers the protocol
  // owes the server to Outgoing().
  virtual void Decode(const uint8_t* bytes, size_t count) = 0;
  virtual void OnPurge() {}
  // The connection went: the protocol starts afresh.
  virtual void OnClose() {}

  // Receives once (waiting until the deadline for something), decodes and
  // sends the answers owed: the wire bytes taken, 0 at the deadline (nothing
  // is taken then), -1 when the connection failed.
  int Pump(NetClock::time_point deadline);
  // Sends every byte before the deadline; false when they did not all go
  // (a send cut off part-way drops the connection).
  bool SendWire(const std::vector<uint8_t>& wire, NetClock::time_point deadline);
  std::deque<uint8_t>& Incoming() { return incoming_; }
  std::vector<uint8_t>& Outgoing() { return outgoing_; }

 private:
  // Connects to address_ and runs the handshake within one open budget.
  bool Connect();
  void DropConnection();
  // The bytes sent, -1 when the connection failed; one cut off part-way
  // drops the connection and makes the next write connect again.
  int Send(const uint8_t* bytes, size_t count, NetClock::time_point deadline);
  // Decodes `n` received bytes, caps what waits for the link and sends the
  // answers owed; false when they could not go.
  bool Take(const uint8_t* bytes, int n, NetClock::time_point deadline);

  NetScheme scheme_;
  NetSocket socket_;
  bool open_ = false;
  bool reconnectDue_ = false;  // a send was cut off part-way
  NetAddress address_;
  LineSettings settings_;
  OpenFailure failure_;
  int timeoutMs_ = 350;
  std::deque<uint8_t> incoming_;
  std::vector<uint8_t> outgoing_;
  uint64_t noiseBytes_ = 0;
  int connections_ = 0;
};

class RawTcpPort : public NetworkPort {
 public:
  RawTcpPort() : NetworkPort(NetScheme::RawTcp) {}

 protected:
  bool Encode(const uint8_t* bytes, size_t count, std::vector<uint8_t>& wire) override;
  void Decode(const uint8_t* bytes, size_t count) override;
};

}  // namespace qel
