/*
 * Maps the socket calls straight onto POSIX ones and leaves failures in errno, so LastError must
 * be read before another call overwrites it; a connect under way goes through StartConnect, Wait,
 * then PendingError.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "NetSystem.h"

namespace qel::netsys {

bool Start() { return true; }

int OpenSocket(int family, int type, int protocol) { return ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol); }

void CloseSocket(int socket) { ::close(socket); }

int StartConnect(int socket, const sockaddr* address, socklen_t length) {
  if (::connect(socket, address, length) == 0) return 0;
  return errno == EINPROGRESS ? 1 : -1;
}

int PendingError(int socket) {
  int error = 0;
  socklen_t length = sizeof error;
  // Reading SO_ERROR also clears it, so a connect's error is reported only once.
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

void SendAtOnce(int socket) {
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int Wait(int socket, short events, int ms) {
  pollfd p{socket, events, 0};
  const int r = ::poll(&p, 1, ms);
  // poll can add POLLERR or POLLHUP unasked, so the result may hold more than `events`.
  if (r > 0) return p.revents;
  return r;
}

long SendSome(int socket, const void* bytes, size_t count) { return ::send(socket, bytes, count, MSG_NOSIGNAL); }

long ReceiveSome(int socket, void* bytes, size_t capacity) { return ::recv(socket, bytes, capacity, MSG_DONTWAIT); }

int LastError() { return errno; }

}  // namespace qel::netsys
