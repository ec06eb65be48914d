// vantoro-sim: a simulated module on a pseudo-terminal (or a TCP port), for
// trying the program without hardware. Prints the terminal's path (and links
// it with --link) or the network address, then answers until SIGINT, SIGTERM
// or SIGHUP.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "NetServer.h"
#include "PtyServer.h"
#include "SimOptions.h"
#include "SimulatedModule.h"

// Exit status is 2 for options that do not parse, 1 when the signal descriptor or the server
// cannot be set up or Serve returns false, and 0 after the help text or a normal stop.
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
  // Blocking has to come before the wait: an unblocked SIGINT, SIGTERM or SIGHUP would take its
  // default action and end the process, so the descriptor would never report it.
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (stopFd < 0) {
    std::perror("vantoro-sim: signalfd");
    return 1;
  }

  // The one module, or every module of --bus on the one line.
  std::vector<SimOptions::BusModule> served = options->Bus;
  // Without a bus list, the single device ID and address become a list of one, so the loop and the
  // announcement below handle both cases alike.
  if (served.empty()) served.push_back({options->DeviceId, options->Address});
  // This vector owns the modules, while `line` lends their addresses to the server. Holding each
  // by unique_ptr keeps those addresses fixed as the vector grows, and both outlive the server
  // declared further down.
  std::vector<std::unique_ptr<SimulatedModule>> modules;
  std::vector<SimulatedModule*> line;
  for (const auto& m : served) {
    // Modules of a bus differ only in device ID and address; revision, line settings, restart
    // pause, fault and unkept block are the same for each.
    modules.push_back(std::make_unique<SimulatedModule>(m.DeviceId, options->Revision));
    SimulatedModule& module = *modules.back();
    module.SetAddress(m.Address);
    module.SetLine(options->BaudIndex, options->LineMode);
    module.SetRestartSilenceMs(options->RestartPauseMs);
    if (options->Fault) module.ArmFault(*options->Fault);
    module.SetUnkeptBlock(options->Unkept);
    line.push_back(&module);
  }
  const auto announce = [&](const std::string& where) {
    for (const auto& m : served) {
      // A device ID without a model is still announced, by its number alone.
      const DeviceModel* model = ModelAt(DeviceIndexOf(m.DeviceId));
      const std::string type = model ? "device ID " + std::to_string(m.DeviceId) + " (" + DeviceTitleOf(*model) + ")"
                                     : "unknown device type " + std::to_string(m.DeviceId);
      std::printf("vantoro-sim: %s, revision %u, address %d, %d baud %s on %s\n", type.c_str(), options->Revision,
                  m.Address, BaudRateTable[options->BaudIndex], LineModeName(options->LineMode).c_str(),
                  where.c_str());
    }
    if (options->Fault)
      std::printf("vantoro-sim: fault %s %s request %d\n", FaultName(options->Fault->Kind).c_str(),
                  options->Fault->Repeat == FaultRepeat::Once ? "at" : "from", options->Fault->Nth);
    // Output to a pipe or file is buffered in blocks, so without the flush a script waiting for
    // the path or address would see nothing while the server runs.
    std::fflush(stdout);
  };

  bool ok = false;
  if (options->Serve) {
    NetServer server(line, *options->Serve);
    if (!server.Open(options->ListenAddress, options->TcpPort, error)) {
      std::fprintf(stderr, "vantoro-sim: %s\n", error.c_str());
      return 1;
    }
    // A colon marks an IPv6 address, which needs brackets to keep it apart from the port: ::1 with
    // port 5020 is printed as [::1]:5020.
    const bool v6 = options->ListenAddress.find(':') != std::string::npos;
    const std::string host = v6 ? "[" + options->ListenAddress + "]" : options->ListenAddress;
    announce((*options->Serve == NetServeMode::RawTcp ? "tcp://" : "modbus-tcp://") + host + ":" +
             std::to_string(server.Port()));
    ok = server.Serve(stopFd);
  } else {
    PtyServer server(line);
    // The link is tried only once the terminal is open and a path was given; a failure of either
    // step is reported from the same `error`.
    if (!server.Open(error) || (!options->LinkPath.empty() && !server.Link(options->LinkPath, error))) {
      std::fprintf(stderr, "vantoro-sim: %s\n", error.c_str());
      return 1;
    }
    announce(server.Path() + (options->LinkPath.empty() ? "" : " (link " + options->LinkPath + ")"));
    ok = server.Serve(stopFd);
    // The link is removed before `ok` is looked at, so this happens after a failed Serve too.
    server.Unlink();
  }
  std::printf("vantoro-sim: stopped\n");
  // Each server lives only inside its branch, so it is already destroyed when the descriptor it
  // watched is closed.
  close(stopFd);
  return ok ? 0 : 1;
}
