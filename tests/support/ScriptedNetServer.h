// A scripted server on the loopback address for the network lines' tests: it
// takes every connection (each open of a network line is one) and runs the
// script on each, on a thread of its own, so a test can play any server, well-behaved or
// hostile: one that floods, answers for another unit, lies in its length
// fields, confirms other settings, or never says a word. Everything ends when
// the server object goes, whatever the script is doing.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {

using Wire = std::vector<uint8_t>;

class ScriptedNetServer {
 public:
  // One accepted connection, as the script sees it.
  class Connection {
   public:
    Connection(int fd, int stopFd, int index) : fd_(fd), stopFd_(stopFd), index_(index) {}
    // Counted from 0 in the order the connections came.
    int Index() const { return index_; }
    // Exactly n bytes, or what came before the client went, the server was
    // stopped or `timeoutMs` passed.
    Wire Receive(size_t n, int timeoutMs = 5000) {
      Wire got;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      while (got.size() < n && Wait(POLLIN, until)) {
        uint8_t b[4096];
        const ssize_t r = ::recv(fd_, b, std::min(sizeof b, n - got.size()), 0);
        if (r <= 0) {
          gone_ = true;
          break;
        }
        got.insert(got.end(), b, b + r);
        received_ += static_cast<size_t>(r);
      }
      return got;
    }
    // Whatever arrives within `ms` (the client's answers to a flood).
    Wire Drain(int ms) {
      Wire got;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (Wait(POLLIN, until)) {
        uint8_t b[4096];
        const ssize_t r = ::recv(fd_, b, sizeof b, MSG_DONTWAIT);
        if (r <= 0) {
          gone_ = r == 0;
          if (gone_) break;
          continue;
        }
        got.insert(got.end(), b, b + r);
        received_ += static_cast<size_t>(r);
      }
      return got;
    }
    // False once the client is gone or the server stops.
    bool Send(const Wire& bytes) {
      size_t done = 0;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          done += static_cast<size_t>(n);
          continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          gone_ = true;
          return false;
        }
        if (!Wait(POLLOUT, until)) return false;
      }
      return true;
    }
    // Sends `chunk` again and again until the client goes, the server stops
    // or `ms` pass; meanwhile takes in (and counts) what the client sends.
    void Flood(const Wire& chunk, int ms) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (!gone_ && !Stopped() && std::chrono::steady_clock::now() < until) {
        Drain(0);
        if (!Send(chunk)) break;
      }
    }
    // Until the client closes, the server stops or `ms` pass.
    void WaitForClose(int ms = 5000) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (!gone_ && Wait(POLLIN, until)) Drain(0);
    }
    // Reads nothing until the server stops: a server whose buffers stay full.
    void Hold() {
      pollfd p{stopFd_, POLLIN, 0};
      while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
      }
    }
    bool Stopped() const {
      pollfd p{stopFd_, POLLIN, 0};
      return ::poll(&p, 1, 0) > 0;
    }
    size_t BytesReceived() const { return received_; }
    int Fd() const { return fd_; }

   private:
    // True when `events` came before `until` (and the server was not stopped).
    bool Wait(short events, std::chrono::steady_clock::time_point until) {
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd p[2] = {{fd_, events, 0}, {stopFd_, POLLIN, 0}};
        const int r = ::poll(p, 2, static_cast<int>(std::max<long long>(left, 0)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || p[1].revents) return false;
        return true;
      }
    }
    int fd_;
    int stopFd_;
    int index_;
    bool gone_ = false;
    size_t received_ = 0;
  };
  using Script = std::function<void(Connection&)>;

  // `receiveBuffer` > 0 makes the accepted sockets' receive buffer that small
  // (a server that takes bytes slowly).
  explicit ScriptedNetServer(Script script, int receiveBuffer = 0) : script_(std::move(script)) {
    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) == 0) {
      stopRead_ = pipeFds[0];
      stopWrite_ = pipeFds[1];
    }
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) ::setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 8) == 0 &&
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedNetServer() { Stop(); }
  ScriptedNetServer(const ScriptedNetServer&) = delete;
  ScriptedNetServer& operator=(const ScriptedNetServer&) = delete;

  void Stop() {
    if (stopWrite_ >= 0) {
      (void)!::write(stopWrite_, "x", 1);
    }
    if (thread_.joinable()) thread_.join();
    for (std::thread& t : scripts_)
      if (t.joinable()) t.join();
    scripts_.clear();
    for (int* fd : {&listen_, &stopRead_, &stopWrite_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }
  int Port() const { return port_; }
  std::string Name(const std::string& scheme, const std::string& suffix = "") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + suffix;
  }
  // Connections accepted so far.
  int Connections() const { return connections_.load(); }

 private:
  void Serve() {
    for (;;) {
      pollfd p[2] = {{listen_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[1].revents) return;
      const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int on = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      // Owned by its thread: the script's connection and socket.
      scripts_.emplace_back([this, client, index = connections_++] {
        Connection c(client, stopRead_, index);
        script_(c);
        ::close(client);
      });
    }
  }

  Script script_;
  int listen_ = -1;
  int stopRead_ = -1;
  int stopWrite_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::vector<std::thread> scripts_;  // the accepting thread's until Stop joins them
  std::thread thread_;
};

// Telnet and the COM port option, as a server speaks them.
namespace telnet {
inline constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kDo = 253, kDont = 254, kWill = 251, kWont = 252,
                         kNop = 241, kComPort = 44;

inline Wire Sub(uint8_t command, const Wire& value) {
  Wire w{kIac, kSb, kComPort, command};
  for (uint8_t b : value) {
    w.push_back(b);
    if (b == kIac) w.push_back(kIac);
  }
  w.push_back(kIac);
  w.push_back(kSe);
  return w;
}

// The line settings a client asked for, in the option's codes.
struct AskedLine {
  uint32_t Baud = 0;
  uint8_t DataSize = 0;
  uint8_t Parity = 0;  // 1 none, 2 odd, 3 even
  uint8_t StopSize = 0;
};

// Takes the client's offer, accepts the option and reads the four settings
// commands (and the three controls after them); false when the client did not
// send them.
inline bool TakeSettings(ScriptedNetServer::Connection& c, AskedLine& asked) {
  if (c.Receive(15).size() < 15) return false;
  if (!c.Send({kIac, kDo, kComPort, kIac, kDo, 0, kIac, kWill, 0})) return false;
  const Wire h = c.Receive(10 + 7 + 7 + 7);
  if (h.size() < 31 || c.Receive(3 * 7).size() < 21) return false;
  asked.Baud = (static_cast<uint32_t>(h[4]) << 24) | (h[5] << 16) | (h[6] << 8) | h[7];
  asked.DataSize = h[14];
  asked.Parity = h[21];
  asked.StopSize = h[28];
  return true;
}

// The four confirmations of what the server's UART now runs.
inline Wire Confirmations(const AskedLine& runs) {
  const uint32_t b = runs.Baud;
  Wire w = Sub(101, {static_cast<uint8_t>(b >> 24), static_cast<uint8_t>(b >> 16), static_cast<uint8_t>(b >> 8),
                     static_cast<uint8_t>(b)});
  for (const Wire& more : {Sub(102, {runs.DataSize}), Sub(103, {runs.Parity}), Sub(104, {runs.StopSize})})
    w.insert(w.end(), more.begin(), more.end());
  return w;
}
}  // namespace telnet

}  // namespace qel::test

namespace qel::test {

// The next `n` line bytes of a Telnet stream: commands and subnegotiations
// (the client's purges) skipped, a doubled 0xFF taken once.
inline Wire ReceiveTelnetData(ScriptedNetServer::Connection& c, size_t n, int timeoutMs = 5000) {
  using namespace telnet;
  Wire data;
  enum { Data, Iac, Option, Sub, SubIac } state = Data;
  while (data.size() < n) {
    const Wire b = c.Receive(1, timeoutMs);
    if (b.empty()) break;
    const uint8_t x = b[0];
    switch (state) {
      case Data:
        if (x == kIac) state = Iac;
        else data.push_back(x);
        break;
      case Iac:
        if (x == kIac) {
          data.push_back(x);
          state = Data;
        } else if (x == kSb) {
          state = Sub;
        } else if (x >= kWill && x <= kDont) {
          state = Option;
        } else {
          state = Data;
        }
        break;
      case Option: state = Data; break;
      case Sub: if (x == kIac) state = SubIac; break;
      case SubIac: state = x == kSe ? Data : Sub; break;
    }
  }
  return data;
}

// One RTU request of the link's (read: 8 bytes; write: 9 + its byte count),
// through `receive(n)`.
template <typename Receive>
Wire ReceiveRtuRequest(Receive receive) {
  Wire request = receive(8);
  if (request.size() == 8 && request[1] == 16) {
    const Wire rest = receive(static_cast<size_t>(request[6]) + 1);
    request.insert(request.end(), rest.begin(), rest.end());
  }
  return request;
}

}  // namespace qel::test
