/*
 * Runs a single poll loop that carries Modbus requests from one TCP client to a bus of simulated
 * modules and brings their replies back. Open has to succeed before Serve, which gathers received
 * bytes in pending_. TakeFrames cuts frames out of that buffer, counts them and hands them on by
 * mode, and both answer paths end in Send. A false result from these steps travels up to Serve,
 * which drops the client; a stop during a reply's delay comes back as true.
 */
#include "NetServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "ModbusFrames.h"
#include "ModbusTcpFrames.h"
#include "PtyServer.h"

namespace qel {

namespace {

// Reads errno at the time of the call, so it has to run before another system call can overwrite
// it.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// A raw line has no terminal settings to time a gap by: 3.5 characters at
// 9600 baud, the slowest rate a module runs.
constexpr int kRawGapMs = 5;

}  // namespace

NetServer::NetServer(SimulatedModule& module, NetServeMode mode)
    : bus_(module), mode_(mode), start_(std::chrono::steady_clock::now()) {}
NetServer::NetServer(std::vector<SimulatedModule*> modules, NetServeMode mode)
    : bus_(std::move(modules)), mode_(mode), start_(std::chrono::steady_clock::now()) {}

NetServer::~NetServer() {
  DropClient();
  if (listen_ >= 0) ::close(listen_);
}

// inet_pton does no name lookup, so "localhost" is refused. When a step after socket() fails, the
// descriptor stays in listen_ and the destructor closes it.
bool NetServer::Open(const std::string& address, int port, std::string& error) {
  sockaddr_in6 six{};
  sockaddr_in four{};
  sockaddr* where = nullptr;
  socklen_t length = 0;
  int family = AF_INET;
  if (::inet_pton(AF_INET, address.c_str(), &four.sin_addr) == 1) {
    four.sin_family = AF_INET;
    four.sin_port = htons(static_cast<uint16_t>(port));
    where = reinterpret_cast<sockaddr*>(&four);
    length = sizeof four;
  } else if (::inet_pton(AF_INET6, address.c_str(), &six.sin6_addr) == 1) {
    six.sin6_family = AF_INET6;
    six.sin6_port = htons(static_cast<uint16_t>(port));
    where = reinterpret_cast<sockaddr*>(&six);
    length = sizeof six;
    family = AF_INET6;
  } else {
    error = "not a numeric address to listen on: " + address;
    return false;
  }
  listen_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_ < 0) {
    error = SystemError("socket");
    return false;
  }
  // Lets the port be bound again while connections of an earlier run still linger in TIME_WAIT.
  const int on = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(listen_, where, length) != 0 || ::listen(listen_, 4) != 0) {
    error = SystemError("listen on " + address + " port " + std::to_string(port));
    return false;
  }
  // With port 0 the kernel picks the number, so it is read back from the bound socket, where it
  // stands in network byte order.
  sockaddr_storage bound{};
  socklen_t boundLength = sizeof bound;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                  : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
  return true;
}

// Counts from construction on the steady clock, so a change of the system time cannot stretch or
// cut a gap.
int64_t NetServer::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

// The buffer goes with the socket: half a frame from the old client would otherwise become the
// start of the next client's first request.
void NetServer::DropClient() {
  if (client_ >= 0) ::close(client_);
  client_ = -1;
  pending_.clear();
}

bool NetServer::Serve(int stopFd) {
  if (listen_ < 0) return false;
  int64_t lastByteMs = 0;
  for (;;) {
    const bool waitingGap = mode_ == NetServeMode::RawTcp && !pending_.empty();
    // With 2 ms gone since the last byte, poll waits 5 - 2 = 3 ms; with no gap to time it waits
    // without limit.
    const int waitMs = waitingGap ? static_cast<int>(std::max<int64_t>(0, kRawGapMs - (NowMs() - lastByteMs))) : -1;
    // listen_ may be -1 after a hang-up for good; poll skips negative descriptors.
    pollfd fds[3] = {{stopFd, POLLIN, 0}, {listen_, POLLIN, 0}, {client_, POLLIN, 0}};
    const int ready = ::poll(fds, client_ >= 0 ? 3 : 2, waitMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[0].revents) return true;
    if (listen_ >= 0 && (fds[1].revents & POLLIN)) {
      const int accepted = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (accepted >= 0) {
        // The old client is dropped only once the new connection has been accepted.
        DropClient();
        client_ = accepted;
        const int on = 1;
        ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      }
      // fds still describes the old client, so poll again before looking at fds[2].
      continue;
    }
    // Hang-ups and errors count too, not just POLLIN: recv turns them into 0 or an error, which
    // drops the client.
    if (client_ >= 0 && fds[2].revents) {
      std::array<uint8_t, 1024> chunk{};
      const ssize_t n = ::recv(client_, chunk.data(), chunk.size(), MSG_DONTWAIT);
      if (n > 0) {
        pending_.insert(pending_.end(), chunk.begin(), chunk.begin() + n);
        lastByteMs = NowMs();
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        DropClient();
        continue;
      }
    }
    // Runs after a timeout as well, since the timeout is what ends a leftover raw frame.
    if (client_ >= 0 && !TakeFrames(!pending_.empty() && NowMs() - lastByteMs >= kRawGapMs, stopFd)) DropClient();
    if (listen_ < 0 && client_ < 0) {
      // Hung up for good: wait for the stop.
      pollfd stop{stopFd, POLLIN, 0};
      while (::poll(&stop, 1, -1) < 0 && errno == EINTR) {
      }
      return true;
    }
  }
}

bool NetServer::TakeFrames(bool gapEnded, int stopFd) {
  if (mode_ == NetServeMode::ModbusTcp) {
    for (;;) {
      bool broken = false;
      const auto frame = TakeMbapFrame(pending_, broken);
      if (broken) return false;  // no Modbus TCP client: hang up
      if (!frame) return true;
      if (!CountFrame()) return false;
      // Such a frame gets no answer but has already been counted, so it can be the one to hang up
      // at. AnswerMbap relies on the PDU not being empty.
      if (frame->ProtocolId != 0 || frame->Pdu.empty()) continue;
      if (!AnswerMbap(frame->TransactionId, frame->Unit, frame->Pdu, stopFd)) return false;
    }
  }
  // Whole requests by their length, then whatever a silent gap left over.
  for (;;) {
    // A read request takes 8 bytes; a multiple write carrying 4 data bytes takes 9 + 4 = 13. Two
    // reads that arrive together are answered in two rounds.
    const auto length = RequestLength(pending_);
    if (!length || *length == 0 || pending_.size() < *length) break;
    const std::vector<uint8_t> request(pending_.begin(), pending_.begin() + static_cast<long>(*length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(*length));
    if (!CountFrame() || !AnswerRtu(request, stopFd)) return false;
  }
  if (gapEnded && !pending_.empty()) {
    const std::vector<uint8_t> request = std::move(pending_);
    pending_.clear();
    if (!CountFrame() || !AnswerRtu(request, stopFd)) return false;
  }
  return true;
}

// The count runs on across connections and matches once: with 3 set, frames 1 and 2 are answered,
// the third ends the connection, and a later client is served normally.
bool NetServer::CountFrame() {
  const int nth = ++framesTaken_;
  if (hangUpAt_ > 0 && nth == hangUpAt_) {
    if (!keepListening_) {
      ::close(listen_);
      listen_ = -1;
    }
    return false;
  }
  return true;
}

namespace {

// Waits out a reply's delay; false when the stop came meanwhile.
bool WaitDelay(int delayMs, int stopFd) {
  if (delayMs <= 0) return true;
  pollfd stop = {stopFd, POLLIN, 0};
  return ::poll(&stop, 1, delayMs) <= 0;
}

}  // namespace

bool NetServer::AnswerRtu(const std::vector<uint8_t>& request, int stopFd) {
  // The server's line runs whatever settings the client believes it runs.
  const auto reply = bus_.Handle(request, NowMs(), [](const LineSettings&) { return true; });
  if (!reply) return true;
  // Nothing here reads stopFd, so it stays readable and Serve returns at its next poll.
  if (!WaitDelay(reply->DelayMs, stopFd)) return true;
  return Send(reply->Bytes);
}

bool NetServer::AnswerMbap(uint16_t transactionId, uint8_t unit, const std::vector<uint8_t>& pdu, int stopFd) {
  const auto reply = bus_.Handle(RtuFrameOf(unit, pdu.data(), pdu.size()), NowMs(), [](const LineSettings&) { return true; });
  std::vector<uint8_t> answer;
  // The shortest frame is address, function code and two CRC bytes.
  if (reply && reply->Bytes.size() >= 4 && CheckReplyCrc(reply->Bytes.data(), reply->Bytes.size())) {
    if (!WaitDelay(reply->DelayMs, stopFd)) return true;
    // Drops the address in front and the CRC behind: a 7-byte serial reply leaves a 4-byte PDU.
    answer.assign(reply->Bytes.begin() + 1, reply->Bytes.end() - 2);
  } else {
    // Silence or a spoilt frame on the serial side: the gateway says so.
    answer = {static_cast<uint8_t>(pdu[0] | 0x80), kGatewayTargetFailed};
  }
  return Send(BuildMbapFrame(transactionId, unit, answer.data(), answer.size()));
}

// One send may take only part of the bytes, so it loops on the rest. MSG_NOSIGNAL makes a vanished
// client an error return instead of a SIGPIPE that would end the process.
bool NetServer::Send(const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace qel
