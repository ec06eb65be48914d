// Command line of vantoro-sim: which module to simulate and where to link its terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "NetServer.h"
#include "SimulatedModule.h"

namespace qel {

struct SimOptions {
  uint16_t DeviceId = 1;    // 1..4, or any other number for a type the program does not know
  uint16_t Revision = 115;
  int Address = 11;
  int BaudIndex = 1;        // 0 9600, 1 19200, 2 38400
  int LineMode = 0;         // 0 8E1, 1 8O1, 2 8N1, 3 8N2
  std::string LinkPath;     // empty: no link
  // Served over TCP instead of a pseudo-terminal: raw RTU frames or Modbus
  // TCP, on this port (0: a free one) of ListenAddress.
  std::optional<NetServeMode> Serve;
  int TcpPort = 0;
  std::string ListenAddress = kDefaultListenAddress;
  int RestartPauseMs = 1500;  // silence after the restart command
  std::optional<Block> Unkept;  // a kind of block the module's memory does not keep
  std::optional<FaultPlan> Fault;  // a fault armed from the start, for trying the failure paths by hand
  // Several modules on the one line (--bus "2@11,4@12"): model and address
  // of each, all with the line settings above; empty: the one module above.
  struct BusModule {
    uint16_t DeviceId = 1;
    int Address = 11;
  };
  std::vector<BusModule> Bus;
  bool Help = false;
};

// Parses the arguments after the program name; nullopt with `error` set when
// one is unknown, lacks its value or is out of range.
std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string& error);

std::string SimUsage();

// "no-reply" and so on: the names --fault takes.
std::string FaultName(FaultKind kind);

// "8E1" for line mode 0 and so on; "?" outside 0..3.
std::string LineModeName(int lineMode);

}  // namespace qel
