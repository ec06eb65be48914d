// Winsock. A SOCKET is a kernel handle, whose value Windows keeps within 32
// bits on every architecture (handles are shared with 32-bit processes), so
// it fits the int of NetSocket. Readiness is asked of select(), which also
// reports a failed connect (in its exception set), unlike WSAPoll on older
// Windows 10 releases.
#include <cerrno>
#include <climits>

#include "NetSystem.h"

namespace qel::netsys {

namespace {

SOCKET Handle(int socket) { return static_cast<SOCKET>(static_cast<unsigned int>(socket)); }

// Winsock's error as the errno value the socket layer reads.
int ErrnoOf(int wsaError) {
  switch (wsaError) {
    case 0: return 0;
    case WSAEWOULDBLOCK: return EWOULDBLOCK;
    case WSAEINPROGRESS: return EINPROGRESS;
    case WSAEINTR: return EINTR;
    case WSAECONNREFUSED: return ECONNREFUSED;
    case WSAECONNRESET: return ECONNRESET;
    case WSAETIMEDOUT: return ETIMEDOUT;
    default: return EIO;
  }
}

}  // namespace

bool Start() {
  // Thread-safe once: the first network line of the process starts Winsock.
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

int OpenSocket(int family, int type, int protocol) {
  if (!Start()) return -1;
  const SOCKET s = WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return -1;
  u_long nonBlocking = 1;
  if (s > static_cast<SOCKET>(INT_MAX) || ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    closesocket(s);
    return -1;
  }
  return static_cast<int>(s);
}

void CloseSocket(int socket) { closesocket(Handle(socket)); }

int StartConnect(int socket, const sockaddr* address, socklen_t length) {
  if (connect(Handle(socket), address, length) == 0) return 0;
  return WSAGetLastError() == WSAEWOULDBLOCK ? 1 : -1;
}

int PendingError(int socket) {
  int error = 0;
  int length = sizeof error;
  if (getsockopt(Handle(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
    return ErrnoOf(WSAGetLastError());
  return ErrnoOf(error);
}

void SendAtOnce(int socket) {
  const BOOL on = TRUE;
  setsockopt(Handle(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

int Wait(int socket, short events, int ms) {
  const SOCKET s = Handle(socket);
  fd_set readable;
  fd_set writable;
  fd_set failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  if (events & POLLIN) FD_SET(s, &readable);
  if (events & POLLOUT) FD_SET(s, &writable);
  FD_SET(s, &failed);
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  const int r = select(0, &readable, &writable, &failed, &limit);
  if (r <= 0) return r;
  int seen = 0;
  if (FD_ISSET(s, &readable)) seen |= POLLIN;
  if (FD_ISSET(s, &writable)) seen |= POLLOUT;
  if (FD_ISSET(s, &failed)) seen |= POLLERR;
  return seen;
}

long SendSome(int socket, const void* bytes, size_t count) {
  const int n = static_cast<int>(count > INT_MAX ? INT_MAX : count);
  return send(Handle(socket), static_cast<const char*>(bytes), n, 0);
}

long ReceiveSome(int socket, void* bytes, size_t capacity) {
  const int n = static_cast<int>(capacity > INT_MAX ? INT_MAX : capacity);
  return recv(Handle(socket), static_cast<char*>(bytes), n, 0);
}

int LastError() { return ErrnoOf(WSAGetLastError()); }

}  // namespace qel::netsys
