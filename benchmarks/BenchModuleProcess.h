// A simulated module of model 2 in a child process, served on a
// pseudo-terminal, its channel 1 at 60 °C with measurement noise (readings
// that change every cycle, as a real sensor's do). The window benchmarks
// scan it through the real serial line.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "PtyServer.h"
#include "SimulatedModule.h"

namespace qel::bench {

class ModuleProcess {
 public:
  // Starts the child; Path() is empty when it could not.
  ModuleProcess() {
    int pathPipe[2], stopPipe[2];
    if (pipe(pathPipe) != 0) return;
    if (pipe(stopPipe) != 0) {
      close(pathPipe[0]);
      close(pathPipe[1]);
      return;
    }
    pid = fork();
    if (pid < 0) return;
    if (pid == 0) {
      close(pathPipe[0]);
      close(stopPipe[1]);
      SimulatedModule module(2, 115);
      module.SetTemperature(1, 60.0);
      module.SetMeasurementNoise(1.0);
      PtyServer server(module);
      std::string error;
      const std::string p = server.Open(error) ? server.Path() : std::string();
      (void)!write(pathPipe[1], p.c_str(), p.size() + 1);
      close(pathPipe[1]);
      if (!p.empty()) server.Serve(stopPipe[0]);
      _exit(0);
    }
    close(pathPipe[1]);
    close(stopPipe[0]);
    stopFd = stopPipe[1];
    char buffer[512] = {};
    size_t got = 0;
    while (got < sizeof buffer - 1) {
      const ssize_t n = read(pathPipe[0], buffer + got, sizeof buffer - 1 - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      if (buffer[got - 1] == '\0') break;
    }
    close(pathPipe[0]);
    path = buffer;
  }
  // Ends the child: asked through its stop pipe, waited for.
  ~ModuleProcess() {
    if (pid <= 0) return;
    kill(pid, SIGCONT);  // a module made silent takes the request again
    const char stop = 1;
    (void)!write(stopFd, &stop, 1);
    close(stopFd);
    waitpid(pid, nullptr, 0);
  }
  ModuleProcess(const ModuleProcess&) = delete;
  ModuleProcess& operator=(const ModuleProcess&) = delete;

  const std::string& Path() const { return path; }
  // The module stops answering (the child is stopped, its terminal stays).
  void Silence() const {
    if (pid > 0) kill(pid, SIGSTOP);
  }

 private:
  pid_t pid = -1;
  int stopFd = -1;
  std::string path;
};

}  // namespace qel::bench
