// The bus scan: which modules answer on one line, address by address. Each
// address gets one identification request (device type and revision at that
// address) and one time-out when it stays silent: no retries, so a full
// scan of 1..247 costs at most 247 time-outs and exchanges per line setting.
// Nothing goes to slave address 0, where every module of the line answers.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ModbusLink.h"

namespace qel {

struct BusSetting {
  int BaudIndex = 1;  // index into BaudRateTable
  int LineMode = 0;   // 0 8E1, 1 8O1, 2 8N1, 3 8N2
};

struct FoundModule {
  int Address = 0;
  uint16_t DeviceId = 0;
  uint16_t Revision = 0;
  BusSetting Setting;
};

struct BusScanResult {
  bool PortOpened = true;  // false: the port did not open (for the setting in Failed)
  BusSetting Failed;
  bool Stopped = false;    // `keepGoing` said no before the end
  std::vector<FoundModule> Found;  // in the order found: by setting, then by address
};

// Before each probe: the setting, the address, the probe's number (from 1)
// and the number of probes in all. False stops the scan.
using BusScanProgress = std::function<bool(const BusSetting&, int address, int probe, int total)>;

// Opens the port with each setting in turn (closed again after it) and asks
// every address in `addresses` (1..247; others are skipped). Frame logging
// is off for the scan, as for the connection search.
BusScanResult ScanBus(SharedState& state, ModbusLink& link, const std::vector<BusSetting>& settings,
                      const std::vector<int>& addresses, const BusScanProgress& progress = {});

}  // namespace qel
