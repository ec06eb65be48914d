// The TCP connection beneath a network line: bounded name resolution and
// connect (a window must never wait on an unreachable address), sends and
// receives against a deadline, and the program's rule of one connection per
// address, the network's counterpart of a serial device's exclusive open.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qel {

using NetClock = std::chrono::steady_clock;

// Resolution, connect and any opening handshake of a network line share this
// budget.
inline constexpr int kNetOpenBudgetMs = 3000;

class NetSocket {
 public:
  NetSocket() = default;
  ~NetSocket() { Close(); }
  NetSocket(const NetSocket&) = delete;
  NetSocket& operator=(const NetSocket&) = delete;

  // Resolves `host` and connects to `port` before the deadline. False when the
  // name does not resolve in time, nobody accepts, or this program already
  // holds a connection to that address. An open connection is closed first.
  bool Connect(const std::string& host, int port, NetClock::time_point deadline);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Sends every byte unless the deadline passes first: the bytes sent, -1 when
  // the connection failed.
  int Send(const uint8_t* bytes, size_t count, NetClock::time_point deadline);
  // What has arrived, waiting until the deadline for the first byte: the bytes
  // received, 0 when the deadline passed, -1 when the connection failed or the
  // far end closed it.
  int Receive(uint8_t* bytes, size_t capacity, NetClock::time_point deadline);

 private:
  int fd_ = -1;
  std::string heldKey_;  // the address this connection holds
};

}  // namespace qel
