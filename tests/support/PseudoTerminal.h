// One pseudo-terminal pair made by the test: the test holds the master side
// as the module's end of the line; the slave's name is the device a port opens.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qel::test {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    if (const char* name = ptsname(master_)) slave_ = name;
  }
  ~PseudoTerminal() { CloseMaster(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool Ok() const { return master_ >= 0 && !slave_.empty(); }
  const std::string& Slave() const { return slave_; }
  termios Settings() const {
    termios t{};
    tcgetattr(master_, &t);  // a master reports its slave's settings
    return t;
  }
  bool Apply(const termios& t) const { return tcsetattr(master_, TCSANOW, &t) == 0; }
  void Send(const std::vector<uint8_t>& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // Whatever the port sent, until `count` bytes or a generous time-out.
  std::vector<uint8_t> Receive(size_t count) const {
    std::vector<uint8_t> out(count);
    size_t done = 0;
    while (done < count) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      const ssize_t n = read(master_, out.data() + done, count - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    out.resize(done);
    return out;
  }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

}  // namespace qel::test
