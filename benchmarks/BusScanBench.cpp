// The bus scan of a whole line, addresses 1..247 at 19200 baud 8E1, with
// three modules on it (addresses 11, 12, 13), on the simulated line's
// virtual clock, where line time is exact.
//
// bus-scan-seconds: the scan's line time.
// bus-scan-bound-seconds: 247 x (time-out + one exchange's pacing) + 1 s,
//   the most the scan may take.
// bus-scan-found: modules found (3 expected).
// bus-scan-host-ms: the host's wall time for the whole simulated scan.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "BusScan.h"
#include "ModbusLink.h"
#include "SimulatedLine.h"
#include "SimulatedModule.h"
#include "VirtualClock.h"

namespace {

using namespace qel;

class NoOperator : public Operator {
 public:
  void ShowMessage(BoxKind, const std::string& text) override { std::fprintf(stderr, "box: %s\n", text.c_str()); }
  bool AskYesCancel(const std::string&) override { return false; }
  bool AskOkCancel(const std::string&) override { return false; }
  std::string InputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
  void SetStatusText(const std::string&) override {}
  void ProcessPendingEvents() override {}
};

class NoLog : public TrafficLogSink {
 public:
  void AppendLine(const std::string&) override {}
};

}  // namespace

int main() {
  VirtualClock clock;
  std::vector<std::unique_ptr<SimulatedModule>> modules;
  std::vector<SimulatedModule*> line;
  for (int address : {11, 12, 13}) {
    modules.push_back(std::make_unique<SimulatedModule>(1));
    modules.back()->SetAddress(address);
    line.push_back(modules.back().get());
  }
  SimulatedLine port(line, clock);
  SharedState state;
  ResetSharedState(state);
  NoOperator op;
  NoLog log;
  ModbusLink link(state, port, clock, op, log);

  std::vector<int> addresses;
  for (int a = 1; a <= 247; ++a) addresses.push_back(a);
  const auto hostStart = std::chrono::steady_clock::now();
  const int64_t start = clock.NowMs();
  const BusScanResult result = ScanBus(state, link, {BusSetting{1, 0}}, addresses);
  const double seconds = static_cast<double>(clock.NowMs() - start) / 1000.0;
  const double hostMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - hostStart).count();
  // One exchange's pacing: the purge gap, the request's line time and the reply gap.
  state.Link.LinkBaud = 19200;
  const double exchange = (kPurgeGapMs + link.FrameDelayMs(8) + kReplyGapMs) / 1000.0;
  const double bound = 247.0 * (kDefaultTimeoutMs / 1000.0 + exchange) + 1.0;
  std::printf("bus-scan-seconds: %.3f\n", seconds);
  std::printf("bus-scan-bound-seconds: %.3f\n", bound);
  std::printf("bus-scan-found: %zu\n", result.Found.size());
  std::printf("bus-scan-host-ms: %.3f\n", hostMs);
  return seconds <= bound && result.Found.size() == 3 ? 0 : 1;
}
