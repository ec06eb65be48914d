#include <signal.h>

#include <csignal>

#include "StopRequests.h"

namespace qel::cli {

namespace {

volatile std::sig_atomic_t stopSignal = 0;
void OnStopSignal(int) { stopSignal = stopSignal + 1; }

struct sigaction oldInt {};
struct sigaction oldTerm {};

}  // namespace

// SIGINT and SIGTERM ask the loop to stop; the reads in progress go on.
StopRequests::StopRequests() {
  stopSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);
}

StopRequests::~StopRequests() {
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
}

bool StopRequests::Raised() const { return stopSignal != 0; }
int StopRequests::Count() const { return static_cast<int>(stopSignal); }

// Blocked, not ignored: a signal that arrives meanwhile is delivered (and
// acts as it would have) when the mask is restored.
struct HoldStopRequests::Saved {
  sigset_t Mask{};
};

HoldStopRequests::HoldStopRequests() : saved_(new Saved) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  sigprocmask(SIG_BLOCK, &stop, &saved_->Mask);
}

HoldStopRequests::~HoldStopRequests() {
  sigprocmask(SIG_SETMASK, &saved_->Mask, nullptr);
  delete saved_;
}

}  // namespace qel::cli
