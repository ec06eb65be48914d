// The TCP connection beneath a network line: bounded name resolution and
// connect (a window must never wait on an unreachable address), sends and
// receives against a deadline, and the program's rule of one connection per
// address, the network's counterpart of a serial device's exclusive open.
// Every call to the operating system's sockets and resolver lives in
// NetSocket.cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct addrinfo;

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
  // received, 0 when the deadline has passed (nothing is read then, however
  // much is waiting), -1 when the connection failed or the far end closed it.
  int Receive(uint8_t* bytes, size_t capacity, NetClock::time_point deadline);
  // What has already arrived, without waiting: 0 when nothing has.
  int ReceiveArrived(uint8_t* bytes, size_t capacity);

 private:
  int fd_ = -1;
  std::string heldKey_;  // the address this connection holds
};

// How names are looked up: the system's resolver on a thread of its own, so
// that a caller can leave at its deadline. At most one lookup per name runs at
// a time; an open that comes while it runs waits for the same one, and a
// result that comes after every caller left is kept for the next open. Tests
// stand in a resolver that hangs, or a thread start that fails; empty members
// put the system's back.
struct NameLookupHooks {
  // Called like getaddrinfo (the list is freed with freeaddrinfo).
  std::function<int(const char* host, const char* service, const addrinfo* hints, addrinfo** list)> Resolve;
  // Runs the work on a new thread; throws std::system_error when none can start.
  std::function<void(std::function<void()> work)> StartThread;
};
void SetNameLookupHooks(NameLookupHooks hooks);
// Lookups started since the program began (for tests and benchmarks).
int NameLookupsStarted();

}  // namespace qel
