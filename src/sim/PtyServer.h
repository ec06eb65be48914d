// Serves a simulated module on a pseudo-terminal, so a program opens the
// terminal's path as its serial port. Requests are cut from the byte stream by
// their known lengths (or by a silent gap of 3.5 characters); a request is
// answered only when the line settings the program applied to the terminal are
// the module's own. A pseudo-terminal drops the parity-enable flag, so even
// parity and no parity look alike there; odd parity, baud rate and stop bits
// are compared.
#pragma once

#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ModuleBus.h"
#include "SerialPort.h"
#include "SimulatedModule.h"

namespace qel {

// True when a terminal set up as `t` talks to a module listening with `line`.
bool TerminalMatchesLine(const termios& t, const LineSettings& line);

// Length of the request at the front of `bytes`: nullopt while too few bytes
// have come to tell, 0 for a kind whose length is not known (a gap ends it).
std::optional<size_t> RequestLength(const std::vector<uint8_t>& bytes);

class PtyServer {
 public:
  explicit PtyServer(SimulatedModule& module);
  // Several modules on the one terminal, as on a shared line.
  explicit PtyServer(std::vector<SimulatedModule*> modules);
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // Creates the terminal pair. A slave descriptor stays open for the server's
  // life, so the master never sees a hang-up between two program sessions.
  bool Open(std::string& error);
  const std::string& Path() const { return path_; }
  // Makes linkPath a symbolic link to the terminal (replacing an old link).
  bool Link(const std::string& linkPath, std::string& error);
  // Removes the link if it still points at this terminal.
  void Unlink();

  // Answers requests until stopFd becomes readable. False when the terminal fails.
  bool Serve(int stopFd);
  // Frames taken off the terminal so far, answered or not (safe from another thread).
  int FramesTaken() const { return framesTaken_.load(); }
  // Requests two or more modules answered at once (safe from another thread).
  int Collisions() const { return bus_.Collisions(); }

 private:
  int64_t NowMs() const;
  void Answer(const std::vector<uint8_t>& request, int stopFd);
  int GapMs() const;

  ModuleBus bus_;
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::string link_;
  std::chrono::steady_clock::time_point start_;
  std::atomic<int> framesTaken_{0};
};

}  // namespace qel
