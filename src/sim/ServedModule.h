// A simulated module answering from a thread of its own until the object
// goes: what tests and benchmarks use to put a module on the far end of the
// real termios layer (ServedModule) or of a network line (ServedNetModule).
#pragma once

#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "NetServer.h"
#include "PtyServer.h"
#include "SimulatedModule.h"

namespace qel {

// Runs a server's Serve(stopFd) on a thread; stops and joins it on destruction.
class ServingThread {
 public:
  ServingThread() = default;
  ~ServingThread() {
    if (thread_.joinable()) {
      const char stop = 1;
      (void)!write(stopPipe_[1], &stop, 1);
      thread_.join();
    }
    for (int fd : stopPipe_)
      if (fd >= 0) close(fd);
  }
  ServingThread(const ServingThread&) = delete;
  ServingThread& operator=(const ServingThread&) = delete;

  bool Start(std::function<void(int stopFd)> serve, std::string& error) {
    if (pipe(stopPipe_) != 0) {
      error = "pipe";
      return false;
    }
    thread_ = std::thread([this, serve = std::move(serve)] { serve(stopPipe_[0]); });
    return true;
  }

 private:
  int stopPipe_[2] = {-1, -1};
  std::thread thread_;
};

class ServedModule {
 public:
  explicit ServedModule(SimulatedModule& module) : server_(module) {}
  // Several modules on the one terminal, as on a shared line.
  explicit ServedModule(std::vector<SimulatedModule*> modules) : server_(std::move(modules)) {}
  ServedModule(const ServedModule&) = delete;
  ServedModule& operator=(const ServedModule&) = delete;

  bool Start(std::string& error) {
    return server_.Open(error) && thread_.Start([this](int stopFd) { server_.Serve(stopFd); }, error);
  }
  const std::string& Path() const { return server_.Path(); }
  const PtyServer& Server() const { return server_; }
  bool Link(const std::string& linkPath, std::string& error) { return server_.Link(linkPath, error); }

 private:
  PtyServer server_;
  ServingThread thread_;  // declared last: stopped before the server goes
};

// The module on a free TCP port of the loopback address.
class ServedNetModule {
 public:
  ServedNetModule(SimulatedModule& module, NetServeMode mode) : server_(module, mode) {}
  ServedNetModule(std::vector<SimulatedModule*> modules, NetServeMode mode) : server_(std::move(modules), mode) {}
  ServedNetModule(const ServedNetModule&) = delete;
  ServedNetModule& operator=(const ServedNetModule&) = delete;

  bool Start(std::string& error) {
    return server_.Open(kDefaultListenAddress, 0, error) &&
           thread_.Start([this](int stopFd) { server_.Serve(stopFd); }, error);
  }
  int Port() const { return server_.Port(); }
  NetServer& Server() { return server_; }

 private:
  NetServer server_;
  ServingThread thread_;
};

}  // namespace qel
