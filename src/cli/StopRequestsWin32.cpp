// Console control events arrive on a thread of their own. Ctrl+C and
// Ctrl+Break can be answered "handled"; closing the console window, logoff
// and shutdown end the process as soon as the handler returns (or after the
// system's few seconds of grace), so for those the handler waits until the
// command has finished what it must not leave half done.
#include <windows.h>

#include <atomic>

#include "StopRequests.h"

namespace qel::cli {

namespace {

std::atomic<int> requested{0};
std::atomic<bool> busy{false};  // a command is between its guard's set-up and release

bool Unstoppable(DWORD event) { return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT; }

BOOL WINAPI OnControl(DWORD event) {
  ++requested;
  if (Unstoppable(event)) {
    while (busy) Sleep(20);
  }
  return TRUE;
}

}  // namespace

StopRequests::StopRequests() {
  requested = 0;
  busy = true;
  SetConsoleCtrlHandler(OnControl, TRUE);
}

StopRequests::~StopRequests() {
  SetConsoleCtrlHandler(OnControl, FALSE);
  busy = false;
}

bool StopRequests::Raised() const { return requested != 0; }
int StopRequests::Count() const { return requested; }

struct HoldStopRequests::Saved {};

HoldStopRequests::HoldStopRequests() : saved_(nullptr) {
  requested = 0;
  busy = true;
  SetConsoleCtrlHandler(OnControl, TRUE);
}

HoldStopRequests::~HoldStopRequests() {
  SetConsoleCtrlHandler(OnControl, FALSE);
  busy = false;
  // Held back until now; acts as an unhandled Ctrl+C would have.
  if (requested) ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace qel::cli
