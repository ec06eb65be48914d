// A simulated module answering on a pseudo-terminal from a thread of its own
// until the object goes: what tests and benchmarks use to put a module on the
// far end of the real termios layer.
#pragma once

#include <unistd.h>

#include <string>
#include <thread>

#include "PtyServer.h"
#include "SimulatedModule.h"

namespace qel {

class ServedModule {
 public:
  explicit ServedModule(SimulatedModule& module) : server_(module) {}
  ~ServedModule() {
    if (thread_.joinable()) {
      const char stop = 1;
      (void)!write(stopPipe_[1], &stop, 1);
      thread_.join();
    }
    for (int fd : stopPipe_)
      if (fd >= 0) close(fd);
  }
  ServedModule(const ServedModule&) = delete;
  ServedModule& operator=(const ServedModule&) = delete;

  bool Start(std::string& error) {
    if (!server_.Open(error)) return false;
    if (pipe(stopPipe_) != 0) {
      error = "pipe";
      return false;
    }
    thread_ = std::thread([this] { server_.Serve(stopPipe_[0]); });
    return true;
  }
  const std::string& Path() const { return server_.Path(); }
  bool Link(const std::string& linkPath, std::string& error) { return server_.Link(linkPath, error); }

 private:
  PtyServer server_;
  int stopPipe_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace qel
