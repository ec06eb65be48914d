// vantoro-sim: a simulated module on a pseudo-terminal, for trying the program
// without hardware. Prints the terminal's path (and links it with --link), then
// answers until SIGINT, SIGTERM or SIGHUP.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PtyServer.h"
#include "SimOptions.h"
#include "SimulatedModule.h"

int main(int argc, char** argv) {
  using namespace qel;
  std::string error;
  const auto options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "vantoro-sim: %s\n%s", error.c_str(), SimUsage().c_str());
    return 2;
  }
  if (options->Help) {
    std::fputs(SimUsage().c_str(), stdout);
    return 0;
  }

  // Signals arrive through a descriptor the server watches, so it stops between requests.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (stopFd < 0) {
    std::perror("vantoro-sim: signalfd");
    return 1;
  }

  SimulatedModule module(options->DeviceId, options->Revision);
  module.SetAddress(options->Address);
  module.SetLine(options->BaudIndex, options->LineMode);
  module.SetRestartSilenceMs(options->RestartPauseMs);
  if (options->Fault) module.ArmFault(*options->Fault);
  PtyServer server(module);
  if (!server.Open(error) || (!options->LinkPath.empty() && !server.Link(options->LinkPath, error))) {
    std::fprintf(stderr, "vantoro-sim: %s\n", error.c_str());
    return 1;
  }
  const DeviceModel* model = ModelAt(DeviceIndexOf(options->DeviceId));
  const std::string type = model ? "device ID " + std::to_string(options->DeviceId) + " (" + DeviceTitleOf(*model) + ")"
                                 : "unknown device type " + std::to_string(options->DeviceId);
  std::printf("vantoro-sim: %s, revision %u, address %d, %d baud %s on %s%s\n", type.c_str(), options->Revision,
              options->Address, BaudRateTable[options->BaudIndex], LineModeName(options->LineMode).c_str(),
              server.Path().c_str(), options->LinkPath.empty() ? "" : (" (link " + options->LinkPath + ")").c_str());
  if (options->Fault)
    std::printf("vantoro-sim: fault %s %s request %d\n", FaultName(options->Fault->Kind).c_str(),
                options->Fault->Repeat == FaultRepeat::Once ? "at" : "from", options->Fault->Nth);
  std::fflush(stdout);

  const bool ok = server.Serve(stopFd);
  server.Unlink();
  std::printf("vantoro-sim: stopped\n");
  close(stopFd);
  return ok ? 0 : 1;
}
