#include "NetSocket.h"

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "NetSystem.h"

namespace qel {

namespace {

int MsUntil(NetClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - NetClock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits for `events` until the deadline: the revents seen, 0 at the deadline,
// -1 on a poll failure.
int WaitFor(int fd, short events, NetClock::time_point deadline) {
  for (;;) {
    const int r = netsys::Wait(fd, events, MsUntil(deadline));
    if (r >= 0) return r;
    if (netsys::LastError() != EINTR) return -1;
  }
}

struct AddrInfoFree {
  void operator()(addrinfo* list) const {
    if (list) ::freeaddrinfo(list);
  }
};
using AddrList = std::unique_ptr<addrinfo, AddrInfoFree>;

// A name lookup that may outlive its caller: the resolver cannot be
// interrupted, so a caller whose deadline passes leaves it to finish alone.
struct Lookup {
  std::mutex Mutex;
  std::condition_variable Done;
  bool Finished = false;
  bool Abandoned = false;
  addrinfo* Result = nullptr;
};

AddrList Resolve(const std::string& host, int port, NetClock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
  const std::string service = std::to_string(port);
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) == 0) return AddrList(list);

  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host, service, hints] {
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) found = nullptr;
    std::lock_guard lock(lookup->Mutex);
    if (lookup->Abandoned) {
      if (found) ::freeaddrinfo(found);
      return;
    }
    lookup->Result = found;
    lookup->Finished = true;
    lookup->Done.notify_one();
  }).detach();
  std::unique_lock lock(lookup->Mutex);
  if (!lookup->Done.wait_until(lock, deadline, [&] { return lookup->Finished; })) {
    lookup->Abandoned = true;
    return AddrList();
  }
  return AddrList(lookup->Result);
}

// "address port" in numbers: two names of one server share it.
std::string KeyOf(const addrinfo& entry) {
  char host[NI_MAXHOST] = {};
  char service[NI_MAXSERV] = {};
  if (::getnameinfo(entry.ai_addr, entry.ai_addrlen, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return std::string();
  return std::string(host) + " " + service;
}

// The addresses this program holds a connection to, the network's stand-in
// for the exclusive lock of a serial device.
class HeldAddresses {
 public:
  static HeldAddresses& Instance() {
    static HeldAddresses held;
    return held;
  }
  bool Take(const std::string& key) {
    std::lock_guard lock(mutex_);
    return keys_.insert(key).second;
  }
  void Release(const std::string& key) {
    std::lock_guard lock(mutex_);
    keys_.erase(key);
  }

 private:
  std::mutex mutex_;
  std::set<std::string> keys_;
};

int ConnectOne(const addrinfo& entry, NetClock::time_point deadline) {
  const int fd = netsys::OpenSocket(entry.ai_family, entry.ai_socktype, entry.ai_protocol);
  if (fd < 0) return -1;
  const int started = netsys::StartConnect(fd, entry.ai_addr, static_cast<socklen_t>(entry.ai_addrlen));
  if (started < 0 || (started > 0 && (WaitFor(fd, POLLOUT, deadline) <= 0 || netsys::PendingError(fd) != 0))) {
    netsys::CloseSocket(fd);
    return -1;
  }
  netsys::SendAtOnce(fd);
  return fd;
}

}  // namespace

bool NetSocket::Connect(const std::string& host, int port, NetClock::time_point deadline) {
  Close();
  if (!netsys::Start()) return false;
  const AddrList list = Resolve(host, port, deadline);
  if (!list) return false;
  const std::string key = KeyOf(*list);
  if (key.empty() || !HeldAddresses::Instance().Take(key)) return false;
  for (const addrinfo* entry = list.get(); entry != nullptr && NetClock::now() < deadline; entry = entry->ai_next) {
    fd_ = ConnectOne(*entry, deadline);
    if (fd_ >= 0) {
      heldKey_ = key;
      return true;
    }
  }
  HeldAddresses::Instance().Release(key);
  return false;
}

void NetSocket::Close() {
  if (fd_ < 0) return;
  netsys::CloseSocket(fd_);
  fd_ = -1;
  HeldAddresses::Instance().Release(heldKey_);
  heldKey_.clear();
}

int NetSocket::Send(const uint8_t* bytes, size_t count, NetClock::time_point deadline) {
  if (fd_ < 0) return -1;
  size_t done = 0;
  while (done < count) {
    const long n = netsys::SendSome(fd_, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    const int error = n < 0 ? netsys::LastError() : 0;
    if (error == EINTR) continue;
    if (n < 0 && error != EAGAIN && error != EWOULDBLOCK) return -1;
    const int ev = WaitFor(fd_, POLLOUT, deadline);
    if (ev < 0 || (ev & (POLLERR | POLLHUP | POLLNVAL))) return -1;
    if (ev == 0) break;
  }
  return static_cast<int>(done);
}

int NetSocket::Receive(uint8_t* bytes, size_t capacity, NetClock::time_point deadline) {
  if (fd_ < 0) return -1;
  for (;;) {
    const long n = netsys::ReceiveSome(fd_, bytes, capacity);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return -1;  // closed by the far end
    const int error = netsys::LastError();
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) return -1;
    const int ev = WaitFor(fd_, POLLIN, deadline);
    if (ev < 0) return -1;
    if (ev == 0) return 0;
  }
}

}  // namespace qel
