#include "PosixSerialPort.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

namespace qel {

namespace {

std::optional<speed_t> SpeedOf(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return std::nullopt;
  }
}

using SteadyClock = std::chrono::steady_clock;

// Waits for `events` on fd until the deadline. Returns the revents seen, 0 when
// the deadline passed, -1 on a poll failure. EINTR restarts with the time left.
int WaitUntil(int fd, short events, SteadyClock::time_point deadline) {
  for (;;) {
    const auto left = deadline - SteadyClock::now();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{};
    if (ns > 0) {
      ts.tv_sec = static_cast<time_t>(ns / 1000000000);
      ts.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    pollfd p{fd, events, 0};
    const int r = ppoll(&p, 1, &ts, nullptr);
    if (r > 0) return p.revents;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

constexpr short kGone = POLLERR | POLLHUP | POLLNVAL;

// The name of the group that owns a device node (dialout, uucp, ...): its
// members may open it.
std::string OwningGroup(const std::string& deviceName) {
  struct stat info {};
  if (::stat(deviceName.c_str(), &info) != 0) return {};
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->gr_name;
}

}  // namespace

PosixSerialPort::~PosixSerialPort() { Close(); }

bool PosixSerialPort::Open(const std::string& deviceName, const LineSettings& settings) {
  Close();
  failure_ = {};
  const std::optional<speed_t> speed = SpeedOf(settings.Baud);
  if (!speed) return false;

  // Non-blocking, so that a named pipe cannot hold the open, and never as the
  // controlling terminal.
  const int fd = ::open(deviceName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) failure_ = {true, OwningGroup(deviceName)};
    return false;
  }
  // Only a terminal line is a port: a regular file named by a typo in the port
  // map would otherwise have its first bytes overwritten by request frames, and
  // a pipe or /dev/zero would feed the link noise.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) || !::isatty(fd)) {
    ::close(fd);
    return false;
  }
  // TIOCEXCL refuses later opens by other users; the lock also stops a second
  // instance running as root, which TIOCEXCL lets through.
  ::ioctl(fd, TIOCEXCL);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    return false;
  }
  fd_ = fd;

  haveSaved_ = ::tcgetattr(fd_, &saved_) == 0;
  termios t = saved_;
  // First call: raw 8-bit mode, the speed, no flow control, receiver on. It
  // changes the line discipline, so the driver always takes it.
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CRTSCTS | HUPCL);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, *speed);
  cfsetospeed(&t, *speed);
  ::tcsetattr(fd_, TCSANOW, &t);

  // Second call: parity and stop bits. A pseudo-terminal drops the parity
  // enable and may refuse a call that asks for nothing else; that is fine.
  ::tcgetattr(fd_, &t);
  t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CSTOPB);
#ifdef CMSPAR
  t.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
  switch (settings.Parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
#ifdef CMSPAR
    case 3: t.c_cflag |= PARENB | PARODD | CMSPAR; break;  // mark
    case 4: t.c_cflag |= PARENB | CMSPAR; break;           // space
#endif
    default: break;
  }
  if (settings.StopBits != 0) t.c_cflag |= CSTOPB;
  ::tcsetattr(fd_, TCSANOW, &t);

  Purge();
  // DTR and RTS inactive; a pseudo-terminal answers ENOTTY.
  int lines = TIOCM_DTR;
  ::ioctl(fd_, TIOCMBIC, &lines);
  lines = TIOCM_RTS;
  ::ioctl(fd_, TIOCMBIC, &lines);
  return true;
}

void PosixSerialPort::SetTimeoutMs(int ms) { timeoutMs_ = ms < 0 ? 0 : ms; }

void PosixSerialPort::Purge() {
  if (fd_ >= 0) ::tcflush(fd_, TCIOFLUSH);
}

int PosixSerialPort::Write(const uint8_t* bytes, size_t count) {
  if (fd_ < 0) return -1;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs_);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    const int ev = WaitUntil(fd_, POLLOUT, deadline);
    if (ev < 0 || (ev & kGone)) return -1;
    if (ev == 0) break;  // time-out: report what went out
  }
  return static_cast<int>(done);
}

int PosixSerialPort::Read(uint8_t* bytes, size_t count) {
  if (fd_ < 0) return -1;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs_);
  size_t done = 0;
  // The caller reads once the reply's time has passed: most replies are then
  // whole in the buffer and one read takes them, without a wait. Nothing yet
  // (or a hang-up, which reads as nothing too) goes the waiting way below.
  if (const ssize_t n = ::read(fd_, bytes, count); n > 0) done = static_cast<size_t>(n);
  while (done < count) {
    const int ev = WaitUntil(fd_, POLLIN, deadline);
    if (ev < 0) return -1;
    if (ev == 0) break;  // total time-out: report what arrived
    const ssize_t n = ::read(fd_, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) && !(ev & kGone)) continue;
    // Readable but nothing to read, or a hang-up: the device went away.
    return -1;
  }
  return static_cast<int>(done);
}

void PosixSerialPort::Close() {
  if (fd_ < 0) return;
  if (haveSaved_) ::tcsetattr(fd_, TCSANOW, &saved_);
  ::ioctl(fd_, TIOCNXCL);
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
  haveSaved_ = false;
}

}  // namespace qel
