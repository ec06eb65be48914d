#include "WatchScan.h"

#include <algorithm>
#include <string>

#include "Connect.h"
#include "QELLanguages.h"
#include "model/ModuleConstants.h"

namespace qel {

namespace {


// The module's live registers fill a LiveChannelState entry up to its Valid mark.
static_assert(LiveWord::Valid == kLiveChannelWords);
constexpr int kClearedStatusWords = 5;  // inputs, controls, alarms, relays, SSRs

}  // namespace

void ClearLiveState(SharedState& state) {
  for (int ch = 1; ch <= kWatchChannels; ++ch) state.LiveChannelState[ch - 1][LiveWord::Valid] = 0;
  state.IoStatusValid = false;
  std::fill_n(state.IoStatusWords.begin(), kClearedStatusWords, uint16_t{0});
}

bool ReadLiveState(SharedState& state, ModbusLink& link, Operator& op, EncoderScanStep* encoder) {
  const DeviceModel* model = ModelAt(DeviceIndexOf(state.Link.ConnectedDeviceId));
  if (model == nullptr) {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_unknowndevicetype));
    return false;
  }
  // Only an address learned at connect goes on the line.
  const auto address = ModuleAddress(state.Link.DeviceAddress);
  if (!address) {
    link.LogLine(LogNote::Error);
    return false;
  }
  const uint8_t slave = *address;

  const int channels = std::clamp(model->Channels, 0, kMaxEntries);
  for (int ch = 1; ch <= channels; ++ch) {
    link.LogLine("Load Sensor Channel Params for CH:" + std::to_string(ch));
    const auto start = static_cast<uint16_t>((ch - 1) * kRegLiveChannelStride);
    if (!link.ReadRegisters(kFnReadInput, slave, start, kLiveChannelWords)) return false;
    auto& live = state.LiveChannelState[ch - 1];
    std::copy_n(link.ReplyWords.begin(), kLiveChannelWords, live.begin());
    live[LiveWord::Valid] = 1;
  }

  link.LogLine("Load Input/Output States");
  // The encoder flags word is read only in encoder mode; otherwise it comes
  // back as the zero the reply buffer was cleared to.
  const uint16_t count = state.EncoderModeEnabled ? kIoStatusWordCount : kIoStatusWordCount - 1;
  if (!link.ReadRegisters(kFnReadInput, slave, kRegIoStatus, count)) return false;
  std::copy_n(link.ReplyWords.begin(), kIoStatusWordCount, state.IoStatusWords.begin());
  state.IoStatusValid = true;

  if (state.EncoderModeEnabled && encoder != nullptr) return encoder->Run(state, link);
  return true;
}

WatchScan::WatchScan(SharedState& state, ModbusLink& link, Operator& op, FormOperations& form, WatchView& view)
    : state_(state), link_(link), op_(op), form_(form), view_(view), reopener_(link) {}

void WatchScan::TP_HVRWatchScanButtonClick() {
  // Checked first, also while a scan runs: that scan then ends by itself
  // after its cycle, since the flag stays set.
  if (state_.ConfigNotSynchronised) {
    op_.ShowMessage(BoxKind::Error, op_.Text(Txt::dialog_editoranddevicenotsync));
    return;
  }
  // A click during this object's own loop is always a stop, even when a
  // re-initialisation has cleared Scanning: a loop never runs inside another.
  if (state_.Scanning || inLoop_) {
    state_.StopRequested = true;
    return;
  }

  const int connected = ConnectToDevice(state_, link_, op_);
  const bool wrongDevice = connected == kConnected && state_.Record.DeviceId != state_.Link.ConnectedDeviceId;
  if (connected != kConnected || wrongDevice) {
    state_.ScanFailed = true;
  } else {
    if (!OpenWithLastSettings(state_, link_)) {
      ShowOpenPortError(link_, op_);
      return;
    }
    RunLoop();
    EndScan();
  }

  if (state_.ScanFailed) {
    if (wrongDevice) op_.ShowMessage(BoxKind::Error, op_.Text(Txt::dialog_deviceidmismatch));
    op_.ShowMessage(BoxKind::Error, op_.Text(Txt::dialog_scanfailed));
  }
}

void WatchScan::RunLoop() {
  scanCount_ = 0;
  commErrorCount_ = 0;
  view_.ShowScanCounters(true, scanCount_, commErrorCount_);
  state_.StopRequested = false;
  state_.ScanFailed = false;
  state_.Scanning = true;
  view_.SetScanToggle(op_.Text(Txt::tp_hvrwatchstopbuttoncaption), WatchColour::Green);
  ClearLiveState(state_);
  view_.SetEncoderPanelEnabled(true);

  inLoop_ = true;
  reopener_.Restart();
  do {
    // A vanished adapter is reopened by name before the cycle; until it is
    // back each attempt counts as a failed cycle.
    const bool present = !link_.DeviceLost() || reopener_.Reopen([this] {
      op_.ProcessPendingEvents();
      return !state_.StopRequested && !state_.ConfigNotSynchronised;
    });
    const bool good = present && ReadLiveState(state_, link_, op_, encoder_);
    if (good) {
      form_.ShowWatchValues();
      view_.UpdateUstBaskiScan(false);
      view_.SetScanToggle(op_.Text(Txt::tp_hvrwatchstopbuttoncaption), WatchColour::Green);
    } else {
      view_.ShowWatchDashes();
      view_.UpdateUstBaskiScan(true);
      state_.IoStatusValid = false;
      ++commErrorCount_;
      // A failing scan blinks: red on odd counts, neutral on even ones.
      view_.SetScanToggle(op_.Text(Txt::tp_hvrwatchstopbuttoncaption),
                          scanCount_ % 2 == 1 ? WatchColour::Red : WatchColour::Neutral);
    }
    if (!present) link_.LogLine(LogNote::Error);
    view_.RedrawStatusGrids();
    ++scanCount_;
    view_.ShowScanCounters(true, scanCount_, commErrorCount_);
    for (ScanCycleObserver* o : std::vector<ScanCycleObserver*>(observers_)) o->ScanCycleDone(state_, good);

    op_.ProcessPendingEvents();
    if (state_.ConfigNotSynchronised) state_.StopRequested = true;
  } while (!state_.StopRequested);
  inLoop_ = false;
}

bool LostDeviceReopener::Reopen(const std::function<bool()>& stillWanted) {
  Clock& clock = link_.LinkClock();
  for (;;) {
    const int64_t left = lastAttemptMs_ + kReopenIntervalMs - clock.NowMs();
    if (left <= 0) break;
    clock.SleepMs(static_cast<int>(std::min<int64_t>(left, kReopenSliceMs)));
    if (!stillWanted()) return false;
  }
  lastAttemptMs_ = clock.NowMs();
  return link_.ReopenCommPort();
}

void WatchScan::EndScan() {
  view_.SetScanToggle(op_.Text(Txt::tp_hvrwatchscanbuttoncaption), WatchColour::Neutral);
  state_.Scanning = false;
  ClearLiveState(state_);
  view_.ShowWatchDashes();
  view_.ShowScanCounters(false, scanCount_, commErrorCount_);
  view_.UpdateUstBaskiScan(true);
  view_.SetEncoderPanelEnabled(false);
  view_.RedrawStatusGrids();
  // A re-initialisation during the last cycle may have closed the port already.
  link_.CloseCommPort();
  for (ScanCycleObserver* o : std::vector<ScanCycleObserver*>(observers_)) o->ScanEnded();
}

void WatchScan::AddCycleObserver(ScanCycleObserver* observer) {
  if (observer != nullptr && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void WatchScan::RemoveCycleObserver(ScanCycleObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void WatchScan::StopScan() {
  if (!inLoop_) return;
  state_.StopRequested = true;
  link_.CloseCommPort();
}

}  // namespace qel
