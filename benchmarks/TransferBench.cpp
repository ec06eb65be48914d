// Whole transfers over a pseudo-terminal against the simulated module.
//
// download-ratio-m4, upload-ratio-m4: wall time of a model-4 download (upload)
//   from the menu handler, the module at 19200 baud 8E1 and found at the first
//   attempt, divided by the sum of the pacing floors of its exchanges (per
//   exchange 15 ms + FrameDelayMs of its request + 15 ms + its extra delay):
//   the probe, the address read, the live-state reads and the eleven blocks.
//   Anything above 1 is time the program adds: opening and closing the port
//   four times, building and judging frames, the log. Median of five runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "ModbusLink.h"
#include "PosixSerialPort.h"
#include "PtyServer.h"
#include "SimulatedModule.h"
#include "SystemClock.h"
#include "Transfers.h"

namespace qel {
namespace {

class DiscardLog : public TrafficLogSink {
 public:
  void AppendLine(const std::string&) override {}
};

// Only boxes that tell of trouble go to stderr; each run ends with a success box.
class QuietOperator : public bench::HookOperator {
 public:
  void ShowMessage(BoxKind kind, const std::string& text) override {
    if (kind != BoxKind::Information) bench::HookOperator::ShowMessage(kind, text);
  }
};

// The window's side of a transfer without a window: the model switch sets the
// model's counts as the window's does.
class HeadlessForm : public FormOperations {
 public:
  explicit HeadlessForm(SharedState& state) : state_(state) {}
  void ReGenarateForm() override { ResetSharedState(state_); }
  void ResetForm() override {}
  void SelectMDevicexxx(uint16_t deviceId, uint16_t) override {
    const DeviceModel* model = ModelAt(DeviceIndexOf(deviceId));
    if (!model) return;
    state_.Record.DeviceId = model->DeviceId;
    state_.Record.FirmwareRev = model->FirmwareRevision;
    state_.ChannelCount = model->Channels;
    state_.NetInCount = model->NetInputs;
    state_.DigitalInputCount = model->DigitalInputs;
    state_.OutputWordCount = model->Outputs;
  }
  void Update_Content() override {}
  void UIParamsSaved() override { state_.UnsavedChanges = false; }
  void ShowWatchValues() override {}

 private:
  SharedState& state_;
};

// The floor of one exchange whose request is `txLength` bytes.
double ExchangeFloorMs(const ModbusLink& link, uint32_t txLength, int extraMs) {
  return 15.0 + link.FrameDelayMs(txLength) + 15.0 + extraMs;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t mid = v.size() / 2;
  return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

std::optional<double> TransferRatio(TransferDirection direction, int runs, std::string& error) {
  constexpr uint16_t kModel = 4;
  SimulatedModule module(kModel, 115);  // 19200 baud, 8E1, address 11
  PtyServer server(module);
  if (!server.Open(error)) return std::nullopt;
  int stopPipe[2];
  if (pipe(stopPipe) != 0) {
    error = "pipe";
    return std::nullopt;
  }
  std::thread serving([&] { server.Serve(stopPipe[0]); });

  SharedState state;
  PosixSerialPort port;
  SystemClock clock;
  QuietOperator op;
  DiscardLog log;
  ModbusLink link(state, port, clock, op, log);
  link.SetDeviceNameResolver([&](int) { return server.Path(); });
  HeadlessForm form(state);

  std::vector<double> ratios;
  for (int run = 0; run < runs; ++run) {
    ResetSharedState(state);
    form.SelectMDevicexxx(kModel, 0);  // the record's line settings are the module's: found at once
    state.NetInBits = static_cast<uint16_t>(run);

    // Probe, address read, one live-state read per channel and the status words: 8-byte requests.
    const int channels = ModelAt(DeviceIndexOf(kModel))->Channels;
    link.SetCommTimeoutMs(350);
    state.Link.LinkBaud = 19200;
    double floorMs = (2 + channels + 1) * ExchangeFloorMs(link, 8, 0);
    for (const TransferBlock& block : TransferPlan(kModel, direction))
      floorMs += direction == TransferDirection::Download ? ExchangeFloorMs(link, 9u + 2u * block.WordCount, 1)
                                                          : ExchangeFloorMs(link, 8, 0);
    state.Link.LinkBaud = 0;

    const auto start = std::chrono::steady_clock::now();
    if (direction == TransferDirection::Download)
      MI_DownloadToDeviceClick(state, link, op, form);
    else
      MI_UploadFromDeviceClick(state, link, op, form);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (state.ConfigNotSynchronised) {
      error = "the transfer failed";
      break;
    }
    ratios.push_back(ms / floorMs);
  }

  const char stop = 1;
  (void)!write(stopPipe[1], &stop, 1);
  serving.join();
  close(stopPipe[0]);
  close(stopPipe[1]);
  if (ratios.size() != static_cast<size_t>(runs)) return std::nullopt;
  return Median(ratios);
}

void TransferRatioBench(benchmark::State& st) {
  const auto direction = st.range(0) == 0 ? TransferDirection::Download : TransferDirection::Upload;
  for (auto _ : st) {
    std::string error;
    const auto ratio = TransferRatio(direction, 5, error);
    if (!ratio) {
      st.SkipWithError(error.c_str());
      break;
    }
    st.counters[direction == TransferDirection::Download ? "download-ratio-m4" : "upload-ratio-m4"] = *ratio;
  }
}
BENCHMARK(TransferRatioBench)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qel

int main(int argc, char** argv) { return qel::bench::RunBenchmarks(argc, argv); }
