// The operating system's sockets beneath NetSocket, as a few calls that mean
// the same on POSIX systems and on Windows (Winsock): a socket is an int (-1
// for none), errors come back as errno values (EINTR, EAGAIN, EINPROGRESS),
// sockets never block and never raise SIGPIPE. The resolver's calls
// (getaddrinfo, getnameinfo, freeaddrinfo) are the same on both and come
// with this header. NetSystemPosix.cpp and NetSystemWin32.cpp hold the two.
#pragma once

#include <cstddef>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace qel::netsys {

// Makes the sockets usable; true when they are. Once for the process
// (Winsock's WSAStartup, never undone: the process's end releases it).
bool Start();

// A new non-blocking socket, not inherited by child processes; -1 on failure.
int OpenSocket(int family, int type, int protocol);
void CloseSocket(int socket);

// Starts a connect: 0 connected, 1 under way (wait for writable, then
// PendingError), -1 refused at once.
int StartConnect(int socket, const sockaddr* address, socklen_t length);
// The error a connect under way ended with (0: connected).
int PendingError(int socket);
// Each request is one small frame that the module waits for whole: no delay.
void SendAtOnce(int socket);

// Waits until the socket is ready for `events` (POLLIN, POLLOUT) or `ms`
// pass: the events seen (POLLIN, POLLOUT, POLLERR, POLLHUP), 0 at the time,
// -1 on a failure, with LastError set.
int Wait(int socket, short events, int ms);

// As send and recv on a non-blocking socket: the bytes moved, 0 for a recv
// when the far end closed, -1 with LastError (EAGAIN/EWOULDBLOCK: nothing
// could move now).
long SendSome(int socket, const void* bytes, size_t count);
long ReceiveSome(int socket, void* bytes, size_t capacity);

// The errno value of the last failed call on this thread.
int LastError();

}  // namespace qel::netsys
