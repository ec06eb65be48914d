#include "PtyServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ModbusFrames.h"

namespace qel {

namespace {

std::optional<speed_t> SpeedOf(int baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return std::nullopt;
  }
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

bool TerminalMatchesLine(const termios& t, const LineSettings& line) {
  const auto speed = SpeedOf(line.Baud);
  if (!speed || cfgetospeed(&t) != *speed) return false;
  if (((t.c_cflag & CSTOPB) != 0) != (line.StopBits == 2)) return false;
  const bool odd = (t.c_cflag & PARODD) != 0;
  if (t.c_cflag & PARENB) return line.Parity == (odd ? 1 : 2);
  // Parity enable not visible: odd still shows; even and none cannot be told apart.
  return odd ? line.Parity == 1 : line.Parity != 1;
}

std::optional<size_t> RequestLength(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 2) return std::nullopt;
  switch (bytes[1]) {
    case kFnReadHolding:
    case kFnReadInput:
      return 8;
    case kFnWriteMultiple:
      if (bytes.size() < 7) return std::nullopt;
      return 9u + bytes[6];
    default:
      return 0;
  }
}

PtyServer::PtyServer(SimulatedModule& module) : bus_(module), start_(std::chrono::steady_clock::now()) {}
PtyServer::PtyServer(std::vector<SimulatedModule*> modules)
    : bus_(std::move(modules)), start_(std::chrono::steady_clock::now()) {}

PtyServer::~PtyServer() {
  Unlink();
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

bool PtyServer::Open(std::string& error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) {
    error = SystemError("posix_openpt");
    return false;
  }
  std::array<char, PATH_MAX> name{};
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name.data(), name.size()) != 0) {
    error = SystemError("pseudo-terminal set-up");
    return false;
  }
  path_ = name.data();
  slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    error = SystemError("open " + path_);
    return false;
  }
  // Raw at 4800 baud, a rate no module here uses, until a program applies its
  // own settings. A pseudo-terminal refuses (EINVAL) a change whose only
  // difference is the parity-enable flag it does not keep; starting from
  // another rate makes every program's set-up a real change, and a program
  // that puts the old settings back at close leaves this state again.
  termios t{};
  tcgetattr(slave_, &t);
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  cfsetspeed(&t, B4800);
  tcsetattr(slave_, TCSANOW, &t);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

bool PtyServer::Link(const std::string& linkPath, std::string& error) {
  struct stat st {};
  if (lstat(linkPath.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      error = linkPath + " exists and is not a symbolic link";
      return false;
    }
    unlink(linkPath.c_str());
  }
  if (symlink(path_.c_str(), linkPath.c_str()) != 0) {
    error = SystemError("symlink " + linkPath);
    return false;
  }
  link_ = linkPath;
  return true;
}

void PtyServer::Unlink() {
  if (link_.empty()) return;
  std::array<char, PATH_MAX> target{};
  const ssize_t n = readlink(link_.c_str(), target.data(), target.size() - 1);
  if (n > 0 && std::string(target.data(), static_cast<size_t>(n)) == path_) unlink(link_.c_str());
  link_.clear();
}

int64_t PtyServer::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

int PtyServer::GapMs() const {
  // 3.5 characters of 11 bits at the terminal's rate; a pseudo-terminal is no
  // real line, so allow the scheduler a few milliseconds.
  termios t{};
  int baud = 19200;
  if (tcgetattr(master_, &t) == 0)
    for (int b : {9600, 19200, 38400, 57600, 115200})
      if (SpeedOf(b) == cfgetospeed(&t)) baud = b;
  return std::max(10, 35 * 11 * 100 / baud + 1);
}

bool PtyServer::Serve(int stopFd) {
  std::vector<uint8_t> pending;
  int64_t lastByteMs = 0;
  for (;;) {
    const int gap = GapMs();
    const int waitMs = pending.empty() ? -1 : static_cast<int>(std::max<int64_t>(0, gap - (NowMs() - lastByteMs)));
    pollfd fds[2] = {{master_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = poll(fds, 2, waitMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents) return true;
    if (fds[0].revents & POLLIN) {
      std::array<uint8_t, 512> chunk{};
      const ssize_t n = read(master_, chunk.data(), chunk.size());
      if (n > 0) {
        pending.insert(pending.end(), chunk.begin(), chunk.begin() + n);
        lastByteMs = NowMs();
      } else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
        return false;
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      poll(fds + 1, 1, 20);  // no program on the terminal: do not spin
    }
    // Whole requests by their length, then whatever a silent gap left over.
    for (;;) {
      const auto length = RequestLength(pending);
      if (!length || *length == 0 || pending.size() < *length) break;
      const std::vector<uint8_t> request(pending.begin(), pending.begin() + static_cast<long>(*length));
      pending.erase(pending.begin(), pending.begin() + static_cast<long>(*length));
      Answer(request, stopFd);
    }
    if (!pending.empty() && NowMs() - lastByteMs >= gap) {
      Answer(pending, stopFd);
      pending.clear();
    }
  }
}

void PtyServer::Answer(const std::vector<uint8_t>& request, int stopFd) {
  ++framesTaken_;
  termios t{};
  if (tcgetattr(master_, &t) != 0) return;
  // A module with other settings hears only noise.
  const auto reply = bus_.Handle(request, NowMs(), [&t](const LineSettings& line) { return TerminalMatchesLine(t, line); });
  if (!reply) return;
  if (reply->DelayMs > 0) {
    pollfd stop = {stopFd, POLLIN, 0};
    if (poll(&stop, 1, reply->DelayMs) > 0) return;
  }
  size_t sent = 0;
  while (sent < reply->Bytes.size()) {
    const ssize_t n = write(master_, reply->Bytes.data() + sent, reply->Bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      pollfd out = {master_, POLLOUT, 0};
      poll(&out, 1, 50);
    }
  }
}

}  // namespace qel
