// Ctrl+C and the system's other requests to stop, as the commands treat them.
// POSIX: SIGINT, SIGTERM (and SIGHUP while held). Windows: the console's
// control events (Ctrl+C, Ctrl+Break, closing the console window, logoff,
// shutdown).
#pragma once

namespace qel::cli {

// A stop request ends a loop between two steps: the step in progress runs to
// its end and the command releases what it holds as usual.
class StopRequests {
 public:
  StopRequests();
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;
  bool Raised() const;
  // How many requests came (a second Ctrl+C may mean more than the first).
  int Count() const;
};

// Once begun, a transfer runs to its end: stop requests are held back until
// the command is done (a few seconds at most), so an interrupt never leaves a
// module half-written, a file half-made or the port's settings unrestored. A
// request that came meanwhile acts afterwards.
class HoldStopRequests {
 public:
  HoldStopRequests();
  ~HoldStopRequests();
  HoldStopRequests(const HoldStopRequests&) = delete;
  HoldStopRequests& operator=(const HoldStopRequests&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};

}  // namespace qel::cli
