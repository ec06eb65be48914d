#include "NetSocket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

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
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, MsUntil(deadline));
    if (r > 0) return p.revents;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

// One address a name resolved to, as a value that outlives the resolver's list.
struct Endpoint {
  sockaddr_storage Address{};
  socklen_t Length = 0;
  int Family = 0;
  int Type = 0;
  int Protocol = 0;
};
using Endpoints = std::vector<Endpoint>;

Endpoints EndpointsOf(const addrinfo* list) {
  Endpoints endpoints;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Endpoint e;
    std::memcpy(&e.Address, entry->ai_addr, entry->ai_addrlen);
    e.Length = entry->ai_addrlen;
    e.Family = entry->ai_family;
    e.Type = entry->ai_socktype;
    e.Protocol = entry->ai_protocol;
    endpoints.push_back(e);
  }
  return endpoints;
}

// A name's lookup, shared by every open that waits for it. Owned by the
// registry below and by the lookup's thread (shared pointer): the thread
// fills it under the registry's lock, waiters copy the result out.
struct Lookup {
  bool Finished = false;
  Endpoints Result;  // empty when the name did not resolve
  NetClock::time_point FinishedAt;
};

// A result nobody waited for is kept this long for the next open.
constexpr auto kKeepUntakenResult = std::chrono::seconds(30);

class NameLookups {
 public:
  // Never destroyed: a lookup thread may still be in the resolver when the
  // program ends.
  static NameLookups& Instance() {
    static NameLookups* lookups = new NameLookups;
    return *lookups;
  }

  void SetHooks(NameLookupHooks hooks) {
    std::lock_guard lock(mutex_);
    hooks_ = std::move(hooks);
  }
  int Started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

  // The addresses of host:service, or nothing when the name does not resolve
  // before the deadline (or no lookup could start).
  Endpoints Resolve(const std::string& host, const std::string& service, NetClock::time_point deadline) {
    const std::string key = host + " " + service;
    std::unique_lock lock(mutex_);
    std::shared_ptr<Lookup>& slot = lookups_[key];
    if (slot && slot->Finished && NetClock::now() - slot->FinishedAt > kKeepUntakenResult) slot.reset();
    if (!slot && !Start(key, host, service)) return {};
    const std::shared_ptr<Lookup> lookup = lookups_[key];
    if (!done_.wait_until(lock, deadline, [&] { return lookup->Finished; })) return {};
    // Taken: the next open asks the resolver again (a name's addresses change).
    if (const auto it = lookups_.find(key); it != lookups_.end() && it->second == lookup) lookups_.erase(it);
    return lookup->Result;
  }

 private:
  NameLookups() = default;

  // Starts the lookup of `key` in its slot, with the registry locked.
  bool Start(const std::string& key, const std::string& host, const std::string& service) {
    auto lookup = std::make_shared<Lookup>();
    auto resolve = hooks_.Resolve ? hooks_.Resolve : [](const char* h, const char* s, const addrinfo* hints, addrinfo** list) {
      return ::getaddrinfo(h, s, hints, list);
    };
    auto work = [this, lookup, host, service, resolve] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
      addrinfo* list = nullptr;
      Endpoints found;
      if (resolve(host.c_str(), service.c_str(), &hints, &list) == 0) found = EndpointsOf(list);
      if (list) ::freeaddrinfo(list);
      std::lock_guard lock(mutex_);
      lookup->Result = std::move(found);
      lookup->Finished = true;
      lookup->FinishedAt = NetClock::now();
      done_.notify_all();
    };
    try {
      if (hooks_.StartThread) hooks_.StartThread(std::move(work));
      else std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
      // No thread for the lookup: this open fails, the program goes on.
      lookups_.erase(key);
      return false;
    }
    lookups_[key] = std::move(lookup);
    ++started_;
    return true;
  }

  std::mutex mutex_;
  std::condition_variable done_;
  std::map<std::string, std::shared_ptr<Lookup>> lookups_;
  NameLookupHooks hooks_;
  int started_ = 0;
};

Endpoints Resolve(const std::string& host, int port, NetClock::time_point deadline) {
  const std::string service = std::to_string(port);
  // Addresses in numbers need no resolver and never wait.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) == 0) {
    Endpoints endpoints = EndpointsOf(list);
    ::freeaddrinfo(list);
    return endpoints;
  }
  return NameLookups::Instance().Resolve(host, service, deadline);
}

// "address port" in numbers: two names of one server share it.
std::string KeyOf(const Endpoint& endpoint) {
  char host[NI_MAXHOST] = {};
  char service[NI_MAXSERV] = {};
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&endpoint.Address), endpoint.Length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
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

int ConnectOne(const Endpoint& endpoint, NetClock::time_point deadline) {
  const int fd = ::socket(endpoint.Family, endpoint.Type | SOCK_NONBLOCK | SOCK_CLOEXEC, endpoint.Protocol);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&endpoint.Address), endpoint.Length) != 0) {
    if (errno != EINPROGRESS) {
      ::close(fd);
      return -1;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (WaitFor(fd, POLLOUT, deadline) <= 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
        error != 0) {
      ::close(fd);
      return -1;
    }
  }
  // Each request is one small frame that the module waits for whole.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

void SetNameLookupHooks(NameLookupHooks hooks) { NameLookups::Instance().SetHooks(std::move(hooks)); }

int NameLookupsStarted() { return NameLookups::Instance().Started(); }

bool NetSocket::Connect(const std::string& host, int port, NetClock::time_point deadline) {
  Close();
  const Endpoints endpoints = Resolve(host, port, deadline);
  if (endpoints.empty()) return false;
  const std::string key = KeyOf(endpoints.front());
  if (key.empty() || !HeldAddresses::Instance().Take(key)) return false;
  for (const Endpoint& endpoint : endpoints) {
    if (NetClock::now() >= deadline) break;
    fd_ = ConnectOne(endpoint, deadline);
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
  ::close(fd_);
  fd_ = -1;
  HeldAddresses::Instance().Release(heldKey_);
  heldKey_.clear();
}

int NetSocket::Send(const uint8_t* bytes, size_t count, NetClock::time_point deadline) {
  if (fd_ < 0) return -1;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::send(fd_, bytes + done, count - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    const int ev = WaitFor(fd_, POLLOUT, deadline);
    if (ev < 0 || (ev & (POLLERR | POLLHUP | POLLNVAL))) return -1;
    if (ev == 0) break;
  }
  return static_cast<int>(done);
}

int NetSocket::Receive(uint8_t* bytes, size_t capacity, NetClock::time_point deadline) {
  if (fd_ < 0) return -1;
  for (;;) {
    // A server that never stops sending must not keep a caller past its time.
    if (NetClock::now() >= deadline) return 0;
    const int n = ReceiveArrived(bytes, capacity);
    if (n != 0) return n;
    const int ev = WaitFor(fd_, POLLIN, deadline);
    if (ev < 0) return -1;
    if (ev == 0) return 0;
  }
}

int NetSocket::ReceiveArrived(uint8_t* bytes, size_t capacity) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = ::recv(fd_, bytes, capacity, MSG_DONTWAIT);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return -1;  // closed by the far end
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

}  // namespace qel
