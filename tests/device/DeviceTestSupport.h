// Stand-ins for the window around the device workflows, and a rig that joins
// the Modbus link to a simulated module on a virtual clock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../support/LogLines.h"
#include "../support/Strict.h"
#include "Encoder.h"
#include "ModbusLink.h"
#include "SimulatedLine.h"
#include "SimulatedModule.h"
#include "SystemClock.h"
#include "VirtualClock.h"
#include "WatchDisplay.h"
#include "WatchScan.h"
#include "model/Ports.h"
#include "model/QEL_Declarations.h"

namespace qel::test {

// The Watch tab as a window would keep it: the labels and grids painted from
// the shared state with the display functions, the toggle and the counters.
class RecordingWatch : public FormOperations, public WatchView {
 public:
  explicit RecordingWatch(SharedState& state) : state_(state) {}

  // What is on screen now.
  std::array<WatchChannelView, kWatchChannels> Channels{};
  std::vector<GridCell> StatusColumn;  // column 1 of SG_HVRAStatus, rows 0..20
  std::vector<GridCell> CrcColumn;     // column 1 of SG_HVRAStatusCRC, rows 0..7
  std::vector<GridCell> EncoderColumn;  // column 1 of SG_HVRAUstBaskiStatus, rows 0..6
  EncoderValueTexts EncoderValues;      // the Encoder tab's nine value boxes
  std::string ToggleCaption = "Scan";
  WatchColour ToggleColour = WatchColour::Neutral;
  bool CountersVisible = false;
  std::string ScanCountLabel;
  std::string CommErrCountLabel;
  bool EncoderPanelEnabled = false;
  HeatHysteresisValues HeatHysteresis{};

  // What happened, in order.
  std::vector<std::pair<std::string, WatchColour>> Toggles;
  std::vector<std::tuple<bool, uint32_t, uint32_t>> Counters;
  std::vector<bool> UstBaskiClears;

  // FormOperations
  void ReGenarateForm() override {}
  void ResetForm() override {}
  void SelectMDevicexxx(uint16_t, uint16_t) override {}
  void Update_Content() override {}
  void UIParamsSaved() override {}
  void ShowWatchValues() override { PaintChannels(false); }

  // WatchView
  void SetScanToggle(std::string_view caption, WatchColour colour) override {
    ToggleCaption = caption;
    ToggleColour = colour;
    Toggles.emplace_back(ToggleCaption, colour);
  }
  void ShowScanCounters(bool visible, uint32_t scanCount, uint32_t commErrorCount) override {
    CountersVisible = visible;
    ScanCountLabel = ScanCountText(scanCount);
    CommErrCountLabel = CommErrorCountText(commErrorCount);
    Counters.emplace_back(visible, scanCount, commErrorCount);
  }
  void ShowWatchDashes() override { PaintChannels(true); }
  void RedrawStatusGrids() override {
    StatusColumn.clear();
    CrcColumn.clear();
    for (int row = 0; row < kStatusGridRows; ++row)
      StatusColumn.push_back(*SG_HVRAStatusCellContent(state_, HeatHysteresis, 1, row));
    for (int row = 0; row < kCrcGridRows; ++row) CrcColumn.push_back(*SG_HVRAStatusCRCCellContent(state_, 1, row));
    EncoderColumn.clear();
    for (int row = 0; row < kEncoderFlagRows; ++row)
      EncoderColumn.push_back(*SG_HVRAUstBaskiStatusCellContent(state_, 1, row));
  }
  void SetEncoderPanelEnabled(bool enabled) override { EncoderPanelEnabled = enabled; }
  void UpdateUstBaskiScan(bool clear) override {
    UstBaskiClears.push_back(clear);
    if (const auto texts = qel::UpdateUstBaskiScan(state_, clear)) EncoderValues = *texts;
  }

 private:
  void PaintChannels(bool forceDashes) {
    for (int ch = 1; ch <= kWatchChannels; ++ch) Channels[ch - 1] = WatchChannelValues(state_, ch, forceDashes);
  }
  SharedState& state_;
};

// A serial port that passes everything to another one, except that the open
// with the given number (counted from 1) fails as if the device had gone.
class GatedPort : public SerialPort {
 public:
  explicit GatedPort(SerialPort& inner) : inner_(inner) {}
  std::optional<int> FailingOpen;

  bool Open(const std::string& name, const LineSettings& s) override {
    if (++opens_ == FailingOpen) return false;
    return inner_.Open(name, s);
  }
  void SetTimeoutMs(int ms) override { inner_.SetTimeoutMs(ms); }
  void Purge() override { inner_.Purge(); }
  int Write(const uint8_t* b, size_t n) override { return inner_.Write(b, n); }
  int Read(uint8_t* b, size_t n) override { return inner_.Read(b, n); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }

 private:
  SerialPort& inner_;
  int opens_ = 0;
};

// The workspace with a model selected, as the window leaves it after
// choosing one (model counts from the catalogue), and in step with the module.
inline void ChooseModel(SharedState& state, uint16_t deviceId) {
  ResetSharedState(state);
  state.Record.DeviceId = deviceId;
  SelectModel(state, deviceId);
  state.ConfigNotSynchronised = false;
}

// The program's side on a real line (a pseudo-terminal, a network port): the
// link to the named device through Port, a model chosen in the state.
template <typename Port, typename Op = RecordingOperator>
struct LineRig {
  explicit LineRig(std::string device, uint16_t model = 1) : device_(std::move(device)) {
    ChooseModel(state, model);
    link.SetDeviceNameResolver([this](int) { return device_; });
  }

  SharedState state;
  Port port;
  SystemClock clock;
  Op op;
  LogLines log;
  ModbusLink link{state, port, clock, op, log};

 private:
  std::string device_;
};

// The program's side (shared state, link, window stand-ins) joined to one
// simulated module through an in-process line on a virtual clock.
struct SimRig {
  explicit SimRig(uint16_t moduleId = 1, uint16_t revision = 115, uint16_t recordModel = 1)
      : module(moduleId, revision), line(module, clock), port(line), link(state, port, clock, op, log),
        watch(state), scan(state, link, op, watch, watch) {
    ChooseModel(state, recordModel);
    op.Guard = &state;
  }

  // Requests the module received since the last call.
  std::vector<LoggedRequest> TakeRequests() {
    std::vector<LoggedRequest> taken = module.RequestLog();
    module.ClearRequestLog();
    return taken;
  }

  VirtualClock clock;
  SimulatedModule module;
  SimulatedLine line;
  GatedPort port;
  SharedState state;
  StrictOperator op;
  LogLines log;
  ModbusLink link;
  RecordingWatch watch;
  WatchScan scan;
};

inline LoggedRequest Read(uint8_t address, uint8_t function, uint16_t reg, uint16_t count) {
  return {address, function, reg, count, {}};
}

}  // namespace qel::test
