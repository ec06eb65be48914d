// The simulated module served on a pseudo-terminal from a thread of the test,
// for window tests that go through the real termios layer.
#pragma once

#include <unistd.h>

#include <string>
#include <thread>

#include "PtyServer.h"
#include "SimulatedModule.h"

namespace qel::test {

// A module answering on a pseudo-terminal until the object goes.
class ServedModule {
 public:
  explicit ServedModule(SimulatedModule& module) : server(module) {}
  ~ServedModule() {
    if (thread.joinable()) {
      const char stop = 1;
      (void)!write(stopPipe[1], &stop, 1);
      thread.join();
    }
    for (int fd : stopPipe)
      if (fd >= 0) close(fd);
  }
  bool Start(std::string& error) {
    if (!server.Open(error)) return false;
    if (pipe(stopPipe) != 0) {
      error = "pipe";
      return false;
    }
    thread = std::thread([this] { server.Serve(stopPipe[0]); });
    return true;
  }
  const std::string& Path() const { return server.Path(); }

 private:
  PtyServer server;
  int stopPipe[2] = {-1, -1};
  std::thread thread;
};

}  // namespace qel::test
